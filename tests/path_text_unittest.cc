// Paths by character: in Japanese code page 932 the second byte of ソ
// (83 5C) and 表 (95 5C) is the byte of a backslash, and that of ア (83 41)
// and ヂ (83 61) the bytes of A and a; in 1252 each of those bytes is a
// character of its own.
#include <string>

#include "system/path_text.h"
#include "system/shortcut.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

const std::string kSo = "\x83\x5C";   // ソ
const std::string kHyo = "\x95\x5C";  // 表
const std::string kA = "\x83\x41";    // ア
const std::string kDi = "\x83\x61";   // ヂ

struct PathCase {
  const char* label;
  unsigned code_page;
  std::string path;
  std::string without_trailing;
  std::size_t last_backslash;
};

class PathTextTest : public SimTest,
                     public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTextTest, CutsByCharacter) {
  const PathCase& c = GetParam();
  os_.SetAnsiCodePage(c.code_page);
  EXPECT_EQ(WithoutTrailingBackslashes(c.path), c.without_trailing) << c.label;
  EXPECT_EQ(LastBackslash(c.path), c.last_backslash) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathTextTest,
    ::testing::Values(
        PathCase{"a folder and its backslash", 1252, "C:\\Start\\", "C:\\Start", 8},
        PathCase{"a root keeps its drive", 932, "C:\\", "C:", 2},
        PathCase{"only backslashes", 932, "\\\\\\", "", 2},
        PathCase{"ends in ソ, 932", 932, "C:\\Start" + kSo, "C:\\Start" + kSo, 2},
        PathCase{"ends in ソ and a backslash, 932", 932, "C:\\Start" + kSo + "\\",
                 "C:\\Start" + kSo, 10},
        PathCase{"ends in 表, 932", 932, "C:\\" + kHyo, "C:\\" + kHyo, 2},
        PathCase{"the same bytes in 1252", 1252, "C:\\Start" + kSo, "C:\\Start\x83", 9},
        PathCase{"a lead byte with nothing after it", 932, "C:\\a\x83", "C:\\a\x83", 2},
        PathCase{"no backslash at all", 932, kSo + kHyo, kSo + kHyo, std::string::npos}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

struct FolderCase {
  const char* label;
  unsigned code_page;
  std::string a;
  std::string b;
  bool same;
};

class FolderByCharacterTest : public SimTest,
                       public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderByCharacterTest, ComparesByCharacter) {
  const FolderCase& c = GetParam();
  os_.SetAnsiCodePage(c.code_page);
  EXPECT_EQ(SameFolder(c.a, c.b), c.same) << c.label;
  EXPECT_EQ(SameFolder(c.b, c.a), c.same) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderByCharacterTest,
    ::testing::Values(
        FolderCase{"ASCII letters in another case", 932, "C:\\START", "c:\\start\\", true},
        FolderCase{"ア and ヂ differ in a second byte's case", 932, "C:\\" + kA,
                   "C:\\" + kDi, false},
        FolderCase{"the same bytes in 1252 are letters", 1252, "C:\\" + kA, "C:\\" + kDi,
                   true},
        FolderCase{"ソ with and without a trailing backslash", 932, "C:\\" + kSo,
                   "C:\\" + kSo + "\\\\", true},
        FolderCase{"ソ is no trailing backslash", 932, "C:\\A" + kSo, "C:\\A\x83", false},
        FolderCase{"表 and ソ", 932, "C:\\" + kHyo, "C:\\" + kSo, false}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

// Two Japanese folders that differ in a second byte's case are two places:
// qva.exe looks in both, and the shortcut in the shell's goes.
TEST_F(SimTest, TwoJapaneseFoldersAreTwoPlaces) {
  os_.SetAnsiCodePage(932);
  const ShortcutPlaces places = PlacesToLookIn("C:\\" + kA, "C:\\" + kDi);
  EXPECT_EQ(places.stored, "C:\\" + kA);
  EXPECT_EQ(places.shell, "C:\\" + kDi);
  const ShortcutPlaces one = PlacesToLookIn("C:\\Start" + kSo, "C:\\Start" + kSo + "\\");
  EXPECT_EQ(one.shell, "");
}

// A Japanese folder whose character's second byte is that of | (ポ is
// 83 7C) names a file all the same: its shortcut goes, as on Windows; in
// 1252 the same bytes hold a | and name none.
TEST_F(SimTest, ASecondByteOfABarIsNoBar) {
  const std::string po = "\x83\x7C";
  for (const unsigned code_page : {932u, 1252u}) {
    sim::SimOs& os = FreshOs();
    os.SetAnsiCodePage(code_page);
    os.PutFile("C:\\" + po + "\\qva.lnk", {});
    EXPECT_EQ(DeleteShortcutIn("C:\\" + po),
              code_page == 932 ? ShortcutAttempt::kGone : ShortcutAttempt::kNotThere)
        << code_page;
  }
}

}  // namespace

// The swap file's deletion line in wininit.ini: under [Rename], and naming
// the swap file by the Windows folder's short path.
#include <optional>
#include <string>

#include "tasks/win9x.h"
#include "tests/sim_fixture.h"

namespace {

const char kWininit[] = "C:\\WINDOWS\\wininit.ini";
const char kLine[] = "NUL=C:\\WINDOWS\\win386.swp\r\n";

class WininitSectionTest : public SimTest {
 protected:
  WininitSectionTest() { gSettings.WinDir = "C:\\WINDOWS"; }
  std::string After(const std::optional<std::string>& before) {
    if (before) {
      sim::SimFile file;
      file.content = *before;
      os_.PutFile(kWininit, file);
    }
    ScheduleSwapFileDelete("C:\\WINDOWS");
    const auto file = os_.FileAt(kWininit);
    return file ? file->content : "<absent>";
  }
};

// What the file held, and what is appended to it.
struct SectionCase {
  const char* label;
  std::string before;
  std::string appended;
};

class SectionTableTest : public WininitSectionTest,
                         public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionTableTest, TheLineLandsUnderRenameAndTheFileStaysAsItWas) {
  const SectionCase& c = GetParam();
  EXPECT_EQ(After(c.before), c.before + c.appended) << c.label;
}

const std::string kRenameAndLine = std::string("[Rename]\r\n") + kLine;

INSTANTIATE_TEST_SUITE_P(
    Table, SectionTableTest,
    ::testing::Values(
        SectionCase{"[Rename] last", "[Rename]\r\nNUL=C:\\x\r\n", kLine},
        SectionCase{"another section last",
                    "[Rename]\r\nNUL=C:\\x\r\n[CombineVxDs]\r\nA=B\r\n",
                    kRenameAndLine},
        SectionCase{"another section last, unfinished",
                    "[CombineVxDs]\r\nA=B", "\r\n" + kRenameAndLine},
        SectionCase{"[Rename] in another case last",
                    "[CombineVxDs]\r\nA=B\r\n[rENAME]\r\n", kLine},
        SectionCase{"[Rename] last and unfinished", "[RENAME]",
                    std::string("\r\n") + kLine},
        SectionCase{"empty", "", kRenameAndLine},
        SectionCase{"lines but no section", "NUL=C:\\x\r\n", kRenameAndLine},
        SectionCase{"LF-only lines", "[Rename]\nNUL=C:\\x\n", kLine},
        // Only the header written as Windows writes it counts; another
        // [Rename] line does no harm, a line outside it would.
        SectionCase{"[Rename] with a trailing blank", "[Rename] \r\n",
                    kRenameAndLine},
        SectionCase{"[Rename] after a blank", " [Rename]\r\n", kRenameAndLine},
        SectionCase{"a value that mentions [Rename]",
                    "[CombineVxDs]\r\nA=[Rename]\r\n", kRenameAndLine}));

// In a file longer than the part read, the first line of that part may be
// the end of a longer one and is not taken for a header.
TEST_F(WininitSectionTest, ACutLineAtTheStartOfTheTailIsNoHeader) {
  constexpr std::size_t kTail = 64 * 1024;
  std::string rest = "[Rename]\r\n";
  while (rest.size() < kTail) rest += "A=B\r\n";
  rest.erase(10, rest.size() - kTail);  // exactly the tail's size
  ASSERT_EQ(rest.size(), kTail);
  const std::string before = "[CombineVxDs]\r\nX=" + rest;
  EXPECT_EQ(After(before), before + kRenameAndLine);
}

TEST_F(WininitSectionTest, ARenameHeaderWellInsideALongFileCounts) {
  std::string before = "[CombineVxDs]\r\n";
  while (before.size() < 100000) before += "A=B\r\n";
  before += "[Rename]\r\nNUL=C:\\x\r\n";
  EXPECT_EQ(After(before), before + kLine);
}

struct ShortPathCase {
  const char* label;
  std::optional<std::string> short_path;  // none: the folder has none
  std::string line;
};

class ShortPathTest : public SimTest,
                      public ::testing::WithParamInterface<ShortPathCase> {};

// Windows 98/ME work through wininit.ini before long names are available.
TEST_P(ShortPathTest, TheLineNamesTheSwapFileByTheShortPath) {
  const ShortPathCase& c = GetParam();
  gSettings.WinDir = "C:\\My Windows";
  gSettings.BootDrive = "C:";
  gSettings.PageFile = kTrue;
  if (c.short_path) os_.SetShortPath("c:\\my windows", *c.short_path);
  Run9xTasks();
  const auto file = os_.FileAt("C:\\My Windows\\wininit.ini");
  ASSERT_TRUE(file) << c.label;
  EXPECT_EQ(file->content, "[Rename]\r\n" + c.line + "\r\n") << c.label;
  // The file itself and System.ini keep their long names.
  EXPECT_TRUE(
      os_.ProfileValue("C:\\My Windows\\System.ini", "386Enh", "Paging"))
      << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortPathTest,
    ::testing::Values(
        ShortPathCase{"short path", "C:\\MYWIND~1",
                      "NUL=C:\\MYWIND~1\\win386.swp"},
        ShortPathCase{"no short path: as stored", std::nullopt,
                      "NUL=C:\\My Windows\\win386.swp"}));

TEST_F(SimTest, AFolderTooLongForTheFileFunctionsIsNotAskedForItsShortPath) {
  gSettings.WinDir = "C:\\WINDOWS";
  ScheduleSwapFileDelete(std::string(300, 'f'));
  EXPECT_TRUE(os_.overlong_paths().empty());
  EXPECT_EQ(os_.CountCalls("GetShortPathNameA"), 0u);
  // A line naming a path Windows could not act on is not written.
  EXPECT_FALSE(os_.FileAt(kWininit));
}

TEST_F(SimTest, TheShortPathDecidesWhetherTheLineFits) {
  gSettings.WinDir = "C:\\WINDOWS";
  const std::string long_folder = "C:\\" + std::string(250, 'f');  // 253
  os_.SetShortPath(long_folder, "C:\\FFFFFF~1");
  ScheduleSwapFileDelete(long_folder);
  const auto file = os_.FileAt(kWininit);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content, "[Rename]\r\nNUL=C:\\FFFFFF~1\\win386.swp\r\n");
}

}  // namespace

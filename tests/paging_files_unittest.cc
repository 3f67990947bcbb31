#include <algorithm>
#include <string>
#include <vector>

#include "tasks/paging_files.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;

const std::string kTwoFiles = "C:\\pagefile.sys 384 768\0D:\\pagefile.sys 0 0\0\0"s;
const std::string kOldMachineList = "C:\\old.sys 2 2\0\0"s;

class PagingTest : public SimTest {
 protected:
  PagingTest() {
    os_.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
                 platform::kRegMultiSz, kOldMachineList);
    Store("StartupFolder", "C:\\Start");
    os_.PutFile("C:\\Start\\qva.lnk", {});
  }
  void SaveCopy(std::uint32_t type, const std::string& bytes) {
    os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue, type,
                 bytes);
    os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, "Other", 1, "x");
  }
  std::optional<std::string> MachineList() const {
    const auto v =
        os_.ValueOf(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue);
    if (!v) return std::nullopt;
    EXPECT_EQ(v->type, platform::kRegMultiSz);
    return v->bytes;
  }
  bool SavedKeyExists() const {
    return os_.HasKey(kHkeyCurrentUser, kSavedPagingKey);
  }
};

TEST_F(PagingTest, XpRestoresTheListAndDeletesTheWholeSavedKey) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  Store("PageFile", "True");
  LoadSettings();
  os_.PutFile("C:\\Start\\qva.lnk", {});  // back again before the branch
  RunXPTasks();
  EXPECT_EQ(MachineList(), kTwoFiles);
  EXPECT_FALSE(SavedKeyExists());
  EXPECT_FALSE(os_.FileAt("C:\\Start\\qva.lnk"));
  EXPECT_EQ(os_.open_keys(), 0u);
}

// The XP restore tries the shortcut before it touches either list, as the
// design orders it; both outcomes are the same either way, so the calls
// are pinned.
TEST_F(PagingTest, XpDeletesTheShortcutBeforeRestoring) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  gSettings.StartupFolder = "C:\\Start";
  RestorePagingFilesXP();
  const std::vector<std::string> calls =
      os_.Log({"DeleteFileA", "RegOpenKeyExA", "RegCreateKeyExA"});
  std::size_t first_list = calls.size();
  for (std::size_t i = 0; i < calls.size() && first_list == calls.size(); ++i) {
    if (calls[i].find("Memory Management") != std::string::npos ||
        calls[i].find("qv\\XP") != std::string::npos) {
      first_list = i;
    }
  }
  const auto deletion = std::find(calls.begin(), calls.end(),
                                  "DeleteFileA(\"C:\\Start\\qva.lnk\")");
  ASSERT_NE(deletion, calls.end());
  EXPECT_LT(static_cast<std::size_t>(deletion - calls.begin()), first_list);
}

TEST_F(PagingTest, AFirstQueryReportingMoreAddsOneZeroByteOnly) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  os_.ReportSize(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue, 100);
  gSettings.PageFile = kTrue;
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kTwoFiles + std::string(1, '\0'));
  EXPECT_FALSE(SavedKeyExists());
}

struct RawListCase {
  const char* label;
  std::string stored;                     // the copy's bytes, REG_MULTI_SZ
  std::optional<std::uint32_t> reported;  // the first query's size, if not true
  std::string machine;                    // the machine's list afterwards
};

class RawListTest : public PagingTest,
                    public ::testing::WithParamInterface<RawListCase> {};

// A copy written by hand (hex(7)) or by a count one short may lack its
// closing NULs: every character still comes back, the machine's list ends
// with both NULs, and the copy, held in full, goes.
TEST_P(RawListTest, EveryCharacterComesBackWithBothClosingNuls) {
  const RawListCase& c = GetParam();
  SaveCopy(platform::kRegMultiSz, c.stored);
  if (c.reported) {
    os_.ReportSize(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                   *c.reported);
  }
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), c.machine) << c.label;
  EXPECT_FALSE(SavedKeyExists()) << c.label;
}

const std::string kTwoFilesBare = "C:\\a.sys 8 8\0D:\\b.sys 512 1024"s;

INSTANTIATE_TEST_SUITE_P(
    Table, RawListTest,
    ::testing::Values(
        RawListCase{"no closing NUL", kTwoFilesBare, {},
                    kTwoFilesBare + "\0\0"s},
        RawListCase{"one closing NUL", kTwoFilesBare + "\0"s, {},
                    kTwoFilesBare + "\0\0"s},
        RawListCase{"both closing NULs", kTwoFilesBare + "\0\0"s, {},
                    kTwoFilesBare + "\0\0"s},
        RawListCase{"no closing NUL, the first query reporting more",
                    kTwoFilesBare, 100, kTwoFilesBare + "\0\0"s},
        RawListCase{"one string, no NUL", "C:\\a.sys 8 8", {},
                    "C:\\a.sys 8 8\0\0"s},
        RawListCase{"an empty string inside, no closing NUL",
                    "C:\\a 1 1\0\0D:\\b 1 1"s, {},
                    "C:\\a 1 1\0\0D:\\b 1 1\0\0"s},
        RawListCase{"an empty string inside, one closing NUL",
                    "C:\\a 1 1\0\0D:\\b 1 1\0"s, {},
                    "C:\\a 1 1\0\0D:\\b 1 1\0\0"s},
        RawListCase{"an empty string inside, both closing NULs",
                    "C:\\a 1 1\0\0D:\\b 1 1\0\0"s, {},
                    "C:\\a 1 1\0\0D:\\b 1 1\0\0"s}));

TEST_F(PagingTest, XpWithoutPageFileTouchesNothing) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  LoadSettings();
  os_.PutFile("C:\\Start\\qva.lnk", {});
  RunXPTasks();
  EXPECT_EQ(MachineList(), kOldMachineList);
  EXPECT_TRUE(SavedKeyExists());
  EXPECT_TRUE(os_.FileAt("C:\\Start\\qva.lnk"));
  EXPECT_EQ(os_.CountCalls("RegCreateKeyExA"), 0u);
}

struct KeepCase {
  const char* label;
  std::optional<std::uint32_t> type;  // none: no saved copy at all
  std::string bytes;
};

class KeepTest : public PagingTest,
                 public ::testing::WithParamInterface<KeepCase> {};

// Whatever cannot be a paging-file list leaves both lists alone.
TEST_P(KeepTest, NothingToRestoreKeepsTheMachineListAndTheSavedCopy) {
  const KeepCase& c = GetParam();
  if (c.type) SaveCopy(*c.type, c.bytes);
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kOldMachineList) << c.label;
  EXPECT_EQ(SavedKeyExists(), c.type.has_value()) << c.label;
  EXPECT_EQ(os_.CountCalls("RegSetValueExA"), 0u) << c.label;
  EXPECT_EQ(os_.CountCalls("RegDeleteKeyA"), 0u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeepTest,
    ::testing::Values(KeepCase{"absent", std::nullopt, ""},
                      KeepCase{"0 bytes", platform::kRegMultiSz, ""},
                      KeepCase{"only terminators", platform::kRegMultiSz,
                               "\0\0"s},
                      KeepCase{"expand sz", 2, "C:\\pagefile.sys"},
                      KeepCase{"dword of 8 bytes", platform::kRegDword,
                               "12345678"},
                      KeepCase{"empty sz", platform::kRegSz, "\0"s}));

TEST_F(PagingTest, AnUnreadableSavedCopyKeepsBoth) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  os_.FailCall("RegQueryValueExA", platform::kErrorAccessDenied, 2);
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kOldMachineList);
  EXPECT_TRUE(SavedKeyExists());
}

TEST_F(PagingTest, ARefusedWriteKeepsTheSavedCopyForTheNextRun) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  os_.DenyWrite(kHkeyLocalMachine, kMachinePagingKey);
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kOldMachineList);
  EXPECT_TRUE(SavedKeyExists());
  EXPECT_EQ(os_.open_keys(), 0u);
}

TEST_F(PagingTest, AWriteThatReadsBackDifferentKeepsTheSavedCopy) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  // The write call reports failure and stores nothing.
  os_.FailCall("RegSetValueExA", 1);
  RestorePagingFiles();
  EXPECT_TRUE(SavedKeyExists());
}

TEST_F(PagingTest, OtherSavedTypesAreWrittenBackAsTheirTextForm) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {platform::kRegSz, "C:\\pagefile.sys 0 0\0"s},
      {platform::kRegBinary, "C:\\p\xE9.sys\0"s}};
  const std::string expected[] = {"C:\\pagefile.sys 0 0\0\0"s,
                                  "C:\\p\xE9.sys\0\0"s};
  for (int i = 0; i < 2; ++i) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                cases[i].first, cases[i].second);
    RestorePagingFiles();
    const auto written =
        os.ValueOf(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue);
    ASSERT_TRUE(written) << i;
    EXPECT_EQ(written->bytes, expected[i]) << i;
    EXPECT_FALSE(os.HasKey(kHkeyCurrentUser, kSavedPagingKey)) << i;
  }
}

TEST_F(PagingTest, LargeListsAndEmbeddedEmptyStringsSurvive) {
  std::string big;
  while (big.size() < 1000000) big += "C:\\pagefile.sys 0 0" + std::string(1, '\0');
  big += std::string(1, '\0');
  const std::string with_empty = "C:\\a 1 1\0\0D:\\b 1 1\0\0"s;
  for (const std::string& list : {big, with_empty}) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                platform::kRegMultiSz, list);
    RestorePagingFiles();
    const auto written =
        os.ValueOf(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->bytes, list);
    EXPECT_FALSE(os.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  }
}

// The saved copy needs only reading to be restored: under a key that
// refuses writes the list still comes back, and the copy, which cannot be
// deleted, stays for the next run.
TEST_F(PagingTest, ASavedCopyThatCannotBeDeletedIsStillRestored) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  os_.DenyWrite(kHkeyCurrentUser, kSavedPagingKey);
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kTwoFiles);
  EXPECT_TRUE(SavedKeyExists());
  EXPECT_EQ(os_.open_keys(), 0u);
}

// Windows reads a REG_MULTI_SZ only up to its first empty string: a list
// that starts with one would leave the machine without paging files while
// reading back the same.
TEST_F(PagingTest, AListStartingWithAnEmptyStringChangesNothing) {
  for (const std::string& list :
       {"\0C:\\pagefile.sys 384 768\0\0"s, "\0\0D:\\p.sys 1 1\0\0"s}) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
                platform::kRegMultiSz, kOldMachineList);
    os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                platform::kRegMultiSz, list);
    RestorePagingFiles();
    EXPECT_EQ(os.ValueOf(kHkeyLocalMachine, kMachinePagingKey,
                         kPagingFilesValue)->bytes,
              kOldMachineList);
    EXPECT_TRUE(os.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  }
}

// The saved copy goes with one RegDeleteKeyA, which Windows 2000 and XP
// refuse for a key that has subkeys: the list is restored all the same, and
// the copy stays.
TEST_F(PagingTest, ASavedKeyWithASubkeyStaysAfterTheRestore) {
  SaveCopy(platform::kRegMultiSz, kTwoFiles);
  os_.CreateKey(kHkeyCurrentUser, std::string(kSavedPagingKey) + "\\Sub");
  RestorePagingFiles();
  EXPECT_EQ(MachineList(), kTwoFiles);
  EXPECT_TRUE(SavedKeyExists());
  EXPECT_TRUE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue));
}

}  // namespace

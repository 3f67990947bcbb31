#include <string>
#include <vector>

#include "tasks/win9x.h"
#include "tests/sim_fixture.h"

namespace {

struct NineXCase {
  const char* label;
  std::string win_dir;
  std::string boot_drive;
  Truth scan_disk;
  Truth page_file;
  std::vector<std::string> launched;  // command lines, in order
};

class NineXTest : public SimTest,
                  public ::testing::WithParamInterface<NineXCase> {};

TEST_P(NineXTest, BuildsTheCommandLinesAndRunsTheToolsInOrder) {
  const NineXCase& c = GetParam();
  gSettings.WinDir = c.win_dir;
  gSettings.BootDrive = c.boot_drive;
  gSettings.ScanDisk = c.scan_disk;
  gSettings.PageFile = c.page_file;
  sim::Program tool;
  tool.run_ms = 60000;
  os_.AddProgram(c.win_dir + "\\Scandskw.exe", tool);
  os_.AddProgram(c.win_dir + "\\Defrag.exe", tool);
  // A program that an unquoted path with a blank would start instead.
  os_.AddProgram("C:\\My.exe", tool);
  Run9xTasks();
  std::vector<std::string> launched;
  for (const auto& launch : os_.launches()) launched.push_back(launch.command_line);
  EXPECT_EQ(launched, c.launched) << c.label;
  // One after the other: each starts when the one before has ended.
  for (std::size_t i = 0; i < os_.launches().size(); ++i) {
    EXPECT_EQ(os_.launches()[i].at_ms, 60000 * i) << c.label;
    EXPECT_NE(os_.launches()[i].program, "C:\\My") << c.label;
  }
  EXPECT_EQ(os_.now_ms(), 60000 * c.launched.size()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NineXTest,
    ::testing::Values(
        NineXCase{"both tools", "C:\\WINDOWS", "C:", kTrue, kTrue,
                  {"\"C:\\WINDOWS\\Scandskw.exe\"  /Noninteractive /Silent",
                   "\"C:\\WINDOWS\\Defrag.exe\" C: /Noprompt"}},
        NineXCase{"defragmenter only", "C:\\WINDOWS", "C:", kFalse, kFalse,
                  {"\"C:\\WINDOWS\\Defrag.exe\" C: /Noprompt"}},
        NineXCase{"a blank in WinDir", "C:\\My Windows", "C:", kTrue, kFalse,
                  {"\"C:\\My Windows\\Scandskw.exe\"  /Noninteractive /Silent",
                   "\"C:\\My Windows\\Defrag.exe\" C: /Noprompt"}},
        NineXCase{"empty BootDrive", "C:\\WINDOWS", "", kFalse, kFalse,
                  {"\"C:\\WINDOWS\\Defrag.exe\"  /Noprompt"}},
        NineXCase{"BootDrive with backslash", "C:\\WINDOWS", "C:\\", kFalse,
                  kFalse, {"\"C:\\WINDOWS\\Defrag.exe\" C:\\ /Noprompt"}},
        NineXCase{"empty WinDir", "", "D:", kFalse, kFalse,
                  {"\"\\Defrag.exe\" D: /Noprompt"}}));

class NineXFilesTest : public SimTest {
 protected:
  NineXFilesTest() {
    gSettings.WinDir = "C:\\WINDOWS";
    gSettings.BootDrive = "C:";
    gSettings.PageFile = kTrue;
    os_.AddProgram("C:\\WINDOWS\\Defrag.exe", {});
    os_.AddProgram("C:\\WINDOWS\\Scandskw.exe", {});
  }
  std::string Wininit() const {
    const auto file = os_.FileAt("C:\\WINDOWS\\wininit.ini");
    return file ? file->content : "<absent>";
  }
};

TEST_F(NineXFilesTest, PagingThenSwapFileThenTheToolsInThisOrder) {
  gSettings.ScanDisk = kTrue;
  Run9xTasks();
  EXPECT_EQ(os_.Log({"WritePrivateProfileStringA", "FileExists", "AppendLines",
                     "CreateProcessA"}),
            (std::vector<std::string>{
                "WritePrivateProfileStringA(\"386Enh\", \"Paging\", \"on\", "
                "\"C:\\WINDOWS\\System.ini\")",
                // Flushed, so a forced restart cannot lose it.
                "WritePrivateProfileStringA(NULL, NULL, NULL, "
                "\"C:\\WINDOWS\\System.ini\")",
                "FileExists(\"C:\\WINDOWS\\wininit.ini\")",
                "AppendLines(\"C:\\WINDOWS\\wininit.ini\", \"[Rename]\", "
                "\"NUL=C:\\WINDOWS\\win386.swp\")",
                "CreateProcessA(\"\"C:\\WINDOWS\\Scandskw.exe\"  "
                "/Noninteractive /Silent\", 0)",
                "CreateProcessA(\"\"C:\\WINDOWS\\Defrag.exe\" C: /Noprompt\", "
                "0)"}));
  EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n");
  EXPECT_EQ(os_.ProfileValue("C:\\WINDOWS\\System.ini", "386Enh", "Paging"),
            "on");
}

TEST_F(NineXFilesTest, WithoutPageFileNeitherFileIsTouched) {
  gSettings.PageFile = kFalse;
  Run9xTasks();
  EXPECT_EQ(os_.CountCalls("WritePrivateProfileStringA"), 0u);
  EXPECT_EQ(Wininit(), "<absent>");
  EnablePaging9x();  // does nothing by itself either
  EXPECT_EQ(os_.CountCalls("WritePrivateProfileStringA"), 0u);
}

struct WininitCase {
  const char* label;
  std::optional<sim::SimFile> before;
  std::string after;
};

class WininitTest : public NineXFilesTest,
                    public ::testing::WithParamInterface<WininitCase> {};

TEST_P(WininitTest, AppendsKeepingWhatIsThere) {
  const WininitCase& c = GetParam();
  if (c.before) os_.PutFile("C:\\WINDOWS\\wininit.ini", *c.before);
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(), c.after) << c.label;
}

sim::SimFile Content(std::string text, bool hidden = false, bool system = false) {
  sim::SimFile file;
  file.content = std::move(text);
  file.hidden = hidden;
  file.system = system;
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WininitTest,
    ::testing::Values(
        WininitCase{"absent", std::nullopt,
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"present", Content("[Rename]\r\nNUL=C:\\x.tmp\r\n"),
                    "[Rename]\r\nNUL=C:\\x.tmp\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        // Another program's pending deletion is not glued to ours.
        WininitCase{"no final line break",
                    Content("[Rename]\r\nNUL=C:\\OLD.TMP"),
                    "[Rename]\r\nNUL=C:\\OLD.TMP\r\n"
                    "NUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"a final CR alone", Content("[Rename]\r\nNUL=C:\\x\r"),
                    "[Rename]\r\nNUL=C:\\x\r\r\n"
                    "NUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"a final LF alone", Content("[Rename]\nNUL=C:\\x\n"),
                    "[Rename]\nNUL=C:\\x\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        // No section at all: the line would be carried out nowhere.
        WininitCase{"empty", Content(""),
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"hidden and unfinished", Content("x", true),
                    "x\r\n[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"hidden counts as absent", Content("x\r\n", true),
                    "x\r\n[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"system counts as absent", Content("", false, true),
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"read-only stays as it was",
                    sim::SimFile{"old\r\n", false, false, true, false},
                    "old\r\n"}));

TEST_F(NineXFilesTest, SecondRunAppendsTheLineAgain) {
  ScheduleSwapFileDelete("C:\\WINDOWS");
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(),
            "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"
            "NUL=C:\\WINDOWS\\win386.swp\r\n");
}

TEST_F(NineXFilesTest, AFailedSystemIniWriteStillSchedulesTheSwapFile) {
  os_.FailCall("WritePrivateProfileStringA");
  Run9xTasks();
  EXPECT_EQ(os_.ProfileValue("C:\\WINDOWS\\System.ini", "386Enh", "Paging"),
            std::nullopt);
  EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n");
}

TEST_F(NineXFilesTest, WininitAlwaysGoesIntoTheWindowsFolder) {
  ScheduleSwapFileDelete("D:\\SWAP");
  EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=D:\\SWAP\\win386.swp\r\n");
  EXPECT_FALSE(os_.FileAt("D:\\SWAP\\wininit.ini"));
}

// The tools are waited for without a limit: a disk check of hours holds the
// defragmenter back until it has ended.
TEST_F(SimTest, ToolsOfHoursAreWaitedForWithoutALimit) {
  constexpr std::uint64_t kHours = 7ull * 3600 * 1000;
  gSettings.WinDir = "C:\\WINDOWS";
  gSettings.BootDrive = "C:";
  gSettings.ScanDisk = kTrue;
  sim::Program scandisk;
  scandisk.run_ms = kHours;
  sim::Program defrag;
  defrag.run_ms = 2 * kHours;
  os_.AddProgram("C:\\WINDOWS\\Scandskw.exe", scandisk);
  os_.AddProgram("C:\\WINDOWS\\Defrag.exe", defrag);
  Run9xTasks();
  ASSERT_EQ(os_.launches().size(), 2u);
  EXPECT_EQ(os_.launches()[1].at_ms, kHours);
  EXPECT_EQ(os_.now_ms(), 3 * kHours);
  for (const std::string& wait : os_.Log({"WaitForProcessOrMessage"})) {
    EXPECT_NE(wait.find("INFINITE"), std::string::npos) << wait;
  }
}

TEST_F(NineXFilesTest, FailuresAreSkippedAndTheToolsStillRun) {
  gSettings.ScanDisk = kTrue;
  os_.FailCall("WritePrivateProfileStringA");
  os_.FailCall("AppendLines");
  os_.FailCall("CreateProcessA", 0, 1);  // the disk checker cannot start
  Run9xTasks();
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.launches()[0].program, "C:\\WINDOWS\\Defrag.exe");
}

}  // namespace

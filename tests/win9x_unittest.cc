/*
 * Runs the Windows 9x tasks against a simulated system and checks what they leave behind: the
 * command lines and start times of the disk tools, the Paging value in System.ini, and the swap
 * file's deletion line in wininit.ini. Input reaches the tasks through the global gSettings and
 * the files, programs and short paths registered in os_, so a test sets these up before it calls
 * Run9xTasks or ScheduleSwapFileDelete. Results are then read back from os_ as a call log, launch
 * records, file contents and simulated time. Tables cover the variations in paths and file
 * contents, and single tests cover order, long files, overlong paths and failing calls.
 */
#include <optional>
#include <string>
#include <vector>

#include "tasks/win9x.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

// One row of settings and the launches expected from it. The defragmenter appears in every row,
// because only the disk checker depends on a setting.
struct NineXCase {
  const char* label;
  std::string win_dir;
  std::string boot_drive;
  Truth scan_disk;
  // Has no effect on the launches: it governs the System.ini and wininit.ini steps, which
  // NineXFilesTest checks.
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
  // A fixed run time turns the start times into proof of order: with two tools the launches must
  // be at 0 and 60000, and the clock must end at 120000.
  tool.run_ms = 60000;
  os_.AddProgram(c.win_dir + "\\Scandskw.exe", tool);
  os_.AddProgram(c.win_dir + "\\Defrag.exe", tool);
  // A program that an unquoted path with a blank would start instead.
  os_.AddProgram("C:\\My.exe", tool);
  Run9xTasks();
  std::vector<std::string> launched;
  for (const auto& launch : os_.launches()) launched.push_back(launch.command_line);
  // Compares whole strings, so the quotes, the blanks and the order all count, and a missing or
  // extra launch fails as well.
  EXPECT_EQ(launched, c.launched) << c.label;
  // One after the other: each starts when the one before has ended.
  for (std::size_t i = 0; i < os_.launches().size(); ++i) {
    EXPECT_EQ(os_.launches()[i].at_ms, 60000 * i) << c.label;
    EXPECT_NE(os_.launches()[i].program, "C:\\My") << c.label;
  }
  // The clock also has to cover the last tool, so Run9xTasks may not return while the defragmenter
  // is still running.
  EXPECT_EQ(os_.now_ms(), 60000 * c.launched.size()) << c.label;
}

// Settings go into the command line as they stand. An empty BootDrive leaves two blanks before
// /Noprompt, "C:\" keeps its backslash, and an empty WinDir gives "\Defrag.exe". The quotes around
// the program keep "C:\My Windows" in one piece.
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

// Supplies a usable Windows folder, both tools and PageFile switched on, so that a test changes
// only the setting or failure it is about.
class NineXFilesTest : public SimTest {
 protected:
  NineXFilesTest() {
    gSettings.WinDir = "C:\\WINDOWS";
    gSettings.BootDrive = "C:";
    gSettings.PageFile = kTrue;
    os_.AddProgram("C:\\WINDOWS\\Defrag.exe", {});
    os_.AddProgram("C:\\WINDOWS\\Scandskw.exe", {});
  }
  // Returns a marker for a missing file, so that a file never created can be told from one that is
  // empty.
  std::string Wininit() const {
    const auto file = os_.FileAt("C:\\WINDOWS\\wininit.ini");
    return file ? file->content : "<absent>";
  }
};

TEST_F(NineXFilesTest, PagingThenSwapFileThenTheToolsInThisOrder) {
  gSettings.ScanDisk = kTrue;
  Run9xTasks();
  // Log picks out the calls of these four names in the order they were made. That order matters:
  // both ini files must be finished before the first tool starts, since a disk check may take
  // hours and the machine may be restarted meanwhile. As wininit.ini is absent here, the header
  // and the line go out in a single AppendLines call.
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
  // Called directly to show that the function checks PageFile itself and does not rely on
  // Run9xTasks to do so.
  EnablePaging9x();  // does nothing by itself either
  EXPECT_EQ(os_.CountCalls("WritePrivateProfileStringA"), 0u);
}

const char kWininit[] = "C:\\WINDOWS\\wininit.ini";
// A char array, not a std::string, so the expected values below need an s literal or a std::string
// on the other side of the +.
const char kLine[] = "NUL=C:\\WINDOWS\\win386.swp\r\n";
const std::string kRenameAndLine = std::string("[Rename]\r\n") + kLine;

// What the file held, and what is appended to it: the line lands under
// [Rename] and the file stays as it was.
struct WininitCase {
  const char* label;
  // With nullopt no file is created at all. In the rows that set flags after the content, hidden
  // comes first, then system, then read-only.
  std::optional<sim::SimFile> before;
  std::string after;
};

// Builds on NineXFilesTest because wininit.ini is looked for in gSettings.WinDir, which that
// constructor sets.
class WininitTest : public NineXFilesTest,
                    public ::testing::WithParamInterface<WininitCase> {};

TEST_P(WininitTest, AppendsKeepingWhatIsThere) {
  const WininitCase& c = GetParam();
  if (c.before) os_.PutFile(kWininit, *c.before);
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(), c.after) << c.label;
}

// Two decisions meet in these rows. A line break is added first unless the file is empty or ends
// in LF; a lone CR does not count, so "x\r" becomes "x\r\r\n". Then [Rename] is added unless the
// last section header is already that one, in whatever case. So "[CombineVxDs]\r\nA=B" gets a line
// break, the header and the line, while "[RENAME]" gets only a line break and the line.
INSTANTIATE_TEST_SUITE_P(
    Table, WininitTest,
    ::testing::Values(
        WininitCase{"absent", std::nullopt,
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"present", sim::SimFile{"[Rename]\r\nNUL=C:\\x.tmp\r\n"},
                    "[Rename]\r\nNUL=C:\\x.tmp\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        // Another program's pending deletion is not glued to ours.
        WininitCase{"no final line break",
                    sim::SimFile{"[Rename]\r\nNUL=C:\\OLD.TMP"},
                    "[Rename]\r\nNUL=C:\\OLD.TMP\r\n"
                    "NUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"a final CR alone", sim::SimFile{"[Rename]\r\nNUL=C:\\x\r"},
                    "[Rename]\r\nNUL=C:\\x\r\r\n"
                    "NUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"a final LF alone", sim::SimFile{"[Rename]\nNUL=C:\\x\n"},
                    "[Rename]\nNUL=C:\\x\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        // No section at all: the line would be carried out nowhere.
        WininitCase{"empty", sim::SimFile{""},
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"hidden and unfinished", sim::SimFile{"x", true},
                    "x\r\n[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"hidden counts as absent", sim::SimFile{"x\r\n", true},
                    "x\r\n[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"system counts as absent", sim::SimFile{"", false, true},
                    "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"},
        WininitCase{"read-only stays as it was",
                    sim::SimFile{"old\r\n", false, false, true, false},
                    "old\r\n"},
        // Only lines under [Rename] are carried out.
        WininitCase{"[Rename] last", sim::SimFile{"[Rename]\r\nNUL=C:\\x\r\n"},
                    "[Rename]\r\nNUL=C:\\x\r\n"s + kLine},
        WininitCase{"another section last",
                    sim::SimFile{"[Rename]\r\nNUL=C:\\x\r\n[CombineVxDs]\r\nA=B\r\n"},
                    "[Rename]\r\nNUL=C:\\x\r\n[CombineVxDs]\r\nA=B\r\n" +
                        kRenameAndLine},
        WininitCase{"another section last, unfinished",
                    sim::SimFile{"[CombineVxDs]\r\nA=B"},
                    "[CombineVxDs]\r\nA=B\r\n" + kRenameAndLine},
        WininitCase{"[Rename] in another case last",
                    sim::SimFile{"[CombineVxDs]\r\nA=B\r\n[rENAME]\r\n"},
                    "[CombineVxDs]\r\nA=B\r\n[rENAME]\r\n"s + kLine},
        WininitCase{"[Rename] last and unfinished", sim::SimFile{"[RENAME]"},
                    "[RENAME]\r\n"s + kLine},
        WininitCase{"lines but no section", sim::SimFile{"NUL=C:\\x\r\n"},
                    "NUL=C:\\x\r\n" + kRenameAndLine},
        WininitCase{"LF-only lines", sim::SimFile{"[Rename]\nNUL=C:\\x\n"},
                    "[Rename]\nNUL=C:\\x\n"s + kLine},
        // Only the header written as Windows writes it counts; another
        // [Rename] line does no harm, a line outside it would.
        WininitCase{"[Rename] with a trailing blank",
                    sim::SimFile{"[Rename] \r\n"}, "[Rename] \r\n" + kRenameAndLine},
        WininitCase{"[Rename] after a blank", sim::SimFile{" [Rename]\r\n"},
                    " [Rename]\r\n" + kRenameAndLine},
        WininitCase{"a value that mentions [Rename]",
                    sim::SimFile{"[CombineVxDs]\r\nA=[Rename]\r\n"},
                    "[CombineVxDs]\r\nA=[Rename]\r\n" + kRenameAndLine}));

// Existing lines are not searched for a duplicate. The second call finds [Rename] as the last
// section and adds only the line, without another header.
TEST_F(NineXFilesTest, SecondRunAppendsTheLineAgain) {
  ScheduleSwapFileDelete("C:\\WINDOWS");
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(),
            "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n"
            "NUL=C:\\WINDOWS\\win386.swp\r\n");
}

// In a file longer than the part read, the first line of that part may be
// the end of a longer one and is not taken for a header.
TEST_F(NineXFilesTest, ACutLineAtTheStartOfTheTailIsNoHeader) {
  // Has to equal the size of the part read from the end of the file; with another value the cut
  // would not fall right before "[Rename]".
  constexpr std::size_t kTail = 64 * 1024;
  std::string rest = "[Rename]\r\n";
  while (rest.size() < kTail) rest += "A=B\r\n";
  rest.erase(10, rest.size() - kTail);  // exactly the tail's size
  ASSERT_EQ(rest.size(), kTail);
  // In the whole file the text is the value in "X=[Rename]", still inside [CombineVxDs]. The last
  // 65536 bytes start right after "X=", where it looks like a header; taking it for one would put
  // the line into the wrong section.
  const std::string before = "[CombineVxDs]\r\nX=" + rest;
  os_.PutFile(kWininit, sim::SimFile{before});
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(), before + kRenameAndLine);
}

// Another program's long list of pending operations: a file of 60,000
// bytes whose only [Rename] header is its first line is read whole, so
// the line goes under that header without a second one.
TEST_F(NineXFilesTest, ARenameHeaderAtTheStartOf60000BytesCounts) {
  std::string before = "[Rename]\r\n";
  while (before.size() < 60000) before += "NUL=C:\\T\\X.TMP\r\n";
  // The loop overshoots to 60010 bytes. Cutting to 59998 leaves "NUL=" of the last line, and the
  // line break added next completes both that line and the 60000 bytes.
  before.resize(60000 - 2);
  before += "\r\n";
  ASSERT_EQ(before.size(), 60000u);
  os_.PutFile(kWininit, sim::SimFile{before});
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(), before + kLine);
}

TEST_F(NineXFilesTest, ARenameHeaderWellInsideALongFileCounts) {
  std::string before = "[CombineVxDs]\r\n";
  while (before.size() < 100000) before += "A=B\r\n";
  // The file is well over 64 KB, but this header starts 20 bytes before its end, so it lies inside
  // the part read with a complete line before it.
  before += "[Rename]\r\nNUL=C:\\x\r\n";
  os_.PutFile(kWininit, sim::SimFile{before});
  ScheduleSwapFileDelete("C:\\WINDOWS");
  EXPECT_EQ(Wininit(), before + kLine);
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
  // Registered in lower case although WinDir is not: the first row holds only if the simulation
  // compares paths without regard to case, as Windows does.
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
  // A short, valid WinDir ensures that the missing wininit.ini is due to the long folder passed
  // in, not to where the file would go.
  gSettings.WinDir = "C:\\WINDOWS";
  ScheduleSwapFileDelete(std::string(300, 'f'));
  EXPECT_TRUE(os_.overlong_paths().empty());
  EXPECT_EQ(os_.CountCalls("GetShortPathNameA"), 0u);
  // A line naming a path Windows could not act on is not written.
  EXPECT_FALSE(os_.FileAt(kWininit));
}

TEST_F(SimTest, TheShortPathDecidesWhetherTheLineFits) {
  gSettings.WinDir = "C:\\WINDOWS";
  // At 253 characters the folder can still be asked for its short path, but with "\win386.swp" it
  // comes to 264, past the 260 of MAX_PATH. With the short path the name has only 22, so the limit
  // must be applied after the conversion.
  const std::string long_folder = "C:\\" + std::string(250, 'f');  // 253
  os_.SetShortPath(long_folder, "C:\\FFFFFF~1");
  ScheduleSwapFileDelete(long_folder);
  const auto file = os_.FileAt(kWininit);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content, "[Rename]\r\nNUL=C:\\FFFFFF~1\\win386.swp\r\n");
}

TEST_F(NineXFilesTest, AFailedSystemIniWriteStillSchedulesTheSwapFile) {
  // The two steps are independent: losing the Paging value must not keep the swap file's deletion
  // from being scheduled.
  os_.FailCall("WritePrivateProfileStringA");
  Run9xTasks();
  EXPECT_EQ(os_.ProfileValue("C:\\WINDOWS\\System.ini", "386Enh", "Paging"),
            std::nullopt);
  EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=C:\\WINDOWS\\win386.swp\r\n");
}

// The argument only names the folder of the swap file; the place of wininit.ini comes from
// gSettings.WinDir, because Windows reads it from there.
TEST_F(NineXFilesTest, WininitAlwaysGoesIntoTheWindowsFolder) {
  ScheduleSwapFileDelete("D:\\SWAP");
  EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=D:\\SWAP\\win386.swp\r\n");
  EXPECT_FALSE(os_.FileAt("D:\\SWAP\\wininit.ini"));
}

// The tools are waited for without a limit: a disk check of hours holds the
// defragmenter back until it has ended.
TEST_F(SimTest, ToolsOfHoursAreWaitedForWithoutALimit) {
  // Seven hours are 25,200,000 ms. The second tool runs twice as long, so it must start at
  // 25,200,000 and the clock must end at 75,600,000.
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
  // The clock alone could not tell one endless wait from a timed wait that is repeated, so the
  // logged arguments are checked too.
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
  // A launch that fails leaves no record, so the single entry has to be the defragmenter, started
  // although both ini writes and the disk checker failed before it.
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.launches()[0].program, "C:\\WINDOWS\\Defrag.exe");
}

}  // namespace

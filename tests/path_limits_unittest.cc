// Paths and command lines built from the settings never reach a file or
// launch function when Windows would refuse them: the step fails as a
// refused call would, and the run goes on to its closing action.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/main.h"
#include "tasks/paging_files.h"
#include "tasks/process_wait.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

// A folder below C:\ whose path with `suffix` is exactly `total` characters.
std::string FolderFor(std::size_t total, const std::string& suffix) {
  return "C:\\" + std::string(total - 3 - suffix.size(), 'w');
}

struct LimitCase {
  const char* label;
  std::string win_ver;
  std::string win_dir;
  std::string boot_drive;
  std::string startup_folder;
  bool system_ini;                     // Paging=on written
  bool wininit;                        // the deletion line written
  std::vector<std::string> launched;   // program names, in order
  bool shortcut_deleted;
  bool restarts = true;
};

class PathLimitTest : public SimTest,
                      public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PathLimitTest, NoOverlongPathReachesWindowsAndTheRunEndsAsChosen) {
  const LimitCase& c = GetParam();
  Store("WinVer", c.win_ver);
  Store("WinDir", c.win_dir);
  Store("BootDrive", c.boot_drive);
  Store("StartupFolder", c.startup_folder);
  Store("PageFile", "True");
  Store("ScanDisk", "True");
  os_.PutFile(c.startup_folder + "\\qva.lnk", {});
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, "C:\\pagefile.sys 8 8\0\0"s);
  // Every program is there, so only the limits can keep one from starting.
  sim::Program tool;
  tool.run_ms = 1000;
  for (const char* name : {"\\Scandskw.exe", "\\Defrag.exe",
                           "\\system32\\mmc.exe"}) {
    os_.AddProgram(c.win_dir + name, tool);
  }

  Main();

  EXPECT_EQ(os_.overlong_paths(), std::vector<std::string>()) << c.label;
  EXPECT_EQ(os_.ProfileValue(c.win_dir + "\\System.ini", "386Enh", "Paging")
                .has_value(),
            c.system_ini)
      << c.label;
  const auto wininit = os_.FileAt(c.win_dir + "\\wininit.ini");
  EXPECT_EQ(wininit.has_value(), c.wininit) << c.label;
  std::vector<std::string> launched;
  for (const auto& launch : os_.launches()) {
    launched.push_back(launch.program.substr(launch.program.rfind('\\') + 1));
  }
  EXPECT_EQ(launched, c.launched) << c.label;
  EXPECT_EQ(!os_.FileAt(c.startup_folder + "\\qva.lnk"), c.shortcut_deleted)
      << c.label;
  // The closing action follows whatever failed, but for a shortcut whose
  // path is too long to delete: the restart would bring the run back.
  EXPECT_EQ(os_.session_end(),
            c.restarts ? std::optional<std::uint32_t>(6) : std::nullopt)
      << c.label;
}

const std::string kWindows = "C:\\WINDOWS";
const std::string kStart = "C:\\Start";
// The defragmenter's command line around the boot drive:
// "C:\WINDOWS\Defrag.exe" <BootDrive> /Noprompt
const std::size_t kDefragLineAround = 1 + kWindows.size() + 11 + 2 + 10;

INSTANTIATE_TEST_SUITE_P(
    Table, PathLimitTest,
    ::testing::Values(
        LimitCase{"98, a Windows folder of 100,000 characters", "4.1",
                  std::string(100000, 'w'), "C:", kStart, false, false, {},
                  true},
        // MAX_PATH counts the NUL: 259 characters fit, 260 do not.
        // System.ini and Defrag.exe are 11 characters; wininit.ini is 12
        // and Scandskw.exe 13.
        LimitCase{"98, System.ini of 259", "4.1",
                  FolderFor(259, "\\System.ini"), "C:", kStart, true, false,
                  {"Defrag.exe"}, true},
        LimitCase{"98, System.ini of 260", "4.1",
                  FolderFor(260, "\\System.ini"), "C:", kStart, false, false,
                  {}, true},
        LimitCase{"98, wininit.ini of 259", "4.1",
                  FolderFor(259, "\\wininit.ini"), "C:", kStart, true, true,
                  {"Defrag.exe"}, true},
        LimitCase{"98, Scandskw.exe of 259", "4.1",
                  FolderFor(259, "\\Scandskw.exe"), "C:", kStart, true, true,
                  {"Scandskw.exe", "Defrag.exe"}, true},
        // CreateProcess counts the command line's NUL too: 32,766
        // characters fit, 32,767 do not.
        LimitCase{"98, a command line of 32,766", "4.1", kWindows,
                  std::string(32766 - kDefragLineAround, 'C'), kStart, true,
                  true, {"Scandskw.exe", "Defrag.exe"}, true},
        LimitCase{"98, a command line of 32,767", "4.1", kWindows,
                  std::string(32767 - kDefragLineAround, 'C'), kStart, true,
                  true, {"Scandskw.exe"}, true},
        LimitCase{"98, a shortcut of 259", "4.1", kWindows, "C:",
                  FolderFor(259, "\\qva.lnk"), true, true,
                  {"Scandskw.exe", "Defrag.exe"}, true},
        LimitCase{"98, a shortcut of 260", "4.1", kWindows, "C:",
                  FolderFor(260, "\\qva.lnk"), true, true,
                  {"Scandskw.exe", "Defrag.exe"}, false, false},
        // The snap-in's path is one longer than the console's.
        LimitCase{"2000, dfrg.msc of 259", "5",
                  FolderFor(259, "\\system32\\dfrg.msc"), "C:", kStart, false,
                  false, {"mmc.exe"}, true},
        LimitCase{"2000, dfrg.msc of 260", "5",
                  FolderFor(260, "\\system32\\dfrg.msc"), "C:", kStart, false,
                  false, {}, true},
        LimitCase{"2000, a Windows folder of 100,000 characters", "5",
                  std::string(100000, 'w'), "C:", kStart, false, false, {},
                  true},
        // LoadSettings and the XP restore both leave the shortcut alone.
        LimitCase{"XP, a Startup folder of 100,000 characters", "5.01",
                  kWindows, "C:", std::string(100000, 's'), false, false, {},
                  false, false}));

// A Japanese user's StartupFolder (code page 932), at each family's limit:
// 2000 and XP count the characters the path becomes in UTF-16, 98 and ME
// its bytes. ソ is two bytes, 83 5C, and one character.
struct CountCase {
  const char* label;
  bool nine_x;
  std::string folder;  // \qva.lnk follows
  bool deleted;
};

std::string Katakana(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "\x83\x5C";
  return text;
}

class PathCountTest : public SimTest,
                      public ::testing::WithParamInterface<CountCase> {};

TEST_P(PathCountTest, EachFamilyCountsThePathAsWindowsDoes) {
  const CountCase& c = GetParam();
  if (c.nine_x) os_.SetWindows9x();
  os_.SetAnsiCodePage(932);
  Store("WinVer", "5.01");
  Store("StartupFolder", c.folder);
  os_.PutFile(c.folder + "\\qva.lnk", {});
  Main();
  EXPECT_EQ(os_.overlong_paths(), std::vector<std::string>()) << c.label;
  EXPECT_EQ(!os_.FileAt(c.folder + "\\qva.lnk"), c.deleted) << c.label;
  // A shortcut that may still be there holds the restart back.
  EXPECT_EQ(os_.session_end(),
            c.deleted ? std::optional<std::uint32_t>(6) : std::nullopt)
      << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathCountTest,
    ::testing::Values(
        // C:\ and 248 ソ and \qva.lnk: 259 characters, 507 bytes.
        CountCase{"XP, 259 characters", false, "C:\\" + Katakana(248), true},
        CountCase{"XP, 260 characters", false, "C:\\" + Katakana(249), false},
        // 137 characters, 263 bytes.
        CountCase{"XP, 263 bytes", false, "C:\\" + Katakana(126), true},
        CountCase{"98, 263 bytes", true, "C:\\" + Katakana(126), false},
        CountCase{"98, 259 bytes", true, "C:\\" + Katakana(124), true},
        CountCase{"98, 260 bytes", true, "C:\\" + Katakana(124) + "w", false}));

// The XP restore itself still runs when the shortcut's path is too long.
TEST_F(SimTest, AnOverlongStartupFolderStillRestoresThePagingFiles) {
  gSettings.StartupFolder = std::string(300, 's');
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, "C:\\pagefile.sys 8 8\0\0"s);
  RestorePagingFilesXP();
  EXPECT_TRUE(os_.overlong_paths().empty());
  // Only the shell's folder is asked.
  EXPECT_EQ(os_.Log({"DeleteFileA"}),
            std::vector<std::string>{"DeleteFileA(\"C:\\WINDOWS\\Start "
                                     "Menu\\Programs\\StartUp\\qva.lnk\")"});
  EXPECT_FALSE(os_.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey));
}

// RunHiddenWait guards the command line itself, whoever built it.
TEST_F(SimTest, ACommandLineOverTheLimitIsNotLaunchedAndNotWaitedFor) {
  sim::Program tool;
  tool.run_ms = 5000;
  os_.AddProgram("C:\\t.exe", tool);
  const std::string head = "\"C:\\t.exe\" ";
  // 32,766 characters and the NUL: the longest CreateProcess takes.
  RunHiddenWait(head + std::string(32766 - head.size(), 'a'), 0);
  EXPECT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.now_ms(), 5000u);
  RunHiddenWait(head + std::string(32767 - head.size(), 'a'), 0);
  EXPECT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.now_ms(), 5000u);
  EXPECT_TRUE(os_.overlong_paths().empty());
}

}  // namespace

// The staging program against the simulation: what it writes for each
// choice, each Windows version and each locale, and that a refusal of any
// kind leaves the machine as it was.
#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "stage/stage.h"
#include "system/startup_folder.h"
#include "tasks/paging_files.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::OsVersion;

constexpr OsVersion kWin95 = {4, 0, 950, false};
constexpr OsVersion kWin98 = {4, 10, 2222, false};
constexpr OsVersion kWinMe = {4, 90, 3000, false};
constexpr OsVersion kNt4 = {4, 0, 1381, true};
constexpr OsVersion kWin2000 = {5, 0, 2195, true};
constexpr OsVersion kWinXp = {5, 1, 2600, true};
constexpr OsVersion kServer2003 = {5, 2, 3790, true};
constexpr OsVersion kVista = {6, 0, 6000, true};

constexpr char kStartup[] = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp";
constexpr char kLink[] = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\qva.lnk";
constexpr char kQva[] = "C:\\QVA\\qva.exe";
// The machine's list as Windows 2000 and XP keep it: two strings, each with
// its NUL, and the list's own.
const std::string kMachineList = "C:\\pagefile.sys 384 768\0D:\\pagefile.sys 0 0\0\0"s;

// A machine of the given version with qvstage.exe and qva.exe in C:\QVA and
// the shell's Startup folder in place.
class StageTest : public SimTest {
 protected:
  StageTest() { Machine(os_, kWin98); }

  static void Machine(sim::SimOs& os, const OsVersion& version) {
    os.SetVersion(version);
    os.SetModuleFileName("C:\\QVA\\QVSTAGE.EXE");
    os.PutFile(kQva, {});
    os.PutFile(kStartup, sim::SimFile{"", false, false, false, true});
    os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
                platform::kRegMultiSz, kMachineList);
  }

  int Run(sim::SimOs& os, const std::string& arguments) {
    os.SetCommandLine("\"C:\\QVA\\QVSTAGE.EXE\" " + arguments);
    return StageMain();
  }
  int Run(const std::string& arguments) { return Run(os_, arguments); }

  std::string Setting(sim::SimOs& os, const std::string& name) {
    const auto value = os.ValueOf(kHkeyCurrentUser, kSettingsKey, name);
    if (!value) return "(absent)";
    EXPECT_EQ(value->type, platform::kRegSz) << name;
    return value->bytes;
  }
};

struct VersionCase {
  OsVersion version;
  char separator;
  const char* win_ver;         // as stored, with its NUL
  std::int64_t qva_reads;      // what qva makes of it in the same locale
};

class StageVersionTest : public StageTest,
                         public ::testing::WithParamInterface<VersionCase> {};

// The version is written as the main application writes it, in the user's
// locale, so that qva, reading in that locale, takes its branch.
TEST_P(StageVersionTest, WinVerInTheUsersLocaleChoosesTheBranch) {
  const VersionCase& c = GetParam();
  os_.SetVersion(c.version);
  os_.SetDecimalSeparator(c.separator);
  ASSERT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_EQ(Setting(os_, "WinVer"), c.win_ver + "\0"s);
  LoadSettings();
  EXPECT_EQ(gSettings.WinVer, c.qva_reads);
}

INSTANTIATE_TEST_SUITE_P(
    VersionsAndLocales, StageVersionTest,
    ::testing::Values(VersionCase{kWin98, '.', "4.1", kVersion98},
                      VersionCase{kWinMe, '.', "4.9", kVersionMe},
                      VersionCase{kWin2000, '.', "5", kVersion2000},
                      VersionCase{kWinXp, '.', "5.01", kVersionXp},
                      VersionCase{kWin98, ',', "4,1", kVersion98},
                      VersionCase{kWinMe, ',', "4,9", kVersionMe},
                      VersionCase{kWin2000, ',', "5", kVersion2000},
                      VersionCase{kWinXp, ',', "5,01", kVersionXp}));

struct OptionCase {
  const char* options;
  // ScanDisk, PageFile, Restart, Shutdown, Manual, Report
  const char* expected[6];
};

class StageOptionTest : public StageTest,
                        public ::testing::WithParamInterface<OptionCase> {};

// Each option sets its own setting and no other; every choice is written,
// so that none falls back on qva's default (an absent Restart restarts).
TEST_P(StageOptionTest, EachOptionSetsItsOwnSetting) {
  const OptionCase& c = GetParam();
  ASSERT_EQ(Run(std::string("stage ") + c.options), kStageDone) << os_.errors();
  const char* names[6] = {"ScanDisk", "PageFile", "Restart",
                          "Shutdown", "Manual",   "Report"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Setting(os_, names[i]), c.expected[i] + "\0"s)
        << c.options << ": " << names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, StageOptionTest,
    ::testing::Values(
        OptionCase{"", {"False", "False", "False", "False", "False", "False"}},
        OptionCase{"/restart", {"False", "False", "True", "False", "False", "False"}},
        OptionCase{"/shutdown", {"False", "False", "False", "True", "False", "False"}},
        OptionCase{"/reminder", {"False", "False", "False", "False", "True", "False"}},
        OptionCase{"/scandisk", {"True", "False", "False", "False", "False", "False"}},
        OptionCase{"/paging", {"False", "True", "False", "False", "False", "False"}},
        OptionCase{"/report", {"False", "False", "False", "False", "False", "True"}},
        OptionCase{"-RESTART /Report", {"False", "False", "True", "False", "False", "True"}},
        OptionCase{"/restart /shutdown /reminder /scandisk /paging /report",
                   {"True", "True", "True", "True", "True", "True"}}));

// The folders come from the machine: the Windows folder without its
// trailing backslash, the boot drive from it, the Startup folder the shell
// names; the shortcut there starts qva.exe beside qvstage.exe.
TEST_F(StageTest, MachineFactsAndTheShortcut) {
  os_.SetWindowsDirectory("D:\\WIN98");
  ASSERT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_EQ(Setting(os_, "WinDir"), "D:\\WIN98\0"s);
  EXPECT_EQ(Setting(os_, "BootDrive"), "D:\0"s);
  EXPECT_EQ(Setting(os_, "StartupFolder"), std::string(kStartup) + '\0');
  const auto link = os_.FileAt(kLink);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->content, "C:\\QVA\\qva.exe\nC:\\QVA");
  EXPECT_EQ(os_.Log({"CreateShortcut"}),
            std::vector<std::string>{
                "CreateShortcut(\"" + std::string(kLink) +
                "\", \"C:\\QVA\\qva.exe\", \"C:\\QVA\")"});
  EXPECT_NE(os_.output().find("Shortcut: " + std::string(kLink)),
            std::string::npos)
      << os_.output();
  EXPECT_EQ(os_.errors(), "");
  EXPECT_EQ(os_.open_keys(), 0u);
}

TEST_F(StageTest, WindowsInTheRootOfItsDriveKeepsTheDrive) {
  os_.SetWindowsDirectory("C:\\");
  os_.SetStartupFolder("C:\\Start\\");
  os_.PutFile("C:\\Start", sim::SimFile{"", false, false, false, true});
  ASSERT_EQ(Run("stage"), kStageDone) << os_.errors();
  EXPECT_EQ(Setting(os_, "WinDir"), "C:\0"s);
  EXPECT_EQ(Setting(os_, "BootDrive"), "C:\0"s);
  EXPECT_EQ(Setting(os_, "StartupFolder"), "C:\\Start\0"s);
  EXPECT_TRUE(os_.FileAt("C:\\Start\\qva.lnk"));
}

// On 2000 and XP the copy is the machine's list as it stands, byte for
// byte; the machine's list itself is never touched, so paging stays on.
TEST_F(StageTest, PagingOnXpKeepsTheMachinesListAsTheCopy) {
  for (const OsVersion& version : {kWin2000, kWinXp}) {
    sim::SimOs& os = FreshOs();
    Machine(os, version);
    ASSERT_EQ(Run(os, "stage /paging /restart"), kStageDone) << os.errors();
    const auto copy = os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type, platform::kRegMultiSz);
    EXPECT_EQ(copy->bytes, kMachineList);
    EXPECT_EQ(os.ValueOf(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue)->bytes,
              kMachineList);
    EXPECT_EQ(os.CountCalls("RegSetValueExA"), 11u);  // ten settings, one copy
  }
}

// Windows 98 and ME keep no list: qva switches paging on in System.ini.
// Without /paging there is no copy on XP either.
TEST_F(StageTest, NoCopyWithoutPagingOrOn98) {
  ASSERT_EQ(Run("stage /paging"), kStageDone) << os_.errors();
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  sim::SimOs& xp = FreshOs();
  Machine(xp, kWinXp);
  ASSERT_EQ(Run(xp, "stage /restart"), kStageDone) << xp.errors();
  EXPECT_FALSE(xp.HasKey(kHkeyCurrentUser, kSavedPagingKey));
}

// What an earlier job left goes: a stray setting would otherwise merge
// with this job, a stale copy be restored, and an old record read as new.
TEST_F(StageTest, AnEarlierJobIsRemovedFirst) {
  os_.PutString(kHkeyCurrentUser, kSettingsKey, "Stray", "1");
  // A copy that the machine holds again, as after a run that restored it
  // but could not delete it.
  os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, kMachineList);
  os_.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
  ASSERT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_FALSE(os_.ValueOf(kHkeyCurrentUser, kSettingsKey, "Stray"));
  EXPECT_EQ(os_.ValueCount(kHkeyCurrentUser, kSettingsKey), 10u);
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kRecordKey));
  EXPECT_EQ(os_.output().rfind("Removed qv\\XP of an earlier job.\r\nRemoved "
                               "qv\\LastRun of an earlier job.\r\nRemoved "
                               "qv\\Settings of an earlier job.\r\nStaged a job",
                               0),
            0u)
      << os_.output();
}

// A staged job is one that qva finishes: read back by qva's own code, it
// gives the branch, the folders and the choices, and the shortcut goes.
TEST_F(StageTest, QvaReadsTheStagedJob) {
  os_.SetDecimalSeparator(',');
  ASSERT_EQ(Run("stage /scandisk /paging /restart /report"), kStageDone);
  LoadSettings();
  EXPECT_EQ(gSettings.WinVer, kVersion98);
  EXPECT_EQ(gSettings.WinDir, "C:\\WINDOWS");
  EXPECT_EQ(gSettings.BootDrive, "C:");
  EXPECT_EQ(gSettings.StartupFolder, kStartup);
  EXPECT_EQ(gSettings.ScanDisk, kTrue);
  EXPECT_EQ(gSettings.PageFile, kTrue);
  EXPECT_EQ(gSettings.Restart, kTrue);
  EXPECT_EQ(gSettings.Shutdown, kFalse);
  EXPECT_EQ(gSettings.Manual, kFalse);
  EXPECT_EQ(gSettings.Report, kTrue);
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeleted);
}

struct RefusalCase {
  const char* name;
  const char* arguments;
  std::function<void(sim::SimOs&)> arrange;
  int code;
  const char* says;
};

class StageRefusalTest : public StageTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// Whatever is wrong, the registry and the files stay as they were (an
// earlier job's settings included), and the error stream says why.
TEST_P(StageRefusalTest, ChangesNothingAndSaysWhy) {
  const RefusalCase& c = GetParam();
  os_.PutString(kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
  c.arrange(os_);
  const auto before = os_.State();
  EXPECT_EQ(Run(c.arguments), c.code);
  const auto after = os_.State();
  EXPECT_EQ(after.keys, before.keys);
  EXPECT_EQ(after.files.size(), before.files.size());
  EXPECT_FALSE(os_.FileAt(kLink));
  EXPECT_NE(os_.errors().find(c.says), std::string::npos) << os_.errors();
  // Each message ends with its line end, however its text ends.
  EXPECT_TRUE(os_.errors().ends_with("\r\n")) << os_.errors();
  EXPECT_EQ(os_.output(), "");
  EXPECT_EQ(os_.open_keys(), 0u);
}

void Nothing(sim::SimOs&) {}

// /?, -? and /help print the usage on the standard output, a line for each
// command and option, and end with 0, changing nothing.
TEST_F(StageTest, HelpPrintsALineForEachCommandAndOption) {
  for (const char* ask : {"/?", "-?", "/help", "/HELP", "-Help"}) {
    sim::SimOs& os = FreshOs();
    const auto before = os.State();
    os.SetCommandLine(std::string("\"C:\\QVA\\QVSTAGE.EXE\" ") + ask);
    EXPECT_EQ(StageMain(), kStageDone) << ask;
    EXPECT_EQ(os.State().keys, before.keys);
    EXPECT_EQ(os.errors(), "");
    const std::string& usage = os.output();
    EXPECT_TRUE(usage.starts_with("usage: qvstage")) << usage;
    for (const char* line :
         {"\r\n  stage     ", "\r\n    /restart  ", "\r\n    /shutdown  ",
          "\r\n    /reminder  ", "\r\n    /scandisk  ", "\r\n    /paging  ",
          "\r\n    /report  ", "\r\n  plan      ", "\r\n  record    ",
          "\r\n  remove    ", "\r\n  /?        "}) {
      EXPECT_NE(usage.find(line), std::string::npos) << ask << ": " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StageRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownOption", "stage /restart /reboot", Nothing,
                    kStageUsage, "Unknown option /reboot"},
        RefusalCase{"BareWord", "stage restart", Nothing, kStageUsage,
                    "Unknown option restart"},
        RefusalCase{"UnknownCommand", "stag", Nothing, kStageUsage,
                    "Unknown command stag"},
        RefusalCase{"NoCommand", "", Nothing, kStageUsage, "usage: qvstage"},
        RefusalCase{"RemoveWithOption", "remove /all", Nothing, kStageUsage,
                    "remove takes no option"},
        RefusalCase{"HelpWithOption", "/? stage", Nothing, kStageUsage,
                    "/? takes no option"},
        RefusalCase{"Windows95", "stage",
                    [](sim::SimOs& os) { os.SetVersion(kWin95); }, kStageUnfit,
                    "Windows 4.0 (95 family), which qva does not serve"},
        RefusalCase{"WindowsNt4", "stage",
                    [](sim::SimOs& os) { os.SetVersion(kNt4); }, kStageUnfit,
                    "Windows 4.0 (NT family), which qva does not serve"},
        RefusalCase{"Server2003", "stage",
                    [](sim::SimOs& os) { os.SetVersion(kServer2003); },
                    kStageUnfit, "Windows 5.2 (NT family)"},
        RefusalCase{"Vista", "stage",
                    [](sim::SimOs& os) { os.SetVersion(kVista); }, kStageUnfit,
                    "Windows 6.0 (NT family)"},
        RefusalCase{"VersionUnknown", "stage",
                    [](sim::SimOs& os) { os.FailCall("GetVersionExA"); },
                    kStageUnfit, "does not say which version"},
        RefusalCase{"QvaNotBeside", "stage /restart",
                    [](sim::SimOs& os) { os.SetModuleFileName("C:\\TOOLS\\QVSTAGE.EXE"); },
                    kStageUnfit, "C:\\TOOLS\\qva.exe was not found"},
        RefusalCase{"NoStartupFolder", "stage /restart",
                    [](sim::SimOs& os) { os.SetStartupFolder(""); },
                    kStageUnfit, "The shell names no Startup folder"},
        // No folder at all once its trailing backslashes go: the earlier
        // job's keys are never touched for it.
        RefusalCase{"StartupFolderOfBackslashes", "stage /restart",
                    [](sim::SimOs& os) { os.SetStartupFolder("\\\\\\"); },
                    kStageUnfit, "The shell names no Startup folder"},
        RefusalCase{"StartupFolderTooLong", "stage /restart",
                    [](sim::SimOs& os) {
                      os.SetStartupFolder("C:\\" + std::string(250, 'S'));
                    },
                    kStageUnfit, "too long for the shortcut's path"},
        RefusalCase{"WindowsOnNoDrive", "stage",
                    [](sim::SimOs& os) { os.SetWindowsDirectory("\\\\SERVER\\WINDOWS"); },
                    kStageUnfit, "is on no drive letter"},
        RefusalCase{"NoPagingListOnXp", "stage /paging",
                    [](sim::SimOs& os) {
                      os.SetVersion(kWinXp);
                      os.PutValue(kHkeyLocalMachine, kMachinePagingKey,
                                  kPagingFilesValue, platform::kRegMultiSz, "\0"s);
                    },
                    kStageUnfit, "The machine names no paging files"},
        // Windows reads no paging file from a list that starts with an
        // empty string, nor would qva.exe restore it.
        RefusalCase{"PagingListStartsEmptyOnXp", "stage /paging",
                    [](sim::SimOs& os) {
                      os.SetVersion(kWinXp);
                      os.PutValue(kHkeyLocalMachine, kMachinePagingKey,
                                  kPagingFilesValue, platform::kRegMultiSz,
                                  "\0D:\\pagefile.sys 0 0\0\0"s);
                    },
                    kStageUnfit, "The machine names no paging files"},
        // A Windows refusal is no unfit machine, and changes nothing.
        RefusalCase{"RemoveCannotReadTheStoredFolder", "remove",
                    [](sim::SimOs& os) { os.FailCall("RegQueryValueExA", 5, 1); },
                    kStageRefused, "Nothing was removed"},
        // 2000 and XP keep a record key that has a subkey: the settings,
        // deleted after it, stay whole, and both are named.
        RefusalCase{"EarlierRecordWithSubkeyOnXp", "stage /restart",
                    [](sim::SimOs& os) {
                      os.SetVersion(kWinXp);
                      os.PutString(kHkeyCurrentUser, kRecordKey, "Program",
                                   "qva 1.00");
                      os.CreateKey(kHkeyCurrentUser,
                                   std::string(kRecordKey) + "\\Sub");
                    },
                    kStageRefused, "Not removed: qv\\LastRun and qv\\Settings"},
        RefusalCase{"EarlierCopyNotOnTheMachine", "stage /restart",
                    [](sim::SimOs& os) {
                      os.PutValue(kHkeyCurrentUser, kSavedPagingKey,
                                  kPagingFilesValue, platform::kRegMultiSz,
                                  "E:\\only.sys 1 2\0\0"s);
                    },
                    kStageUnfit, "it may be the only copy of it"},
        // 2000 and XP refuse to delete a key with subkeys: the copy goes
        // first, so that its refusal comes before anything has gone.
        RefusalCase{"EarlierCopyWithSubkeyOnXp", "stage /restart",
                    [](sim::SimOs& os) {
                      os.SetVersion(kWinXp);
                      os.PutValue(kHkeyCurrentUser, kSavedPagingKey,
                                  kPagingFilesValue, platform::kRegMultiSz,
                                  kMachineList);
                      os.CreateKey(kHkeyCurrentUser,
                                   std::string(kSavedPagingKey) + "\\Sub");
                    },
                    kStageRefused, "refused to remove qv\\XP"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteRefusalCase {
  const char* name;
  const char* member;
  int occurrence;
  const char* says;
};

class StageWriteRefusalTest
    : public StageTest,
      public ::testing::WithParamInterface<WriteRefusalCase> {};

// A write that Windows refuses takes back what went before it: half a job
// would run without what it lacks, or never start.
TEST_P(StageWriteRefusalTest, UndoesWhatItWrote) {
  const WriteRefusalCase& c = GetParam();
  os_.SetVersion(kWinXp);
  // An earlier job's shortcut, whose settings go first: left alone, it
  // would start qva.exe with none, and so a forced restart.
  os_.PutFile(kLink, {"earlier"});
  os_.FailCall(c.member, 5, c.occurrence);
  EXPECT_EQ(Run("stage /paging /restart /report"), kStageRefused);
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_FALSE(os_.FileAt(kLink));
  EXPECT_EQ(os_.ValueOf(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue)->bytes,
            kMachineList);
  EXPECT_NE(os_.errors().find(c.says), std::string::npos) << os_.errors();
  EXPECT_NE(os_.errors().find("Nothing of the new job stays."), std::string::npos)
      << os_.errors();
  EXPECT_EQ(os_.open_keys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StageWriteRefusalTest,
    ::testing::Values(
        WriteRefusalCase{"SettingsKey", "RegCreateKeyExA", 1, "qv\\Settings (error 5)"},
        WriteRefusalCase{"FirstSetting", "RegSetValueExA", 1, "qv\\Settings (error 5)"},
        WriteRefusalCase{"LastSetting", "RegSetValueExA", 10, "qv\\Settings (error 5)"},
        WriteRefusalCase{"CopyKey", "RegCreateKeyExA", 2, "qv\\XP (error 5)"},
        WriteRefusalCase{"Copy", "RegSetValueExA", 11, "qv\\XP (error 5)"},
        WriteRefusalCase{"Shortcut", "CreateShortcut", 1, "the shortcut"}),
    [](const auto& info) { return std::string(info.param.name); });

// A shortcut that a refused save left behind (a full disk, a network
// folder) goes first; one that stays, or may, keeps the new job whole
// beside it, and says so.
TEST_F(StageTest, AShortcutTheRefusedSaveLeftIsUndoneFirst) {
  struct Row {
    const char* label;
    bool locked;
    long attributes_said;  // the second look's answer, 0 for the real one
    bool job_stays;
    const char* says;
  };
  const Row rows[] = {
      {"left plain", false, 0, false, "Nothing of the new job stays."},
      {"left held open", true, 0, true, "stays: Windows refused to delete it"},
      {"left where Windows will not say", true, 21, true, "may still be there"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    sim::SimFile left{"half a shortcut"};
    left.locked = row.locked;
    os.ObserveCalls({"CreateShortcut"},
                    [&os, left](const sim::Call&) { os.PutFile(kLink, left); });
    os.FailCall("CreateShortcut");
    // The first change of attributes is the look for an earlier shortcut.
    if (row.attributes_said != 0) {
      os.FailCall("SetFileAttributesA", row.attributes_said, 2);
    }
    EXPECT_EQ(Run(os, "stage /paging /restart"), kStageRefused) << row.label;
    EXPECT_EQ(os.FileAt(kLink).has_value(), row.job_stays) << row.label;
    EXPECT_EQ(os.ValueCount(kHkeyCurrentUser, kSettingsKey), row.job_stays ? 10u : 0u)
        << row.label;
    EXPECT_EQ(os.HasKey(kHkeyCurrentUser, kSavedPagingKey), row.job_stays) << row.label;
    EXPECT_NE(os.errors().find(row.says), std::string::npos) << row.label << ": " << os.errors();
    if (row.job_stays) {
      EXPECT_NE(os.errors().find("and its list's copy in qv\\XP"), std::string::npos)
          << row.label;
    }
  }
}

// A qv\XP that was there before without a list, which the refused copy
// never filled, is left as it stood by the undo.
TEST_F(StageTest, TheUndoLeavesAQvXpWithoutAList) {
  os_.SetVersion(kWinXp);
  os_.PutString(kHkeyCurrentUser, kSavedPagingKey, "SavedBy", "qv 2.1");
  // The copy's own value: the eleventh after the ten settings.
  os_.FailCall("RegSetValueExA", 5, 11);
  EXPECT_EQ(Run("stage /paging /restart"), kStageRefused);
  EXPECT_TRUE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, "SavedBy"));
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  EXPECT_NE(os_.errors().find("Nothing of the new job stays."), std::string::npos)
      << os_.errors();
}

// Neither a copy of exactly 1 MiB, which qva.exe reads, nor a qv\XP key
// without a list blocks a paging job.
TEST_F(StageTest, ACopyOfExactly1MiBOrAnEmptyKeyDoesNotBlock) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&)> arrange;
  };
  const Row rows[] = {
      {"a copy of exactly 1 MiB that the machine holds",
       [](sim::SimOs& os) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, kMachineList);
         os.ReportSize(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue, 1048576);
       }},
      {"an empty qv\\XP key",
       [](sim::SimOs& os) { os.CreateKey(kHkeyCurrentUser, kSavedPagingKey); }},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    row.arrange(os);
    ASSERT_EQ(Run(os, "stage /paging /restart"), kStageDone) << row.label << ": " << os.errors();
    const auto copy = os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
    ASSERT_TRUE(copy) << row.label;
    EXPECT_EQ(copy->bytes, kMachineList) << row.label;
  }
}

// What the two commands say names only what was done, and where, each
// message whole to its last line end.
TEST_F(StageTest, TheWordsNameOnlyWhatWasDone) {
  ASSERT_EQ(Run("stage /restart"), kStageDone);
  EXPECT_EQ(os_.output().rfind("Staged a job for Windows 98 in", 0), 0u) << os_.output();
  const std::size_t staged = os_.output().size();
  EXPECT_EQ(Run("remove"), kStageDone);
  EXPECT_EQ(os_.output().substr(staged),
            "Deleted the shortcut " + std::string(kLink) +
                ".\r\nRemoved qv\\Settings.\r\nNo job is staged now: no "
                "shortcut and no qv\\Settings are left.\r\n");
  EXPECT_EQ(os_.errors(), "");
}

// A StartupFolder that is no string names no folder, as qva.exe reads it:
// no relative "5\qva.lnk" of no one's is touched.
TEST_F(StageTest, ANonTextStartupFolderNamesNoPlace) {
  os_.PutValue(kHkeyCurrentUser, kSettingsKey, "StartupFolder", platform::kRegDword,
               "\5\0\0\0"s);
  EXPECT_EQ(Run("remove"), kStageDone) << os_.errors();
  for (const std::string& call : os_.Log({"DeleteFileA", "SetFileAttributesA"})) {
    EXPECT_EQ(call.find("(\"5\\qva.lnk\""), std::string::npos) << call;
  }
}

// An earlier job's read-only shortcut is replaced by the new one.
TEST_F(StageTest, AReadOnlyEarlierShortcutIsReplaced) {
  sim::SimFile earlier{"earlier"};
  earlier.read_only = true;
  os_.PutFile(kLink, earlier);
  EXPECT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  ASSERT_TRUE(os_.FileAt(kLink).has_value());
  EXPECT_NE(os_.FileAt(kLink)->content, "earlier");
}

// A Startup folder that the shell names but that is not there refuses the
// shortcut as the file system would.
TEST_F(StageTest, StartupFolderNotThereUndoesTheSettings) {
  os_.SetStartupFolder("C:\\Gone");
  Store("Restart", "True");  // an earlier job's, which goes first
  EXPECT_EQ(Run("stage /restart"), kStageRefused);
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  // What was done before the refusal is said with it.
  EXPECT_EQ(os_.errors().rfind("Removed qv\\Settings of an earlier job.\r\n"
                               "Windows refused the shortcut C:\\Gone\\qva.lnk.",
                               0),
            0u)
      << os_.errors();
  EXPECT_NE(os_.errors().find("the shortcut C:\\Gone\\qva.lnk"), std::string::npos);
}

// The record in the order qva writes it, whatever order the values lie in:
// all of them, stored last first.
TEST_F(StageTest, RecordPrintsTheLastRun) {
  std::string expected;
  for (const char* name : kRecordNames) expected += std::string(name) + ": " + name + " text\r\n";
  for (std::size_t i = std::size(kRecordNames); i > 0; --i) {
    const char* name = kRecordNames[i - 1];
    os_.PutString(kHkeyCurrentUser, kRecordKey, name, std::string(name) + " text");
  }
  EXPECT_EQ(Run("record"), kStageDone);
  EXPECT_EQ(os_.output(), expected);
  sim::SimOs& empty = FreshOs();
  Machine(empty, kWin98);
  EXPECT_EQ(Run(empty, "RECORD"), kStageDone);
  EXPECT_EQ(empty.output(), "No record: qv\\LastRun holds none.\r\n");
}

// A record Windows will not give is never "none": the refusal goes to the
// error stream with code 4, naming each value it could not read; a value
// qva.exe never writes so is shown as what it is.
TEST_F(StageTest, RecordSaysWhatItCouldNotRead) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&)> arrange;
    int code;
    std::string output;
    std::string errors;
  };
  const Row rows[] = {
      {"the key refused",
       [](sim::SimOs& os) { os.FailCall("RegOpenKeyExA", 5, 1); }, kStageRefused, "",
       "Windows refused to open qv\\LastRun (error 5): the record, if there is "
       "one, cannot be read.\r\n"},
      // Program's type and size, then its text; Closing's type and size.
      {"one value's text refused",
       [](sim::SimOs& os) { os.FailCall("RegQueryValueExA", 5, 2); }, kStageRefused, "",
       "Closing: restart\r\nWindows would not give Program (error 5) of "
       "qv\\LastRun: the record above lacks it.\r\n"},
      {"values of other types",
       [](sim::SimOs& os) {
         os.PutValue(kHkeyCurrentUser, kRecordKey, "Program", 2, "qva\0"s);
         os.PutValue(kHkeyCurrentUser, kRecordKey, "Windows", platform::kRegDword,
                     "\1\0\0\0\0\0\0\0"s);
       },
       kStageDone,
       "Program: (not shown: a value of type 2)\r\nWindows: (not shown: a value of "
       "type 4)\r\nClosing: restart\r\n",
       ""},
      // 1 MiB, 1,048,576 bytes with the NUL, is the most qva.exe writes.
      {"a value of exactly 1 MiB, and one a byte over",
       [](sim::SimOs& os) {
         os.PutString(kHkeyCurrentUser, kRecordKey, "Program", std::string(1048575, 'p'));
         os.PutString(kHkeyCurrentUser, kRecordKey, "Closing", std::string(1048576, 'c'));
       },
       kStageDone,
       "Program: " + std::string(1048575, 'p') +
           "\r\nClosing: (not shown: 1048577 bytes)\r\n",
       ""},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    os.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
    os.PutString(kHkeyCurrentUser, kRecordKey, "Closing", "restart");
    row.arrange(os);
    EXPECT_EQ(Run(os, "record"), row.code) << row.label;
    EXPECT_EQ(os.output(), row.output) << row.label;
    EXPECT_EQ(os.errors(), row.errors) << row.label;
  }
}

// qva.exe and qvstage.exe look in the same places: a stored folder spelled
// too long to ask about (trailing backslashes) is the shell's folder, asked
// under the shell's spelling, and its shortcut goes.
TEST_F(StageTest, AStoredFolderTooLongIsLookedInAsTheShellsOwn) {
  for (const char* command : {"remove", "stage /restart"}) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    os.PutString(kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
    os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                 std::string(kStartup) + std::string(260, '\\'));
    os.PutFile(kLink, {"earlier"});
    EXPECT_EQ(Run(os, command), kStageDone) << command << ": " << os.errors();
    EXPECT_NE(os.output().find("Deleted the shortcut " + std::string(kLink) + "."),
              std::string::npos)
        << command << ": " << os.output();
    const std::vector<std::string> deletions = os.Log({"DeleteFileA"});
    ASSERT_FALSE(deletions.empty()) << command;
    EXPECT_EQ(deletions.front(), "DeleteFileA(\"" + std::string(kLink) + "\")")
        << command;
  }
}

// The undo takes back only what the run wrote: a qv\XP that was there
// before keeps its other values, and loses only the list written into it.
TEST_F(StageTest, TheUndoKeepsWhatAnEarlierQvXpHeld) {
  os_.SetVersion(kWinXp);
  os_.PutString(kHkeyCurrentUser, kSavedPagingKey, "SavedBy", "qv 2.1");
  os_.FailCall("CreateShortcut");
  EXPECT_EQ(Run("stage /paging /restart"), kStageRefused);
  EXPECT_TRUE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, "SavedBy"));
  EXPECT_FALSE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue));
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  EXPECT_NE(os_.errors().find("Nothing of the new job stays."), std::string::npos)
      << os_.errors();
}

// A refused deletion of an earlier key names as left only the keys that
// are there, after those that went.
TEST_F(StageTest, TheRefusalNamesOnlyKeysThatAreThere) {
  os_.SetVersion(kWinXp);
  os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, kMachineList);
  os_.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
  os_.CreateKey(kHkeyCurrentUser, std::string(kRecordKey) + "\\Sub");
  EXPECT_EQ(Run("stage /restart"), kStageRefused);
  EXPECT_EQ(os_.errors(),
            "Removed qv\\XP of an earlier job.\r\nWindows refused to remove "
            "qv\\LastRun of an earlier job (error 5); nothing was staged. Not "
            "removed: qv\\LastRun, with no shortcut left to start it.\r\n");
}

// The copy is written only where Windows says qv\XP holds no list: a look
// it refuses is no "none there", and the copy is not written over it.
TEST_F(StageTest, ARefusedLookBeforeTheCopyWritesNothing) {
  os_.SetVersion(kWinXp);
  os_.PutString(kHkeyCurrentUser, kSavedPagingKey, "SavedBy", "qv 2.1");
  // The last look at qv\XP's list before the copy's write, found in a run
  // that makes it.
  sim::SimOs clean = os_;
  platform::SetOs(&clean);
  ASSERT_EQ(Run(clean, "stage /paging /restart"), kStageDone) << clean.errors();
  const std::vector<sim::Call>& calls = clean.calls();
  std::size_t look = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "RegSetValueExA" && calls[i].args[1] == "\"PagingFiles\"") break;
    if (calls[i].name == "RegQueryValueExA" && calls[i].args[1] == "\"PagingFiles\"") {
      look = i + 1;
    }
  }
  ASSERT_NE(look, 0u);
  platform::SetOs(&os_);
  os_.FailCallAt(look, platform::kErrorAccessDenied);
  EXPECT_EQ(Run("stage /paging /restart"), kStageRefused);
  EXPECT_FALSE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue));
  EXPECT_TRUE(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, "SavedBy"));
  EXPECT_NE(os_.errors().find("the paging-file list's copy in qv\\XP (error 5)"),
            std::string::npos)
      << os_.errors();
}

// A Japanese user's Startup folder that ends in ソ (83 5C in code page
// 932) is staged whole: its last character is no trailing backslash.
TEST_F(StageTest, AJapaneseUsersStartupFolderIsStagedWhole) {
  const std::string folder = "C:\\WINDOWS\\Start\x83\x5C";
  os_.SetAnsiCodePage(932);
  os_.SetStartupFolder(folder);
  os_.PutFile(folder, sim::SimFile{"", false, false, false, true});
  ASSERT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_EQ(Setting(os_, "StartupFolder"), folder + '\0');
  EXPECT_TRUE(os_.FileAt(folder + "\\qva.lnk"));
  EXPECT_EQ(Run("remove"), kStageDone) << os_.errors();
  EXPECT_FALSE(os_.FileAt(folder + "\\qva.lnk"));
}

// A copy goes only where the machine holds every string of it: one that
// also holds a string the machine lacks, or as many strings but others,
// may be the only copy of it.
TEST_F(StageTest, ACopyIsComparedWhole) {
  struct Row {
    std::string machine;
    std::string copy;
  };
  const Row rows[] = {
      {"C:\\pagefile.sys 384 768\0\0"s,
       "C:\\pagefile.sys 384 768\0E:\\only.sys 1 2\0\0"s},
      // As many strings as the machine's, but others.
      {kMachineList, "E:\\only.sys 1 2\0F:\\only.sys 3 4\0\0"s},
  };
  for (const Row& row : rows) {
    for (const char* command : {"remove", "stage /restart"}) {
      sim::SimOs& os = FreshOs();
      Machine(os, kWinXp);
      os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
                  platform::kRegMultiSz, row.machine);
      const std::string& copy = row.copy;
      os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                  platform::kRegMultiSz, copy);
      const int code = Run(os, command);
      EXPECT_EQ(code, std::string(command) == "remove" ? kStageDone : kStageUnfit) << command;
      const auto kept = os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
      ASSERT_TRUE(kept) << command;
      EXPECT_EQ(kept->bytes, copy) << command;
      EXPECT_NE((os.output() + os.errors()).find("holds a list that the machine does not"),
                std::string::npos)
          << command;
    }
  }
}

// Removal takes the settings, the shortcut (a read-only one too) and the
// copy, but never the record.
// Both programs learn the shell's folder from the one source that wins:
// the shell's own answer, or where it gives none User Shell Folders, never a
// stale cache beside them. A job staged there and stored with another
// folder is found there by qva.exe and by remove alike.
TEST_F(StageTest, BothProgramsTakeTheShellsFolderFromTheSameSource) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&)> set_up;
  };
  const std::string stale = "C:\\OLD\\Start Menu\\Programs\\StartUp";
  const Row rows[] = {
      {"the cache missing", [](sim::SimOs&) {}},
      {"the cache stale",
       [&](sim::SimOs& os) {
         os.PutString(kHkeyCurrentUser, kShellFoldersKey, "Startup", stale);
       }},
      {"the shell failing, User Shell Folders expanded",
       [&](sim::SimOs& os) {
         os.PutString(kHkeyCurrentUser, kShellFoldersKey, "Startup", stale);
         os.SetEnvironmentVariable("windir", "C:\\WINDOWS");
         os.PutValue(kHkeyCurrentUser, kUserShellFoldersKey, "Startup",
                     platform::kRegExpandSz,
                     "%windir%\\Start Menu\\Programs\\StartUp\0"s);
         os.FailCall("GetStartupFolder");
       }},
  };
  for (const Row& row : rows) {
    for (const bool by_qva : {true, false}) {
      sim::SimOs& os = FreshOs();
      Machine(os, kWinXp);
      os.PutFile(stale, sim::SimFile{"", false, false, false, true});
      row.set_up(os);
      ASSERT_EQ(Run(os, "stage /restart"), kStageDone) << row.label;
      EXPECT_EQ(Setting(os, "StartupFolder"), std::string(kStartup) + '\0')
          << row.label;
      ASSERT_TRUE(os.FileAt(kLink)) << row.label;
      os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                   "C:\\Other");
      // A shortcut where the stale cache points is no one's to look for.
      os.PutFile(stale + "\\qva.lnk", {});
      if (by_qva) {
        LoadSettings();
        EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeletedFromShell)
            << row.label;
      } else {
        EXPECT_EQ(Run(os, "remove"), kStageDone) << row.label << os.errors();
        EXPECT_NE(os.output().find("Deleted the shortcut " + std::string(kLink)),
                  std::string::npos)
            << row.label << os.output();
      }
      EXPECT_FALSE(os.FileAt(kLink)) << row.label;
      EXPECT_TRUE(os.FileAt(stale + "\\qva.lnk")) << row.label;
    }
  }
}

TEST_F(StageTest, RemoveTakesTheStagedJob) {
  os_.SetVersion(kWinXp);
  ASSERT_EQ(Run("stage /paging /restart"), kStageDone);
  os_.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
  auto link = *os_.FileAt(kLink);
  link.read_only = true;
  os_.PutFile(kLink, link);
  EXPECT_EQ(Run("remove"), kStageDone) << os_.errors();
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_FALSE(os_.FileAt(kLink));
  EXPECT_TRUE(os_.HasKey(kHkeyCurrentUser, kRecordKey));
  EXPECT_TRUE(os_.output().ends_with(
      "No job is staged now: no shortcut and no qv\\Settings are left.\r\n"));
}

// A copy that the machine's list does not match may be the only record of
// the paging files that the main application switched off: it stays.
TEST_F(StageTest, RemoveKeepsACopyTheMachineDoesNotHold) {
  os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, "E:\\only.sys 1 2\0\0"s);
  EXPECT_EQ(Run("remove"), kStageDone);
  EXPECT_TRUE(os_.HasKey(kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_NE(os_.output().find("Kept qv\\XP"), std::string::npos);
}

// remove says why a copy could go: one without a single string saved
// nothing, where one the machine holds is held there too.
TEST_F(StageTest, RemoveSaysWhyTheCopyWent) {
  const struct {
    std::string copy;
    const char* says;
  } rows[] = {
      {kMachineList, "Removed qv\\XP, whose list the machine holds.\r\n"},
      {"\0\0"s, "Removed qv\\XP, which held no paging file.\r\n"},
  };
  for (const auto& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                platform::kRegMultiSz, row.copy);
    EXPECT_EQ(Run(os, "remove"), kStageDone) << row.says;
    EXPECT_FALSE(os.HasKey(kHkeyCurrentUser, kSavedPagingKey)) << row.says;
    EXPECT_NE(os.output().find(row.says), std::string::npos) << os.output();
  }
}

// A shortcut that cannot be deleted (held open by another program, on a
// drive without its medium) keeps the whole job: without its settings the
// next log-on would start qva.exe with none, and an absent Restart forces a
// restart.
TEST_F(StageTest, RemoveKeepsTheJobWholeWhileAShortcutStays) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&)> arrange;
    const char* says;
  };
  const Row rows[] = {
      {"held open in the shell's folder",
       [](sim::SimOs& os) {
         auto link = *os.FileAt(kLink);
         link.locked = true;
         os.PutFile(kLink, link);
       },
       " stays: Windows refused to delete it"},
      {"in a stored folder on a drive not ready",
       [](sim::SimOs& os) {
         os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", "A:\\Startup");
         os.SetDriveNotReady("A:");
       },
       "A:\\Startup\\qva.lnk may still be there"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    ASSERT_EQ(Run(os, "stage /paging /restart"), kStageDone) << row.label;
    row.arrange(os);
    const auto before = os.State().keys;
    EXPECT_EQ(Run(os, "remove"), kStageRefused) << row.label;
    EXPECT_TRUE(os.State().keys == before) << row.label;
    EXPECT_NE(os.errors().find(row.says), std::string::npos) << row.label << ": " << os.errors();
    EXPECT_NE(os.errors().find("The job's settings stay whole in qv\\Settings"), std::string::npos)
        << row.label << ": " << os.errors();
  }
}

// A place remove cannot look in keeps the job whole: the shell may start a
// shortcut there, and qva.exe with no settings would force a restart. What
// it says of the keys is what the machine holds, job or no job.
TEST_F(StageTest, RemoveRefusesWhereItCannotLookAndSaysWhatStays) {
  const std::string all_users = "C:\\WINDOWS\\All Users\\Start Menu\\Programs\\StartUp";
  const std::string no_folder =
      "The shell names no Startup folder for this user, so a shortcut there "
      "cannot be looked for. Nothing was removed. ";
  const std::string again = " Try again once the shell names the folder.\r\n";
  const std::string stays = "No key was removed, so that the shortcut left starts nothing "
                            "less than a whole job. ";
  const std::string held = "The shortcut " + std::string(kLink) +
                           " stays: Windows refused to delete it (another program "
                           "may hold it open).\r\n";
  struct Row {
    const char* label;
    OsVersion version;
    std::function<void(sim::SimOs&)> arrange;
    std::string says;  // the whole error stream
  };
  sim::SimFile locked{"L"};
  locked.locked = true;
  const auto job = [](sim::SimOs& os, const std::string& stored) {
    os.PutString(kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
    if (!stored.empty()) {
      os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", stored);
    }
  };
  const Row rows[] = {
      {"stored in another folder, the shell's call refused", kWinXp,
       [&](sim::SimOs& os) {
         job(os, all_users);
         os.PutFile(kLink, {"L"});
         os.FailCall("GetStartupFolder");
       },
       no_folder + "The job's settings stay whole in qv\\Settings." + again},
      {"no folder stored, the shell's folder only backslashes", kWinXp,
       [&](sim::SimOs& os) {
         job(os, "");
         os.PutFile(kLink, {"L"});
         os.SetStartupFolder("\\\\");
       },
       no_folder + "The job's settings stay whole in qv\\Settings." + again},
      {"no job, the shell naming none", kWin98,
       [&](sim::SimOs& os) {
         os.PutFile(kLink, {"L"});
         os.SetStartupFolder("");
       },
       no_folder + "No job's settings are stored (there is no qv\\Settings)." + again},
      {"no job, a stray shortcut held open", kWin98,
       [&](sim::SimOs& os) { os.PutFile(kLink, locked); },
       held + stays +
           "No job's settings are stored (there is no qv\\Settings). Try again "
           "once the shortcut can be deleted.\r\n"},
      {"a 98 job, its shortcut held open", kWin98,
       [&](sim::SimOs& os) {
         job(os, kStartup);
         os.PutFile(kLink, locked);
       },
       held + stays +
           "The job's settings stay whole in qv\\Settings. Try again once the "
           "shortcut can be deleted.\r\n"},
      {"an XP job with its copy, its shortcut held open", kWinXp,
       [&](sim::SimOs& os) {
         job(os, kStartup);
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, kMachineList);
         os.PutFile(kLink, locked);
       },
       held + stays +
           "The job's settings stay whole in qv\\Settings, and qv\\XP stays as it "
           "is. Try again once the shortcut can be deleted.\r\n"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, row.version);
    os.PutFile(all_users, sim::SimFile{"", false, false, false, true});
    row.arrange(os);
    const auto before = os.State();
    EXPECT_EQ(Run(os, "remove"), kStageRefused) << row.label;
    EXPECT_TRUE(os.State().keys == before.keys) << row.label;
    EXPECT_TRUE(os.FileAt(kLink)) << row.label;
    EXPECT_EQ(os.errors(), row.says) << row.label;
    EXPECT_EQ(os.output(), "") << row.label;
  }
}

// One folder, stored and named by the shell alike, is one place: looked in
// once, and named once.
TEST_F(StageTest, RemoveNamesAShortcutOnce) {
  ASSERT_EQ(Run("stage /restart"), kStageDone);
  const std::size_t staged = os_.output().size();
  EXPECT_EQ(Run("remove"), kStageDone);
  const std::string out = os_.output().substr(staged);
  const std::size_t first = out.find(kLink);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(kLink, first + 1), std::string::npos) << out;
  EXPECT_EQ(os_.CountCalls("DeleteFileA"), 2u);  // one at stage, one here
}

// What Windows says of a path that can name no file (a folder stored in
// quotes: ERROR_INVALID_NAME) means none there, as qva.exe reads it; and a
// stored folder that is empty after its first NUL names no place, so the
// root of the current drive is never touched.
TEST_F(StageTest, RemoveReadsWhatWindowsSaysAsQvaDoes) {
  struct Row {
    const char* label;
    std::string stored;
  };
  const Row rows[] = {
      {"a folder in quotes", "\"C:\\Start\""},
      {"empty after its first NUL", "\0C:\\Start"s},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWin98);
    os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", row.stored);
    os.PutFile("\\qva.lnk", {});
    EXPECT_EQ(Run(os, "remove"), kStageDone) << row.label << ": " << os.errors();
    EXPECT_TRUE(os.FileAt("\\qva.lnk")) << row.label;
    for (const std::string& call : os.Log({"DeleteFileA", "SetFileAttributesA"})) {
      EXPECT_EQ(call.find("(\"\\qva.lnk\""), std::string::npos) << row.label << ": " << call;
    }
    EXPECT_FALSE(os.HasKey(kHkeyCurrentUser, kSettingsKey)) << row.label;
  }
}

// An earlier job's shortcut in the folder it stored, which the shell also
// starts from (the Startup folder of all users), goes before its settings:
// left behind, it would run the new job at every log-on.
TEST_F(StageTest, StageDeletesTheEarlierJobsShortcutWhereverItWasStored) {
  const std::string all_users = "C:\\WINDOWS\\All Users\\Start Menu\\Programs\\StartUp";
  os_.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", all_users);
  os_.PutFile(all_users + "\\qva.lnk", {"earlier"});
  ASSERT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_FALSE(os_.FileAt(all_users + "\\qva.lnk"));
  EXPECT_TRUE(os_.FileAt(kLink));
  EXPECT_NE(os_.output().find("Deleted the shortcut " + all_users + "\\qva.lnk."),
            std::string::npos)
      << os_.output();
}

// An earlier job's shortcut that cannot be deleted, or the folder it
// stored that cannot be read, ends the run before any key is touched: the
// earlier job stays whole.
TEST_F(StageTest, StageLeavesTheEarlierJobWholeWhenItsShortcutStays) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&)> arrange;
    const char* says;
  };
  sim::SimFile locked{"earlier"};
  locked.locked = true;
  const Row rows[] = {
      {"held open", [&locked](sim::SimOs& os) { os.PutFile(kLink, locked); },
       "stays: Windows refused to delete it"},
      {"on a drive not ready",
       [](sim::SimOs& os) {
         os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", "A:\\Startup");
         os.SetDriveNotReady("A:");
       },
       "A:\\Startup\\qva.lnk may still be there"},
      {"its folder unreadable",
       [](sim::SimOs& os) { os.FailCall("RegQueryValueExA", 5, 1); },
       "refused to read the StartupFolder of an earlier job"},
      // The text, read after its size, grew in between.
      {"its folder's text refused",
       [](sim::SimOs& os) {
         os.FailCall("RegQueryValueExA", platform::kErrorMoreData, 2);
       },
       "in qv\\Settings (error 234), so its shortcut cannot be looked for"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    os.PutString(kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
    os.PutString(kHkeyCurrentUser, kSettingsKey, "StartupFolder", kStartup);
    os.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
    row.arrange(os);
    const auto before = os.State().keys;
    EXPECT_EQ(Run(os, "stage /restart"), kStageRefused) << row.label;
    EXPECT_TRUE(os.State().keys == before) << row.label;
    EXPECT_NE(os.errors().find(row.says), std::string::npos) << row.label << ": " << os.errors();
  }
}

// A copy in qv\XP that cannot be read as a list and compared is kept, as
// one the machine does not hold; the refusal names the value and why. A
// copy without a single string holds nothing and does not block.
TEST_F(StageTest, ACopyThatCannotBeComparedIsKept) {
  struct Row {
    const char* label;
    std::function<void(sim::SimOs&, bool)> arrange;
    const char* says;  // nullptr: no refusal
  };
  const Row rows[] = {
      {"REG_EXPAND_SZ",
       [](sim::SimOs& os, bool) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue, 2,
                     "C:\\pagefile.sys 384 768\0"s);
       },
       "qv\\XP's PagingFiles is a REG_EXPAND_SZ, which qva.exe does not read"},
      {"a REG_DWORD of 8 bytes",
       [](sim::SimOs& os, bool) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegDword, "\1\0\0\0\0\0\0\0"s);
       },
       "is a REG_DWORD of 8 bytes"},
      {"over 1 MiB",
       [](sim::SimOs& os, bool) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, kMachineList);
         os.ReportSize(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                       1048577);
       },
       "holds 1048577 bytes, more than the 1 MiB"},
      // The look at the copy is the first opening of a key at stage; at
      // remove, the second, after the stored folder's.
      {"its key refused",
       [](sim::SimOs& os, bool remove) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, kMachineList);
         os.FailCall("RegOpenKeyExA", 5, remove ? 2 : 1);
       },
       "qv\\XP's PagingFiles could not be read (error 5)"},
      {"the machine's list unreadable",
       [](sim::SimOs& os, bool) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, kMachineList);
         os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
                     2, kMachineList);
       },
       "the machine's own list could not be read as one to compare"},
      {"no string at all",
       [](sim::SimOs& os, bool) {
         os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                     platform::kRegMultiSz, "\0\0"s);
       },
       nullptr},
  };
  for (const Row& row : rows) {
    for (const char* command : {"stage /restart", "remove"}) {
      sim::SimOs& os = FreshOs();
      Machine(os, kWinXp);
      row.arrange(os, std::string(command) == "remove");
      const auto copy_before =
          os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
      const int code = Run(os, command);
      const std::string label = std::string(row.label) + ", " + command;
      if (row.says == nullptr) {
        EXPECT_EQ(code, kStageDone) << label << ": " << os.errors();
        EXPECT_FALSE(os.HasKey(kHkeyCurrentUser, kSavedPagingKey)) << label;
        continue;
      }
      const auto copy = os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
      ASSERT_TRUE(copy.has_value()) << label;
      EXPECT_EQ(copy->bytes, copy_before->bytes) << label;
      EXPECT_EQ(copy->type, copy_before->type) << label;
      const std::string said = os.errors() + os.output();
      EXPECT_NE(said.find(row.says), std::string::npos) << label << ": " << said;
      if (std::string(command) == "remove") {
        EXPECT_EQ(code, kStageDone) << label;
        EXPECT_NE(os.output().find("Kept qv\\XP"), std::string::npos) << label;
      } else {
        EXPECT_EQ(code, kStageUnfit) << label;
        EXPECT_FALSE(os.FileAt(kLink)) << label;
      }
    }
  }
}

// On 98 and ME no qv\XP is ever there, and what RegDeleteKeyA answers for
// a key that is not there is not documented: a key that no longer opens is
// gone, whatever the deletion said.
TEST_F(StageTest, On98AMissingKeyIsGoneWhateverTheDeletionSays) {
  os_.SetWindows9x();
  os_.FailCall("RegDeleteKeyA", 1018);  // ERROR_KEY_DELETED, say
  EXPECT_EQ(Run("stage /restart"), kStageDone) << os_.errors();
  EXPECT_TRUE(os_.FileAt(kLink));
  EXPECT_EQ(os_.ValueCount(kHkeyCurrentUser, kSettingsKey), 10u);
}

// The undo names everything it could not take back.
TEST_F(StageTest, TheUndoNamesAllThatStays) {
  os_.SetVersion(kWinXp);
  os_.FailCall("CreateShortcut");
  // The new job's settings and copy, deleted again (the earlier record and
  // settings took the first two deletions).
  os_.FailCall("RegDeleteKeyA", 5, 3);
  os_.FailCall("RegDeleteKeyA", 5, 4);
  EXPECT_EQ(Run("stage /paging /restart"), kStageRefused);
  EXPECT_FALSE(os_.FileAt(kLink));
  EXPECT_NE(os_.errors().find("Left of the new job, with no shortcut to start it: "
                              "qv\\Settings (error 5) and qv\\XP (error 5)."),
            std::string::npos)
      << os_.errors();
}

// A refused deletion of qv\Settings keeps qv\XP beside it, so that no list
// is lost while the job's settings stay; each refusal says what was done
// before it.
TEST_F(StageTest, RemoveSaysWhatWentBeforeARefusedKeyAndKeepsTheCopyWithTheSettings) {
  struct Row {
    const char* label;
    int refused;  // the RegDeleteKeyA refused: 1 qv\Settings, 2 qv\XP
    bool settings_stay;
    const char* said;
  };
  const Row rows[] = {
      {"qv\\Settings refused", 1, true,
       "Deleted the shortcut C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\qva.lnk.\r\n"
       "Windows refused to remove qv\\Settings (error 5): the job's settings stay "
       "there, and qv\\XP stays as it is beside them. No shortcut is left to "
       "start the job.\r\n"},
      {"qv\\XP refused", 2, false,
       "Deleted the shortcut C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\qva.lnk.\r\n"
       "Removed qv\\Settings.\r\n"
       "Windows refused to remove qv\\XP (error 5): its list stays there. No "
       "shortcut and no qv\\Settings are left.\r\n"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    Machine(os, kWinXp);
    ASSERT_EQ(Run(os, "stage /paging /restart"), kStageDone) << os.errors();
    os.FailCall("RegDeleteKeyA", 5,
                static_cast<int>(os.CountCalls("RegDeleteKeyA")) + row.refused);
    EXPECT_EQ(Run(os, "remove"), kStageRefused) << row.label;
    EXPECT_FALSE(os.FileAt(kLink)) << row.label;
    EXPECT_EQ(os.HasKey(kHkeyCurrentUser, kSettingsKey), row.settings_stay) << row.label;
    EXPECT_TRUE(os.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue))
        << row.label;
    EXPECT_EQ(os.errors(), row.said) << row.label;
  }
}

// A list that another program writes into qv\XP while stage runs is no
// refusal by Windows: it is kept, the new job is taken back, and the code
// (5) says what happened.
TEST_F(StageTest, AListWrittenMeanwhileIntoQvXpIsKeptAndSaidAsSuch) {
  os_.SetVersion(kWinXp);
  const std::string theirs = "E:\\theirs.sys 1 2\0\0"s;
  os_.ObserveCalls({"RegCreateKeyExA"}, [&](const sim::Call& call) {
    if (call.args[1].find("qv\\XP") != std::string::npos) {
      os_.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                   platform::kRegMultiSz, theirs);
    }
  });
  EXPECT_EQ(Run("stage /paging /restart"), kStageOvertaken);
  EXPECT_EQ(os_.ValueOf(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue)->bytes,
            theirs);
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kSettingsKey));
  EXPECT_FALSE(os_.FileAt(kLink));
  EXPECT_EQ(os_.errors(),
            "qv\\XP holds a paging-file list that this run did not write "
            "(another program's, written while it ran): it stays as it is, and "
            "the job's copy was not written. Nothing of the new job stays.\r\n");
}

// The machine's list that Windows will not give is a refusal, with its
// code, and nothing is changed; none there is a machine without a list.
TEST_F(StageTest, AMachineListWindowsWillNotReadIsARefusal) {
  os_.SetVersion(kWinXp);
  Store("Restart", "True");  // an earlier job's, which stays
  sim::SimOs clean = os_;
  platform::SetOs(&clean);
  ASSERT_EQ(Run(clean, "stage /paging /restart"), kStageDone) << clean.errors();
  std::size_t open = 0;
  while (open < clean.calls().size() &&
         !(clean.calls()[open].name == "RegOpenKeyExA" &&
           clean.calls()[open].args[0] == "HKLM")) {
    ++open;
  }
  ASSERT_LT(open, clean.calls().size());
  platform::SetOs(&os_);
  const sim::SimOs::PersistentState before = os_.State();
  os_.FailCallAt(open + 1, platform::kErrorAccessDenied);
  EXPECT_EQ(Run("stage /paging /restart"), kStageRefused);
  EXPECT_EQ(os_.State().keys, before.keys);
  EXPECT_EQ(os_.errors(),
            "Windows refused to read the machine's paging-file list (PagingFiles "
            "under HKEY_LOCAL_MACHINE\\" + std::string(kMachinePagingKey) +
                ", error 5). Nothing was changed.\r\n");
}

TEST(CommandWordsTest, BlanksSeparateAndQuotesJoin) {
  EXPECT_EQ(CommandWords("\"C:\\Program Files\\qva\\qvstage.exe\"  stage\t/restart "),
            (std::vector<std::string>{"C:\\Program Files\\qva\\qvstage.exe",
                                      "stage", "/restart"}));
  EXPECT_EQ(CommandWords("qvstage.exe \"\""), (std::vector<std::string>{"qvstage.exe", ""}));
  EXPECT_EQ(CommandWords(""), std::vector<std::string>{});
}

}  // namespace

#include <optional>
#include <string>
#include <vector>

#include "run/settings.h"
#include "system/startup_folder.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

using SettingsTest = SimTest;

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
  LoadSettings();
  EXPECT_EQ(gSettings.WinVer, 0);
  EXPECT_EQ(gSettings.WinDir, "");
  EXPECT_EQ(gSettings.BootDrive, "");
  EXPECT_EQ(gSettings.StartupFolder, "");
  EXPECT_EQ(gSettings.ScanDisk, kFalse);
  EXPECT_EQ(gSettings.PageFile, kFalse);
  EXPECT_EQ(gSettings.Restart, kTrue);
  EXPECT_EQ(gSettings.Shutdown, kFalse);
  EXPECT_EQ(gSettings.Manual, kFalse);
  EXPECT_EQ(gSettings.Report, kFalse);
}

// The shortcut can go only once the folder that holds it has been read.
TEST_F(SettingsTest, EachTextLandsInItsOwnFieldAndTheShortcutGoes) {
  Store("WinVer", "5.01");
  Store("WinDir", "C:\\WINNT");
  Store("BootDrive", "D:\\");
  Store("StartupFolder", "C:\\Start");
  os_.PutFile("C:\\Start\\qva.lnk", {});
  LoadSettings();
  EXPECT_EQ(gSettings.WinVer, 50100);
  EXPECT_EQ(gSettings.WinDir, "C:\\WINNT");
  EXPECT_EQ(gSettings.BootDrive, "D:\\");
  EXPECT_EQ(gSettings.StartupFolder, "C:\\Start");
  EXPECT_FALSE(os_.FileAt("C:\\Start\\qva.lnk"));
}

struct TruthKeyCase {
  const char* key;
  Truth Settings::*field;
};

class TruthKeyTest : public SimTest,
                     public ::testing::WithParamInterface<TruthKeyCase> {};

// One setting stored against its default moves its own field and no other.
TEST_P(TruthKeyTest, EachTruthLandsInItsOwnField) {
  const TruthKeyCase& c = GetParam();
  Settings expected;
  expected.Restart = kTrue;  // the one default that is True
  const bool default_true = expected.*c.field != 0;
  Store(c.key, default_true ? "False" : "True");
  expected.*c.field = default_true ? kFalse : kTrue;
  LoadSettings();
  EXPECT_EQ(gSettings.ScanDisk, expected.ScanDisk) << c.key;
  EXPECT_EQ(gSettings.PageFile, expected.PageFile) << c.key;
  EXPECT_EQ(gSettings.Restart, expected.Restart) << c.key;
  EXPECT_EQ(gSettings.Shutdown, expected.Shutdown) << c.key;
  EXPECT_EQ(gSettings.Manual, expected.Manual) << c.key;
  EXPECT_EQ(gSettings.Report, expected.Report) << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruthKeyTest,
    ::testing::Values(TruthKeyCase{"ScanDisk", &Settings::ScanDisk},
                      TruthKeyCase{"PageFile", &Settings::PageFile},
                      TruthKeyCase{"Restart", &Settings::Restart},
                      TruthKeyCase{"Shutdown", &Settings::Shutdown},
                      TruthKeyCase{"Manual", &Settings::Manual},
                      TruthKeyCase{"Report", &Settings::Report}));

struct VersionCase {
  std::string stored;
  char separator;
  std::int64_t expected;
};

class VersionTest : public SimTest,
                    public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, ConvertsByTheLocaleRoundingToFourPlaces) {
  const VersionCase& c = GetParam();
  os_.SetDecimalSeparator(c.separator);
  Store("WinVer", c.stored);
  LoadSettings();
  EXPECT_EQ(gSettings.WinVer, c.expected) << "stored: " << c.stored;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionTest,
    ::testing::Values(VersionCase{"4.10", '.', 41000},
                      VersionCase{"4.1", '.', 41000},
                      VersionCase{"4.9", '.', 49000},
                      VersionCase{"5.00", '.', 50000},
                      VersionCase{"5", '.', 50000},
                      VersionCase{"5.01", '.', 50100},
                      VersionCase{"5.1", '.', 51000},
                      // Not numbers: WinVer keeps 0.
                      VersionCase{"", '.', 0},
                      VersionCase{"Windows", '.', 0}));

// SIMULATION MODEL ONLY. These rows document what SimOs::TextToDecimal
// models of the OLE Automation conversion (halves to even, the locale's
// separator, blanks, overflow); they are no test of the program, which
// calls the real conversion in os_win32.cc: a fault there stays green
// here. The end-to-end conversion cases cover it.
INSTANTIATE_TEST_SUITE_P(
    SimulationModelOnly, VersionTest,
    ::testing::Values(VersionCase{"4,1", ',', 41000},
                      VersionCase{" 5.01 ", '.', 50100},
                      VersionCase{"5.00005", '.', 50000},   // half to even
                      VersionCase{"5.00015", '.', 50002},   // half to even
                      VersionCase{"5.000051", '.', 50001},
                      VersionCase{"4,1", '.', 0},
                      VersionCase{"4.1.2", '.', 0},
                      VersionCase{"99999999999999999999", '.', 0}));

struct TruthCase {
  std::string stored;
  Truth expected;
};

class TruthTest : public SimTest,
                  public ::testing::WithParamInterface<TruthCase> {};

TEST_P(TruthTest, ConvertsWordsAndNumbersAndKeepsFalseOtherwise) {
  const TruthCase& c = GetParam();
  Store("ScanDisk", c.stored);
  Store("Restart", c.stored);
  LoadSettings();
  EXPECT_EQ(gSettings.ScanDisk, c.expected) << c.stored;
  // A Restart present but unconvertible is False, not its default True.
  EXPECT_EQ(gSettings.Restart, c.expected) << c.stored;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruthTest,
    ::testing::Values(TruthCase{"True", kTrue}, TruthCase{"False", kFalse},
                      TruthCase{"", kFalse}));

// SIMULATION MODEL ONLY. What SimOs::TextToBool models of the OLE
// Automation truth conversion (case, numbers, words it refuses); the
// program calls the real one in os_win32.cc, which only the end-to-end
// conversion cases exercise.
INSTANTIATE_TEST_SUITE_P(
    SimulationModelOnly, TruthTest,
    ::testing::Values(TruthCase{"true", kTrue}, TruthCase{"1", kTrue},
                      TruthCase{"-1", kTrue}, TruthCase{"0", kFalse},
                      TruthCase{"2.5", kTrue}, TruthCase{"yes", kFalse}));

TEST_F(SettingsTest, RestartAndShutdownBothTrueAreBothKept) {
  Store("Restart", "True");
  Store("Shutdown", "True");
  LoadSettings();
  EXPECT_EQ(gSettings.Restart, kTrue);
  EXPECT_EQ(gSettings.Shutdown, kTrue);
}

TEST_F(SettingsTest, OddStoredValuesNeverBreakTheRead) {
  const std::string huge(100000, 'x');
  Store("WinDir", huge);
  // An embedded NUL: the text before it counts.
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "BootDrive",
               platform::kRegSz, "C:\0junk\0"s);
  // Not written by the main application: wrong types count as absent.
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "Restart",
               platform::kRegDword, "\0\0\0\0"s);
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "WinVer",
               platform::kRegBinary, "5.01");
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
               platform::kRegSz, "");
  LoadSettings();
  EXPECT_EQ(gSettings.WinDir, huge);
  EXPECT_EQ(gSettings.BootDrive, "C:");
  EXPECT_EQ(gSettings.Restart, kTrue);
  EXPECT_EQ(gSettings.WinVer, 0);
  EXPECT_EQ(gSettings.StartupFolder, "");
  EXPECT_EQ(os_.open_keys(), 0u);
}

// A setting stored as a REG_MULTI_SZ counts by its first string: the NUL
// after it, and what follows, never reach a path or a command line.
TEST_F(SettingsTest, ASettingStoredAsAListGivesItsFirstString) {
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "BootDrive",
               platform::kRegMultiSz, "C:\0junk\0\0"s);
  os_.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "WinDir",
               platform::kRegMultiSz, "C:\\WINDOWS\0"s);
  LoadSettings();
  EXPECT_EQ(gSettings.BootDrive, "C:");
  EXPECT_EQ(gSettings.WinDir, "C:\\WINDOWS");
}

// The shortcut goes as soon as its folder is known, before the truth values
// are read; Report, which came later, comes just before it, so that the
// run's record can begin before anything changes. The order is what the
// job's contract promises, and no outcome shows it, so the calls are pinned.
TEST_F(SettingsTest, TheShortcutGoesAfterTheFourTextsAndBeforeTheTruthValues) {
  Store("StartupFolder", "C:\\Start");
  os_.SetStartupFolder("C:\\Start");
  os_.PutFile("C:\\Start\\qva.lnk", {});
  LoadSettings();
  std::vector<std::string> order;
  for (const sim::Call& call : os_.calls()) {
    if (call.name == "DeleteFileA") order.push_back("delete");
    if (call.name == "RegQueryValueExA" && call.args[2] == "NULL") {
      order.push_back(call.args[1]);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "\"WinVer\"", "\"WinDir\"", "\"BootDrive\"",
                       "\"StartupFolder\"", "\"Report\"", "delete",
                       "\"ScanDisk\"", "\"PageFile\"",
                       "\"Restart\"", "\"Shutdown\"", "\"Manual\""}));
}

// A shortcut that goes, or was never there, leaves the run to end as
// chosen; one that may still be there is noted, so that the run does not
// end the session and come back at every log-on. The settings read after
// it are read either way.
TEST_F(SettingsTest, TheShortcutGoesEvenReadOnlyAndOneThatStaysIsNoted) {
  struct Row {
    const char* label;
    std::optional<sim::SimFile> shortcut;
    bool stays;
  };
  sim::SimFile read_only;
  read_only.read_only = true;
  sim::SimFile read_only_hidden = read_only;
  read_only_hidden.hidden = true;
  sim::SimFile locked;
  locked.locked = true;
  sim::SimFile folder;
  folder.directory = true;
  const Row rows[] = {{"already gone", std::nullopt, false},
                      {"plain", sim::SimFile{}, false},
                      {"read-only", read_only, false},
                      {"read-only and hidden", read_only_hidden, false},
                      {"locked by another program", locked, true},
                      {"a folder of that name", folder, true}};
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                 "C:\\Start");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Manual", "True");
    if (row.shortcut) os.PutFile("C:\\Start\\qva.lnk", *row.shortcut);
    LoadSettings();
    EXPECT_EQ(os.FileAt("C:\\Start\\qva.lnk").has_value(), row.stays)
        << row.label;
    EXPECT_EQ(gSettings.ShortcutStays(), row.stays) << row.label;
    EXPECT_EQ(gSettings.Manual, kTrue) << row.label;
  }
}

constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The shell started this program from a shortcut in one of two places:
// the stored folder and the Startup folder that Windows names for the user.
// Both are looked in every run, and a shortcut left in either would start
// the job, and its forced restart, at every log-on.
TEST_F(SettingsTest, TheShortcutIsLookedForInTheStoredFolderAndWhereTheShellSays) {
  const std::string shell = "C:\\Documents and Settings\\Ann\\Start Menu\\Programs\\Startup";
  enum class StoredAs { kAbsent, kText, kExpandSz };
  // What the shell answers for its folder.
  enum class ShellAs { kNone, kText, kTooLong, kAtTheEdge, kStored };
  struct Row {
    const char* label;
    StoredAs stored_as;
    std::string stored;  // StartupFolder's text
    std::optional<sim::SimFile> shortcut_in_stored;
    ShellAs shell_as;
    std::optional<sim::SimFile> shortcut_in_shell;
    ShortcutOutcome outcome;
  };
  sim::SimFile plain;
  sim::SimFile locked;
  locked.locked = true;
  sim::SimFile read_only;
  read_only.read_only = true;
  const Row rows[] = {
      {"stored folder holds it", StoredAs::kText, "C:\\Start", plain,
       ShellAs::kText, std::nullopt, ShortcutOutcome::kDeleted},
      {"both folders hold one", StoredAs::kText, "C:\\Start", plain,
       ShellAs::kText, plain, ShortcutOutcome::kDeletedFromBoth},
      {"the same folder named twice", StoredAs::kText, "C:\\Start", plain,
       ShellAs::kStored, std::nullopt, ShortcutOutcome::kDeleted},
      {"the same folder twice, locked", StoredAs::kText, "C:\\Start", locked,
       ShellAs::kStored, std::nullopt, ShortcutOutcome::kStays},
      {"StartupFolder absent", StoredAs::kAbsent, "", std::nullopt,
       ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      {"StartupFolder empty", StoredAs::kText, "", std::nullopt,
       ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      {"another folder", StoredAs::kText, "C:\\Start", std::nullopt,
       ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      {"a folder that does not exist", StoredAs::kText, "Q:\\Nowhere",
       std::nullopt, ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      // A name Windows rejects can hold no file: the real one is elsewhere.
      {"StartupFolder stored in quotes", StoredAs::kText, "\"C:\\Start\"",
       std::nullopt, ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      {"StartupFolder a REG_EXPAND_SZ", StoredAs::kExpandSz, "C:\\Start",
       std::nullopt, ShellAs::kText, plain, ShortcutOutcome::kDeletedFromShell},
      // A drive that does not answer may hold the shortcut: the one in the
      // shell's folder goes, and the session is not ended all the same.
      {"StartupFolder on a drive not ready", StoredAs::kText, "A:\\Start",
       std::nullopt, ShellAs::kText, plain, ShortcutOutcome::kMayStay},
      {"read-only in the shell's folder", StoredAs::kText, "C:\\Start",
       std::nullopt, ShellAs::kText, read_only,
       ShortcutOutcome::kDeletedFromShell},
      {"locked in the shell's folder", StoredAs::kText, "C:\\Start",
       std::nullopt, ShellAs::kText, locked, ShortcutOutcome::kStays},
      {"locked in the stored folder, one in the shell's", StoredAs::kText,
       "C:\\Start", locked, ShellAs::kText, plain, ShortcutOutcome::kStays},
      {"neither place holds one", StoredAs::kText, "C:\\Start", std::nullopt,
       ShellAs::kText, std::nullopt, ShortcutOutcome::kNotThere},
      // Where no source names the shell's folder, or it is too long to
      // look in, the shell may start a shortcut there at every log-on.
      {"the shell names none", StoredAs::kText, "C:\\Start", plain,
       ShellAs::kNone, plain, ShortcutOutcome::kShellNamesNone},
      {"the shell's folder too long", StoredAs::kText, "C:\\Start", std::nullopt,
       ShellAs::kTooLong, plain, ShortcutOutcome::kMayStay},
      {"the shell's value the longest Windows takes", StoredAs::kText,
       "C:\\Start", std::nullopt, ShellAs::kAtTheEdge, plain,
       ShortcutOutcome::kDeletedFromShell},
  };
  // 251 characters: 259 with \qva.lnk, the most that Windows takes.
  const std::string at_the_edge = "C:\\" + std::string(248, 'x');
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.SetDriveNotReady("A:");
    if (row.stored_as != StoredAs::kAbsent) {
      os.PutValue(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                  row.stored_as == StoredAs::kText ? platform::kRegSz : 2u,
                  row.stored + '\0');
    }
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Restart", "True");
    if (row.shortcut_in_stored) os.PutFile("C:\\Start\\qva.lnk", *row.shortcut_in_stored);
    // A file of no one's where an empty folder would point, and one in the
    // folder that a cut-short value of 252 characters would name.
    os.PutFile("\\qva.lnk", {});
    os.PutFile(at_the_edge + "\\qva.lnk", {});
    std::string shell_folder = shell;
    switch (row.shell_as) {
      case ShellAs::kNone:
        os.SetStartupFolder("");
        break;
      case ShellAs::kText:
        os.SetStartupFolder(shell);
        break;
      case ShellAs::kStored:
        shell_folder = "C:\\START";
        os.SetStartupFolder(shell_folder);
        break;
      case ShellAs::kTooLong:
        // 252 characters: 260 with \qva.lnk, one past what Windows takes.
        shell_folder = at_the_edge + "y";
        os.SetStartupFolder(shell_folder);
        break;
      case ShellAs::kAtTheEdge:
        shell_folder = at_the_edge;
        os.SetStartupFolder(shell_folder);
        break;
    }
    const std::string shortcut_in_shell = shell_folder + "\\qva.lnk";
    if (row.shortcut_in_shell) os.PutFile(shortcut_in_shell, *row.shortcut_in_shell);
    LoadSettings();
    EXPECT_EQ(gSettings.Shortcut, row.outcome) << row.label;
    EXPECT_EQ(gSettings.ShortcutStays(),
              row.outcome == ShortcutOutcome::kStays ||
                  row.outcome == ShortcutOutcome::kMayStay ||
                  row.outcome == ShortcutOutcome::kShellNamesNone)
        << row.label;
    // What could be deleted is gone from both places; what stays is the
    // locked one.
    EXPECT_EQ(os.FileAt("C:\\Start\\qva.lnk").has_value(),
              row.shortcut_in_stored.has_value() && row.shortcut_in_stored->locked)
        << row.label;
    const bool shell_keeps =
        (row.shortcut_in_shell && row.shortcut_in_shell->locked) ||
        row.shell_as == ShellAs::kNone || row.shell_as == ShellAs::kTooLong;
    if (row.shell_as != ShellAs::kStored) {
      EXPECT_EQ(os.FileAt(shortcut_in_shell).has_value(),
                row.shortcut_in_shell.has_value() && shell_keeps)
          << row.label;
    }
    EXPECT_TRUE(os.FileAt("\\qva.lnk").has_value()) << row.label;
    EXPECT_EQ(os.FileAt(at_the_edge + "\\qva.lnk").has_value(),
              row.shell_as != ShellAs::kAtTheEdge)
        << row.label;
    EXPECT_EQ(gSettings.Restart, kTrue) << row.label;
    EXPECT_EQ(os.open_keys(), 0u) << row.label;
  }
}

// The shell's own answer names its folder; the Shell Folders cache is only
// what it last wrote for old programs, and may be stale or gone. Where the
// shell gives none, User Shell Folders (expanded) names the folder, and the
// cache only after it; where no source names one, the shell may still start
// a shortcut there, and the restart is held back.
TEST_F(SettingsTest, TheShellsOwnAnswerNamesItsFolderBeforeItsCache) {
  const std::string shell =
      "C:\\Documents and Settings\\Ann\\Start Menu\\Programs\\Startup";
  const std::string stale = "C:\\Old Profile\\Startup";
  struct Value {
    std::uint32_t type;
    std::string text;
  };
  struct Row {
    const char* label;
    bool shell_answers;
    std::optional<Value> user_shell_folders;
    std::optional<Value> cache;
    const char* failing;  // a call made to fail, or nullptr
    ShortcutOutcome outcome;
    bool stale_looked_in = false;  // the stale cache named the place
  };
  const Value kCacheAgrees{platform::kRegSz, shell};
  const Value kStale{platform::kRegSz, stale};
  const Value kExpandable{platform::kRegExpandSz,
                          "%USERPROFILE%\\Start Menu\\Programs\\Startup"};
  const Row rows[] = {
      {"the cache missing", true, std::nullopt, std::nullopt, nullptr,
       ShortcutOutcome::kDeletedFromShell},
      {"the cache stale", true, kExpandable, kStale, nullptr,
       ShortcutOutcome::kDeletedFromShell},
      {"the cache agreeing", true, kExpandable, kCacheAgrees, nullptr,
       ShortcutOutcome::kDeletedFromShell},
      {"the shell failing, User Shell Folders expanded", false, kExpandable,
       kStale, "GetStartupFolder", ShortcutOutcome::kDeletedFromShell},
      {"the shell naming none, User Shell Folders a REG_SZ", false,
       Value{platform::kRegSz, shell + "\\"}, kStale, nullptr,
       ShortcutOutcome::kDeletedFromShell},
      {"the shell failing, the cache agreeing", false, std::nullopt,
       kCacheAgrees, "GetStartupFolder", ShortcutOutcome::kDeletedFromShell},
      {"the shell failing, no User Shell Folders, the cache stale", false,
       std::nullopt, kStale, "GetStartupFolder",
       ShortcutOutcome::kDeletedFromShell, true},
      // The shell's own record of the place is there but of no use: the
      // cache, only its copy, cannot stand in for it.
      {"the shell naming none, the expansion failing", false, kExpandable,
       kCacheAgrees, "ExpandEnvironmentStringsA",
       ShortcutOutcome::kShellNamesNone},
      // 260 characters: more than the shell reads into its 260 with the NUL.
      {"User Shell Folders too long, the cache agreeing", false,
       Value{platform::kRegSz, "C:\\" + std::string(257, 'u')}, kCacheAgrees,
       nullptr, ShortcutOutcome::kShellNamesNone},
      {"User Shell Folders a REG_DWORD, the cache agreeing", false,
       Value{platform::kRegDword, "\1\0\0"}, kCacheAgrees, nullptr,
       ShortcutOutcome::kShellNamesNone},
      {"both failing", false, std::nullopt, std::nullopt, "GetStartupFolder",
       ShortcutOutcome::kShellNamesNone},
      {"both naming only backslashes", false, std::nullopt,
       Value{platform::kRegSz, "\\\\"}, nullptr,
       ShortcutOutcome::kShellNamesNone},
      // The cache is read as a setting is: a REG_EXPAND_SZ is none of its
      // forms.
      {"the shell failing, the cache a REG_EXPAND_SZ", false, std::nullopt,
       Value{platform::kRegExpandSz, shell}, "GetStartupFolder",
       ShortcutOutcome::kShellNamesNone},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                 "C:\\Start");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Restart", "True");
    os.SetStartupFolder(row.shell_answers ? shell : "");
    if (row.user_shell_folders) {
      os.PutValue(platform::kHkeyCurrentUser, kUserShellFoldersKey, "Startup",
                  row.user_shell_folders->type,
                  row.user_shell_folders->text + '\0');
    }
    if (row.cache) {
      os.PutValue(platform::kHkeyCurrentUser, kShellFolders, "Startup",
                  row.cache->type, row.cache->text + '\0');
    }
    if (row.failing != nullptr) os.FailCall(row.failing);
    os.PutFile(shell + "\\qva.lnk", {});
    // Where the cache points there is no one's shortcut to look for.
    os.PutFile(stale + "\\qva.lnk", {});
    LoadSettings();
    EXPECT_EQ(gSettings.Shortcut, row.outcome) << row.label;
    EXPECT_EQ(os.FileAt(shell + "\\qva.lnk").has_value(),
              row.outcome != ShortcutOutcome::kDeletedFromShell ||
                  row.stale_looked_in)
        << row.label;
    EXPECT_EQ(os.FileAt(stale + "\\qva.lnk").has_value(), !row.stale_looked_in)
        << row.label;
    EXPECT_EQ(gSettings.ShortcutStays(),
              row.outcome == ShortcutOutcome::kShellNamesNone)
        << row.label;
    EXPECT_TRUE(os.overlong_paths().empty()) << row.label;
    EXPECT_EQ(os.open_keys(), 0u) << row.label;
  }
}

// Which answers of Windows to a change of attributes say the shortcut is
// not there, and which leave it open: only a path that can name no file
// holds none.
TEST_F(SettingsTest, OnlyAPathThatCanNameNoFileHoldsNoShortcut) {
  struct Row {
    long error;
    ShortcutOutcome outcome;
  };
  const Row rows[] = {
      {2, ShortcutOutcome::kNotThere},    // file not found
      {3, ShortcutOutcome::kNotThere},    // path not found
      {15, ShortcutOutcome::kNotThere},   // no such drive
      {123, ShortcutOutcome::kNotThere},  // a name Windows rejects
      {161, ShortcutOutcome::kNotThere},  // a bad path name
      {5, ShortcutOutcome::kMayStay},     // access denied
      {21, ShortcutOutcome::kMayStay},    // drive not ready
      {32, ShortcutOutcome::kMayStay},    // in use
      {53, ShortcutOutcome::kMayStay},    // network path not found
      {67, ShortcutOutcome::kMayStay},    // network name not found
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
                 "\\\\server\\ann\\Startup");
    os.FailCall("SetFileAttributesA", row.error);
    LoadSettings();
    EXPECT_EQ(gSettings.Shortcut, row.outcome) << row.error;
  }
}

// The XP branch tries again, and each place keeps its last look: finding
// nothing then is the first deletion seen again, and a shortcut found then
// counts, beside what the other place's looks found.
TEST_F(SettingsTest, ASecondAttemptThatFindsNothingKeepsTheFirstDeletion) {
  Store("StartupFolder", "C:\\Start");
  os_.SetStartupFolder("C:\\Shell");
  os_.PutFile("C:\\Shell\\qva.lnk", {});
  LoadSettings();
  ASSERT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeletedFromShell);
  DeleteStartupShortcut();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeletedFromShell);
  sim::SimFile locked;
  locked.locked = true;
  os_.PutFile("C:\\Start\\qva.lnk", locked);
  DeleteStartupShortcut();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kStays);
  os_.PutFile("C:\\Start\\qva.lnk", {});
  DeleteStartupShortcut();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeletedFromBoth);
  // One found again where an earlier look deleted one is news.
  os_.PutFile("C:\\Shell\\qva.lnk", locked);
  DeleteStartupShortcut();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kStays);
}

// A later attempt that cannot name a place asks nothing there: what the
// earlier look found stands. The shell's folder on a drive not ready, and
// its value unreadable at the second try, still holds the restart back.
TEST_F(SettingsTest, APlaceALaterAttemptCannotNameKeepsItsEarlierLook) {
  Store("StartupFolder", "C:\\Start");
  os_.PutFile("C:\\Start\\qva.lnk", {});
  os_.SetStartupFolder("A:\\Startup");
  os_.SetDriveNotReady("A:");
  LoadSettings();
  ASSERT_EQ(gSettings.Shortcut, ShortcutOutcome::kMayStay);
  os_.FailCall("RegOpenKeyExA", platform::kErrorAccessDenied);
  DeleteStartupShortcut();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kMayStay);
}

// One folder named by both the setting and the shell is one place, asked
// once, however its name is written.
TEST_F(SettingsTest, OneFolderNamedTwiceIsLookedInOnce) {
  Store("StartupFolder", "C:\\Start");
  os_.SetStartupFolder("c:\\START\\");
  os_.PutFile("C:\\Start\\qva.lnk", {});
  LoadSettings();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeleted);
  EXPECT_EQ(os_.CountCalls("DeleteFileA"), 1u);

  // Spelled too long to ask about, the stored folder would tell nothing:
  // the shell's own spelling of the same folder is asked, and speaks for
  // both, as qvstage.exe asks it (one rule for both programs).
  sim::SimOs& os = FreshOs();
  os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
               "C:\\Start" + std::string(260, '\\'));
  os.SetStartupFolder("C:\\Start");
  os.PutFile("C:\\Start\\qva.lnk", {});
  LoadSettings();
  EXPECT_FALSE(os.FileAt("C:\\Start\\qva.lnk"));
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kDeletedFromShell);
  EXPECT_EQ(os.Log({"DeleteFileA"}),
            std::vector<std::string>{"DeleteFileA(\"C:\\Start\\qva.lnk\")"});
}

// Windows would not say whether the shortcut is there: it may be, and the
// run must not end the session, though the one in the shell's folder goes.
TEST_F(SettingsTest, AShortcutWindowsWillNotTellOfMayStillBeThere) {
  Store("StartupFolder", "C:\\Start");
  os_.SetStartupFolder("C:\\Shell");
  os_.PutFile("C:\\Shell\\qva.lnk", {});
  os_.FailCall("SetFileAttributesA", platform::kErrorAccessDenied);
  LoadSettings();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kMayStay);
  EXPECT_TRUE(gSettings.ShortcutStays());
  EXPECT_FALSE(os_.FileAt("C:\\Shell\\qva.lnk").has_value());

  sim::SimOs& os = FreshOs();
  os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder",
               "C:\\" + std::string(252, 's'));  // 264 with \qva.lnk
  LoadSettings();
  EXPECT_EQ(gSettings.Shortcut, ShortcutOutcome::kMayStay);
}

// Windows compares paths without regard to the capitals of A to Z or to
// trailing backslashes; other letters' capitals it alone can tell apart.
// A Japanese user's folders are read by character (code page 932): one
// that ends in ソ (83 5C) keeps its last character, and two that differ
// only in a second byte's case (ア 83 41, ヂ 83 61) are two places, each
// looked in, so that no shortcut is left to start the job again.
TEST_F(SettingsTest, AJapaneseUsersFoldersAreReadByCharacter) {
  struct Row {
    const char* label;
    std::string stored;
    std::string shell;
    ShortcutOutcome outcome;
  };
  const Row rows[] = {
      {"stored and the shell's end in ソ", "C:\\Start\x83\x5C", "C:\\Start\x83\x5C",
       ShortcutOutcome::kDeleted},
      {"ア stored, ヂ the shell's", "C:\\\x83\x41", "C:\\\x83\x61",
       ShortcutOutcome::kDeletedFromBoth},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.SetAnsiCodePage(932);
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder", row.stored);
    os.SetStartupFolder(row.shell);
    os.PutFile(row.stored + "\\qva.lnk", {});
    os.PutFile(row.shell + "\\qva.lnk", {});
    LoadSettings();
    EXPECT_FALSE(os.FileAt(row.stored + "\\qva.lnk")) << row.label;
    EXPECT_FALSE(os.FileAt(row.shell + "\\qva.lnk")) << row.label;
    EXPECT_EQ(gSettings.Shortcut, row.outcome) << row.label;
  }
}

TEST_F(SimTest, CaseAndTrailingBackslashesMakeNoSecondFolder) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"C:\\Start", "c:\\START\\", true},
      {"C:\\Zeta\\AZ", "c:\\zeta\\az\\\\", true},
      {"C:\\Start", "C:\\Star", false},
      {"C:\\Start", "C:\\Start\\Sub", false},
      {"C:\\Start", "D:\\Start", false},
      {"C:\\St\xE9", "C:\\St\xC9", false},  // beyond ASCII
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SameFolder(row.a, row.b), row.same) << row.a << " | " << row.b;
    EXPECT_EQ(SameFolder(row.b, row.a), row.same) << row.b << " | " << row.a;
  }
}

}  // namespace

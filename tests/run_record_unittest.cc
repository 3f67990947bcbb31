// The record of the last run in qv\LastRun: what each branch writes there,
// that it says only what happened, and that a job without Report sees no
// record and no other change.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/main.h"
#include "run/run_record.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;
using Record = std::map<std::string, std::string>;

constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::uint64_t kMinute = 60 * 1000;

sim::Program Tool(std::int64_t run_ms, std::uint32_t exit_code) {
  sim::Program tool;
  tool.run_ms = run_ms;
  tool.exit_code = exit_code;
  return tool;
}

sim::Program Console() {
  sim::Program console;
  console.run_ms = -1;
  console.window_after_ms = 200;
  console.window_title = "Disk Defragmenter";
  console.start_keys = {"%A", "D"};
  console.completion_after_ms = 3500;
  console.completion_title = kCompletionTitle;
  return console;
}

class RecordTest : public SimTest {
 protected:
  RecordTest() {
    os_.SetLocalTimeBase({2026, 12, 31, 23, 59, 58});
    Store("StartupFolder", "C:\\Start");
    os_.PutFile("C:\\Start\\qva.lnk", {});
  }

  // The record's values by name; the names of the run's other keys are
  // compared without case, so the record's are looked up by their own.
  Record Read(sim::SimOs& os) const {
    Record record;
    for (const char* name : kRecordNames) {
      if (const auto value = os.ValueOf(platform::kHkeyCurrentUser, kRecordKey, name)) {
        EXPECT_EQ(value->type, platform::kRegSz) << name;
        record[name] = value->bytes.substr(0, value->bytes.find('\0'));
      }
    }
    EXPECT_EQ(record.size(), os.ValueCount(platform::kHkeyCurrentUser, kRecordKey))
        << "a value of no one's in the record";
    return record;
  }

  void SaveList(sim::SimOs& os, const std::string& bytes) {
    os.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, "PagingFiles",
                platform::kRegMultiSz, bytes);
  }

};

// A whole Windows 98 run, its record read at the end.
TEST_F(RecordTest, A98RunRecordsEachStepWithTheToolsExitCodes) {
  Store("WinVer", "4.10");
  Store("WinDir", "C:\\WINDOWS");
  Store("BootDrive", "C:");
  Store("ScanDisk", "True");
  Store("PageFile", "True");
  Store("Report", "True");
  os_.AddProgram("C:\\WINDOWS\\Scandskw.exe", Tool(10 * kMinute, 0));
  os_.AddProgram("C:\\WINDOWS\\Defrag.exe", Tool(30 * kMinute, 3));
  os_.SetWindows9x();
  Main();
  EXPECT_EQ(Read(os_), (Record{
                           {"Program", "qva 1.00"},
                           {"Started", "2026-12-31 23:59:58"},
                           {"Shortcut", "deleted from StartupFolder"},
                           {"WinVer", "4.10"},
                           {"Windows", "4.10.2222 9x"},
                           {"Branch", "98"},
                           {"Paging", "System.ini written, wininit.ini written"},
                           {"ScanDisk", "ended with 0"},
                           {"Defrag", "ended with 3"},
                           // Forty minutes later, past midnight into a new year.
                           {"Ended", "2027-01-01 00:39:58"},
                           {"Closing", "restart"},
                       }));
  EXPECT_EQ(os_.open_keys(), 0u);
}

// While a tool runs, its value says so, with the time it started; the tool
// after it has no value yet.
TEST_F(RecordTest, AToolAtWorkIsRecordedAsRunningSinceItsStart) {
  Store("WinVer", "4.9");
  Store("WinDir", "C:\\WINDOWS");
  Store("ScanDisk", "True");
  Store("Report", "True");
  os_.AddProgram("C:\\WINDOWS\\Scandskw.exe", Tool(2 * kMinute, 0));
  os_.AddProgram("C:\\WINDOWS\\Defrag.exe", Tool(5 * kMinute, 0));
  os_.SetWindows9x({4, 90, 0x045A0BB8, false});
  std::vector<Record> during;
  os_.ObserveCalls({"WaitForProcessOrMessage"},
                   [this, &during](const sim::Call&) { during.push_back(Read(os_)); });
  Main();
  ASSERT_GE(during.size(), 2u);
  EXPECT_EQ(during.front().at("ScanDisk"), "running since 2026-12-31 23:59:58");
  EXPECT_EQ(during.front().count("Defrag"), 0u);
  EXPECT_EQ(during.front().count("Ended"), 0u);
  EXPECT_EQ(during.back().at("ScanDisk"), "ended with 0");
  EXPECT_EQ(during.back().at("Defrag"), "running since 2027-01-01 00:01:58");
}

struct NineXCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::pair<std::string, sim::Program>> tools;
  Record expected;  // the values checked
};

class NineXRecordTest : public RecordTest,
                        public ::testing::WithParamInterface<NineXCase> {};

TEST_P(NineXRecordTest, EachOutcomeHasItsText) {
  const NineXCase& c = GetParam();
  Store("WinVer", "4.1");
  Store("BootDrive", "C:");
  Store("Report", "True");
  for (const auto& [key, text] : c.settings) Store(key, text);
  for (const auto& [path, tool] : c.tools) os_.AddProgram(path, tool);
  os_.SetWindows9x();
  Main();
  const Record record = Read(os_);
  for (const auto& [name, text] : c.expected) {
    EXPECT_EQ(record.count(name) ? record.at(name) : "(absent)", text)
        << c.label << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NineXRecordTest,
    ::testing::Values(
        NineXCase{"nothing chosen, no defragmenter",
                  {{"WinDir", "C:\\WINDOWS"}},
                  {},
                  {{"Paging", "not chosen"},
                   {"ScanDisk", "not chosen"},
                   {"Defrag", "not started"}}},
        NineXCase{"an empty WinDir writes neither file",
                  {{"PageFile", "True"}, {"ScanDisk", "True"}},
                  {},
                  {{"Paging", "System.ini not written, wininit.ini not written"},
                   {"ScanDisk", "not started"},
                   {"Defrag", "not started"}}},
        NineXCase{"a tool that ends with 259",
                  {{"WinDir", "C:\\WINDOWS"}},
                  {{"C:\\WINDOWS\\Defrag.exe", Tool(1000, 259)}},
                  {{"Defrag", "ended with 259, or still running"}}},
        NineXCase{"a path too long for the launch",
                  {{"WinDir", "C:\\" + std::string(260, 'w')}},
                  {},
                  {{"Defrag", "not started"}, {"Closing", "restart"}}}));

// Windows 2000: the console's outcome and the keystrokes, each its own way.
struct ConsoleCase {
  const char* label;
  std::optional<sim::Program> console;
  std::string keys;
  std::string outcome;
  // What GetUserDefaultUILanguage gives; none: Windows lacks the call.
  std::optional<std::uint16_t> language = 0x0409;
};

class ConsoleRecordTest : public RecordTest,
                          public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleRecordTest, TheConsoleAndTheKeysAreRecordedAsTheyWent) {
  const ConsoleCase& c = GetParam();
  Store("WinVer", "5");
  Store("WinDir", "C:\\WINNT");
  Store("BootDrive", "C:\\");
  Store("Report", "True");
  if (c.console) os_.AddProgram("C:\\WINNT\\system32\\mmc.exe", *c.console);
  os_.SetUiLanguage(c.language);
  os_.SetHangLimit(26 * 60 * kMinute);
  Main();
  const Record record = Read(os_);
  EXPECT_EQ(record.at("Branch"), "2000") << c.label;
  EXPECT_EQ(record.at("PagingList"), "not chosen") << c.label;
  EXPECT_EQ(record.at("Keys"), c.keys) << c.label;
  EXPECT_EQ(record.at("Console"), c.outcome) << c.label;
}

sim::Program WithoutFocus() {
  sim::Program console = Console();
  console.takes_focus = false;
  console.run_ms = 5 * kMinute;
  return console;
}

sim::Program NeverCompletes() {
  sim::Program console = Console();
  console.completion_after_ms = -1;
  return console;
}

// Left to the user, who defragments by hand and closes it.
sim::Program ClosedByTheUser() {
  sim::Program console = Console();
  console.run_ms = 40 * kMinute;
  return console;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleRecordTest,
    ::testing::Values(
        ConsoleCase{"completion shown", Console(), "typed", "completion shown"},
        ConsoleCase{"never holds the focus, then ends", WithoutFocus(),
                    "none: no focus", "ended without completion"},
        ConsoleCase{"not there", std::nullopt, "none: console not started",
                    "not started"},
        ConsoleCase{"never completes", NeverCompletes(), "typed",
                    "24 hours passed"},
        ConsoleCase{"English (United Kingdom)", Console(), "typed",
                    "completion shown", 0x0809},
        ConsoleCase{"German, closed by the user", ClosedByTheUser(),
                    "none: console in language 0407",
                    "ended without completion", 0x0407},
        ConsoleCase{"Japanese, left open", NeverCompletes(),
                    "none: console in language 0411", "24 hours passed",
                    0x0411},
        // The hex digits are upper case, four of them.
        ConsoleCase{"Spanish (Spain, modern sort)", ClosedByTheUser(),
                    "none: console in language 0C0A",
                    "ended without completion", 0x0C0A},
        ConsoleCase{"French (Switzerland)", ClosedByTheUser(),
                    "none: console in language 100C",
                    "ended without completion", 0x100C},
        // The language is asked before the focus is waited for: a console
        // that never takes it is still one in German.
        ConsoleCase{"German, never holding the focus", WithoutFocus(),
                    "none: console in language 0407",
                    "ended without completion", 0x0407},
        ConsoleCase{"no language call (98, ME, NT 4)", ClosedByTheUser(),
                    "none: console language unknown",
                    "ended without completion", std::nullopt},
        ConsoleCase{"a language of 0", ClosedByTheUser(),
                    "none: console language unknown",
                    "ended without completion", 0},
        // Nothing could have been typed, whatever the language.
        ConsoleCase{"not there, German", std::nullopt,
                    "none: console not started", "not started", 0x0407}));

// The console's value says it runs while the wait goes on.
TEST_F(RecordTest, TheConsoleIsRecordedAsRunningWhileItIsWaitedFor) {
  Store("WinVer", "5");
  Store("WinDir", "C:\\WINNT");
  Store("Report", "True");
  os_.AddProgram("C:\\WINNT\\system32\\mmc.exe", Console());
  std::vector<Record> during;
  os_.ObserveCalls({"SendKeys"},
                   [this, &during](const sim::Call&) { during.push_back(Read(os_)); });
  Main();
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(during.front().at("Console"), "running since 2026-12-31 23:59:58");
  EXPECT_EQ(during.front().count("Keys"), 0u);
  EXPECT_EQ(Read(os_).at("Console"), "completion shown");
}

// The paging list of 2000 and XP, as far as this program saw it.
TEST_F(RecordTest, ThePagingListOutcomeSaysWhereTheListAndItsCopyStand) {
  const std::string list = "C:\\pagefile.sys 64 128\0\0"s;
  struct Row {
    const char* label;
    const char* page_file;
    std::function<void(sim::SimOs&)> set_up;
    const char* expected;
  };
  const Row rows[] = {
      {"not chosen", "False", [this, &list](sim::SimOs& os) { SaveList(os, list); },
       "not chosen"},
      {"no copy", "True", [](sim::SimOs&) {}, "no copy"},
      {"a copy with no string", "True",
       [this](sim::SimOs& os) { SaveList(os, "\0\0"s); }, "copy unusable"},
      {"a copy starting with an empty string", "True",
       [this](sim::SimOs& os) { SaveList(os, "\0C:\\p.sys 8 8\0\0"s); },
       "copy unusable"},
      {"the machine refuses the write", "True",
       [this, &list](sim::SimOs& os) {
         SaveList(os, list);
         os.DenyWrite(platform::kHkeyLocalMachine, kMachinePagingKey);
       },
       "not restored, copy kept"},
      {"the copy's key has a subkey", "True",
       [this, &list](sim::SimOs& os) {
         SaveList(os, list);
         os.CreateKey(platform::kHkeyCurrentUser, std::string(kSavedPagingKey) + "\\Sub");
       },
       "restored, copy kept"},
      {"restored", "True", [this, &list](sim::SimOs& os) { SaveList(os, list); },
       "restored, copy deleted"},
  };
  for (const char* version : {"5.01", "5"}) {
    for (const Row& row : rows) {
      sim::SimOs& os = FreshOs();
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "WinVer", version);
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "PageFile", row.page_file);
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Restart", "False");
      row.set_up(os);
      Main();
      const Record record = Read(os);
      EXPECT_EQ(record.at("Branch"), std::string(version) == "5" ? "2000" : "XP");
      EXPECT_EQ(record.at("PagingList"), row.expected) << version << " " << row.label;
      EXPECT_EQ(record.at("Closing"), "none") << row.label;
    }
  }
}

// Where the shortcut was found, or why the session was not ended.
TEST_F(RecordTest, TheShortcutAndTheClosingActionSayWhatHappened) {
  struct Row {
    const char* label;
    std::vector<std::pair<std::string, std::string>> settings;
    std::function<void(sim::SimOs&)> set_up;
    const char* shortcut;
    const char* closing;
  };
  sim::SimFile locked;
  locked.locked = true;
  const Row rows[] = {
      {"restart", {}, [](sim::SimOs& os) { os.PutFile("C:\\Start\\qva.lnk", {}); },
       "deleted from StartupFolder", "restart"},
      {"shutdown", {{"Restart", "False"}, {"Shutdown", "True"}},
       [](sim::SimOs&) {}, "not there", "shutdown"},
      {"reminder", {{"Restart", "False"}, {"Manual", "True"}},
       [](sim::SimOs&) {}, "not there", "reminder"},
      {"none", {{"Restart", "False"}}, [](sim::SimOs&) {}, "not there", "none"},
      {"from the shell's folder", {},
       [](sim::SimOs& os) {
         os.SetStartupFolder("C:\\Shell");
         os.PutFile("C:\\Shell\\qva.lnk", {});
       },
       "deleted from the shell's Startup folder", "restart"},
      {"from both folders", {},
       [](sim::SimOs& os) {
         os.SetStartupFolder("C:\\Shell");
         os.PutFile("C:\\Shell\\qva.lnk", {});
         os.PutFile("C:\\Start\\qva.lnk", {});
       },
       "deleted from StartupFolder and the shell's Startup folder", "restart"},
      // Where the shell gives no answer, its cache names the folder, a
      // REG_MULTI_SZ by its first string.
      {"from the shell's folder named by a list in the cache", {},
       [](sim::SimOs& os) {
         os.SetStartupFolder("");
         os.PutValue(platform::kHkeyCurrentUser, kShellFolders, "Startup",
                     platform::kRegMultiSz, "C:\\Shell\0\0"s);
         os.PutFile("C:\\Shell\\qva.lnk", {});
       },
       "deleted from the shell's Startup folder", "restart"},
      // No source names the shell's folder: the shell may start a shortcut
      // there at every log-on, so the record says why the restart waits.
      {"no source names the shell's folder", {},
       [](sim::SimOs& os) {
         os.SetStartupFolder("");
         os.PutFile("C:\\Start\\qva.lnk", {});
       },
       "may still be there: the shell names no Startup folder",
       "reminder: restart held back, shortcut stays"},
      {"may still be there on a drive not ready",
       {{"StartupFolder", "A:\\Startup"}},
       [](sim::SimOs& os) { os.SetDriveNotReady("A:"); }, "may still be there",
       "reminder: restart held back, shortcut stays"},
      // The one in StartupFolder goes, but the shell's own folder cannot be
      // looked in: a shortcut there would start the job at every log-on.
      {"deleted, but the shell's folder on a drive not ready", {},
       [](sim::SimOs& os) {
         os.PutFile("C:\\Start\\qva.lnk", {});
         os.SetStartupFolder("A:\\Startup");
         os.SetDriveNotReady("A:");
       },
       "may still be there", "reminder: restart held back, shortcut stays"},
      {"one that stays in the shell's folder", {},
       [&locked](sim::SimOs& os) {
         os.SetStartupFolder("C:\\Shell");
         os.PutFile("C:\\Shell\\qva.lnk", locked);
       },
       "stays", "reminder: restart held back, shortcut stays"},
      {"a shortcut that stays", {},
       [&locked](sim::SimOs& os) { os.PutFile("C:\\Start\\qva.lnk", locked); },
       "stays", "reminder: restart held back, shortcut stays"},
      {"a shutdown held back", {{"Restart", "False"}, {"Shutdown", "True"}},
       [&locked](sim::SimOs& os) { os.PutFile("C:\\Start\\qva.lnk", locked); },
       "stays", "reminder: shutdown held back, shortcut stays"},
      {"refused for want of the privilege", {},
       [](sim::SimOs& os) { os.SetShutdownPrivilegeHeld(false); }, "not there",
       "restart refused, error 1314"},
      // Windows 98/ME can refuse without setting an error code.
      {"refused with no error code", {},
       [](sim::SimOs& os) { os.FailCall("ExitWindowsEx", -1); }, "not there",
       "restart refused"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder", "C:\\Start");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
    for (const auto& [key, text] : row.settings) {
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, key, text);
    }
    row.set_up(os);
    Main();
    const Record record = Read(os);
    EXPECT_EQ(record.at("Branch"), "none") << row.label;
    EXPECT_EQ(record.at("WinVer"), "") << row.label;
    EXPECT_EQ(record.at("Shortcut"), row.shortcut) << row.label;
    EXPECT_EQ(record.at("Closing"), row.closing) << row.label;
    // The box is what the user sees; the simulation shows no screen.
    EXPECT_EQ(os.CountCalls("MessageBoxA"),
              std::string(row.closing).rfind("reminder", 0) == 0 ? 1u : 0u)
        << row.label;
  }
}

// The closing action is written before the session's end is asked for: the
// session may end before another line runs.
TEST_F(RecordTest, TheClosingActionIsOnRecordBeforeItIsAskedFor) {
  Store("Report", "True");
  std::optional<Record> at_the_call;
  os_.ObserveCalls({"ExitWindowsEx"},
                   [this, &at_the_call](const sim::Call&) { at_the_call = Read(os_); });
  Main();
  ASSERT_TRUE(at_the_call.has_value());
  EXPECT_EQ(at_the_call->at("Closing"), "restart");
  EXPECT_EQ(at_the_call->count("Ended"), 1u);
}

// An XP run tries the shortcut again; one that went at the first try stays
// on record as deleted, and the stored version text is kept as read (a
// long one cut short: Windows 98 lets one value hold little).
TEST_F(RecordTest, TheXpSecondTryKeepsTheFirstDeletionOnRecord) {
  Store("WinVer", "5.01");
  Store("PageFile", "True");
  Store("Report", "True");
  Main();
  EXPECT_EQ(Read(os_).at("Shortcut"), "deleted from StartupFolder");

  sim::SimOs& os = FreshOs();
  os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "WinVer",
               "5.01" + std::string(100, ' '));
  os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
  Main();
  EXPECT_EQ(Read(os).at("WinVer"), "5.01" + std::string(60, ' '));
}

// A shortcut that went only at the XP branch's second try: the record
// follows the last attempt, as the closing action does.
TEST_F(RecordTest, TheXpSecondTryThatDeletesTheShortcutIsOnRecord) {
  Store("WinVer", "5.01");
  Store("PageFile", "True");
  Store("Report", "True");
  os_.FailCall("DeleteFileA", platform::kErrorAccessDenied, 1);
  os_.FailCall("SetFileAttributesA", platform::kErrorAccessDenied, 1);
  std::optional<Record> after_first_try;
  os_.ObserveCalls({"RegSetValueExA"}, [this, &after_first_try](const sim::Call& call) {
    if (call.args[1] == "\"Branch\"") after_first_try = Read(os_);
  });
  Main();
  ASSERT_TRUE(after_first_try.has_value());
  EXPECT_EQ(after_first_try->at("Shortcut"), "may still be there");
  const Record record = Read(os_);
  EXPECT_EQ(record.at("Shortcut"), "deleted from StartupFolder");
  EXPECT_EQ(record.at("Closing"), "restart");
}

// A record of an earlier run never mixes with this one's: the key is
// emptied first, and one that cannot be emptied gets nothing of this run.
TEST_F(RecordTest, AnEarlierRecordIsEmptiedOrLeftWhole) {
  os_.PutString(platform::kHkeyCurrentUser, kRecordKey, "Console", "completion shown");
  os_.PutString(platform::kHkeyCurrentUser, kRecordKey, "Started", "2004-03-01 02:00:00");
  Store("Report", "True");
  Main();
  const Record record = Read(os_);
  EXPECT_EQ(record.count("Console"), 0u);
  EXPECT_EQ(record.at("Started"), "2026-12-31 23:59:58");

  sim::SimOs& os = FreshOs();
  os.PutString(platform::kHkeyCurrentUser, kRecordKey, "Started", "2004-03-01 02:00:00");
  os.CreateKey(platform::kHkeyCurrentUser, std::string(kRecordKey) + "\\Sub");
  os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
  Main();
  EXPECT_EQ(os.ValueCount(platform::kHkeyCurrentUser, kRecordKey), 1u);
  EXPECT_EQ(os.ValueOf(platform::kHkeyCurrentUser, kRecordKey, "Started")->bytes,
            "2004-03-01 02:00:00"s + '\0');
  EXPECT_EQ(os.session_end(), 6u);  // the run itself as without a record
}

// Windows 98 and ME delete a key with its subkeys: there the same earlier
// record goes whole, and this run's takes its place.
TEST_F(RecordTest, On98AnEarlierRecordGoesWithItsSubkeys) {
  os_.SetWindows9x();
  os_.PutString(platform::kHkeyCurrentUser, kRecordKey, "Started", "2004-03-01 02:00:00");
  os_.CreateKey(platform::kHkeyCurrentUser, std::string(kRecordKey) + "\\Sub");
  Store("Report", "True");
  Main();
  EXPECT_FALSE(os_.HasKey(platform::kHkeyCurrentUser, std::string(kRecordKey) + "\\Sub"));
  EXPECT_EQ(Read(os_).at("Started"), "2026-12-31 23:59:58");
  EXPECT_EQ(Read(os_).at("Windows"), "4.10.2222 9x");
}

// What a deletion answers does not decide: a key that no longer opens is
// emptied, whatever the code, and one that still opens, or cannot be
// opened to see, is not.
TEST_F(RecordTest, TheKeyIsLookedAtAfterADeletionThatFailed) {
  struct Row {
    const char* label;
    bool earlier_record;
    long code;
    long open_code;  // the look's opening refused with this, 0 for none
    bool recorded;
  };
  const Row rows[] = {
      {"no key, not found", false, 2, 0, true},
      {"no key, an undocumented code", false, 1018, 0, true},
      {"no key, refused", false, 5, 0, true},
      {"a key, refused", true, 5, 0, false},
      {"a key, an undocumented code", true, 1018, 0, false},
      {"a key, refused, and its opening refused too", true, 5, 5, false},
      {"no key, refused, and its opening refused too", false, 5, 5, false},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.SetLocalTimeBase({2026, 12, 31, 23, 59, 58});
    if (row.earlier_record) {
      os.PutString(platform::kHkeyCurrentUser, kRecordKey, "Started",
                   "2004-03-01 02:00:00");
    }
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
    os.FailCall("RegDeleteKeyA", row.code);
    // The five settings read before the record begins open their key once
    // each; the sixth opening is the look at LastRun.
    if (row.open_code != 0) os.FailCall("RegOpenKeyExA", row.open_code, 6);
    Main();
    if (row.open_code != 0) {
      std::vector<std::string> opens = os.Log({"RegOpenKeyExA"});
      ASSERT_GE(opens.size(), 6u) << row.label;
      ASSERT_NE(opens[5].find("LastRun"), std::string::npos) << row.label << ": " << opens[5];
    }
    const auto started = os.ValueOf(platform::kHkeyCurrentUser, kRecordKey, "Started");
    EXPECT_EQ(started.has_value() && started->bytes == "2026-12-31 23:59:58"s + '\0',
              row.recorded)
        << row.label;
    if (!row.recorded) {
      EXPECT_EQ(os.ValueCount(platform::kHkeyCurrentUser, kRecordKey),
                row.earlier_record ? 1u : 0u)
          << row.label;
    }
    EXPECT_EQ(os.session_end(), 6u) << row.label;
    EXPECT_EQ(os.open_keys(), 0u) << row.label;
  }
}

// Once the shortcut is gone this run never starts again, so the record
// begins before: a run cut off as the shortcut goes leaves this run's
// beginning, never the earlier run's end.
TEST_F(RecordTest, TheRecordBeginsBeforeTheShortcutGoes) {
  os_.PutString(platform::kHkeyCurrentUser, kRecordKey, "Started", "2004-03-01 02:00:00");
  os_.PutString(platform::kHkeyCurrentUser, kRecordKey, "Closing", "restart");
  Store("Report", "True");
  std::optional<Record> at_the_deletion;
  os_.ObserveCalls({"DeleteFileA"}, [this, &at_the_deletion](const sim::Call&) {
    if (!at_the_deletion) at_the_deletion = Read(os_);
  });
  Main();
  ASSERT_TRUE(at_the_deletion.has_value());
  EXPECT_EQ(*at_the_deletion, (Record{{"Program", "qva 1.00"},
                                      {"Started", "2026-12-31 23:59:58"}}));
  EXPECT_EQ(Read(os_).at("Shortcut"), "deleted from StartupFolder");
}

// Every part of a time has two digits but the year's four, also where the
// clock shows one.
TEST_F(RecordTest, TimesKeepTheirLeadingZeros) {
  os_.SetLocalTimeBase({2027, 1, 2, 3, 4, 5});
  Store("WinVer", "4.1");
  Store("WinDir", "C:\\WINDOWS");
  Store("Report", "True");
  os_.AddProgram("C:\\WINDOWS\\Defrag.exe", Tool(kMinute, 0));
  os_.SetWindows9x();
  std::optional<Record> during;
  os_.ObserveCalls({"WaitForProcessOrMessage"},
                   [this, &during](const sim::Call&) { if (!during) during = Read(os_); });
  Main();
  const Record record = Read(os_);
  EXPECT_EQ(record.at("Started"), "2027-01-02 03:04:05");
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->at("Defrag"), "running since 2027-01-02 03:04:05");
  EXPECT_EQ(record.at("Ended"), "2027-01-02 03:05:05");
}

// The running Windows, beside the stored version that alone picks the
// work; one that will not say is "unknown". 98 and ME give the version
// again in the high word of the build number, which the record leaves out.
TEST_F(RecordTest, TheRecordSaysWhichWindowsRanIt) {
  struct Row {
    platform::OsVersion version;
    const char* says;
  };
  const Row rows[] = {
      {{5, 1, 2600, true}, "5.1.2600 NT"},
      {{5, 0, 2195, true}, "5.0.2195 NT"},
      {{4, 10, 0x040A08AE, false}, "4.10.2222 9x"},
      {{4, 90, 0x045A0BB8, false}, "4.90.3000 9x"},
      {{4, 10, 1998, false}, "4.10.1998 9x"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "WinVer", "4.1");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
    os.SetVersion(row.version);
    Main();
    EXPECT_EQ(Read(os).at("Windows"), row.says) << row.says;
    EXPECT_EQ(Read(os).at("Branch"), "98");
  }

  sim::SimOs& refusing = FreshOs();
  refusing.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", "True");
  refusing.FailCall("GetVersionExA");
  Main();
  EXPECT_EQ(Read(refusing).at("Windows"), "unknown");
}

// The focus leaves the console between Alt+A and D: D is not typed, and
// the record does not say it was.
TEST_F(RecordTest, TheFocusLostAfterAltAIsOnRecord) {
  Store("WinVer", "5");
  Store("WinDir", "C:\\WINNT");
  Store("Report", "True");
  sim::Program console = Console();
  console.run_ms = 5 * kMinute;
  os_.AddProgram("C:\\WINNT\\system32\\mmc.exe", console);
  os_.FocusAfterKeys("%A", os_.AddWindow("Letter - WordPad", true));
  Main();
  const Record record = Read(os_);
  EXPECT_EQ(record.at("Keys"), "Alt+A only: no focus");
  ASSERT_EQ(os_.keystrokes().size(), 1u);
  EXPECT_EQ(os_.keystrokes()[0].keys, "%A");
  EXPECT_EQ(record.at("Console"), "ended without completion");
}

// System.ini's write decides what the record says of it, not the flush
// after it, which Wine answers FALSE having written.
TEST_F(RecordTest, TheWriteNotTheFlushDecidesSystemIni) {
  struct Row {
    const char* label;
    const char* failing;
    const char* paging;
  };
  const Row rows[] = {
      {"the flush refused", "FlushPrivateProfile",
       "System.ini written, wininit.ini written"},
      {"the write refused", "WritePrivateProfileStringA",
       "System.ini not written, wininit.ini written"},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.SetWindows9x();
    for (const auto& [key, text] :
         std::vector<std::pair<const char*, const char*>>{{"WinVer", "4.1"},
                                                          {"WinDir", "C:\\WINDOWS"},
                                                          {"PageFile", "True"},
                                                          {"Report", "True"}}) {
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, key, text);
    }
    os.FailCall(row.failing, 0, 1);
    Main();
    EXPECT_EQ(Read(os).at("Paging"), row.paging) << row.label;
  }
}

// Without Report True nothing new is written anywhere, and nothing of the
// record is even asked for: the registry and the files end as with a
// record, less the record itself and the Report setting.
TEST_F(RecordTest, WithoutReportTheRunWritesNothingNew) {
  auto run = [](sim::SimOs& os, const char* report) {
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "PageFile", "True");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder", "C:\\Start");
    os.PutFile("C:\\Start\\qva.lnk", {});
    os.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, "PagingFiles",
                platform::kRegMultiSz, "C:\\pagefile.sys 64 128\0\0"s);
    if (report != nullptr) {
      os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "Report", report);
    }
    Main();
    auto state = os.State();
    state.keys.erase("hkcu\\" + sim::SimOs::Lower(kRecordKey));
    state.keys.at("hkcu\\" + sim::SimOs::Lower(kSettingsKey)).erase("report");
    return state;
  };
  const auto with_record = run(FreshOs(), "True");
  for (const char* report : {static_cast<const char*>(nullptr), "False", "yes"}) {
    sim::SimOs& os = FreshOs();
    const auto state = run(os, report);
    const char* label = report == nullptr ? "absent" : report;
    EXPECT_FALSE(os.HasKey(platform::kHkeyCurrentUser, kRecordKey)) << label;
    EXPECT_TRUE(state.keys == with_record.keys) << label;
    ASSERT_EQ(state.files.size(), with_record.files.size()) << label;
    for (const auto& [path, file] : state.files) {
      ASSERT_EQ(with_record.files.count(path), 1u) << label << ": " << path;
      EXPECT_EQ(file.content, with_record.files.at(path).content) << label << ": " << path;
    }
    for (const sim::Call& call : os.calls()) {
      EXPECT_NE(call.name, "GetLocalTime") << label;
      EXPECT_NE(call.name, "GetVersionExA") << label;
      for (const std::string& arg : call.args) {
        EXPECT_EQ(arg.find("LastRun"), std::string::npos) << label << ": " << call.ToString();
      }
    }
  }
}

}  // namespace

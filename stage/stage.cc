#include "stage/stage.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/os.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

using platform::TheOs;

namespace {

constexpr char kUsage[] =
    "usage: qvstage stage [/restart] [/shutdown] [/reminder] [/scandisk]\r\n"
    "                     [/paging] [/report]\r\n"
    "       qvstage record\r\n"
    "       qvstage remove\r\n";
constexpr char kShortcut[] = "\\qva.lnk";

// What one run of qvstage says; the stream it goes to follows the code.
struct Outcome {
  int code = kStageDone;
  std::string text;
};

Outcome Fail(int code, const std::string& text) { return {code, text}; }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A folder as a setting holds it: no trailing backslash, but for a root
// that keeps its drive ("C:").
std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// --- The choices --------------------------------------------------------------

struct Choices {
  bool restart = false;
  bool shutdown = false;
  bool reminder = false;
  bool scandisk = false;
  bool paging = false;
  bool report = false;
};

// False, with the offending word, on one it does not know.
bool ReadChoices(const std::vector<std::string>& words, Choices* choices,
                 std::string* unknown) {
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string name =
        (word.size() > 1 && (word[0] == '/' || word[0] == '-'))
            ? Lower(word.substr(1))
            : std::string();
    if (name == "restart") {
      choices->restart = true;
    } else if (name == "shutdown") {
      choices->shutdown = true;
    } else if (name == "reminder") {
      choices->reminder = true;
    } else if (name == "scandisk") {
      choices->scandisk = true;
    } else if (name == "paging") {
      choices->paging = true;
    } else if (name == "report") {
      choices->report = true;
    } else {
      *unknown = word;
      return false;
    }
  }
  return true;
}

// --- The machine's facts ------------------------------------------------------

// A Windows qva serves, by what GetVersionExA says of it.
struct Served {
  std::uint32_t major;
  std::uint32_t minor;
  bool nt_family;
  std::int64_t win_ver;  // ten-thousandths, as qva compares them
  const char* name;
};
constexpr Served kServed[] = {
    {4, 10, false, 41000, "Windows 98"},
    {4, 90, false, 49000, "Windows ME"},
    {5, 0, true, 50000, "Windows 2000"},
    {5, 1, true, 50100, "Windows XP"},
};

struct Facts {
  const Served* windows = nullptr;
  std::string win_ver;  // in the user's locale
  std::string win_dir;
  std::string boot_drive;
  std::string startup_folder;
  std::string qva;
  std::string paging_list;  // the machine's, NUL-separated; only with paging
};

bool NamesDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

// Whether qv\XP holds a list that the machine's does not: the copy of a
// list that the main application switched off, which may be the only one
// left. It must not be lost.
bool CopyOnlyThere() {
  const RegValue saved =
      GetValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
  if (saved.is_empty()) return false;
  const RegValue machine = GetValue(platform::kHkeyLocalMachine,
                                    kMachinePagingKey, kPagingFilesValue);
  return !machine.is_text() ||
         ListStrings(machine.text()) != ListStrings(saved.TextForm());
}

// Every fact, or why this machine cannot take the job; nothing written.
Outcome GatherFacts(const Choices& choices, Facts* facts) {
  platform::Os& os = TheOs();
  platform::OsVersion version;
  if (!os.GetVersionEx(&version)) {
    return Fail(kStageUnfit, "Windows does not say which version it is.");
  }
  for (const Served& served : kServed) {
    if (served.major == version.major && served.minor == version.minor &&
        served.nt_family == version.nt_family) {
      facts->windows = &served;
    }
  }
  if (facts->windows == nullptr) {
    return Fail(kStageUnfit,
                "This is Windows " + std::to_string(version.major) + "." +
                    std::to_string(version.minor) + " (" +
                    (version.nt_family ? "NT family" : "95 family") +
                    "), which qva does not serve: it serves Windows 98, ME, "
                    "2000 and XP.");
  }
  if (!os.DecimalToText(facts->windows->win_ver, &facts->win_ver)) {
    return Fail(kStageUnfit,
                "The version could not be written in the user's locale.");
  }

  std::string windows_folder;
  if (!os.GetWindowsDirectory(&windows_folder)) {
    return Fail(kStageUnfit, "Windows does not name its folder.");
  }
  facts->win_dir = WithoutTrailingBackslash(windows_folder);
  if (!NamesDrive(facts->win_dir)) {
    return Fail(kStageUnfit, "The Windows folder " + windows_folder +
                                 " is on no drive letter: qva takes the boot "
                                 "drive from it.");
  }
  facts->boot_drive = facts->win_dir.substr(0, 2);

  std::string startup;
  if (!os.GetStartupFolder(&startup) ||
      WithoutTrailingBackslash(startup).empty()) {
    return Fail(kStageUnfit,
                "The shell names no Startup folder for this user: no log-on "
                "would start qva.");
  }
  facts->startup_folder = WithoutTrailingBackslash(startup);
  if (!platform::PathFits(facts->startup_folder + kShortcut)) {
    return Fail(kStageUnfit, "The Startup folder " + facts->startup_folder +
                                 " is too long for the shortcut's path "
                                 "(259 characters at most).");
  }

  std::string self;
  if (!os.GetModuleFileName(&self)) {
    return Fail(kStageUnfit, "Windows does not say where qvstage.exe is.");
  }
  facts->qva = FolderOf(self) + "\\qva.exe";
  if (!platform::PathFits(facts->qva) || !os.FileExists(facts->qva)) {
    return Fail(kStageUnfit, "qva.exe is not beside qvstage.exe: " +
                                 facts->qva + " was not found.");
  }

  if (choices.paging && facts->windows->nt_family) {
    // The copy is the machine's list as it stands: paging is not switched
    // off here, so the job restores exactly what the machine has.
    const RegValue machine = GetValue(platform::kHkeyLocalMachine,
                                      kMachinePagingKey, kPagingFilesValue);
    const std::vector<std::string> strings =
        machine.is_text() ? ListStrings(machine.text())
                          : std::vector<std::string>();
    if (strings.empty() || strings.front().empty()) {
      return Fail(kStageUnfit,
                  "The machine names no paging files (PagingFiles under "
                  "HKEY_LOCAL_MACHINE\\" +
                      std::string(kMachinePagingKey) +
                      "): there is no list to keep for the job.");
    }
    facts->paging_list = machine.text();
  }
  if (CopyOnlyThere()) {
    return Fail(kStageUnfit,
                "qv\\XP holds an earlier job's paging-file list that the "
                "machine does not: it may be the only copy of it. Put the "
                "list back, or remove qv\\XP, before staging.");
  }
  return {};
}

// --- The writes ---------------------------------------------------------------

struct Value {
  const char* name;
  std::uint32_t type;
  std::string bytes;
};

// Creates or opens the key and writes each value: the Win32 code of the
// first refusal, 0 when all went in.
long WriteValues(const char* key_path, const std::vector<Value>& values) {
  platform::Os& os = TheOs();
  platform::ScopedRegKey key;
  std::uint32_t disposition = 0;
  long rc = os.RegCreateKeyEx(platform::kHkeyCurrentUser, key_path,
                              platform::kRegOptionNonVolatile,
                              platform::kKeyReadWrite, key.receive(),
                              &disposition);
  if (rc != platform::kErrorSuccess) return rc;
  for (const Value& value : values) {
    rc = os.RegSetValueEx(key.get(), value.name, value.type,
                          value.bytes.data(),
                          static_cast<std::uint32_t>(value.bytes.size()));
    if (rc != platform::kErrorSuccess) return rc;
  }
  return platform::kErrorSuccess;
}

bool Gone(long rc) {
  return rc == platform::kErrorSuccess || rc == platform::kErrorFileNotFound;
}

const char* TrueOrFalse(bool value) { return value ? "True" : "False"; }

// What an earlier job left: its copy, its record, its settings. The keys
// that may have subkeys, which 2000 and XP refuse to delete, go first, so
// that a refusal most likely comes before anything has gone.
constexpr const char* kEarlierJob[] = {kSavedPagingKey, kStageRecordKey,
                                       kStageSettingsKey};

std::string ShortName(const char* key) {
  return std::string("qv\\") + (std::string(key).substr(
                                   std::string(key).find_last_of('\\') + 1));
}

// Deletes a shortcut, a read-only one too. True when none is left.
bool RemoveShortcut(const std::string& path) {
  platform::Os& os = TheOs();
  if (!platform::PathFits(path)) return false;
  if (os.DeleteFile(path)) return true;
  const long rc = os.SetFileAttributes(path, platform::kFileAttributeNormal);
  if (rc == platform::kErrorFileNotFound || rc == platform::kErrorPathNotFound) {
    return true;
  }
  return rc == platform::kErrorSuccess && os.DeleteFile(path);
}

Outcome Stage(const Choices& choices) {
  Facts facts;
  Outcome unfit = GatherFacts(choices, &facts);
  if (unfit.code != kStageDone) return unfit;

  for (const char* key : kEarlierJob) {
    const long rc = DeleteKey(platform::kHkeyCurrentUser, key);
    if (!Gone(rc)) {
      return Fail(kStageRefused, "Windows refused to remove " + ShortName(key) +
                                     " of an earlier job (error " +
                                     std::to_string(rc) + "); nothing was staged.");
    }
  }

  const bool copy = !facts.paging_list.empty();
  const std::vector<std::pair<const char*, std::string>> values = {
      {"WinVer", facts.win_ver},
      {"WinDir", facts.win_dir},
      {"BootDrive", facts.boot_drive},
      {"StartupFolder", facts.startup_folder},
      {"ScanDisk", TrueOrFalse(choices.scandisk)},
      {"PageFile", TrueOrFalse(choices.paging)},
      {"Restart", TrueOrFalse(choices.restart)},
      {"Shutdown", TrueOrFalse(choices.shutdown)},
      {"Manual", TrueOrFalse(choices.reminder)},
      {"Report", TrueOrFalse(choices.report)},
  };
  const std::string link = facts.startup_folder + kShortcut;
  std::string refused;
  std::vector<Value> settings;
  for (const auto& [name, text] : values) {
    settings.push_back({name, platform::kRegSz, text + std::string(1, '\0')});
  }
  // The list's strings with the NUL of the last one and the list's own.
  const std::vector<Value> list = {
      {kPagingFilesValue, platform::kRegMultiSz,
       facts.paging_list + std::string(1, '\0')}};
  if (const long rc = WriteValues(kStageSettingsKey, settings);
      rc != platform::kErrorSuccess) {
    refused = "the settings in qv\\Settings (error " + std::to_string(rc) + ")";
  } else if (const long copy_rc = copy ? WriteValues(kSavedPagingKey, list)
                                       : platform::kErrorSuccess;
             copy_rc != platform::kErrorSuccess) {
    refused = "the paging-file list's copy in qv\\XP (error " +
              std::to_string(copy_rc) + ")";
  } else {
    // An earlier job's read-only shortcut is replaced like any other.
    (void)TheOs().SetFileAttributes(link, platform::kFileAttributeNormal);
    if (!TheOs().CreateShortcut(link, facts.qva, FolderOf(facts.qva))) {
      refused = "the shortcut " + link;
    }
  }
  if (!refused.empty()) {
    // Half a job would run with what it lacks, or never start: none at all.
    // An earlier job's shortcut goes too: its settings are gone, and
    // without them qva.exe would only force a restart at the next log-on.
    std::string undone = "; nothing of it stays.";
    for (const char* key : {kStageSettingsKey, kSavedPagingKey}) {
      if (!Gone(DeleteKey(platform::kHkeyCurrentUser, key))) {
        undone = "; " + ShortName(key) + " could not be removed again.";
      }
    }
    if (!RemoveShortcut(link)) {
      undone = "; the shortcut " + link + " could not be removed.";
    }
    return Fail(kStageRefused, "Windows refused " + refused + undone);
  }

  std::string text = "Staged a job for " + std::string(facts.windows->name) +
                     " in HKEY_CURRENT_USER\\" + kStageSettingsKey + ":\r\n";
  for (const auto& [name, value] : values) {
    text += "  " + std::string(name) + std::string(14 - std::string(name).size(), ' ') +
            value + "\r\n";
  }
  if (copy) {
    text += "The machine's paging-file list, kept in qv\\XP:\r\n";
    for (const std::string& s : ListStrings(facts.paging_list)) {
      text += "  " + s + "\r\n";
    }
  }
  text += "Shortcut: " + link + " starts " + facts.qva + "\r\n";
  return {kStageDone, text};
}

// --- The record -----------------------------------------------------------------

// The record's values in the order qva writes them.
constexpr const char* kRecordNames[] = {
    "Program", "Started", "Shortcut", "WinVer", "Windows", "Branch", "Paging", "ScanDisk",
    "Defrag",  "PagingList", "Console", "Keys", "Ended",  "Closing"};

Outcome PrintRecord() {
  std::string text;
  for (const char* name : kRecordNames) {
    const RegValue value =
        GetValue(platform::kHkeyCurrentUser, kStageRecordKey, name);
    if (value.is_empty()) continue;
    text += std::string(name) + ": " + value.TextForm() + "\r\n";
  }
  if (text.empty()) text = "No record: qv\\LastRun holds none.\r\n";
  return {kStageDone, text};
}

// --- Removal --------------------------------------------------------------------

Outcome Remove() {
  std::string text;
  std::vector<std::string> refused;
  // The shortcut first: without it no log-on starts the job, whatever else
  // stays.
  const RegValue stored = GetValue(platform::kHkeyCurrentUser,
                                   kStageSettingsKey, "StartupFolder");
  std::vector<std::string> folders;
  if (stored.is_text() && !stored.text().empty()) {
    folders.push_back(stored.text().substr(0, stored.text().find('\0')));
  }
  std::string shell;
  if (TheOs().GetStartupFolder(&shell)) {
    folders.push_back(WithoutTrailingBackslash(shell));
  }
  for (const std::string& folder : folders) {
    if (!RemoveShortcut(folder + kShortcut)) {
      refused.push_back("the shortcut " + folder + kShortcut);
    }
  }

  const long settings = DeleteKey(platform::kHkeyCurrentUser, kStageSettingsKey);
  if (!Gone(settings)) {
    refused.push_back("qv\\Settings (error " + std::to_string(settings) + ")");
  }

  if (CopyOnlyThere()) {
    text += "Kept qv\\XP: the machine's paging-file list is not the saved "
            "one, which may be the only copy of it.\r\n";
  } else if (const long copy = DeleteKey(platform::kHkeyCurrentUser,
                                         kSavedPagingKey);
             !Gone(copy)) {
    refused.push_back("qv\\XP (error " + std::to_string(copy) + ")");
  }

  if (!refused.empty()) {
    std::string list;
    for (const std::string& item : refused) {
      list += (list.empty() ? "" : ", ") + item;
    }
    return Fail(kStageRefused, text + "Windows refused to remove " + list + ".");
  }
  return {kStageDone, text + "Removed the staged job.\r\n"};
}

Outcome Run(const std::vector<std::string>& words) {
  const std::string command = words.size() > 1 ? Lower(words[1]) : std::string();
  if (command == "stage") {
    Choices choices;
    std::string unknown;
    if (!ReadChoices(words, &choices, &unknown)) {
      return Fail(kStageUsage, "Unknown option " + unknown + ".\r\n" + kUsage);
    }
    return Stage(choices);
  }
  if ((command == "record" || command == "remove") && words.size() > 2) {
    return Fail(kStageUsage, command + " takes no option.\r\n" + kUsage);
  }
  if (command == "record") return PrintRecord();
  if (command == "remove") return Remove();
  if (command.empty()) return Fail(kStageUsage, kUsage);
  return Fail(kStageUsage, "Unknown command " + words[1] + ".\r\n" + kUsage);
}

}  // namespace

std::vector<std::string> CommandWords(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

int StageMain() {
  const Outcome outcome = Run(CommandWords(TheOs().GetCommandLine()));
  std::string text = outcome.text;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  // Nothing more can be said of a console that takes nothing.
  if (outcome.code == kStageDone) {
    (void)TheOs().WriteOutput(text);
  } else {
    (void)TheOs().WriteError(text);
  }
  return outcome.code;
}

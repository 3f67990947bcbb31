// stage: a new job in place of any earlier one, in an order that never
// leaves a shortcut for the shell to start while qv\Settings holds less
// than one job's whole settings: qva.exe started with none would force a
// restart, at every log-on while the shortcut stays.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/handles.h"
#include "platform/os.h"
#include "run/settings.h"
#include "stage/commands.h"
#include "stage/saved_copy.h"
#include "stage/shortcuts.h"
#include "system/path_text.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

namespace {

constexpr char kCRLF[] = "\r\n";

struct Value {
  const char* name;
  std::uint32_t type;
  std::string bytes;
};

// Creates or opens the key and writes each value: the Win32 code of the
// first refusal, 0 when all went in. `*changed`: a key was made or a value
// written.
long WriteValues(const char* key_path, const std::vector<Value>& values,
                 bool* changed) {
  constexpr std::uint32_t kCreatedNewKey = 1;  // REG_CREATED_NEW_KEY
  platform::Os& os = platform::TheOs();
  platform::ScopedRegKey key;
  std::uint32_t disposition = 0;
  long rc = os.RegCreateKeyEx(
      platform::kHkeyCurrentUser, key_path, platform::kRegOptionNonVolatile,
      platform::kKeyReadWrite, key.receive(), &disposition);
  *changed = rc == platform::kErrorSuccess && disposition == kCreatedNewKey;
  if (rc != platform::kErrorSuccess) return rc;
  for (const Value& value : values) {
    rc = os.RegSetValueEx(key.get(), value.name, value.type, value.bytes.data(),
                          static_cast<std::uint32_t>(value.bytes.size()));
    if (rc != platform::kErrorSuccess) return rc;
    *changed = true;
  }
  return platform::kErrorSuccess;
}

// The copy, written only where qv\XP holds no list yet: one there now,
// which the look before writing did not see (another program's, written
// since), may be the only one of its kind and is not written over; then
// `*list_there` is set. The Win32 code of a refusal, 0 when written or not
// written over. `*created` says whether the key is this run's own, made
// here.
long WriteCopy(const std::string& list, bool* created, bool* list_there) {
  constexpr std::uint32_t kOpenedExistingKey = 2;  // REG_OPENED_EXISTING_KEY
  platform::Os& os = platform::TheOs();
  platform::ScopedRegKey key;
  std::uint32_t disposition = 0;
  long rc =
      os.RegCreateKeyEx(platform::kHkeyCurrentUser, kSavedPagingKey,
                        platform::kRegOptionNonVolatile,
                        platform::kKeyReadWrite, key.receive(), &disposition);
  *created = rc == platform::kErrorSuccess && disposition != kOpenedExistingKey;
  if (rc == platform::kErrorSuccess && disposition == kOpenedExistingKey) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    rc =
        os.RegQueryValueEx(key.get(), kPagingFilesValue, &type, nullptr, &size);
    if (rc == platform::kErrorSuccess) {
      *list_there = true;
      return platform::kErrorSuccess;
    }
    if (rc == platform::kErrorFileNotFound) rc = platform::kErrorSuccess;
  }
  if (rc != platform::kErrorSuccess) return rc;
  return os.RegSetValueEx(key.get(), kPagingFilesValue, platform::kRegMultiSz,
                          list.data(), static_cast<std::uint32_t>(list.size()));
}

const char* TrueOrFalse(bool value) { return value ? "True" : "False"; }

std::string Error(long code) { return "error " + std::to_string(code); }

// Removes what an earlier job left in the registry: its copy (when the
// look at the facts found one, which it found the machine to hold too),
// its record, its settings. The keys that may have subkeys, which 2000 and
// XP refuse to delete, go first, so that a refusal most likely comes while
// the settings are still whole. Each key that went is named in `*done`.
// Empty when all went; otherwise the refusal and what is left of the
// earlier job. `*removed_any`: a key went.
std::string RemoveEarlierKeys(bool copy_there, bool* removed_any,
                              std::string* done) {
  struct Key {
    const char* path;
    const char* name;
  };
  const Key keys[] = {{kSavedPagingKey, "qv\\XP"},
                      {kRecordKey, "qv\\LastRun"},
                      {kSettingsKey, "qv\\Settings"}};
  *removed_any = false;
  for (std::size_t i = copy_there ? 0 : 1; i < 3; ++i) {
    bool went = false;
    const long rc =
        DeleteKeyChecked(platform::kHkeyCurrentUser, keys[i].path, &went);
    *removed_any = *removed_any || went;
    if (went) {
      *done += "Removed " + std::string(keys[i].name) + " of an earlier job.";
      *done += kCRLF;
    }
    if (rc == platform::kErrorSuccess) continue;
    // Only what is there, or may be, is named as left.
    std::vector<std::string> left = {keys[i].name};
    for (std::size_t k = i + 1; k < 3; ++k) {
      if (OpenKeyToRead(platform::kHkeyCurrentUser, keys[k].path) !=
          platform::kErrorFileNotFound) {
        left.push_back(keys[k].name);
      }
    }
    return "Windows refused to remove " + std::string(keys[i].name) +
           " of an earlier job (" + Error(rc) +
           "); nothing was staged. Not removed: " + Listed(left) +
           ", with no shortcut left to start " +
           (left.size() == 1 ? "it." : "them.");
  }
  return std::string();
}

// What the run wrote of the copy: its list, and the key, where qv\XP was
// not there before.
struct CopyWritten {
  bool written = false;
  bool key_made = false;
};

// After a refused write (`code` kStageRefused), or a list another program
// wrote into qv\XP (kStageOvertaken), which `what` says: the new shortcut
// goes first, so that no log-on starts what is left; the settings and the
// copy go only once it is gone. A shortcut that stays keeps them: they are
// whole (the shortcut is written last), and a log-on that starts it runs
// the job as staged.
// `changed`: the run changed the machine before the refusal.
Outcome Undo(int code, const std::string& what, const std::string& folder,
             bool shortcut_tried, const CopyWritten& copy,
             const std::string& done, bool changed) {
  const std::string head = done + what + ". ";
  if (shortcut_tried) {
    const ShortcutPlace place{folder, DeleteShortcutIn(folder)};
    if (Remains(place.attempt)) {
      return Fail(code,
                  head + PlaceLine(place) +
                      " The new job's settings stay with it in qv\\Settings" +
                      (copy.written ? ", and its list's copy in qv\\XP" : "") +
                      ", so that a log-on that starts it runs the job whole; "
                      "qvstage remove takes the job away.");
    }
  }
  std::vector<std::string> left;
  if (const long rc =
          DeleteKeyChecked(platform::kHkeyCurrentUser, kSettingsKey);
      rc != platform::kErrorSuccess) {
    left.push_back("qv\\Settings (" + Error(rc) + ")");
  }
  if (copy.written || copy.key_made) {
    // Its list is the machine's own, written a moment ago; a copy that has
    // become another since stays like any other. A qv\XP that was there
    // before keeps what else it holds: only the list written goes.
    const SavedCopy look = LookAtSavedCopy();
    if (!look.may_go) {
      left.push_back("qv\\XP (" + look.why_kept + ")");
    } else if (copy.key_made) {
      if (const long rc =
              DeleteKeyChecked(platform::kHkeyCurrentUser, kSavedPagingKey);
          rc != platform::kErrorSuccess) {
        left.push_back("qv\\XP (" + Error(rc) + ")");
      }
    } else {
      if (const long rc = DeleteValueChecked(platform::kHkeyCurrentUser,
                                             kSavedPagingKey, kPagingFilesValue);
          rc != platform::kErrorSuccess) {
        left.push_back("qv\\XP's PagingFiles (" + Error(rc) + ")");
      }
    }
  }
  // With nothing of the new job left, a run that wrote may still have made
  // the keys above the ones it wrote: only one that wrote nothing says it
  // changed nothing.
  if (left.empty()) {
    const std::string text = head + "Nothing of the new job stays.";
    return changed ? Fail(code, text) : FailUnchanged(code, text);
  }
  return Fail(code,
              head + "Left of the new job, with no shortcut to start it: " +
                  Listed(left) + ".");
}

}  // namespace

Outcome Stage(const Choices& choices) {
  Facts facts;
  if (Outcome unfit = GatherFacts(choices, &facts); unfit.code != kStageDone) {
    return unfit;
  }

  // The earlier job's shortcuts go before anything else of it.
  std::string earlier_folder;
  long read_code = 0;
  if (!ReadStoredStartupFolder(&earlier_folder, &read_code)) {
    return FailUnchanged(
        kStageRefused,
        "Windows refused to read the StartupFolder of an earlier job in "
        "qv\\Settings (" +
            Error(read_code) +
            "), so its shortcut cannot be looked for. Nothing was changed.");
  }
  const std::vector<ShortcutPlace> places =
      DeleteShortcuts(earlier_folder, facts.startup_folder);
  std::string done;
  for (const ShortcutPlace& place : places) {
    if (place.attempt == ShortcutAttempt::kGone) {
      done += PlaceLine(place) + kCRLF;
    }
  }
  if (AnyRemains(places)) {
    std::string lines;
    for (const ShortcutPlace& place : places) lines += PlaceLine(place) + kCRLF;
    const std::string text =
        lines +
        "Nothing was staged, and no key was touched: an earlier job's "
        "settings, if there are any, stay whole in qv\\Settings beside the "
        "shortcut that is left.";
    return AnyChanged(places) ? Fail(kStageRefused, text)
                              : FailUnchanged(kStageRefused, text);
  }
  bool keys_gone = false;
  if (const std::string refused =
          RemoveEarlierKeys(facts.copy_there, &keys_gone, &done);
      !refused.empty()) {
    return AnyChanged(places) || keys_gone
               ? Fail(kStageRefused, done + refused)
               : FailUnchanged(kStageRefused, done + refused);
  }

  const bool copy = !facts.paging_list.empty();
  const std::vector<std::pair<const char*, std::string>> values = {
      {kWinVerName, facts.win_ver},
      {kWinDirName, facts.win_dir},
      {kBootDriveName, facts.boot_drive},
      {kStartupFolderName, facts.startup_folder},
      {kScanDiskSetting.name, TrueOrFalse(choices.scandisk)},
      {kPageFileSetting.name, TrueOrFalse(choices.paging)},
      {kRestartSetting.name, TrueOrFalse(choices.restart)},
      {kShutdownSetting.name, TrueOrFalse(choices.shutdown)},
      {kManualSetting.name, TrueOrFalse(choices.reminder)},
      {kReportSetting.name, TrueOrFalse(choices.report)},
  };
  std::vector<Value> settings;
  for (const auto& [name, text] : values) {
    settings.push_back({name, platform::kRegSz, text + std::string(1, '\0')});
  }
  const std::string link = facts.startup_folder + kShortcutName;
  bool wrote = false;
  if (const long rc = WriteValues(kSettingsKey, settings, &wrote);
      rc != platform::kErrorSuccess) {
    return Undo(kStageRefused,
                "Windows refused the settings in qv\\Settings (" + Error(rc) +
                    ")",
                facts.startup_folder, false, CopyWritten{}, done,
                wrote || keys_gone || AnyChanged(places));
  }
  // The list as the machine keeps it, with the list's own closing NUL,
  // which the reading dropped, back at its end.
  CopyWritten copy_written;
  if (copy) {
    bool list_there = false;
    const long rc = WriteCopy(facts.paging_list + std::string(1, '\0'),
                              &copy_written.key_made, &list_there);
    if (list_there) {
      return Undo(kStageOvertaken,
                  "qv\\XP holds a paging-file list that this run did not "
                  "write (another program's, written while it ran): it stays "
                  "as it is, and the job's copy was not written",
                  facts.startup_folder, false, copy_written, done, true);
    }
    if (rc != platform::kErrorSuccess) {
      return Undo(kStageRefused,
                  "Windows refused the paging-file list's copy in qv\\XP (" +
                      Error(rc) + ")",
                  facts.startup_folder, false, copy_written, done, true);
    }
  }
  copy_written.written = copy;
  const std::size_t slash = LastBackslash(facts.qva);
  if (!platform::TheOs().CreateShortcut(link, facts.qva,
                                        facts.qva.substr(0, slash))) {
    return Undo(kStageRefused, "Windows refused the shortcut " + link,
                facts.startup_folder, true,
                copy_written, done, true);
  }

  std::string text =
      done + "Staged a job for " + std::string(facts.windows->name) +
      " in HKEY_CURRENT_USER\\" + kSettingsKey + ":" + kCRLF;
  for (const auto& [name, value] : values) {
    text += "  " + std::string(name) +
            std::string(14 - std::string(name).size(), ' ') + value + kCRLF;
  }
  if (copy) {
    text += "The machine's paging-file list, kept in qv\\XP:";
    text += kCRLF;
    for (const std::string& s : ListStrings(facts.paging_list)) {
      text += "  " + s + kCRLF;
    }
  }
  text += "Shortcut: " + link + " starts " + facts.qva + kCRLF;
  return {kStageDone, text};
}

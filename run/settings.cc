#include "run/settings.h"

#include "platform/os.h"
#include "run/run_record.h"
#include "system/registry.h"

using platform::TheOs;

Settings gSettings;

namespace {

// A stored string up to its first NUL (a list by its first string), or
// `default_text` for a value that is absent or no string.
std::string StoredText(const RegValue& stored, const std::string& default_text) {
  if (!stored.is_text()) return default_text;
  const std::string& text = stored.text();
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& default_text) {
  const std::string path =
      std::string(kSettingsRoot) + "\\" + kAppName + "\\" + section;
  // The main application writes strings only; a number or raw bytes were
  // not written by it and count as absent.
  return StoredText(GetValue(platform::kHkeyCurrentUser, path, key),
                    default_text);
}

namespace {

const char kSection[] = "Settings";

void ReadTruth(const char* key, Truth default_value, Truth* field) {
  const std::string text =
      GetSetting(kSection, key, default_value != 0 ? "True" : "False");
  Truth value = kFalse;
  if (TheOs().TextToBool(text, &value)) *field = value;
}

}  // namespace

void LoadSettings() {
  std::int64_t version = 0;
  gSettings.WinVerText = GetSetting(kSection, "WinVer", "");
  if (TheOs().TextToDecimal(gSettings.WinVerText, &version)) {
    gSettings.WinVer = version;
  }
  gSettings.WinDir = GetSetting(kSection, "WinDir", "");
  gSettings.BootDrive = GetSetting(kSection, "BootDrive", "");
  gSettings.StartupFolder = GetSetting(kSection, "StartupFolder", "");
  // The record begins before anything changes: once the shortcut is gone,
  // this run never starts again, and a run cut off after that must not
  // leave an earlier run's record to be read as its own.
  ReadTruth("Report", kFalse, &gSettings.Report);
  BeginRecord();
  // Deleted now so that the next log-on does not start the program again;
  // an absent shortcut is no reason to stop.
  DeleteStartupShortcut();
  RecordShortcut();
  ReadTruth("ScanDisk", kFalse, &gSettings.ScanDisk);
  ReadTruth("PageFile", kFalse, &gSettings.PageFile);
  ReadTruth("Restart", kTrue, &gSettings.Restart);
  ReadTruth("Shutdown", kFalse, &gSettings.Shutdown);
  ReadTruth("Manual", kFalse, &gSettings.Manual);
}

namespace {

// What SetFileAttributesA says of a path that can name no file: the file,
// the folder or the drive is not there, or Windows rejects the name (a
// folder stored in quotes, say). Every other refusal (a drive not ready, a
// network path out of reach, access denied) leaves it open whether the
// shortcut is there.
bool NamesNoFile(long error) {
  constexpr long kErrorInvalidDrive = 15;
  constexpr long kErrorInvalidName = 123;
  constexpr long kErrorBadPathname = 161;
  return error == platform::kErrorFileNotFound ||
         error == platform::kErrorPathNotFound ||
         error == kErrorInvalidDrive || error == kErrorInvalidName ||
         error == kErrorBadPathname;
}

enum class Attempt { kGone, kNotThere, kStays, kMayStay };

// One place: `folder`\qva.lnk, deleted, or made writable and deleted.
Attempt DeleteShortcutIn(const std::string& folder) {
  // An empty folder (unreadable, or never stored) names none: "\qva.lnk"
  // would be a file of no one's in the root of the current drive.
  if (folder.empty()) return Attempt::kNotThere;
  const std::string shortcut = folder + kShortcutName;
  // A path the file functions cannot take can be neither deleted nor looked
  // for; the shortcut may well be there.
  if (!platform::PathFits(shortcut)) return Attempt::kMayStay;
  platform::Os& os = TheOs();
  if (os.DeleteFile(shortcut)) return Attempt::kGone;
  // Windows refuses to delete a read-only file; without the attribute it
  // goes. A shortcut that was never there fails here, and only Windows
  // saying so counts as not there: a locked or guarded one stays.
  const long cleared =
      os.SetFileAttributes(shortcut, platform::kFileAttributeNormal);
  if (cleared == platform::kErrorSuccess && os.DeleteFile(shortcut)) {
    return Attempt::kGone;
  }
  // Attributes changed are those of a file that is there.
  if (cleared == platform::kErrorSuccess) return Attempt::kStays;
  return NamesNoFile(cleared) ? Attempt::kNotThere : Attempt::kMayStay;
}

// The user's Startup folder as the shell names it; empty when the value is
// missing, not a string, or names a shortcut path too long to hand over.
std::string ShellStartupFolder() {
  const std::string folder = StoredText(
      GetValue(platform::kHkeyCurrentUser, kShellFoldersKey, kShellStartupValue),
      "");
  if (!platform::PathFits(folder + kShortcutName)) return std::string();
  return folder;
}

bool Remains(Attempt attempt) {
  return attempt == Attempt::kStays || attempt == Attempt::kMayStay;
}

// Both places, every run: the shell started this program from a shortcut
// in one of them, and a stored folder that is wrong, unreadable or no name
// at all must not leave that one to start the job, and a forced restart,
// at every log-on. Where both name the same folder, the second look finds
// nothing and the first one's outcome stands.
ShortcutOutcome FindAndDeleteShortcut() {
  const Attempt stored = DeleteShortcutIn(gSettings.StartupFolder);
  const Attempt shell = DeleteShortcutIn(ShellStartupFolder());
  // One that is there is news enough; one that may be there holds the
  // session's end back all the same.
  if (stored == Attempt::kStays || shell == Attempt::kStays) {
    return ShortcutOutcome::kStays;
  }
  if (Remains(stored) || Remains(shell)) return ShortcutOutcome::kMayStay;
  if (stored == Attempt::kGone && shell == Attempt::kGone) {
    return ShortcutOutcome::kDeletedFromBoth;
  }
  if (stored == Attempt::kGone) return ShortcutOutcome::kDeleted;
  if (shell == Attempt::kGone) return ShortcutOutcome::kDeletedFromShell;
  return ShortcutOutcome::kNotThere;
}

bool IsDeletion(ShortcutOutcome outcome) {
  return outcome == ShortcutOutcome::kDeleted ||
         outcome == ShortcutOutcome::kDeletedFromShell ||
         outcome == ShortcutOutcome::kDeletedFromBoth;
}

}  // namespace

void DeleteStartupShortcut() {
  const ShortcutOutcome outcome = FindAndDeleteShortcut();
  // A second attempt that finds nothing is the first one's deletion seen
  // again, not news.
  if (outcome == ShortcutOutcome::kNotThere && IsDeletion(gSettings.Shortcut)) {
    return;
  }
  gSettings.Shortcut = outcome;
}

#include "run/settings.h"

#include "platform/os.h"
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
  // Deleted now so that the next log-on does not start the program again;
  // an absent shortcut is no reason to stop.
  DeleteStartupShortcut();
  ReadTruth("ScanDisk", kFalse, &gSettings.ScanDisk);
  ReadTruth("PageFile", kFalse, &gSettings.PageFile);
  ReadTruth("Restart", kTrue, &gSettings.Restart);
  ReadTruth("Shutdown", kFalse, &gSettings.Shutdown);
  ReadTruth("Manual", kFalse, &gSettings.Manual);
  ReadTruth("Report", kFalse, &gSettings.Report);
}

namespace {

enum class Attempt { kGone, kNotThere, kStays, kMayStay };

// One place: `folder`\qva.lnk, deleted, or made writable and deleted.
Attempt DeleteShortcutIn(const std::string& folder) {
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
  if (cleared == platform::kErrorFileNotFound ||
      cleared == platform::kErrorPathNotFound) {
    return Attempt::kNotThere;
  }
  // Attributes changed are those of a file that is there.
  return cleared == platform::kErrorSuccess ? Attempt::kStays
                                            : Attempt::kMayStay;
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

// What an attempt at one place comes to, a deletion there counting as
// `gone`.
ShortcutOutcome OutcomeOf(Attempt attempt, ShortcutOutcome gone) {
  switch (attempt) {
    case Attempt::kGone:
      return gone;
    case Attempt::kStays:
      return ShortcutOutcome::kStays;
    case Attempt::kMayStay:
      return ShortcutOutcome::kMayStay;
    case Attempt::kNotThere:
      break;
  }
  return ShortcutOutcome::kNotThere;
}

ShortcutOutcome FindAndDeleteShortcut() {
  // An empty StartupFolder (unreadable, or never stored) names no folder:
  // "\qva.lnk" would be a file of no one's in the root of the current drive.
  if (!gSettings.StartupFolder.empty()) {
    const ShortcutOutcome first = OutcomeOf(
        DeleteShortcutIn(gSettings.StartupFolder), ShortcutOutcome::kDeleted);
    if (first != ShortcutOutcome::kNotThere) return first;
  }
  // The shell started this program from a shortcut somewhere: a stored
  // folder that is wrong, empty or unreadable must not leave it in place to
  // start the job, and a forced restart, at every log-on.
  const std::string shell = ShellStartupFolder();
  if (shell.empty()) return ShortcutOutcome::kNotThere;
  return OutcomeOf(DeleteShortcutIn(shell), ShortcutOutcome::kDeletedFromShell);
}

}  // namespace

void DeleteStartupShortcut() {
  const ShortcutOutcome outcome = FindAndDeleteShortcut();
  const ShortcutOutcome before = gSettings.Shortcut;
  // A second attempt that finds nothing is the first one's deletion seen
  // again, not news.
  if (outcome == ShortcutOutcome::kNotThere &&
      (before == ShortcutOutcome::kDeleted ||
       before == ShortcutOutcome::kDeletedFromShell)) {
    return;
  }
  gSettings.Shortcut = outcome;
}

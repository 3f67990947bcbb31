#include "run/settings.h"

#include "platform/os.h"
#include "run/run_record.h"
#include "system/registry.h"
#include "system/shortcut.h"
#include "system/startup_folder.h"

using platform::TheOs;

Settings gSettings;

namespace {

// The main application writes strings only; a number or raw bytes were
// not written by it and count as absent.
std::string TextOf(const RegValue& stored, const std::string& default_text) {
  return stored.is_text() ? FirstString(stored) : default_text;
}

}  // namespace

std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& default_text) {
  const std::string path =
      std::string(kSettingsRoot) + "\\" + kAppName + "\\" + section;
  return TextOf(ReadValue(platform::kHkeyCurrentUser, path, key).value,
                default_text);
}

namespace {

// One setting's text as GetSetting reads it, the read told to `watcher`.
std::string SettingText(const char* name, const std::string& default_text,
                        SettingWatcher* watcher) {
  const ValueRead read =
      ReadValue(platform::kHkeyCurrentUser, kSettingsKey, name);
  if (watcher != nullptr) watcher->Read(name, read);
  return TextOf(read.value, default_text);
}

void ReadTruth(const TruthSetting& setting, Truth* field,
               SettingWatcher* watcher) {
  const std::string text = SettingText(
      setting.name, setting.absent != 0 ? "True" : "False", watcher);
  Truth value = kFalse;
  if (TheOs().TextToBool(text, &value)) {
    *field = value;
  } else if (watcher != nullptr) {
    watcher->NotConverted(setting.name, text);
  }
}

}  // namespace

void ReadJobHead(Settings* settings, SettingWatcher* watcher) {
  std::int64_t version = 0;
  settings->WinVerText = SettingText(kWinVerName, "", watcher);
  if (TheOs().TextToDecimal(settings->WinVerText, &version)) {
    settings->WinVer = version;
  } else if (watcher != nullptr) {
    watcher->NotConverted(kWinVerName, settings->WinVerText);
  }
  settings->WinDir = SettingText(kWinDirName, "", watcher);
  settings->BootDrive = SettingText(kBootDriveName, "", watcher);
  settings->StartupFolder = SettingText(kStartupFolderName, "", watcher);
  ReadTruth(kReportSetting, &settings->Report, watcher);
}

void ReadJobChoices(Settings* settings, SettingWatcher* watcher) {
  ReadTruth(kScanDiskSetting, &settings->ScanDisk, watcher);
  ReadTruth(kPageFileSetting, &settings->PageFile, watcher);
  ReadTruth(kRestartSetting, &settings->Restart, watcher);
  ReadTruth(kShutdownSetting, &settings->Shutdown, watcher);
  ReadTruth(kManualSetting, &settings->Manual, watcher);
}

Settings ReadJob(SettingWatcher* watcher) {
  Settings settings;
  ReadJobHead(&settings, watcher);
  ReadJobChoices(&settings, watcher);
  return settings;
}

void LoadSettings() {
  // Report is read with the first four, and the record begins before
  // anything changes: once the shortcut is gone, this run never starts
  // again, and a run cut off after that must not leave an earlier run's
  // record to be read as its own.
  ReadJobHead(&gSettings);
  BeginRecord();
  // Deleted now so that the next log-on does not start the program again;
  // an absent shortcut is no reason to stop.
  DeleteStartupShortcut();
  RecordShortcut();
  ReadJobChoices(&gSettings);
}

namespace {

// What a place holds after this look, given what the earlier look there
// found: a look that named no place asked nothing, and one that finds
// nothing where the earlier deleted the shortcut sees that deletion again.
ShortcutAttempt LastLook(ShortcutAttempt earlier, ShortcutAttempt now) {
  if (now == ShortcutAttempt::kNoPlace) return earlier;
  if (now == ShortcutAttempt::kNotThere && earlier == ShortcutAttempt::kGone) {
    return earlier;
  }
  return now;
}

ShortcutOutcome OutcomeOf(ShortcutAttempt stored, ShortcutAttempt shell,
                          bool shell_named) {
  // One that is there is news enough; one that may be there holds the
  // session's end back all the same.
  if (stored == ShortcutAttempt::kStays || shell == ShortcutAttempt::kStays) {
    return ShortcutOutcome::kStays;
  }
  if (!shell_named) return ShortcutOutcome::kShellNamesNone;
  if (Remains(stored) || Remains(shell)) return ShortcutOutcome::kMayStay;
  if (stored == ShortcutAttempt::kGone && shell == ShortcutAttempt::kGone) {
    return ShortcutOutcome::kDeletedFromBoth;
  }
  if (stored == ShortcutAttempt::kGone) return ShortcutOutcome::kDeleted;
  if (shell == ShortcutAttempt::kGone) {
    return ShortcutOutcome::kDeletedFromShell;
  }
  return ShortcutOutcome::kNotThere;
}

}  // namespace

// Both places, every run: the shell started this program from a shortcut
// in one of them, and a stored folder that is wrong, unreadable or no name
// at all must not leave that one to start the job, and a forced restart,
// at every log-on.
void DeleteStartupShortcut() {
  const ShellStartup shell_folder = ShellStartupFolder();
  const ShortcutPlaces places =
      PlacesToLookIn(gSettings.StartupFolder, shell_folder.folder);
  const ShortcutAttempt stored = DeleteShortcutIn(places.stored);
  // The stored folder's look speaks for the shell's when they are one.
  const ShortcutAttempt shell = DeleteShortcutIn(places.shell);
  gSettings.StoredLook = LastLook(gSettings.StoredLook, stored);
  gSettings.ShellLook = LastLook(gSettings.ShellLook, shell);
  gSettings.ShellNamed =
      gSettings.ShellNamed || shell_folder.source != StartupSource::kNone;
  gSettings.Shortcut = OutcomeOf(gSettings.StoredLook, gSettings.ShellLook,
                                 gSettings.ShellNamed);
}

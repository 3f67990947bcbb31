// The settings record: the user's choices and the machine facts that the
// main maintenance application stored before the restart. Filled once by
// LoadSettings; afterwards only ShortcutStays changes, when the XP restore
// tries the shortcut again.
#ifndef QVA_RUN_SETTINGS_H_
#define QVA_RUN_SETTINGS_H_

#include <cstdint>
#include <string>

#include "system/truth.h"

// Windows versions as counts of ten-thousandths, compared exactly.
inline constexpr std::int64_t kVersion98 = 41000;
inline constexpr std::int64_t kVersionMe = 49000;
inline constexpr std::int64_t kVersion2000 = 50000;
inline constexpr std::int64_t kVersionXp = 50100;

// Where the main application keeps its per-user settings, below HKCU.
inline constexpr char kSettingsRoot[] = "Software\\VB and VBA Program Settings";
inline constexpr char kAppName[] = "qv";
inline constexpr char kShortcutName[] = "\\qva.lnk";

struct Settings {
  std::int64_t WinVer = 0;  // ten-thousandths: 4.1 is 41000
  std::string WinDir;
  std::string BootDrive;
  std::string StartupFolder;
  Truth ScanDisk = kFalse;
  Truth PageFile = kFalse;
  Truth Restart = kFalse;
  Truth Shutdown = kFalse;
  Truth Manual = kFalse;
  // Not a stored setting: whether the start-up shortcut was still there, or
  // could not even be looked for, after the last attempt to delete it. The
  // shell would start this program again at the next log-on, so the run
  // must not end the session itself.
  bool ShortcutStays = false;
};

extern Settings gSettings;

// One string of the per-user settings store (application qv): the stored
// text up to its first NUL, or `default_text` when the value is
// absent or not a string.
std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& default_text);

// Fills gSettings in its fixed order and deletes the start-up shortcut. A
// value that does not convert leaves its field at its starting value.
void LoadSettings();

// Deletes StartupFolder\qva.lnk, a read-only one after clearing that
// attribute, and sets gSettings.ShortcutStays to whether it may still be
// there: true when its deletion failed and Windows did not report it
// absent, or when its path is too long for the file functions; false when
// it was deleted or was never there.
void DeleteStartupShortcut();

#endif  // QVA_RUN_SETTINGS_H_

// The settings record: the user's choices and the machine facts that the
// main maintenance application stored before the restart. Filled once by
// LoadSettings; afterwards only the shortcut's outcome changes, when the XP
// restore tries the shortcut again.
#ifndef QVA_RUN_SETTINGS_H_
#define QVA_RUN_SETTINGS_H_

#include <cstdint>
#include <string>

#include "run/qv_keys.h"
#include "run/versions.h"
#include "system/registry.h"
#include "system/shortcut.h"
#include "system/truth.h"

// The settings' names, as the main application and qvstage store them and
// qva.exe reads them, and the truth values' defaults for an absent one (an
// absent Restart means a restart). In the order qvstage writes them.
struct TruthSetting {
  const char* name;
  Truth absent;  // the value of a setting that is not there
};
inline constexpr char kWinVerName[] = "WinVer";
inline constexpr char kWinDirName[] = "WinDir";
inline constexpr char kBootDriveName[] = "BootDrive";
inline constexpr char kStartupFolderName[] = "StartupFolder";
inline constexpr TruthSetting kScanDiskSetting{"ScanDisk", kFalse};
inline constexpr TruthSetting kPageFileSetting{"PageFile", kFalse};
inline constexpr TruthSetting kRestartSetting{"Restart", kTrue};
inline constexpr TruthSetting kShutdownSetting{"Shutdown", kFalse};
inline constexpr TruthSetting kManualSetting{"Manual", kFalse};
inline constexpr TruthSetting kReportSetting{"Report", kFalse};

// What became of the start-up shortcut, as far as this program can tell.
enum class ShortcutOutcome {
  kNotThere,          // neither place held one
  kDeleted,           // deleted from StartupFolder
  kDeletedFromShell,  // deleted from the Startup folder the shell names
  kDeletedFromBoth,   // one deleted from each
  kStays,             // there, and could not be deleted
  kMayStay,           // could not be looked for, or Windows would not say
  kShellNamesNone,    // no source names the shell's folder: it may hold one
};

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
  Truth Report = kFalse;  // keep a record of the run in qv\LastRun
  // Not a stored setting: WinVer's text as read, for the record.
  std::string WinVerText;
  // Not stored settings: what the last look at each place found, across
  // the attempts of the run, and the outcome they make together.
  ShortcutAttempt StoredLook = ShortcutAttempt::kNoPlace;
  ShortcutAttempt ShellLook = ShortcutAttempt::kNoPlace;
  bool ShellNamed = false;  // some look learnt the shell's folder
  ShortcutOutcome Shortcut = ShortcutOutcome::kNotThere;

  // Whether the shortcut was still there, or could not even be looked for,
  // at the last look at either place. The shell would start this program
  // again at the next log-on, so the run must not end the session itself.
  bool ShortcutStays() const {
    return Shortcut == ShortcutOutcome::kStays ||
           Shortcut == ShortcutOutcome::kMayStay ||
           Shortcut == ShortcutOutcome::kShellNamesNone;
  }
};

extern Settings gSettings;

// One string of the per-user settings store (application qv): the stored
// text up to its first NUL, or `default_text` when the value is
// absent or not a string.
std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& default_text);

// The job as qva.exe reads it, changing nothing: ReadJobHead the four
// texts and Report, ReadJobChoices the other five truth values, each as
// stored, its default where it is absent or unreadable, and its starting
// value where its text does not convert (in the user's locale).
// `watcher`, when given, is told how each setting's value was read and
// which texts did not convert, for a preview to say what was taken instead.
class SettingWatcher {
 public:
  virtual void Read(const char* name, const ValueRead& read) = 0;
  virtual void NotConverted(const char* name, const std::string& text) = 0;

 protected:
  ~SettingWatcher() = default;
};
void ReadJobHead(Settings* settings, SettingWatcher* watcher = nullptr);
void ReadJobChoices(Settings* settings, SettingWatcher* watcher = nullptr);
Settings ReadJob(SettingWatcher* watcher);

// Fills gSettings in its fixed order and deletes the start-up shortcut.
// Report is read before the shortcut goes, and the run's record begun
// (BeginRecord), so that no cut-off run leaves an earlier run's record. A
// value that does not convert leaves its field at its starting value.
void LoadSettings();

// Deletes qva.lnk in StartupFolder and in the Startup folder that the shell
// names for the user (ShellStartupFolder; DeleteShortcutIn for each; one
// folder named by both is one place). A shortcut in either place is this
// program's, whoever put it there, and left in place it would start the
// job again at every log-on. An empty StartupFolder names no place. Each
// place keeps the last look that named it: a later attempt that cannot
// name a place leaves the earlier look's answer standing, and one that
// finds nothing where an earlier one deleted the shortcut keeps the
// deletion on record. Sets gSettings.Shortcut from the two: kStays when
// either holds one that stays, kShellNamesNone while no look has learnt
// the shell's folder (the shell may start one there), kMayStay when either
// may hold one, otherwise what was deleted where.
void DeleteStartupShortcut();

#endif  // QVA_RUN_SETTINGS_H_

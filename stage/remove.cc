// remove: the job away, the shortcuts first. While one stays, or may, the
// settings stay too: a log-on that starts it then runs the job as staged,
// not qva.exe with no settings, which would force a restart.
#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/commands.h"
#include "stage/facts.h"
#include "stage/saved_copy.h"
#include "stage/shortcuts.h"
#include "system/startup_folder.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

namespace {

// What a refused remove leaves of a job, as the machine has it now.
std::string WhatStays() {
  std::string text;
  if (const long rc = OpenKeyToRead(platform::kHkeyCurrentUser, kSettingsKey);
      rc == platform::kErrorSuccess) {
    text = "The job's settings stay whole in qv\\Settings";
  } else if (rc == platform::kErrorFileNotFound) {
    text = "No job's settings are stored (there is no qv\\Settings)";
  } else {
    text = "qv\\Settings, which Windows would not open (error " +
           std::to_string(rc) + "), stays as it is";
  }
  if (LookAtSavedCopy().there) text += ", and qv\\XP stays as it is";
  return text + ".";
}

}  // namespace

Outcome Remove() {
  std::string folder;
  long read_code = 0;
  if (!ReadStoredStartupFolder(&folder, &read_code)) {
    return FailUnchanged(
        kStageRefused,
        "Windows refused to read StartupFolder in qv\\Settings (error " +
            std::to_string(read_code) +
            "), so the job's shortcut cannot be looked for there. Nothing was "
            "removed. " +
            WhatStays());
  }
  // A folder the shell does not name cannot be looked in, and the shell may
  // still start a shortcut there: the job stays whole rather than leave one
  // to start qva.exe with no settings.
  const ShellStartup shell = ShellStartupFolder();
  if (shell.source == StartupSource::kNone) {
    return FailUnchanged(kStageRefused,
                         std::string(kNoShellStartupFolder) +
                             ", so a shortcut there cannot be looked for. "
                             "Nothing was removed. " +
                             WhatStays() +
                             " Try again once the shell names the folder.");
  }
  const std::vector<ShortcutPlace> places =
      DeleteShortcuts(folder, shell.folder);
  std::string text;
  for (const ShortcutPlace& place : places) text += PlaceLine(place) + "\r\n";
  bool changed = AnyChanged(places);
  if (AnyRemains(places)) {
    const std::string why = text + "No key was removed, so that the shortcut "
                                   "left starts nothing less than a whole "
                                   "job. " +
                            WhatStays() +
                            " Try again once the shortcut can be deleted.";
    return changed ? Fail(kStageRefused, why)
                   : FailUnchanged(kStageRefused, why);
  }

  // The copy goes only after the settings: a job whose settings stay keeps
  // its list beside them, so that nothing of it is lost while it can still
  // be staged or run.
  bool went = false;
  if (const long rc =
          DeleteKeyChecked(platform::kHkeyCurrentUser, kSettingsKey, &went);
      rc != platform::kErrorSuccess) {
    const std::string why =
        text + "Windows refused to remove qv\\Settings (error " +
        std::to_string(rc) + "): the job's settings stay there" +
        (LookAtSavedCopy().there ? ", and qv\\XP stays as it is beside them"
                                 : "") +
        ". No shortcut is left to start the job.";
    return changed || went ? Fail(kStageRefused, why)
                           : FailUnchanged(kStageRefused, why);
  }
  changed = changed || went;
  text += went ? "Removed qv\\Settings.\r\n" : "";
  const SavedCopy copy = LookAtSavedCopy();
  if (copy.there && !copy.may_go) {
    text += "Kept qv\\XP: " + copy.why_kept + ".\r\n";
  } else if (copy.there) {
    if (const long rc = DeleteKeyChecked(platform::kHkeyCurrentUser,
                                         kSavedPagingKey, &went);
        rc != platform::kErrorSuccess) {
      const std::string why =
          text + "Windows refused to remove qv\\XP (error " +
          std::to_string(rc) +
          "): its list stays there. No shortcut and no qv\\Settings are "
          "left.";
      return changed || went ? Fail(kStageRefused, why)
                             : FailUnchanged(kStageRefused, why);
    }
    if (went) {
      text += copy.empty ? "Removed qv\\XP, which held no paging file.\r\n"
                         : "Removed qv\\XP, whose list the machine holds.\r\n";
    }
  }
  return {kStageDone,
          text + "No job is staged now: no shortcut and no qv\\Settings are "
                 "left.\r\n"};
}

// remove: the job away, the shortcuts first. While one stays, or may, the
// settings stay too: a log-on that starts it then runs the job as staged,
// not qva.exe with no settings, which would force a restart.
#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/commands.h"
#include "stage/saved_copy.h"
#include "stage/shortcuts.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

Outcome Remove() {
  std::string folder;
  long read_code = 0;
  if (!ReadStoredStartupFolder(&folder, &read_code)) {
    return Fail(
        kStageRefused,
        "Windows refused to read StartupFolder in qv\\Settings (error " +
            std::to_string(read_code) +
            "), so the job's shortcut cannot be looked for there. "
            "Nothing was removed: the job stays as it is.");
  }
  std::string text;
  std::string shell;
  if (!platform::TheOs().GetStartupFolder(&shell) ||
      WithoutTrailingBackslash(shell).empty()) {
    shell.clear();
    text +=
        "The shell names no Startup folder for this user: none was "
        "looked in there.\r\n";
  }
  const std::vector<ShortcutPlace> places =
      DeleteShortcuts({folder, WithoutTrailingBackslash(shell)});
  for (const ShortcutPlace& place : places) text += PlaceLine(place) + "\r\n";
  if (AnyRemains(places)) {
    return Fail(kStageRefused,
                text +
                    "The job stays whole in qv\\Settings (and its copy in "
                    "qv\\XP), so that the shortcut left runs it as staged; "
                    "nothing was removed. Try again once the shortcut can "
                    "be deleted.");
  }

  std::vector<std::string> refused;
  if (const long rc =
          DeleteKeyChecked(platform::kHkeyCurrentUser, kStageSettingsKey);
      rc != platform::kErrorSuccess) {
    refused.push_back("qv\\Settings (error " + std::to_string(rc) + ")");
  }
  const SavedCopy copy = LookAtSavedCopy();
  if (copy.there && !copy.may_go) {
    text += "Kept qv\\XP: " + copy.why_kept + ".\r\n";
  } else if (copy.there) {
    if (const long rc =
            DeleteKeyChecked(platform::kHkeyCurrentUser, kSavedPagingKey);
        rc != platform::kErrorSuccess) {
      refused.push_back("qv\\XP (error " + std::to_string(rc) + ")");
    }
  }
  if (!refused.empty()) {
    return Fail(kStageRefused, text + "Windows refused to remove " +
                                   Listed(refused) +
                                   ". No shortcut is left to start the job.");
  }
  return {kStageDone,
          text + "No job is staged now: no shortcut and no qv\\Settings are "
                 "left.\r\n"};
}

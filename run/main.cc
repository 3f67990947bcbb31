#include "run/main.h"

#include <memory>

#include "platform/os.h"
#include "run/settings.h"
#include "system/exit_windows.h"
#include "system/window.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tasks/win9x.h"

void Main() {
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  LoadSettings();

  const std::int64_t version = gSettings.WinVer;
  if (version == kVersion98 || version == kVersionMe) {
    Run9xTasks();
  } else if (version == kVersionXp) {
    RunXPTasks();
  } else if (version == kVersion2000) {
    Run2000Tasks();
  }

  // The closing action follows every branch, also one whose work failed.
  // With the shortcut still in the Startup folder, a forced restart or
  // shutdown would start this program at the next log-on and end that
  // session too, a loop the user could leave only through Safe Mode: the
  // run then ends with Windows running.
  if (gSettings.Restart != 0) {
    if (!gSettings.ShortcutStays()) clsExitWindows().ExitWindows(kEwxReboot);
  } else if (gSettings.Shutdown != 0) {
    if (!gSettings.ShortcutStays()) clsExitWindows().ExitWindows(kEwxShutdown);
  } else if (gSettings.Manual != 0) {
    platform::TheOs().MessageBox(kReminderText, kReminderCaption,
                                 kReminderStyle);
  }
}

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
  if (gSettings.Restart != 0) {
    clsExitWindows().ExitWindows(kEwxReboot);
  } else if (gSettings.Shutdown != 0) {
    clsExitWindows().ExitWindows(kEwxShutdown);
  } else if (gSettings.Manual != 0) {
    platform::TheOs().MessageBox(kReminderText, kReminderCaption,
                                 kReminderStyle);
  }
}

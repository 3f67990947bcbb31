#include "run/main.h"

#include <cstddef>
#include <memory>
#include <string>

#include "platform/os.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "system/exit_windows.h"
#include "system/window.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tasks/win9x.h"

namespace {

const char* BranchName(std::int64_t version) {
  if (version == kVersion98) return "98";
  if (version == kVersionMe) return "ME";
  if (version == kVersionXp) return "XP";
  if (version == kVersion2000) return "2000";
  return "none";
}

// The stored text as far as a record needs it: a setting can hold up to
// 1 MiB, more than Windows 98 lets one value hold.
constexpr std::size_t kLongestVersionText = 64;

void ShowReminder() {
  platform::TheOs().MessageBox(kReminderText, kReminderCaption, kReminderStyle);
}

// The session's end, asked for only when the shortcut is gone: with it
// still in the Startup folder, a forced restart or shutdown would start
// this program at the next log-on and end that session too, a loop the user
// could leave only through Safe Mode. The job still needs its restart
// (System.ini, wininit.ini and the paging-file list wait for it), so the
// user is asked for it instead. The record says what is asked for before it
// is asked, since the session may end before this program runs another
// line.
void EndSession(std::int32_t command, const char* name) {
  if (gSettings.ShortcutStays()) {
    RecordValue(RecordName::kClosing, "reminder: " + std::string(name) +
                               " held back, shortcut stays");
    ShowReminder();
    return;
  }
  RecordValue(RecordName::kClosing, name);
  const long refused = clsExitWindows().ExitWindows(command);
  if (refused == platform::kErrorSuccess) return;
  std::string text = std::string(name) + " refused";
  if (refused != -1) text += ", error " + std::to_string(refused);
  RecordValue(RecordName::kClosing, text);
}

}  // namespace

void Main() {
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  LoadSettings();

  const std::int64_t version = gSettings.WinVer;
  RecordValue(RecordName::kWinVer, gSettings.WinVerText.substr(0, kLongestVersionText));
  // The stored version alone picks the work; the running one beside it
  // shows the main application a job staged for another Windows.
  RecordWindows();
  RecordValue(RecordName::kBranch, BranchName(version));
  if (version == kVersion98 || version == kVersionMe) {
    Run9xTasks();
  } else if (version == kVersionXp) {
    RunXPTasks();
  } else if (version == kVersion2000) {
    Run2000Tasks();
  }

  // The closing action follows every branch, also one whose work failed.
  RecordNow(RecordName::kEnded);
  if (gSettings.Restart != 0) {
    EndSession(kEwxReboot, "restart");
  } else if (gSettings.Shutdown != 0) {
    EndSession(kEwxShutdown, "shutdown");
  } else if (gSettings.Manual != 0) {
    RecordValue(RecordName::kClosing, "reminder");
    ShowReminder();
  } else {
    RecordValue(RecordName::kClosing, "none");
  }
}

#include "run/main.h"

#include <cstddef>
#include <memory>
#include <string>

#include "platform/os.h"
#include "run/closing.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "system/exit_windows.h"
#include "system/window.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tasks/win9x.h"

namespace {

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
// user is asked for it instead (ClosingOf). The record says what is asked
// for before it is asked, since the session may end before this program
// runs another line.
void Close(const Closing& closing) {
  RecordValue(RecordName::kClosing, ClosingText(closing));
  if (closing.action == Closing::Action::kNone) return;
  if (closing.action == Closing::Action::kReminder || closing.held_back) {
    ShowReminder();
    return;
  }
  const char* name = ActionName(closing.action);
  const long refused = clsExitWindows().ExitWindows(
      closing.action == Closing::Action::kRestart ? kEwxReboot : kEwxShutdown);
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
  switch (BranchOf(version)) {
    case Branch::k98:
    case Branch::kMe:
      Run9xTasks();
      break;
    case Branch::kXp:
      RunXPTasks();
      break;
    case Branch::k2000:
      Run2000Tasks();
      break;
    case Branch::kNone:
      break;
  }

  // The closing action follows every branch, also one whose work failed.
  RecordNow(RecordName::kEnded);
  Close(ClosingOf(gSettings.Restart, gSettings.Shutdown, gSettings.Manual,
                  gSettings.ShortcutStays()));
}

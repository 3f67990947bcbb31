#include "tasks/win2000.h"

#include <memory>
#include <string>

#include "platform/handles.h"
#include "platform/os.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "system/path_text.h"
#include "system/window.h"
#include "tasks/paging_files.h"
#include "tasks/stopwatch.h"

using platform::TheOs;

namespace {

constexpr std::uint32_t kStartupPauseMs = 500;
constexpr std::uint32_t kCompletionPollMs = 1000;
constexpr std::uint32_t kFinalPauseMs = 1000;

bool ConsoleHasFocus(const platform::ScopedProcessInformation& console) {
  const platform::HWnd foreground = TheOs().GetForegroundWindow();
  return foreground != 0 &&
         TheOs().GetWindowProcessId(foreground) == console.id;
}

// Keystrokes go to whatever holds the focus, so they are typed only while
// the console does; otherwise they could land in the user's document.
bool WaitForConsoleFocus(const platform::ScopedProcessInformation& console) {
  Stopwatch watch;
  for (;;) {
    if (ConsoleHasFocus(console)) return true;
    if (TheOs().HasProcessEnded(console.process.get())) return false;
    if (watch.ElapsedMs() >= kConsoleFocusWaitMs) return false;
    TheOs().ProcessPendingMessages();
    TheOs().Sleep(kFocusPollMs);
  }
}

// The keys' verdict on the language Windows names for its user interface.
std::string LanguageVerdict() {
  std::uint16_t language = 0;
  const bool named = TheOs().GetUserDefaultUILanguage(&language);
  return WhyNoKeys(named, language);
}

Truth SearchCompletion(Truth found) {
  // A search that fails leaves the flag as it was.
  if (const std::optional<Truth> result =
          gWindows->IsWindowVisible(kCompletionTitle)) {
    return *result;
  }
  return found;
}

}  // namespace

ConsoleCommand ConsoleCommandOf(const std::string& win_dir,
                                const std::string& boot_drive) {
  // By full path and quoted: a bare mmc.exe would be looked for in this
  // program's own folder and the current one first, and the Windows folder
  // may hold a blank.
  ConsoleCommand console;
  const std::string system32 = win_dir + "\\system32\\";
  console.mmc = system32 + "mmc.exe";
  console.snap_in = system32 + "dfrg.msc";
  // Two paths of at most 259 characters and two of the drive stay far
  // below the command-line limit; a longer path is a launch that fails.
  console.command_line = "\"" + console.mmc + "\" \"" + console.snap_in +
                         "\" " + FirstCharacters(boot_drive, 2);
  console.fits =
      platform::PathFits(console.mmc) && platform::PathFits(console.snap_in);
  return console;
}

// Alt+A and D start the work in the English console only: in another
// language's they open another menu and choose whatever it holds under D,
// keys the user never meant it to get. So they are typed only where Windows
// says its user interface is English, in any region.
std::string WhyNoKeys(bool named, std::uint16_t language) {
  constexpr std::uint16_t kPrimaryLanguage = 0x3FF;
  constexpr std::uint16_t kLangEnglish = 0x09;
  // A Windows that cannot say (98, ME and NT 4 lack the call) may show any
  // language.
  if (!named || language == 0) return "none: console language unknown";
  if ((language & kPrimaryLanguage) == kLangEnglish) return "";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(4, '0');
  for (int i = 3; i >= 0; --i, language >>= 4) hex[i] = kDigits[language & 0xF];
  return "none: console in language " + hex;
}

void Run2000Tasks() {
  platform::Os& os = TheOs();
  if (gSettings.PageFile != 0) {
    RestorePagingFiles();
  } else {
    RecordPagingNotChosen();
  }
  gWindows = std::make_unique<Windows>();
  gWindow = std::make_unique<Window>();

  const ConsoleCommand command =
      ConsoleCommandOf(gSettings.WinDir, gSettings.BootDrive);
  platform::ScopedProcessInformation console;
  platform::LaunchedProcess launched;
  if (command.fits && os.CreateProcess(command.command_line,
                                       platform::kSwShowNormal, &launched)) {
    console.Take(launched);
  }
  // Nothing here uses the console's first thread.
  console.thread.reset();
  if (console.process.is_valid()) {
    RecordRunning(RecordName::kConsole);
  } else {
    RecordValue(RecordName::kConsole, "not started");
  }
  os.Sleep(kStartupPauseMs);

  // The language is asked only of a console that runs, and before its
  // focus is waited for: nothing waits 30 seconds for a focus that no key
  // will use.
  if (!console.process.is_valid()) {
    RecordValue(RecordName::kKeys, kKeysConsoleNotStarted);
  } else if (const std::string why = LanguageVerdict(); !why.empty()) {
    RecordValue(RecordName::kKeys, why);
  } else if (!WaitForConsoleFocus(console)) {
    RecordValue(RecordName::kKeys, "none: no focus");
  } else if (!os.SendKeys("%A")) {
    RecordValue(RecordName::kKeys, "none: refused");
  } else if (!WaitForConsoleFocus(console)) {
    RecordValue(RecordName::kKeys, "Alt+A only: no focus");
  } else if (!os.SendKeys("D")) {
    RecordValue(RecordName::kKeys, "Alt+A only: refused");
  } else {
    RecordValue(RecordName::kKeys, "typed");
  }

  Truth found = SearchCompletion(kFalse);
  Stopwatch watch;
  const char* outcome = "completion shown";
  while (found == kFalse) {
    // A console that is gone can no longer show its completion window.
    if (!console.process.is_valid() ||
        os.HasProcessEnded(console.process.get())) {
      outcome = "ended without completion";
      break;
    }
    if (watch.ElapsedMs() >= kCompletionWaitLimitMs) {
      outcome = "24 hours passed";
      break;
    }
    os.ProcessPendingMessages();
    os.Sleep(kCompletionPollMs);
    found = SearchCompletion(found);
  }
  // A console that never started has no outcome but that.
  if (console.process.is_valid()) RecordValue(RecordName::kConsole, outcome);
  os.Sleep(kFinalPauseMs);
}

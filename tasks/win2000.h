// The Windows 2000 defragmentation through the management console.
#ifndef QVA_TASKS_WIN2000_H_
#define QVA_TASKS_WIN2000_H_

#include <cstdint>
#include <string>

inline constexpr char kCompletionTitle[] = "Defragmentation Complete";
// How long the console may take to hold the keyboard focus before each
// keystroke group; past it nothing is typed.
inline constexpr std::uint32_t kConsoleFocusWaitMs = 30 * 1000;
// How often the focus is looked for within that wait.
inline constexpr std::uint32_t kFocusPollMs = 100;
// What the record's Keys says of a console that did not start.
inline constexpr char kKeysConsoleNotStarted[] = "none: console not started";
// The longest wait for the completion window. A defragmentation that runs
// longer is left running; a forced restart or shutdown that follows ends it
// with the console.
inline constexpr std::uint64_t kCompletionWaitLimitMs =
    std::uint64_t{24} * 60 * 60 * 1000;

// The defragmenter console as the 2000 branch starts it: by full path and
// quoted, its snap-in beside it, and the first two characters of
// BootDrive. `fits`: both paths fit the launch functions; otherwise the
// launch fails.
struct ConsoleCommand {
  std::string mmc;
  std::string snap_in;
  std::string command_line;
  bool fits = false;
};
ConsoleCommand ConsoleCommandOf(const std::string& win_dir,
                                const std::string& boot_drive);

// The keys' verdict on the user interface's language, as GetUserDefault-
// UILanguage answered (`named` false where it named none): empty where
// Alt+A and D may be typed (English, in any region), or the record's text
// of why not ("none: console in language 0407", "none: console language
// unknown").
std::string WhyNoKeys(bool named, std::uint16_t language);

// Restores the paging-file list (when PageFile), starts the defragmenter
// console for the boot drive, types Alt+A then D into it (only where the
// user interface is English, and only while the console holds the focus;
// in another language, or one Windows does not name, the console is left
// to the user), and waits until a visible top-level window titled
// kCompletionTitle shows (the console's or any other), the console ends, or
// kCompletionWaitLimitMs runs out. Its pauses of half a second after the
// launch and one second at the end, and one look for that window, are taken
// even when the console could not be started.
void Run2000Tasks();

#endif  // QVA_TASKS_WIN2000_H_

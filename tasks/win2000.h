// The Windows 2000 defragmentation through the management console.
#ifndef QVA_TASKS_WIN2000_H_
#define QVA_TASKS_WIN2000_H_

#include <cstdint>

inline constexpr char kCompletionTitle[] = "Defragmentation Complete";
// How long the console may take to hold the keyboard focus before each
// keystroke group; past it nothing is typed.
inline constexpr std::uint32_t kConsoleFocusWaitMs = 30 * 1000;
// The longest wait for the completion window; a defragmentation that runs
// longer is left to finish on its own.
inline constexpr std::uint64_t kCompletionWaitLimitMs =
    std::uint64_t{24} * 60 * 60 * 1000;

// Restores the paging-file list (when PageFile), starts the defragmenter
// console for the boot drive, types Alt+A then D into it (only while it holds
// the focus), and waits until its completion window shows, the console
// ends, or kCompletionWaitLimitMs runs out.
void Run2000Tasks();

#endif  // QVA_TASKS_WIN2000_H_

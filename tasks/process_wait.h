// Launching a tool hidden and waiting for it to end.
#ifndef QVA_TASKS_PROCESS_WAIT_H_
#define QVA_TASKS_PROCESS_WAIT_H_

#include <cstdint>
#include <string>

// Starts `sCommandLine` with its window hidden and returns when the program
// has ended (whatever its exit code), when it could not be started (a
// command line of 32,767 characters or more is not even tried), or when
// `l_TimeLimit` seconds have passed (0: no limit; negative: after the first
// pass), counted by the tick count, so that neither a change of the clock
// nor midnight moves the limit. Pending window messages are processed
// whenever the wait wakes, and the wait itself sleeps in the kernel rather
// than polling; should the system refuse that wait, the program is looked at
// four times a second. A program whose handle can no longer be asked counts
// as ended. A program still running at the limit is left running. Nothing is
// reported; how the wait ended is returned, and `watcher`, when given, is
// told as soon as the program has started.
struct ToolRun {
  enum class End { kNotStarted, kEnded, kTimeLimit };
  End end = End::kNotStarted;
  // The exit code Windows gave once the wait ended, when it gave one: 259
  // (STILL_ACTIVE) also when the program's handle could no longer be asked
  // and the program may still be at work.
  bool code_known = false;
  std::uint32_t exit_code = 0;
};

class ToolWatcher {
 public:
  virtual void Started() = 0;

 protected:
  ~ToolWatcher() = default;
};

ToolRun RunHiddenWait(const std::string& sCommandLine, std::int32_t l_TimeLimit,
                      ToolWatcher* watcher = nullptr);

#endif  // QVA_TASKS_PROCESS_WAIT_H_

// Processes, waiting and the clock: the programs a launch can start, each
// run to a script (its run time, exit code and window, the keystrokes that
// start its work and the window that shows it done); their process and
// thread handles; this thread's window messages; and a clock that moves only
// while the program waits or sleeps, taking every event due on the way.
//
// Windows behaviours it enforces:
// - A program is found as CreateProcess finds it: a quoted path as it
//   stands; an unquoted one tried at each blank in turn, shortest first,
//   with ".exe" added where the candidate has no extension.
// - A launch hands back a process and a thread handle, each to be closed
//   once; closing a handle that is not open fails.
// - A program's windows go when it ends, and the focus with them.
// - A wait returns when the process ends, a message arrives or the time
//   runs out; one that times out wakes late by the timer's coarseness.
// - The tick count wraps at 2^32.
// - A process's exit code reads 259 (STILL_ACTIVE) until it has ended.
// A wait or a sleep that would outlast the hang limit ends the test run
// with a message, so that a test never waits for ever.
#ifndef QVA_PLATFORM_SIM_SIM_PROCESSES_H_
#define QVA_PLATFORM_SIM_SIM_PROCESSES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_path_limits.h"
#include "platform/sim/sim_windows.h"

namespace sim {

using platform::Handle;

// What a simulated program does once launched. Times are from its launch.
struct Program {
  std::int64_t run_ms = 0;  // negative: runs until the test ends
  std::uint32_t exit_code = 0;
  // A top-level window the program shows; negative: none.
  std::int64_t window_after_ms = -1;
  std::string window_title = "Console";
  bool takes_focus = true;
  // Keystroke groups that start its work, in order; once all have reached
  // its window, a visible top-level window `completion_title` shows
  // `completion_after_ms` later (negative: never).
  std::vector<std::string> start_keys;
  std::int64_t completion_after_ms = -1;
  std::string completion_title;
};

class SimProcesses {
 public:
  // --- Set-up and inspection.
  // Programs that a launch can start, by full path.
  void AddProgram(const std::string& path, Program program);
  // Command lines launched, in order, with their show state.
  struct Launch {
    std::string command_line;
    int show = 0;
    std::string program;  // the program the launch resolved to
    std::uint32_t id = 0;
    std::uint64_t at_ms = 0;
    Handle process_handle = 0;
    Handle thread_handle = 0;
  };
  const std::vector<Launch>& launches() const { return launches_; }
  // When the program closed `handle`; none while it is open or was never
  // handed out.
  std::optional<std::uint64_t> ClosedAt(Handle handle) const {
    const auto it = closed_at_.find(handle);
    if (it == closed_at_.end()) return std::nullopt;
    return it->second;
  }
  bool IsRunning(std::uint32_t process_id) const;
  std::optional<std::uint64_t> EndedAt(std::uint32_t process_id) const;
  // Process and thread handles the program still holds open.
  std::size_t open_handles() const { return open_handles_.size(); }

  // The local time when the simulated clock reads 0.
  void SetLocalTimeBase(const platform::LocalTime& base) { local_base_ = base; }
  // The tick count starts at `tick` (to test its wrap).
  void SetTickBase(std::uint32_t tick) { tick_base_ = tick; }
  std::uint64_t now_ms() const { return now_ms_; }
  // A window message for this thread arrives at `at_ms`.
  void PostMessageAt(std::uint64_t at_ms) { messages_.insert(at_ms); }
  // A wait that times out wakes this much after its time, as a coarse
  // system timer makes it.
  void SetLateWake(std::uint64_t ms) { late_wake_ms_ = ms; }
  // Beyond this the simulated program is taken to hang and the process
  // aborts, so a test never waits for ever.
  void SetHangLimit(std::uint64_t ms) { hang_limit_ms_ = ms; }

  // --- For the other parts.
  // A new kernel handle. Every kernel handle of the process, access tokens
  // too (sim_session.h), is numbered from this one table, as Windows
  // numbers them.
  Handle NewHandle() { return next_handle_++; }
  // Keystrokes `keys` have reached a window of `process_id` (0: none of a
  // program's); its program counts them towards its start keys.
  void KeysReached(std::uint32_t process_id, const std::string& keys,
                   SimWindows& windows);

  // --- The seam's process and clock members. The windows are those the
  // programs show; `failed_call` names the call the fault injection fails,
  // for the message should the program wait for ever.
  bool CreateProcess(const std::string& command_line, int show,
                     platform::LaunchedProcess* out, SimWindows& windows,
                     PathLimits& limits);
  bool CloseHandle(Handle handle);
  platform::WaitResult WaitForProcessOrMessage(Handle process,
                                               std::uint32_t timeout_ms,
                                               SimWindows& windows,
                                               std::size_t failed_call);
  bool HasProcessEnded(Handle process);
  // The exit code of an ended program, 259 while it runs; false for a handle
  // that is not an open process handle.
  bool GetExitCodeProcess(Handle process, std::uint32_t* code);
  // The local base moved on by the simulated clock, in whole seconds.
  platform::LocalTime LocalTime() const;
  void ProcessPendingMessages() { message_pending_ = false; }
  std::uint32_t TickCount() const {
    return static_cast<std::uint32_t>(tick_base_ + now_ms_);
  }
  void Sleep(std::uint32_t milliseconds, SimWindows& windows,
             std::size_t failed_call);

 private:
  struct Process {
    std::uint32_t id = 0;
    std::string program;
    Program script;
    std::uint64_t started_ms = 0;
    std::optional<std::uint64_t> ended_ms;
    bool window_shown = false;
    std::size_t keys_matched = 0;
    std::optional<std::uint64_t> completion_at_ms;
    bool completion_shown = false;
  };

  void AdvanceTo(std::uint64_t target_ms, SimWindows& windows,
                 std::size_t failed_call);
  std::optional<std::uint64_t> NextEventAfter(std::uint64_t ms,
                                              const SimWindows& windows) const;
  void ApplyEvents(SimWindows& windows);
  Process* ProcessByHandle(Handle handle);
  const Process* ProcessById(std::uint32_t id) const;

  std::map<std::string, Program> programs_;  // by lower-case path
  std::vector<Process> processes_;
  std::vector<Launch> launches_;
  std::map<Handle, std::uint32_t> open_handles_;  // handle -> process id
  std::map<Handle, std::uint64_t> closed_at_;
  Handle next_handle_ = 0x2000;
  std::uint32_t next_process_id_ = 0x100;

  std::uint64_t now_ms_ = 0;
  std::uint32_t tick_base_ = 0;
  platform::LocalTime local_base_ = {2004, 3, 1, 2, 0, 0};
  std::set<std::uint64_t> messages_;
  bool message_pending_ = false;
  std::uint64_t late_wake_ms_ = 0;
  std::uint64_t hang_limit_ms_ = std::uint64_t{100} * 24 * 60 * 60 * 1000;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_PROCESSES_H_

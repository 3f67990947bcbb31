/*
 * Runs scripted processes against a clock that jumps from one event to the next. CreateProcess
 * copies a script into a new process and hands out handles that lead back to its id. Waits and
 * sleeps go through AdvanceTo, which gets the next due time from NextEventAfter and has
 * ApplyEvents carry out what is due. Those two must agree on what is still pending, or an event
 * would be missed or taken at the wrong time. KeysReached adds an event of its own, the completion
 * window, once the start keys have arrived.
 */
#include "platform/sim/sim_processes.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/sim/sim_names.h"

namespace sim {

namespace {
// A script whose exit code is also 259 cannot be told from a running process by its code alone.
constexpr std::uint32_t kStillActive = 259;
}  // namespace

// --- Set-up and inspection ------------------------------------------------

void SimProcesses::AddProgram(const std::string& path, Program program) {
  // Lower-cased here and again in CreateProcess, so the case of a path does not matter. Adding a
  // path again replaces the script for later launches; processes already started keep their copy.
  programs_[Lower(path)] = std::move(program);
}

bool SimProcesses::IsRunning(std::uint32_t process_id) const {
  const Process* process = ProcessById(process_id);
  return process != nullptr && !process->ended_ms;
}

std::optional<std::uint64_t> SimProcesses::EndedAt(
    std::uint32_t process_id) const {
  // None has two meanings here: no such process, or one that has not ended.
  const Process* process = ProcessById(process_id);
  if (process == nullptr) return std::nullopt;
  return process->ended_ms;
}

const SimProcesses::Process* SimProcesses::ProcessById(std::uint32_t id) const {
  for (const Process& process : processes_) {
    if (process.id == id) return &process;
  }
  return nullptr;
}

// Ended processes stay in the list, so an open handle still finds them; once closed, it finds
// nothing even while the process runs. The pointer leads into processes_, and a launch may move
// that vector's contents.
SimProcesses::Process* SimProcesses::ProcessByHandle(Handle handle) {
  const auto it = open_handles_.find(handle);
  if (it == open_handles_.end()) return nullptr;
  for (Process& process : processes_) {
    if (process.id == it->second) return &process;
  }
  return nullptr;
}

// --- For the other parts --------------------------------------------------

void SimProcesses::KeysReached(std::uint32_t process_id,
                               const std::string& keys, SimWindows& windows) {
  for (Process& p : processes_) {
    if (p.id != process_id || process_id == 0 || p.ended_ms) continue;
    const auto& wanted = p.script.start_keys;
    // Only the next expected group advances the count; other keys neither advance nor reset it.
    // With start keys A, B, the input B, A, B gives 0, 1, 2. Once all have matched, further keys
    // cannot schedule the completion again.
    if (p.keys_matched < wanted.size() && wanted[p.keys_matched] == keys) {
      if (++p.keys_matched == wanted.size() &&
          p.script.completion_after_ms >= 0) {
        p.completion_at_ms = now_ms_ + p.script.completion_after_ms;
      }
    }
  }
  // A completion delay of 0 is due at once, and NextEventAfter reports only times later than now.
  ApplyEvents(windows);
}

// --- Launching ------------------------------------------------------------

bool SimProcesses::CreateProcess(const std::string& command_line, int show,
                                 platform::LaunchedProcess* out,
                                 SimWindows& windows, PathLimits& limits) {
  // The program is found as Windows finds it: a quoted path as it stands;
  // an unquoted one is tried at each blank in turn, shortest first, with
  // ".exe" added where the candidate has no extension.
  std::vector<std::string> candidates;
  // Without a closing quote, everything after the opening one is the path.
  if (!command_line.empty() && command_line[0] == '"') {
    const std::size_t close = command_line.find('"', 1);
    candidates.push_back(command_line.substr(
        1, close == std::string::npos ? std::string::npos : close - 1));
  } else {
    // For example, C:\a b\c.exe /x gives C:\a, then C:\a b\c.exe, then the whole line.
    std::size_t blank = command_line.find(' ');
    while (blank != std::string::npos) {
      candidates.push_back(command_line.substr(0, blank));
      blank = command_line.find(' ', blank + 1);
    }
    candidates.push_back(command_line);
  }
  for (const std::string& candidate : candidates) {
    // The candidates grow in length, so when one is too long the rest would be too, and the launch
    // fails here.
    if (limits.Refuses("CreateProcessA program", candidate)) return false;
    std::string path = Lower(candidate);
    const std::size_t name_start = path.rfind('\\');
    const std::string name =
        path.substr(name_start == std::string::npos ? 0 : name_start + 1);
    // Only the last path component is checked for a dot: c:\v1.2\run becomes c:\v1.2\run.exe. The
    // launch record keeps the candidate without the added extension.
    if (name.find('.') == std::string::npos) path += ".exe";
    const auto program = programs_.find(path);
    if (program == programs_.end()) continue;
    Process process;
    process.id = next_process_id_;
    next_process_id_ += 4;
    process.program = candidate;
    process.script = program->second;
    process.started_ms = now_ms_;
    processes_.push_back(process);
    launches_.push_back(
        Launch{command_line, show, candidate, process.id, now_ms_});
    out->process = NewHandle();
    out->thread = NewHandle();
    out->id = process.id;
    // The launch was recorded before its handles existed, so they are filled in afterwards.
    launches_.back().process_handle = out->process;
    launches_.back().thread_handle = out->thread;
    open_handles_[out->process] = process.id;
    open_handles_[out->thread] = process.id;
    // Takes what the script has due at time 0, such as the end of a program whose run_ms is 0.
    ApplyEvents(windows);
    return true;
  }
  return false;
}

bool SimProcesses::CloseHandle(Handle handle) {
  // Only a handle that was open gets a closing time, so a second close fails and leaves the first
  // time in place.
  if (open_handles_.erase(handle) == 0) return false;
  closed_at_[handle] = now_ms_;
  return true;
}

// --- The clock ------------------------------------------------------------

std::optional<std::uint64_t> SimProcesses::NextEventAfter(
    std::uint64_t ms, const SimWindows& windows) const {
  std::optional<std::uint64_t> next;
  const auto consider = [&](std::uint64_t at) {
    // Strictly later than `ms`, so that AdvanceTo moves forward on each step; whatever is due at
    // `ms` itself must already have been applied.
    if (at > ms && (!next || at < *next)) next = at;
  };
  for (const Process& p : processes_) {
    if (p.ended_ms) continue;
    if (p.script.run_ms >= 0) consider(p.started_ms + p.script.run_ms);
    if (!p.window_shown && p.script.window_after_ms >= 0) {
      consider(p.started_ms + p.script.window_after_ms);
    }
    if (p.completion_at_ms && !p.completion_shown) consider(*p.completion_at_ms);
  }
  if (const auto show = windows.NextShowAfter(ms)) consider(*show);
  if (const auto it = messages_.upper_bound(ms); it != messages_.end()) {
    consider(*it);
  }
  return next;
}

void SimProcesses::ApplyEvents(SimWindows& windows) {
  // The flags and ended_ms make a repeated call at the same time harmless. A process's windows are
  // shown before its end is handled, so one due at the moment of the end is closed with the
  // others.
  for (Process& p : processes_) {
    if (p.ended_ms) continue;
    if (!p.window_shown && p.script.window_after_ms >= 0 &&
        p.started_ms + p.script.window_after_ms <= now_ms_) {
      p.window_shown = true;
      const HWnd window =
          windows.NewWindow(p.script.window_title, true, 0, p.id);
      if (p.script.takes_focus) windows.SetForeground(window);
    }
    if (p.completion_at_ms && !p.completion_shown &&
        *p.completion_at_ms <= now_ms_) {
      p.completion_shown = true;
      windows.NewWindow(p.script.completion_title, true, 0, p.id);
    }
    if (p.script.run_ms >= 0 &&
        p.started_ms + static_cast<std::uint64_t>(p.script.run_ms) <= now_ms_) {
      p.ended_ms = p.started_ms + p.script.run_ms;
      // Its windows go with it.
      windows.CloseWindowsOf(p.id);
    }
  }
  windows.ShowDue(now_ms_);
  if (!messages_.empty() && *messages_.begin() <= now_ms_) {
    // Messages due together leave one pending flag, which stays set until ProcessPendingMessages
    // clears it.
    message_pending_ = true;
    messages_.erase(messages_.begin(), messages_.upper_bound(now_ms_));
  }
}

void SimProcesses::AdvanceTo(std::uint64_t target_ms, SimWindows& windows,
                             std::size_t failed_call) {
  if (target_ms > hang_limit_ms_) {
    std::fprintf(stderr,
                 "sim: the program would still be waiting after %llu ms "
                 "(failed call: %zu)\n",
                 static_cast<unsigned long long>(hang_limit_ms_), failed_call);
    std::abort();
  }
  // Stops at each event so that it is applied at its own time: from 0 to 100 with events at 30 and
  // 70, the clock reads 30, 70, then 100.
  for (;;) {
    const auto next = NextEventAfter(now_ms_, windows);
    if (!next || *next > target_ms) break;
    now_ms_ = *next;
    ApplyEvents(windows);
  }
  now_ms_ = target_ms;
  ApplyEvents(windows);
}

// --- Waiting --------------------------------------------------------------

platform::WaitResult SimProcesses::WaitForProcessOrMessage(
    Handle process, std::uint32_t timeout_ms, SimWindows& windows,
    std::size_t failed_call) {
  Process* p = ProcessByHandle(process);
  if (p == nullptr) return platform::WaitResult::kFailed;
  // Reckoned on the 64-bit clock, so the wrap of the tick count does not affect it.
  const std::optional<std::uint64_t> deadline =
      timeout_ms == platform::kInfinite
          ? std::nullopt
          : std::optional<std::uint64_t>(now_ms_ + timeout_ms);
  for (;;) {
    // The order decides ties: an ended process comes before a message, and a message before the
    // timeout. With a timeout of 0 the first two are still checked.
    if (p->ended_ms) return platform::WaitResult::kProcessEnded;
    if (message_pending_) return platform::WaitResult::kMessage;
    if (deadline && now_ms_ >= *deadline) {
      // Events in the late stretch are applied, but the result stays a timeout; the next wait
      // reports them.
      AdvanceTo(now_ms_ + late_wake_ms_, windows, failed_call);
      return platform::WaitResult::kTimeout;
    }
    auto next = NextEventAfter(now_ms_, windows);
    // Never steps past the deadline, even when the next event lies beyond it.
    if (deadline && (!next || *next > *deadline)) next = deadline;
    if (!next) next = hang_limit_ms_ + 1;  // aborts: this wait never returns
    AdvanceTo(*next, windows, failed_call);
    p = ProcessByHandle(process);
  }
}

bool SimProcesses::HasProcessEnded(Handle process) {
  const Process* p = ProcessByHandle(process);
  // A closed or unknown handle counts as ended, whereas GetExitCodeProcess returns false for it.
  return p == nullptr || p->ended_ms.has_value();
}

bool SimProcesses::GetExitCodeProcess(Handle process, std::uint32_t* code) {
  const Process* p = ProcessByHandle(process);
  if (p == nullptr) return false;
  *code = p->ended_ms ? p->script.exit_code : kStillActive;
  return true;
}

platform::LocalTime SimProcesses::LocalTime() const {
  // Days of each month; the simulated runs cross no leap day but February's.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  platform::LocalTime t = local_base_;
  // Part seconds are dropped. From 1 March 02:00:00, 90,000,000 ms give 7,200 + 90,000 = 97,200
  // seconds: one day and 10,800 seconds, so 2 March 03:00:00.
  std::uint64_t seconds = t.hour * 3600u + t.minute * 60u + t.second + now_ms_ / 1000;
  std::uint64_t days = seconds / 86400;
  seconds %= 86400;
  t.hour = static_cast<std::uint16_t>(seconds / 3600);
  t.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
  t.second = static_cast<std::uint16_t>(seconds % 60);
  while (days-- > 0) {
    const bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    const int length = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    // Rolls over one day at a time: 31 December becomes day 32, then day 1 of month 13, then 1
    // January of the next year.
    if (++t.day > length) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  return t;
}

void SimProcesses::Sleep(std::uint32_t milliseconds, SimWindows& windows,
                         std::size_t failed_call) {
  // A message does not cut the sleep short; it stays pending for the next wait.
  AdvanceTo(now_ms_ + milliseconds, windows, failed_call);
}

}  // namespace sim

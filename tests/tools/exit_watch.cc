// For the benchmark, not part of the product: when a process ended, as
// Wine's server recorded it. Opens the process whose id is EXIT_WATCH_PID,
// logs "watching" to EXIT_WATCH_LOG, waits for its end without polling,
// and logs "exited <ms>": the exit time GetProcessTimes reports, on the
// clock of the tick count and of Wine's trace. The tick count itself will
// not do: while no program asks Wine's server for anything it moves in
// steps of about 16 ms, so a program that reads it after a sleep (the
// stand-in tool at its end) may read a time up to 16 ms old. The exit time
// is on the system clock, to the 100 ns, and moves to the tick count's by
// one reading of the system clock beside the performance counter, which
// Wine counts on the tick count's base.
#include <windows.h>

#include "tests/tools/tool_log.h"

namespace {
ULONGLONG Ticks100ns(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}
}  // namespace

int main() {
  const std::string log = EnvOr("EXIT_WATCH_LOG", "");
  HANDLE process =
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE,
                    static_cast<DWORD>(EnvInt("EXIT_WATCH_PID", 0)));
  if (process == nullptr) {
    LogLine(log, "no process");
    return 1;
  }
  LogLine(log, "watching");
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    LogLine(log, "no exit time");
    return 1;
  }
  FILETIME now = {};
  LARGE_INTEGER counter = {}, frequency = {};
  ::GetSystemTimeAsFileTime(&now);
  (void)::QueryPerformanceCounter(&counter);
  (void)::QueryPerformanceFrequency(&frequency);
  const ULONGLONG hz = static_cast<ULONGLONG>(frequency.QuadPart);
  const ULONGLONG count = static_cast<ULONGLONG>(counter.QuadPart);
  const ULONGLONG counter_100ns =
      count / hz * 10000000 + count % hz * 10000000 / hz;
  const ULONGLONG exit_100ns =
      counter_100ns - (Ticks100ns(now) - Ticks100ns(exited));
  // The tick count's 32 bits, as the tools and Wine's trace print them.
  LogLine(log, "exited " + Num(static_cast<DWORD>(exit_100ns / 10000)));
  ::CloseHandle(process);
  return 0;
}

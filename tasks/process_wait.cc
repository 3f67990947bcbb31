#include "tasks/process_wait.h"

#include <algorithm>

#include "platform/handles.h"
#include "platform/os.h"
#include "tasks/stopwatch.h"

using platform::TheOs;

namespace {
// A late wake after a piece of up to 2^32 - 1 ms would wrap the stopwatch's
// 32-bit tick difference and lose 49.7 days; half that leaves room for any
// lateness.
constexpr std::uint64_t kLongestPieceMs = std::uint64_t{1} << 31;
// How often the tool is looked at once the system's wait has failed.
constexpr std::uint32_t kFallbackPollMs = 250;
}  // namespace

namespace {

ToolRun Ended(platform::Handle process) {
  ToolRun run;
  run.end = ToolRun::End::kEnded;
  run.code_known = TheOs().GetExitCodeProcess(process, &run.exit_code);
  return run;
}

ToolRun TimeLimit() {
  ToolRun run;
  run.end = ToolRun::End::kTimeLimit;
  return run;
}

}  // namespace

ToolRun RunHiddenWait(const std::string& sCommandLine, std::int32_t l_TimeLimit,
                      ToolWatcher* watcher) {
  platform::Os& os = TheOs();
  Stopwatch watch;
  const std::uint64_t limit_ms =
      l_TimeLimit > 0 ? static_cast<std::uint64_t>(l_TimeLimit) * 1000 : 0;

  platform::ScopedProcessInformation process;
  platform::LaunchedProcess launched;
  // The handle comes from the launch itself, so a reused process id can
  // never make the wait watch some other program. A command line that
  // CreateProcess would refuse is not handed to it.
  if (platform::CommandLineFits(sCommandLine) &&
      os.CreateProcess(sCommandLine, platform::kSwHide, &launched)) {
    process.Take(launched);
  }
  process.thread.reset();
  if (!process.process.is_valid()) {
    os.ProcessPendingMessages();
    return ToolRun();
  }
  if (watcher != nullptr) watcher->Started();

  for (;;) {
    os.ProcessPendingMessages();
    if (os.HasProcessEnded(process.process.get())) {
      return Ended(process.process.get());
    }
    if (l_TimeLimit < 0) return TimeLimit();
    std::uint32_t timeout_ms = platform::kInfinite;
    if (l_TimeLimit > 0) {
      const std::uint64_t elapsed_ms = watch.ElapsedMs();
      if (elapsed_ms > limit_ms) return TimeLimit();
      // Wake just past the limit; long limits are waited for in pieces.
      timeout_ms = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(limit_ms - elapsed_ms + 1, kLongestPieceMs));
    }
    if (os.WaitForProcessOrMessage(process.process.get(), timeout_ms) ==
        platform::WaitResult::kFailed) {
      // Ending here would start the next tool, or restart Windows, under a
      // tool still at work; the handle itself still tells when it ends.
      os.Sleep(static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kFallbackPollMs, timeout_ms)));
    }
  }
}

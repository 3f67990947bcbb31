// Stand-in for the disk checker and the defragmenter: records its command
// line, the tick at start and end, and whether its window was to be shown,
// runs for STANDIN_MS milliseconds, and exits with STANDIN_EXIT (0 unless
// given; a given code is also logged with the end).
#include <windows.h>

#include "tests/tools/tool_log.h"

int main() {
  const std::string log = EnvOr("STANDIN_LOG", "");
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  ::GetStartupInfoA(&si);
  const bool hidden = (si.dwFlags & STARTF_USESHOWWINDOW) != 0 &&
                      si.wShowWindow == SW_HIDE;
  LogLine(log, "start " + Num(::GetTickCount()) + " pid " +
                   Num(::GetCurrentProcessId()) +
                   (hidden ? " hidden" : " shown") + " cmd " +
                   ::GetCommandLineA());
  ::Sleep(static_cast<DWORD>(EnvInt("STANDIN_MS", 500)));
  const std::string exit_code = EnvOr("STANDIN_EXIT", "");
  LogLine(log, "end " + Num(::GetTickCount()) + " pid " +
                   Num(::GetCurrentProcessId()) +
                   (exit_code.empty() ? "" : " exit " + exit_code));
  return EnvInt("STANDIN_EXIT", 0);
}

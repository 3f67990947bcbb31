// The baseline for the benchmark, not part of the product: a waiter that
// does what a plain reading of the launch-and-wait asks for. It launches
// POLL_CMD hidden, opens the process by its id for
// PROCESS_QUERY_INFORMATION, and polls its exit code with no pause,
// processing pending messages on every poll, until the code is no longer
// STILL_ACTIVE. Logs "waited <tick>" to POLL_LOG when the wait ends.
#include <windows.h>

#include <vector>

#include "tests/tools/tool_log.h"

int main() {
  const std::string command = EnvOr("POLL_CMD", "");
  std::vector<char> writable(command.begin(), command.end());
  writable.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  DWORD id = 0;
  if (::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &si, &pi)) {
    id = pi.dwProcessId;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
  DWORD code = 0;
  for (;;) {
    (void)::GetExitCodeProcess(process, &code);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    if (code != STILL_ACTIVE) break;
  }
  LogLine(EnvOr("POLL_LOG", ""), "waited " + Num(::GetTickCount()));
  if (process != nullptr) ::CloseHandle(process);
  return 0;
}

// Stand-in for the management console with its defragmenter snap-in. It
// shows a window, takes the focus, and once it has seen Alt+A and then D as
// typed characters, shows a visible top-level window titled "Defragmentation
// Complete" MMC_DONE_MS later. Every character it receives is logged.
//
// MMC_MODE: "normal"; "nofocus" (shows its window without taking the focus);
// "exit" (ends after MMC_EXIT_MS, 1500 by default, without a completion
// window). MMC_EXIT_MS ends any mode's run after that long.
#include <windows.h>

#include "tests/tools/tool_log.h"

namespace {

std::string g_log;
std::string g_typed;
bool g_started = false;
const UINT_PTR kDoneTimer = 1;
const UINT_PTR kExitTimer = 2;

LRESULT CALLBACK ConsoleProc(HWND window, UINT message, WPARAM wparam,
                             LPARAM lparam) {
  switch (message) {
    case WM_SYSCHAR:
    case WM_CHAR: {
      const std::string key =
          std::string(message == WM_SYSCHAR ? "%" : "") +
          static_cast<char>(wparam);
      LogLine(g_log, "key " + key);
      g_typed += key + " ";
      if (!g_started && g_typed.find("%A D ") != std::string::npos) {
        g_started = true;
        ::SetTimer(window, kDoneTimer,
                   static_cast<UINT>(EnvInt("MMC_DONE_MS", 700)), nullptr);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Keep Alt from opening a system menu that would take the keys.
      return 0;
    case WM_TIMER:
      ::KillTimer(window, wparam);
      if (wparam == kDoneTimer) {
        HWND done = ::CreateWindowExA(0, "QvaStandinDone",
                                      "Defragmentation Complete",
                                      WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                      nullptr, nullptr,
                                      ::GetModuleHandleA(nullptr), nullptr);
        ::ShowWindow(done, SW_SHOWNOACTIVATE);
        LogLine(g_log, "complete " + Num(::GetTickCount()));
      } else if (wparam == kExitTimer) {
        LogLine(g_log, "exit " + Num(::GetTickCount()));
        ::PostQuitMessage(0);
      }
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main() {
  g_log = EnvOr("STANDIN_LOG", "");
  const std::string mode = EnvOr("MMC_MODE", "normal");
  LogLine(g_log, "start " + Num(::GetTickCount()) + " pid " +
                     Num(::GetCurrentProcessId()) + " cmd " +
                     ::GetCommandLineA());
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ConsoleProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QvaStandinConsole";
  ::RegisterClassA(&wc);
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.lpszClassName = "QvaStandinDone";
  ::RegisterClassA(&wc);

  ::Sleep(static_cast<DWORD>(EnvInt("MMC_START_MS", 100)));
  HWND console = ::CreateWindowExA(0, "QvaStandinConsole", "Disk Defragmenter",
                                   WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                   nullptr, instance, nullptr);
  if (mode == "nofocus") {
    ::ShowWindow(console, SW_SHOWNOACTIVATE);
  } else {
    ::ShowWindow(console, SW_SHOWNORMAL);
    ::SetForegroundWindow(console);
    ::SetFocus(console);
  }
  LogLine(g_log, "window " + Num(::GetTickCount()));
  const int exit_ms = EnvInt("MMC_EXIT_MS", mode == "exit" ? 1500 : 0);
  if (exit_ms > 0) {
    ::SetTimer(console, kExitTimer, static_cast<UINT>(exit_ms), nullptr);
  }
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

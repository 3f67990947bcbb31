// A window of the test that holds the keyboard focus (taking it back every
// 50 ms) and logs every character it receives: where keystrokes must never
// go. Ends after DECOY_MS.
#include <windows.h>

#include "tests/tools/tool_log.h"

namespace {

// Filled by main before the window is created, because DecoyProc gets no parameter that could
// carry it.
std::string g_log;

LRESULT CALLBACK DecoyProc(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) {
  switch (message) {
    case WM_CHAR:
    case WM_SYSCHAR:
    // Typing a lower-case "a" leaves two entries, WM_KEYDOWN with 65 and then WM_CHAR with 97
    // posted by TranslateMessage; a key that makes no character still leaves its key-down.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      LogLine(g_log, "decoy-key " + Num(message) + " " + Num(wparam));
      // Not passing these on keeps DefWindowProcA from acting on Alt combinations, such as closing
      // the window on Alt+F4.
      return 0;
    case WM_TIMER:
      // Timer 2 ends the run; timer 1 retakes the foreground only when another window has it.
      if (wparam == 2) {
        ::PostQuitMessage(0);
      } else if (::GetForegroundWindow() != window) {
        ::SetForegroundWindow(window);
        ::SetFocus(window);
      }
      return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main() {
  g_log = EnvOr("DECOY_LOG", "");
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DecoyProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QvaDecoy";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, "QvaDecoy", "Untitled - Notepad",
                                  WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                  nullptr, instance, nullptr);
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::SetForegroundWindow(window);
  ::SetFocus(window);
  ::SetTimer(window, 1, 50, nullptr);
  ::SetTimer(window, 2, static_cast<UINT>(EnvInt("DECOY_MS", 20000)), nullptr);
  LogLine(g_log, "decoy-ready " + Num(::GetTickCount()));
  MSG msg;
  // Comparing with 0 ends the loop on WM_QUIT and also on the -1 of an error.
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

// Programs launched hidden, waited for while this thread's messages are
// served, and the clock.
#include "platform/win32/win32.h"

namespace platform {
namespace {

// QS_ALLINPUT as Windows 98 and 2000 know it. The cross compiler's headers
// add QS_RAWINPUT (0x400), which those systems reject.
constexpr UINT kWakeMask = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON |
                           QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY |
                           QS_SENDMESSAGE;
static_assert(kWakeMask == 0xFF, "wake mask of Windows 98 and 2000");

}  // namespace

bool Win32::CreateProcess(const std::string& command_line, int show,
                          LaunchedProcess* out) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into the command line.
  std::vector<char> writable(command_line.c_str(),
                             command_line.c_str() + command_line.size() + 1);
  if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &si, &pi)) {
    return false;
  }
  out->process = FromHandle(pi.hProcess);
  out->thread = FromHandle(pi.hThread);
  out->id = pi.dwProcessId;
  return true;
}

bool Win32::CloseHandle(Handle handle) {
  return ::CloseHandle(ToHandle(handle)) != FALSE;
}

WaitResult Win32::WaitForProcessOrMessage(Handle process,
                                          std::uint32_t timeout_ms) {
  HANDLE handle = ToHandle(process);
  switch (
      ::MsgWaitForMultipleObjects(1, &handle, FALSE, timeout_ms, kWakeMask)) {
    case WAIT_OBJECT_0:
      return WaitResult::kProcessEnded;
    case WAIT_OBJECT_0 + 1:
      return WaitResult::kMessage;
    case WAIT_TIMEOUT:
      return WaitResult::kTimeout;
    default:
      return WaitResult::kFailed;
  }
}

bool Win32::HasProcessEnded(Handle process) {
  // A handle that cannot be waited on cannot be watched any longer.
  return ::WaitForSingleObject(ToHandle(process), 0) != WAIT_TIMEOUT;
}

void Win32::ProcessPendingMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

std::uint32_t Win32::TickCount() { return ::GetTickCount(); }

bool Win32::GetExitCodeProcess(Handle process, std::uint32_t* code) {
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(ToHandle(process), &exit_code)) return false;
  *code = exit_code;
  return true;
}

LocalTime Win32::GetLocalTime() {
  SYSTEMTIME st = {};
  ::GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  return t;
}

void Win32::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform

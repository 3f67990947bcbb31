// Windows and keystrokes, through user32's ANSI entry points.
#include "platform/win32/win32.h"

namespace platform {
namespace {

// Window handles carry 32 significant bits on 64-bit Windows too, and are
// sign-extended there; widening the signed 32-bit value does the same.
HWND ToHwnd(HWnd window) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
}
HWnd FromHwnd(HWND window) {
  // The narrowing drops only copies of the sign bit, so ToHwnd restores the same handle.
  return static_cast<HWnd>(reinterpret_cast<INT_PTR>(window));
}

// Only queues the event; nothing reaches the keyboard input until SendKeys passes the whole list
// to SendInput.
void Key(WORD vk, bool up, std::vector<INPUT>* inputs) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, 0));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  inputs->push_back(input);
}

}  // namespace

HWnd Win32::GetDesktopWindow() { return FromHwnd(::GetDesktopWindow()); }

HWnd Win32::GetWindow(HWnd window, std::uint32_t command) {
  return FromHwnd(::GetWindow(ToHwnd(window), command));
}

// max_count includes the NUL, and a longer title is cut to fit. An empty title gives 0, just as a
// failure does.
int Win32::GetWindowText(HWnd window, char* buffer, int max_count) {
  return ::GetWindowTextA(ToHwnd(window), buffer, max_count);
}

bool Win32::SetWindowText(HWnd window, const std::string& text) {
  return ::SetWindowTextA(ToHwnd(window), text.c_str()) != FALSE;
}

bool Win32::IsWindowVisible(HWnd window) {
  return ::IsWindowVisible(ToHwnd(window)) != FALSE;
}

bool Win32::ShowWindow(HWnd window, int show) {
  // The result tells whether the window was visible before the call, not whether the call worked.
  return ::ShowWindow(ToHwnd(window), show) != FALSE;
}

HWnd Win32::GetForegroundWindow() { return FromHwnd(::GetForegroundWindow()); }

std::uint32_t Win32::GetWindowProcessId(HWnd window) {
  DWORD process_id = 0;
  if (::GetWindowThreadProcessId(ToHwnd(window), &process_id) == 0) return 0;
  return process_id;
}

bool Win32::SendKeys(const std::string& keys) {
  std::vector<INPUT> inputs;
  bool alt = false;
  // A '%' holds Alt for the next character only. "%fx" queues Alt down, F down, F up, Alt up, X
  // down, X up.
  for (const char c : keys) {
    if (c == '%') {
      alt = true;
      continue;
    }
    const SHORT scan = ::VkKeyScanA(c);
    // The keyboard layout has no key for this character. Nothing has been sent yet, so the text is
    // refused as a whole rather than half typed.
    if (scan == -1) return false;
    const WORD vk = LOBYTE(scan);
    const bool shift = (HIBYTE(scan) & 1) != 0;
    if (alt) Key(VK_MENU, false, &inputs);
    if (shift) Key(VK_SHIFT, false, &inputs);
    Key(vk, false, &inputs);
    Key(vk, true, &inputs);
    if (shift) Key(VK_SHIFT, true, &inputs);
    if (alt) Key(VK_MENU, true, &inputs);
    alt = false;
  }
  // Empty text, or a lone '%', leaves nothing to send and counts as done.
  if (inputs.empty()) return true;
  // One call for the whole list keeps the user's own keystrokes from falling between these events.
  // A smaller count returned means that some were not inserted.
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(),
                     sizeof(INPUT)) == inputs.size();
}

}  // namespace platform

#include "system/window.h"

#include <algorithm>
#include <cstdint>

using platform::HWnd;
using platform::TheOs;

constinit std::unique_ptr<Window> gWindow;
constinit std::unique_ptr<Windows> gWindows;

namespace {
constexpr int kTitleBufferChars = 255;
// More top-level windows than a session can hold (Windows caps a session's
// user objects, windows among them, at 65,536): a walk that gets this far
// has been led round in a circle by a z-order that changed under it.
constexpr std::uint32_t kMostWindowsVisited = 65536;
}  // namespace

std::string Window::Text() const {
  char buffer[kTitleBufferChars] = {};
  const int n = TheOs().GetWindowText(hWnd, buffer, kTitleBufferChars);
  // Trust the count only as far as the buffer goes.
  const int copied = std::clamp(n, 0, kTitleBufferChars - 1);
  return std::string(buffer, static_cast<std::size_t>(copied));
}

void Window::SetText(const std::string& vNewValue) const {
  (void)TheOs().SetWindowText(hWnd, vNewValue);
}

Truth Window::Visible() const {
  return TheOs().IsWindowVisible(hWnd) ? kTrue : kFalse;
}

void Window::SetVisible(Truth bVis) const {
  (void)TheOs().ShowWindow(hWnd, bVis != 0 ? platform::kSwShow
                                           : platform::kSwHide);
}

HWnd Windows::DesktopWindow() const { return TheOs().GetDesktopWindow(); }

HWnd Windows::ChildWindow(HWnd hwndParent) const {
  return TheOs().GetWindow(hwndParent, platform::kGwChild);
}

HWnd Windows::NextWindow(HWnd hWnd) const {
  return TheOs().GetWindow(hWnd, platform::kGwHwndNext);
}

std::optional<Truth> Windows::IsWindowVisible(const std::string& vsTitle) const {
  if (!gWindow) return std::nullopt;
  std::uint32_t visited = 0;
  for (HWnd h = ChildWindow(DesktopWindow()); h != 0; h = NextWindow(h)) {
    // Windows warns that GetWindow can cycle when the z-order changes during
    // the walk; this look then gives no answer, and the next starts afresh.
    if (visited++ == kMostWindowsVisited) return std::nullopt;
    gWindow->hWnd = h;
    const std::string title = gWindow->Text();
    const std::int32_t visible = gWindow->Visible();
    // Hidden windows and untitled ones are passed over before comparing.
    if ((static_cast<std::int32_t>(title.size()) & visible) == 0) continue;
    if (title == vsTitle) return kTrue;
  }
  return kFalse;
}

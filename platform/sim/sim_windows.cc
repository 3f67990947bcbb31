/*
 * Models the desktop's windows as one ordered list, newest first, in which parent handles form the
 * tree. The seam methods walk and change that list, and side tables keyed by window or by
 * keystrokes override single answers or move the focus. Timed changes wait in tables of their own
 * until ShowDue is called with a time that has reached them.
 */
#include "platform/sim/sim_windows.h"

#include <algorithm>
#include <cstring>

namespace sim {

// --- Set-up and inspection ------------------------------------------------

HWnd SimWindows::AddWindow(const std::string& title, bool visible,
                           HWnd parent) {
  return NewWindow(title, visible, parent, 0);
}

void SimWindows::ShowWindowLater(HWnd window, std::uint64_t at_ms) {
  // A second call for the same window replaces the earlier time.
  show_later_[window] = at_ms;
}

// --- For the processes and the clock --------------------------------------

HWnd SimWindows::NewWindow(const std::string& title, bool visible,
                           HWnd parent, std::uint32_t process) {
  const HWnd handle = next_window_;
  next_window_ += 0x10;
  // Inserting at the front puts a new window ahead of its older siblings when GetWindow walks the
  // list.
  windows_.insert(windows_.begin(),
                  Window{handle, title, visible, parent, process});
  return handle;
}

void SimWindows::CloseWindowsOf(std::uint32_t process) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [&](const Window& w) {
                                  return w.process == process;
                                }),
                 windows_.end());
  // The foreground window may have just gone; without this reset, SendKeys would go on recording
  // its stale handle.
  if (FindWindow(foreground_) == nullptr) foreground_ = 0;
}

std::optional<std::uint64_t> SimWindows::NextShowAfter(std::uint64_t ms) const {
  std::optional<std::uint64_t> next;
  for (const auto& [window, at] : show_later_) {
    // Strictly later times only: with shows at 50, 100 and 200, asking after 100 gives 200.
    if (at > ms && (!next || at < *next)) next = at;
  }
  return next;
}

void SimWindows::ShowDue(std::uint64_t now_ms) {
  for (auto it = loops_later_.begin(); it != loops_later_.end();) {
    if (it->second.second <= now_ms) {
      loops_[it->first] = it->second.first;
      it = loops_later_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = show_later_.begin(); it != show_later_.end();) {
    if (it->second <= now_ms) {
      // The window may have closed in the meantime; its entry is dropped all the same.
      if (Window* w = FindWindow(it->first)) w->visible = true;
      it = show_later_.erase(it);
    } else {
      ++it;
    }
  }
}

// The pointer leads into the list, so don't keep it across NewWindow or CloseWindowsOf, which can
// shift the entries.
SimWindows::Window* SimWindows::FindWindow(HWnd window) {
  for (Window& w : windows_) {
    if (w.handle == window) return &w;
  }
  return nullptr;
}

// --- The seam -------------------------------------------------------------

HWnd SimWindows::GetWindow(HWnd window, std::uint32_t command) {
  const HWnd parent = window == kDesktop ? 0 : window;
  if (command == platform::kGwChild) {
    if (window != kDesktop && FindWindow(window) == nullptr) return 0;
    for (const Window& w : windows_) {
      if (w.parent == parent) return w.handle;
    }
    return 0;
  }
  if (command == platform::kGwHwndNext) {
    const Window* current = FindWindow(window);
    if (current == nullptr) return 0;
    // An entry here replaces the real next sibling, so a caller's walk can be led back to a window
    // it has already seen.
    if (const auto loop = loops_.find(window); loop != loops_.end()) {
      return loop->second;
    }
    bool after = false;
    for (const Window& w : windows_) {
      // Tested before the flag is set, so a window is not its own successor. With top-level 0x120,
      // a child 0x110 and top-level 0x100 in that order, the window after 0x120 is 0x100.
      if (after && w.parent == current->parent) return w.handle;
      if (w.handle == window) after = true;
    }
  }
  return 0;
}

int SimWindows::GetWindowText(HWnd window, char* buffer, int max_count) {
  const Window* w = FindWindow(window);
  if (w == nullptr || max_count <= 0) return 0;
  // One place is kept for the NUL: "Setup" with a max_count of 4 gives "Set" and returns 3. The
  // check above keeps max_count - 1 from going negative and wrapping to a huge size.
  const std::size_t n =
      std::min(w->title.size(), static_cast<std::size_t>(max_count - 1));
  std::memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  // Overrides only the returned count; the buffer still holds the real text.
  if (const auto it = title_counts_.find(window); it != title_counts_.end()) {
    return it->second;
  }
  return static_cast<int>(n);
}

bool SimWindows::SetWindowText(HWnd window, const std::string& text) {
  Window* w = FindWindow(window);
  if (w == nullptr) return false;
  w->title = text;
  return true;
}

bool SimWindows::IsWindowVisible(HWnd window) {
  const Window* w = FindWindow(window);
  while (w != nullptr) {
    if (!w->visible) return false;
    if (w->parent == 0) return true;
    w = FindWindow(w->parent);
  }
  // Reached for an unknown window, or when a parent up the chain is no longer in the list.
  return false;
}

bool SimWindows::ShowWindow(HWnd window, int show) {
  Window* w = FindWindow(window);
  if (w == nullptr) return false;
  // A command past SW_MAX (11) is refused and changes nothing.
  if (show < 0 || show > 11) return false;
  const bool was_visible = w->visible;
  w->visible = show != platform::kSwHide;
  return was_visible;
}

std::uint32_t SimWindows::GetWindowProcessId(HWnd window) {
  const Window* w = FindWindow(window);
  return w == nullptr ? 0 : w->process;
}

std::uint32_t SimWindows::SendKeys(const std::string& keys) {
  const Window* focus = FindWindow(foreground_);
  // Taken before the focus can move below, so the record and the result name the process that had
  // the focus when the keys were sent, or 0 without a foreground window.
  const std::uint32_t pid = focus == nullptr ? 0 : focus->process;
  keystrokes_.push_back(Keystrokes{keys, foreground_, pid});
  if (const auto it = focus_after_keys_.find(keys);
      it != focus_after_keys_.end()) {
    foreground_ = it->second;
  }
  return pid;
}

}  // namespace sim


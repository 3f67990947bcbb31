// Windows on the screen, as user32's ANSI functions show them: top-level
// windows and their children in z-order, the foreground window that holds
// the keyboard focus, and the keystrokes typed into it. The windows of a
// simulated program come and go with it (sim_processes.h); the others are
// the test's own, of process 0.
//
// Windows behaviours it enforces:
// - A new window comes on top of the z-order; GetWindow walks the children
//   of a window, the desktop's being the top-level ones, in that order, and
//   gives 0 for a window that no longer exists.
// - A window is visible only when it and every parent are.
// - ShowWindow answers whether the window was visible before; a command past
//   SW_MAX is refused and changes nothing.
// - GetWindowText copies at most max_count - 1 characters and a NUL.
// - Keystrokes go to whatever window holds the focus, not to one the sender
//   chose, and are not waited for.
// - A z-order that changes during a walk can lead GetWindow(GW_HWNDNEXT) in
//   a circle, as Windows warns: from the time LoopZOrderAt sets, the window
//   after `from` is `to`.
#ifndef QVA_PLATFORM_SIM_SIM_WINDOWS_H_
#define QVA_PLATFORM_SIM_SIM_WINDOWS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace sim {

using platform::HWnd;

struct Keystrokes {
  std::string keys;
  HWnd window = 0;          // the focus window that received them
  std::uint32_t process = 0;  // its process id; 0 for windows of the test
};

class SimWindows {
 public:
  static constexpr HWnd kDesktop = 0x10010;

  // --- Set-up and inspection.
  // Windows of the test itself (process 0), placed on top of the z-order.
  HWnd AddWindow(const std::string& title, bool visible, HWnd parent = 0);
  void SetForeground(HWnd window) { foreground_ = window; }
  // A misbehaving window: its title query copies as usual but returns
  // `count` as the number of characters copied.
  void ReportTitleCount(HWnd window, int count) { title_counts_[window] = count; }
  void ShowWindowLater(HWnd window, std::uint64_t at_ms);
  // From `at_ms` on, GetWindow(`from`, GW_HWNDNEXT) gives `to`, a window
  // above it, and a walk goes round for ever.
  void LoopZOrderAt(HWnd from, HWnd to, std::uint64_t at_ms) {
    loops_later_[from] = {to, at_ms};
  }
  // Once keystrokes `keys` have been sent, `window` takes the focus.
  void FocusAfterKeys(const std::string& keys, HWnd window) {
    focus_after_keys_[keys] = window;
  }
  const std::vector<Keystrokes>& keystrokes() const { return keystrokes_; }

  // --- For the processes and the clock (sim_processes.h).
  // A window of `process` (0: of the test), on top of the z-order.
  HWnd NewWindow(const std::string& title, bool visible, HWnd parent,
                 std::uint32_t process);
  // The windows of a process that has ended go with it, and the focus with
  // them.
  void CloseWindowsOf(std::uint32_t process);
  // The first time after `ms` at which a window shown later (ShowWindowLater)
  // shows; and showing those whose time has come.
  std::optional<std::uint64_t> NextShowAfter(std::uint64_t ms) const;
  void ShowDue(std::uint64_t now_ms);

  // --- The seam's window and input members.
  HWnd GetDesktopWindow() const { return kDesktop; }
  HWnd GetWindow(HWnd window, std::uint32_t command);
  int GetWindowText(HWnd window, char* buffer, int max_count);
  bool SetWindowText(HWnd window, const std::string& text);
  bool IsWindowVisible(HWnd window);
  bool ShowWindow(HWnd window, int show);
  HWnd GetForegroundWindow() const { return foreground_; }
  std::uint32_t GetWindowProcessId(HWnd window);
  // Types `keys` into the focus window, which FocusAfterKeys may then move;
  // returns the process of the window that received them (0: a window of
  // the test, or none), whose program reacts to them (sim_processes.h).
  std::uint32_t SendKeys(const std::string& keys);

 private:
  struct Window {
    HWnd handle = 0;
    std::string title;
    bool visible = false;
    HWnd parent = 0;
    std::uint32_t process = 0;
  };

  Window* FindWindow(HWnd window);

  std::vector<Window> windows_;  // z-order, top first
  std::map<HWnd, std::uint64_t> show_later_;
  std::map<HWnd, std::pair<HWnd, std::uint64_t>> loops_later_;  // from -> to, at
  std::map<HWnd, HWnd> loops_;  // from -> to, in force
  std::map<HWnd, int> title_counts_;
  HWnd next_window_ = 0x20000;
  HWnd foreground_ = 0;
  std::map<std::string, HWnd> focus_after_keys_;
  std::vector<Keystrokes> keystrokes_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_WINDOWS_H_

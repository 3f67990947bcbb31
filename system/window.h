// Window and Windows: one window by its handle, and the walk over the
// top-level windows that looks for a visible one with an exact title.
#ifndef QVA_SYSTEM_WINDOW_H_
#define QVA_SYSTEM_WINDOW_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/os.h"
#include "system/truth.h"

// One window, named by its handle. Every read asks Windows afresh; failures
// are passed over (an unreadable title is empty, an unknown window hidden).
class Window {
 public:
  platform::HWnd hWnd = 0;

  // The title, cut to its first 254 characters.
  std::string Text() const;
  void SetText(const std::string& vNewValue) const;
  Truth Visible() const;
  void SetVisible(Truth bVis) const;
};

// The top-level windows. Unlike Window, a failure here is the caller's:
// members give no result (std::nullopt) and the caller skips its step.
class Windows {
 public:
  platform::HWnd DesktopWindow() const;
  // The top-most child of `hwndParent`; 0 when it has none.
  platform::HWnd ChildWindow(platform::HWnd hwndParent) const;
  // The next window below `hWnd` in the z-order; 0 after the last.
  platform::HWnd NextWindow(platform::HWnd hWnd) const;
  // True when a visible top-level window is titled exactly `vsTitle` (case
  // and blanks count). Each window examined is written into gWindow.hWnd, so
  // after a match it holds that window. No result when gWindow is missing,
  // or when the walk passes 65,536 windows without reaching the end: the
  // z-order changed under it and led it in a circle.
  std::optional<Truth> IsWindowVisible(const std::string& vsTitle) const;
};

// Program-wide objects; Main creates them and the Windows 2000 run creates
// them afresh.
extern std::unique_ptr<Window> gWindow;
extern std::unique_ptr<Windows> gWindows;

#endif  // QVA_SYSTEM_WINDOW_H_

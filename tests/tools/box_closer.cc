// Finds the program's reminder box by its caption, logs its caption, text,
// buttons and icon, and dismisses it with OK. Gives up after BOX_WAIT_MS.
// The icon counts only when the box's icon control holds one: Wine's box
// has that control whether an icon was asked for or not.
#include <windows.h>

#include "tests/tools/tool_log.h"

namespace {

struct Found {
  std::string log;
};

BOOL CALLBACK LogChild(HWND child, LPARAM param) {
  const Found* found = reinterpret_cast<const Found*>(param);
  char cls[64] = {};
  char text[512] = {};
  ::GetClassNameA(child, cls, sizeof cls);
  ::GetWindowTextA(child, text, sizeof text);
  const LONG style = ::GetWindowLongA(child, GWL_STYLE);
  const bool icon = (style & SS_TYPEMASK) == SS_ICON &&
                    lstrcmpiA(cls, "Static") == 0 &&
                    ::SendMessageA(child, STM_GETICON, 0, 0) != 0;
  LogLine(found->log, std::string("child class=") + cls + " id=" +
                          Num(static_cast<unsigned long>(::GetDlgCtrlID(child))) +
                          " icon=" + (icon ? "1" : "0") + " text=" + text);
  return TRUE;
}

}  // namespace

int main() {
  Found found{EnvOr("BOX_LOG", "")};
  const std::string caption = EnvOr("BOX_CAPTION", "Quarvel");
  const DWORD limit = static_cast<DWORD>(EnvInt("BOX_WAIT_MS", 20000));
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < limit) {
    HWND box = ::FindWindowA(nullptr, caption.c_str());
    if (box != nullptr && ::IsWindowVisible(box)) {
      LogLine(found.log, "box caption=" + caption);
      ::EnumChildWindows(box, LogChild, reinterpret_cast<LPARAM>(&found));
      ::Sleep(200);
      ::PostMessageA(box, WM_COMMAND, IDOK, 0);
      LogLine(found.log, "dismissed");
      return 0;
    }
    ::Sleep(50);
  }
  LogLine(found.log, "no box");
  return 1;
}

// Which family of Windows runs the program: some calls take, and some
// limits count, differently on 98 and ME.
#ifndef QVA_PLATFORM_WIN32_FAMILY_H_
#define QVA_PLATFORM_WIN32_FAMILY_H_

#include <windows.h>

namespace platform {

// True on the NT family (2000, XP); false on 98 and ME, and where Windows
// does not say.
inline bool RunsOnNt() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  return ::GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace platform

#endif  // QVA_PLATFORM_WIN32_FAMILY_H_

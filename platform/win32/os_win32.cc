// The one Win32 instance, the process's end, and the staging program's
// calls, which go to staging_win32.cc in qvstage.exe and to
// staging_none.cc in qva.exe.
#include "platform/win32/os_win32.h"

#include "platform/win32/staging_win32.h"
#include "platform/win32/win32.h"

namespace platform {

bool Win32::GetWindowsDirectory(std::string* path) {
  return staging::GetWindowsDirectory(path);
}

bool Win32::GetModuleFileName(std::string* path) {
  return staging::GetModuleFileName(path);
}

bool Win32::CreateShortcut(const std::string& link, const std::string& target,
                           const std::string& working_folder) {
  return staging::CreateShortcut(link, target, working_folder);
}

std::string Win32::GetCommandLine() { return staging::GetCommandLine(); }

bool Win32::WriteOutput(const std::string& text) {
  return staging::WriteOutput(text);
}

bool Win32::WriteError(const std::string& text) {
  return staging::WriteError(text);
}

Os& Win32Os() {
  // Constant-initialised and never destroyed: nothing runs before the entry
  // point to construct it.
  static constinit Win32 os;
  return os;
}

void EndProcess(unsigned exit_code) { ::ExitProcess(exit_code); }

}  // namespace platform

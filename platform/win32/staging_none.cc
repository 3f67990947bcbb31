// qva.exe's side of the staging calls: it makes none of them.
#include "platform/win32/staging_win32.h"

namespace platform::staging {

bool DecimalToText(std::int64_t, std::string*) { return false; }
bool GetWindowsDirectory(std::string*) { return false; }
bool GetModuleFileName(std::string*) { return false; }
bool CreateShortcut(const std::string&, const std::string&,
                    const std::string&) {
  return false;
}
std::string GetCommandLine() { return std::string(); }
bool WriteOutput(const std::string&) { return false; }
bool WriteError(const std::string&) { return false; }

}  // namespace platform::staging

// The calls that only the staging program makes (see the last group of
// platform::Os). staging_win32.cc makes them; qva.exe links
// staging_none.cc instead, which fails each, so that the product imports
// nothing of the shell or OLE for members it never calls.
#ifndef QVA_PLATFORM_WIN32_STAGING_WIN32_H_
#define QVA_PLATFORM_WIN32_STAGING_WIN32_H_

#include <cstdint>
#include <string>

namespace platform::staging {

bool DecimalToText(std::int64_t ten_thousandths, std::string* text);
bool GetWindowsDirectory(std::string* path);
bool GetModuleFileName(std::string* path);
bool CreateShortcut(const std::string& link, const std::string& target,
                    const std::string& working_folder);
std::string GetCommandLine();
bool WriteOutput(const std::string& text);
bool WriteError(const std::string& text);

}  // namespace platform::staging

#endif  // QVA_PLATFORM_WIN32_STAGING_WIN32_H_

// The real operating system behind the seam: the class Win32, private to
// this folder, whose members are defined in one file per area, as the
// simulation's parts are split (platform/sim/). Each forwards to the ANSI
// entry point of its call and hands back what Windows gives; the OLE
// Automation conversions, which have none, are given UTF-16.
#ifndef QVA_PLATFORM_WIN32_WIN32_H_
#define QVA_PLATFORM_WIN32_WIN32_H_

#include <windows.h>

// The seam's members carry the plain API names; the calls name the ANSI
// entry points explicitly.
#undef CreateProcess
#undef DeleteFile
#undef ExpandEnvironmentStrings
#undef GetCommandLine
#undef GetModuleFileName
#undef GetShortPathName
#undef GetVersionEx
#undef GetWindowText
#undef GetWindowsDirectory
#undef LookupPrivilegeValue
#undef MessageBox
#undef RegCreateKeyEx
#undef RegDeleteKey
#undef RegDeleteValue
#undef RegOpenKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef GetFileAttributes
#undef SetFileAttributes
#undef SetWindowText
#undef WritePrivateProfileString

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"

namespace platform {

// Kernel object handles cross the seam as plain integers.
inline HANDLE ToHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
inline Handle FromHandle(HANDLE handle) {
  return reinterpret_cast<Handle>(handle);
}

class Win32 final : public Os {
 public:
  // --- Registry (registry_win32.cc).
  long RegOpenKeyEx(HKey root, const std::string& sub_key,
                    std::uint32_t options, std::uint32_t access,
                    HKey* key) override;
  long RegQueryValueEx(HKey key, const std::string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size) override;
  long RegCreateKeyEx(HKey root, const std::string& sub_key,
                      std::uint32_t options, std::uint32_t access, HKey* key,
                      std::uint32_t* disposition) override;
  long RegSetValueEx(HKey key, const std::string& name, std::uint32_t type,
                     const void* data, std::uint32_t size) override;
  long RegDeleteKey(HKey root, const std::string& sub_key) override;
  long RegDeleteValue(HKey key, const std::string& name) override;
  long RegCloseKey(HKey key) override;

  // --- Conversions and memory (conversions_win32.cc).
  bool TextToDecimal(const std::string& text,
                     std::int64_t* ten_thousandths) override;
  bool TextToBool(const std::string& text, std::int16_t* value) override;
  bool DecimalToText(std::int64_t ten_thousandths, std::string* text) override;
  bool IsLeadByte(unsigned char byte) override;
  std::size_t PathLength(const std::string& path) override;
  std::size_t LargestBuffer() override;

  // --- Files (files_win32.cc).
  bool DeleteFile(const std::string& path) override;
  long SetFileAttributes(const std::string& path,
                         std::uint32_t attributes) override;
  long GetFileAttributes(const std::string& path,
                         std::uint32_t* attributes) override;
  bool FileExists(const std::string& path) override;
  bool ReadFileTail(const std::string& path, std::size_t count,
                    std::string* tail) override;
  bool AppendLines(const std::string& path,
                   const std::vector<std::string>& lines) override;
  bool WritePrivateProfileString(const std::string& section,
                                 const std::string& key,
                                 const std::string& value,
                                 const std::string& file) override;
  bool FlushPrivateProfile(const std::string& file) override;
  bool GetShortPathName(const std::string& long_path,
                        std::string* short_path) override;

  // --- Processes, waiting and the clock (processes_win32.cc).
  bool CreateProcess(const std::string& command_line, int show,
                     LaunchedProcess* out) override;
  bool CloseHandle(Handle handle) override;
  WaitResult WaitForProcessOrMessage(Handle process,
                                     std::uint32_t timeout_ms) override;
  bool HasProcessEnded(Handle process) override;
  void ProcessPendingMessages() override;
  std::uint32_t TickCount() override;
  bool GetExitCodeProcess(Handle process, std::uint32_t* code) override;
  LocalTime GetLocalTime() override;
  void Sleep(std::uint32_t milliseconds) override;

  // --- Windows and input (windows_win32.cc).
  HWnd GetDesktopWindow() override;
  HWnd GetWindow(HWnd window, std::uint32_t command) override;
  int GetWindowText(HWnd window, char* buffer, int max_count) override;
  bool SetWindowText(HWnd window, const std::string& text) override;
  bool IsWindowVisible(HWnd window) override;
  bool ShowWindow(HWnd window, int show) override;
  HWnd GetForegroundWindow() override;
  std::uint32_t GetWindowProcessId(HWnd window) override;
  bool SendKeys(const std::string& keys) override;

  // --- Session (session_win32.cc).
  Handle GetCurrentProcess() override;
  bool OpenProcessToken(Handle process, std::uint32_t access,
                        Handle* token) override;
  bool LookupPrivilegeValue(const std::string& system_name,
                            const std::string& name, Luid* luid) override;
  bool AdjustTokenPrivileges(Handle token, bool disable_all,
                             const TokenPrivileges1* new_state,
                             std::uint32_t buffer_length,
                             TokenPrivileges1* previous_state,
                             std::uint32_t* return_length) override;
  bool GetVersionEx(OsVersion* version) override;
  bool GetUserDefaultUILanguage(std::uint16_t* language) override;
  long ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;
  void MessageBox(const std::string& text, const std::string& caption,
                  std::uint32_t style) override;
  bool GetStartupFolder(std::string* path) override;
  bool ExpandEnvironmentStrings(const std::string& text,
                                std::string* expanded) override;

  // --- The staging program's own, forwarded to staging_win32.cc or, in
  // qva.exe, staging_none.cc (os_win32.cc).
  bool GetWindowsDirectory(std::string* path) override;
  bool GetModuleFileName(std::string* path) override;
  bool CreateShortcut(const std::string& link, const std::string& target,
                      const std::string& working_folder) override;
  std::string GetCommandLine() override;
  bool WriteOutput(const std::string& text) override;
  bool WriteError(const std::string& text) override;
};

}  // namespace platform

#endif  // QVA_PLATFORM_WIN32_WIN32_H_

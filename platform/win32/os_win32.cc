#include "platform/win32/os_win32.h"

#include "platform/win32/staging_win32.h"
#include "platform/win32/widen.h"

#include <windows.h>
#include <oleauto.h>

// The seam's members carry the plain API names; the calls below name the
// ANSI entry points explicitly.
#undef CreateProcess
#undef DeleteFile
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
#undef RegOpenKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef SetFileAttributes
#undef SetWindowText
#undef WritePrivateProfileString

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {
namespace {

// QS_ALLINPUT as Windows 98 and 2000 know it. The cross compiler's headers
// add QS_RAWINPUT (0x400), which those systems reject.
constexpr UINT kWakeMask = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON |
                           QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY |
                           QS_SENDMESSAGE;
static_assert(kWakeMask == 0xFF, "wake mask of Windows 98 and 2000");

// The predefined roots are 32-bit values that Windows sign-extends in 64-bit
// form (HKEY_CURRENT_USER is 0xFFFFFFFF80000001 there); the seam's
// constants hold them zero-extended, so they are named, not cast.
HKEY ToHkey(HKey key) {
  if (key == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  if (key == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
  return reinterpret_cast<HKEY>(key);
}
HANDLE ToHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }
// Window handles carry 32 significant bits on 64-bit Windows too, and are
// sign-extended there; widening the signed 32-bit value does the same.
HWND ToHwnd(HWnd window) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
}
HWnd FromHwnd(HWND window) {
  return static_cast<HWnd>(reinterpret_cast<INT_PTR>(window));
}

// Owns a FindFirstFileA search.
class ScopedFind {
 public:
  explicit ScopedFind(HANDLE find) : find_(find) {}
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  ~ScopedFind() {
    if (valid()) ::FindClose(find_);
  }
  bool valid() const { return find_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE find_;
};

// Owns a file opened with CreateFileA.
class ScopedFile {
 public:
  explicit ScopedFile(HANDLE file) : file_(file) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() {
    if (valid()) ::CloseHandle(file_);
  }
  bool valid() const { return file_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return file_; }

 private:
  HANDLE file_;
};


class Win32 final : public Os {
 public:
  long RegOpenKeyEx(HKey root, const std::string& sub_key,
                    std::uint32_t options, std::uint32_t access,
                    HKey* key) override {
    HKEY opened = nullptr;
    const LONG rc = ::RegOpenKeyExA(ToHkey(root), sub_key.c_str(), options,
                                    access, &opened);
    if (rc == ERROR_SUCCESS) *key = reinterpret_cast<HKey>(opened);
    return rc;
  }

  long RegQueryValueEx(HKey key, const std::string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size) override {
    DWORD t = 0;
    DWORD s = *size;
    const LONG rc = ::RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, &t,
                                       static_cast<LPBYTE>(data), &s);
    if (rc == ERROR_SUCCESS) {
      *type = t;
      *size = s;
    }
    return rc;
  }

  long RegCreateKeyEx(HKey root, const std::string& sub_key,
                      std::uint32_t options, std::uint32_t access, HKey* key,
                      std::uint32_t* disposition) override {
    HKEY opened = nullptr;
    DWORD disp = 0;
    const LONG rc =
        ::RegCreateKeyExA(ToHkey(root), sub_key.c_str(), 0, nullptr, options,
                          access, nullptr, &opened, &disp);
    if (rc == ERROR_SUCCESS) {
      *key = reinterpret_cast<HKey>(opened);
      *disposition = disp;
    }
    return rc;
  }

  long RegSetValueEx(HKey key, const std::string& name, std::uint32_t type,
                     const void* data, std::uint32_t size) override {
    return ::RegSetValueExA(ToHkey(key), name.c_str(), 0, type,
                            static_cast<const BYTE*>(data), size);
  }

  long RegDeleteKey(HKey root, const std::string& sub_key) override {
    return ::RegDeleteKeyA(ToHkey(root), sub_key.c_str());
  }

  long RegCloseKey(HKey key) override { return ::RegCloseKey(ToHkey(key)); }

  bool TextToDecimal(const std::string& text,
                     std::int64_t* ten_thousandths) override {
    std::vector<OLECHAR> wide = Widen(text);
    CY cy;
    if (FAILED(::VarCyFromStr(wide.data(),
                              LOCALE_USER_DEFAULT, 0, &cy))) {
      return false;
    }
    *ten_thousandths = cy.int64;
    return true;
  }

  bool TextToBool(const std::string& text, std::int16_t* value) override {
    std::vector<OLECHAR> wide = Widen(text);
    VARIANT_BOOL result = VARIANT_FALSE;
    if (FAILED(::VarBoolFromStr(wide.data(),
                                LOCALE_USER_DEFAULT, 0, &result))) {
      return false;
    }
    *value = result;
    return true;
  }

  bool DecimalToText(std::int64_t ten_thousandths,
                     std::string* text) override {
    return staging::DecimalToText(ten_thousandths, text);
  }

  std::size_t LargestBuffer() override {
    return std::min(std::string().max_size(),
                    std::vector<unsigned char>().max_size());
  }

  bool DeleteFile(const std::string& path) override {
    return ::DeleteFileA(path.c_str()) != FALSE;
  }

  long SetFileAttributes(const std::string& path,
                         std::uint32_t attributes) override {
    if (::SetFileAttributesA(path.c_str(), attributes)) return ERROR_SUCCESS;
    return static_cast<long>(::GetLastError());
  }

  bool FileExists(const std::string& path) override {
    // A search for the exact name: no wildcards, no hidden, system or
    // folder entries.
    if (path.find_first_of("*?") != std::string::npos) return false;
    WIN32_FIND_DATAA data;
    ScopedFind find(::FindFirstFileA(path.c_str(), &data));
    if (!find.valid()) return false;
    const DWORD excluded = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY;
    return (data.dwFileAttributes & excluded) == 0;
  }

  bool ReadFileTail(const std::string& path, std::size_t count,
                    std::string* tail) override {
    ScopedFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.valid()) return false;
    const DWORD size = ::GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
    const DWORD wanted = static_cast<DWORD>(
        std::min<std::size_t>(count, static_cast<std::size_t>(size)));
    if (::SetFilePointer(file.get(), -static_cast<LONG>(wanted), nullptr,
                         FILE_END) == INVALID_SET_FILE_POINTER &&
        ::GetLastError() != NO_ERROR) {
      return false;
    }
    std::string bytes(wanted, '\0');
    DWORD read = 0;
    if (wanted > 0 &&
        !::ReadFile(file.get(), &bytes[0], wanted, &read, nullptr)) {
      return false;
    }
    bytes.resize(read);
    *tail = bytes;
    return true;
  }

  bool AppendLines(const std::string& path,
                   const std::vector<std::string>& lines) override {
    ScopedFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.valid()) return false;
    if (::SetFilePointer(file.get(), 0, nullptr, FILE_END) ==
            INVALID_SET_FILE_POINTER &&
        ::GetLastError() != NO_ERROR) {
      return false;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()),
                       &written, nullptr) != FALSE &&
           written == text.size();
  }

  bool WritePrivateProfileString(const std::string& section,
                                 const std::string& key,
                                 const std::string& value,
                                 const std::string& file) override {
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                        value.c_str(), file.c_str()) != FALSE;
  }

  bool FlushPrivateProfile(const std::string& file) override {
    return ::WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                                        file.c_str()) != FALSE;
  }

  bool GetShortPathName(const std::string& long_path,
                        std::string* short_path) override {
    char buffer[MAX_PATH] = {};
    // The result counts the characters copied, or, when the buffer is too
    // small, the room needed with its NUL; 0 on failure.
    const DWORD n = ::GetShortPathNameA(long_path.c_str(), buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    short_path->assign(buffer, n);
    return true;
  }

  bool CreateProcess(const std::string& command_line, int show,
                     LaunchedProcess* out) override {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into the command line.
    std::vector<char> writable(command_line.c_str(),
                               command_line.c_str() + command_line.size() + 1);
    if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &si, &pi)) {
      return false;
    }
    out->process = FromHandle(pi.hProcess);
    out->thread = FromHandle(pi.hThread);
    out->id = pi.dwProcessId;
    return true;
  }

  bool CloseHandle(Handle handle) override {
    return ::CloseHandle(ToHandle(handle)) != FALSE;
  }

  WaitResult WaitForProcessOrMessage(Handle process,
                                     std::uint32_t timeout_ms) override {
    HANDLE handle = ToHandle(process);
    switch (::MsgWaitForMultipleObjects(1, &handle, FALSE, timeout_ms,
                                        kWakeMask)) {
      case WAIT_OBJECT_0:
        return WaitResult::kProcessEnded;
      case WAIT_OBJECT_0 + 1:
        return WaitResult::kMessage;
      case WAIT_TIMEOUT:
        return WaitResult::kTimeout;
      default:
        return WaitResult::kFailed;
    }
  }

  bool HasProcessEnded(Handle process) override {
    // A handle that cannot be waited on cannot be watched any longer.
    return ::WaitForSingleObject(ToHandle(process), 0) != WAIT_TIMEOUT;
  }

  void ProcessPendingMessages() override {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }

  std::uint32_t TickCount() override { return ::GetTickCount(); }

  bool GetExitCodeProcess(Handle process, std::uint32_t* code) override {
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(ToHandle(process), &exit_code)) return false;
    *code = exit_code;
    return true;
  }

  LocalTime GetLocalTime() override {
    SYSTEMTIME st = {};
    ::GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    return t;
  }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  HWnd GetDesktopWindow() override { return FromHwnd(::GetDesktopWindow()); }

  HWnd GetWindow(HWnd window, std::uint32_t command) override {
    return FromHwnd(::GetWindow(ToHwnd(window), command));
  }

  int GetWindowText(HWnd window, char* buffer, int max_count) override {
    return ::GetWindowTextA(ToHwnd(window), buffer, max_count);
  }

  bool SetWindowText(HWnd window, const std::string& text) override {
    return ::SetWindowTextA(ToHwnd(window), text.c_str()) != FALSE;
  }

  bool IsWindowVisible(HWnd window) override {
    return ::IsWindowVisible(ToHwnd(window)) != FALSE;
  }

  bool ShowWindow(HWnd window, int show) override {
    return ::ShowWindow(ToHwnd(window), show) != FALSE;
  }

  HWnd GetForegroundWindow() override {
    return FromHwnd(::GetForegroundWindow());
  }

  std::uint32_t GetWindowProcessId(HWnd window) override {
    DWORD process_id = 0;
    if (::GetWindowThreadProcessId(ToHwnd(window), &process_id) == 0) return 0;
    return process_id;
  }

  bool SendKeys(const std::string& keys) override {
    std::vector<INPUT> inputs;
    bool alt = false;
    for (const char c : keys) {
      if (c == '%') {
        alt = true;
        continue;
      }
      const SHORT scan = ::VkKeyScanA(c);
      if (scan == -1) return false;
      const WORD vk = LOBYTE(scan);
      const bool shift = (HIBYTE(scan) & 1) != 0;
      if (alt) Key(VK_MENU, false, &inputs);
      if (shift) Key(VK_SHIFT, false, &inputs);
      Key(vk, false, &inputs);
      Key(vk, true, &inputs);
      if (shift) Key(VK_SHIFT, true, &inputs);
      if (alt) Key(VK_MENU, true, &inputs);
      alt = false;
    }
    if (inputs.empty()) return true;
    return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(),
                       sizeof(INPUT)) == inputs.size();
  }

  Handle GetCurrentProcess() override {
    return FromHandle(::GetCurrentProcess());
  }

  bool OpenProcessToken(Handle process, std::uint32_t access,
                        Handle* token) override {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(ToHandle(process), access, &opened)) return false;
    *token = FromHandle(opened);
    return true;
  }

  bool LookupPrivilegeValue(const std::string& system_name,
                            const std::string& name, Luid* luid) override {
    LUID found = {};
    if (!::LookupPrivilegeValueA(system_name.c_str(), name.c_str(), &found)) {
      return false;
    }
    luid->low_part = found.LowPart;
    luid->high_part = found.HighPart;
    return true;
  }

  bool AdjustTokenPrivileges(Handle token, bool disable_all,
                             const TokenPrivileges1* new_state,
                             std::uint32_t buffer_length,
                             TokenPrivileges1* previous_state,
                             std::uint32_t* return_length) override {
    // The same 16 bytes in 32-bit and 64-bit form: LUID_AND_ATTRIBUTES is
    // aligned to 4 in both.
    static_assert(sizeof(TOKEN_PRIVILEGES) == sizeof(TokenPrivileges1),
                  "one-entry TOKEN_PRIVILEGES");
    static_assert(offsetof(TOKEN_PRIVILEGES, Privileges) ==
                          offsetof(TokenPrivileges1, luid) &&
                      offsetof(TOKEN_PRIVILEGES, Privileges[0].Attributes) ==
                          offsetof(TokenPrivileges1, attributes),
                  "TOKEN_PRIVILEGES field offsets");
    DWORD length = 0;
    const BOOL ok = ::AdjustTokenPrivileges(
        ToHandle(token), disable_all ? TRUE : FALSE,
        reinterpret_cast<PTOKEN_PRIVILEGES>(
            const_cast<TokenPrivileges1*>(new_state)),
        buffer_length, reinterpret_cast<PTOKEN_PRIVILEGES>(previous_state),
        &length);
    *return_length = length;
    return ok != FALSE;
  }

  bool GetVersionEx(OsVersion* version) override {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!::GetVersionExA(&info)) return false;
    version->major = info.dwMajorVersion;
    version->minor = info.dwMinorVersion;
    version->nt_family = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    version->build = info.dwBuildNumber;
    return true;
  }

  long ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override {
    if (::ExitWindowsEx(flags, reserved)) return kErrorSuccess;
    const DWORD error = ::GetLastError();
    return error != 0 ? static_cast<long>(error) : -1;
  }

  void MessageBox(const std::string& text, const std::string& caption,
                  std::uint32_t style) override {
    (void)::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
  }

  bool GetWindowsDirectory(std::string* path) override {
    return staging::GetWindowsDirectory(path);
  }
  bool GetModuleFileName(std::string* path) override {
    return staging::GetModuleFileName(path);
  }
  bool GetStartupFolder(std::string* path) override {
    return staging::GetStartupFolder(path);
  }
  bool CreateShortcut(const std::string& link, const std::string& target,
                      const std::string& working_folder) override {
    return staging::CreateShortcut(link, target, working_folder);
  }
  std::string GetCommandLine() override { return staging::GetCommandLine(); }
  bool WriteOutput(const std::string& text) override {
    return staging::WriteOutput(text);
  }
  bool WriteError(const std::string& text) override {
    return staging::WriteError(text);
  }

 private:
  static void Key(WORD vk, bool up, std::vector<INPUT>* inputs) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, 0));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs->push_back(input);
  }
};

}  // namespace

Os& Win32Os() {
  // Constant-initialised and never destroyed: nothing runs before the entry
  // point to construct it.
  static constinit Win32 os;
  return os;
}

void EndProcess(unsigned exit_code) { ::ExitProcess(exit_code); }

}  // namespace platform

// The session: the access token and its privileges, the running Windows,
// the session's end and the message box; the user's Startup folder as the
// shell names it, and the environment its name may be written in.
#include "platform/win32/win32.h"

namespace platform {
namespace {

// A library this process loaded, freed when it goes: loading counts one
// more use, which freeing gives back.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(const char* name) : module_(::LoadLibraryA(name)) {}
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  ~ScopedLibrary() {
    if (module_ != nullptr) (void)::FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// CSIDL_STARTUP: the user's own Startup folder, whose items the shell
// starts at log-on.
constexpr int kCsidlStartup = 7;

}  // namespace

// This is a pseudo-handle, a constant that means the calling process, so it needs no closing.
Handle Win32::GetCurrentProcess() { return FromHandle(::GetCurrentProcess()); }

// On success the caller owns the token handle and has to close it; on failure `*token` is
// unchanged.
bool Win32::OpenProcessToken(Handle process, std::uint32_t access,
                             Handle* token) {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(ToHandle(process), access, &opened)) return false;
  *token = FromHandle(opened);
  return true;
}

// Windows assigns a privilege's LUID anew at each start, so it is looked up by name at run time
// rather than stored.
bool Win32::LookupPrivilegeValue(const std::string& system_name,
                                 const std::string& name, Luid* luid) {
  LUID found = {};
  if (!::LookupPrivilegeValueA(system_name.c_str(), name.c_str(), &found)) {
    return false;
  }
  luid->low_part = found.LowPart;
  luid->high_part = found.HighPart;
  return true;
}

bool Win32::AdjustTokenPrivileges(Handle token, bool disable_all,
                                  const TokenPrivileges1* new_state,
                                  std::uint32_t buffer_length,
                                  TokenPrivileges1* previous_state,
                                  std::uint32_t* return_length) {
  // The same 16 bytes in 32-bit and 64-bit form: LUID_AND_ATTRIBUTES is
  // aligned to 4 in both.
  static_assert(sizeof(TOKEN_PRIVILEGES) == sizeof(TokenPrivileges1),
                "one-entry TOKEN_PRIVILEGES");
  // The casts below pass the seam's struct straight to Windows, so equal size isn't enough: each
  // field must sit at the same offset.
  static_assert(offsetof(TOKEN_PRIVILEGES, Privileges) ==
                        offsetof(TokenPrivileges1, luid) &&
                    offsetof(TOKEN_PRIVILEGES, Privileges[0].Attributes) ==
                        offsetof(TokenPrivileges1, attributes),
                "TOKEN_PRIVILEGES field offsets");
  // Unlike the other out-parameters here, this length is handed back even when the call fails.
  DWORD length = 0;
  const BOOL ok = ::AdjustTokenPrivileges(
      ToHandle(token), disable_all ? TRUE : FALSE,
      reinterpret_cast<PTOKEN_PRIVILEGES>(
          const_cast<TokenPrivileges1*>(new_state)),
      buffer_length, reinterpret_cast<PTOKEN_PRIVILEGES>(previous_state),
      &length);
  *return_length = length;
  // True doesn't prove that the privilege was granted: Windows also succeeds when the token lacks
  // it, and then sets the last error to ERROR_NOT_ALL_ASSIGNED.
  return ok != FALSE;
}

bool Win32::GetVersionEx(OsVersion* version) {
  OSVERSIONINFOA info = {};
  // GetVersionExA tells the structure's version by this size and fails if it isn't set beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return false;
  version->major = info.dwMajorVersion;
  version->minor = info.dwMinorVersion;
  version->nt_family = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // Passed on unmasked: the Windows 98 family repeats the version in the high word, so 4.10 build
  // 1998 arrives as 0x040A07CE.
  version->build = info.dwBuildNumber;
  return true;
}

bool Win32::GetUserDefaultUILanguage(std::uint16_t* language) {
  // An import of it would keep Windows 98 and ME from loading the program
  // at all; kernel32 is in every process, so its handle needs no loading.
  const HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return false;
  const FARPROC found = ::GetProcAddress(kernel32, "GetUserDefaultUILanguage");
  // A Windows whose kernel32 lacks the function ends here, with `*language` untouched.
  if (found == nullptr) return false;
  using Call = LANGID(WINAPI*)();
  *language = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found))();
  return true;
}

bool Win32::GetStartupFolder(std::string* path) {
  // Imported, it would tie both programs to a shell32 that exports it and
  // load the shell into every start of qva.exe; looked up, a shell without
  // it names no folder.
  const ScopedLibrary shell32("shell32.dll");
  if (shell32.get() == nullptr) return false;
  const FARPROC found =
      ::GetProcAddress(shell32.get(), "SHGetSpecialFolderPathA");
  if (found == nullptr) return false;
  using Call = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  char buffer[MAX_PATH] = {};
  // Not created: a folder that is not there holds no shortcut.
  if (!reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found))(
          nullptr, buffer, kCsidlStartup, FALSE)) {
    return false;
  }
  buffer[MAX_PATH - 1] = '\0';
  path->assign(buffer);
  return true;
}

bool Win32::ExpandEnvironmentStrings(const std::string& text,
                                     std::string* expanded) {
  // Room for MAX_PATH characters of two bytes each, whose limit PathFits
  // then holds the result to as the family counts it, and one more byte:
  // Windows 98's ANSI call counts a character more than it writes.
  char buffer[2 * MAX_PATH + 1] = {};
  const DWORD n = ::ExpandEnvironmentStringsA(text.c_str(), buffer,
                                              sizeof buffer);
  if (n == 0 || n > sizeof buffer) return false;
  buffer[2 * MAX_PATH] = '\0';
  const std::string result(buffer);
  if (!PathFits(result)) return false;
  *expanded = result;
  return true;
}

// Success means only that the shutdown has been started; it goes on after this returns, and can
// still be held up.
long Win32::ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) {
  if (::ExitWindowsEx(flags, reserved)) return kErrorSuccess;
  const DWORD error = ::GetLastError();
  // If Windows refuses without setting an error, -1 stands in, since a 0 would read as success.
  return error != 0 ? static_cast<long>(error) : -1;
}

void Win32::MessageBox(const std::string& text, const std::string& caption,
                       std::uint32_t style) {
  (void)::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

}  // namespace platform

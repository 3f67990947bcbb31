// The one seam between the program and the operating system.
//
// Every call the program makes into Windows, and every general facility it
// needs (settings-store conversions, files, processes, keystrokes, clock),
// goes through `Os`. `win32/` forwards to the real API by its ANSI entry
// points, but for the two OLE Automation conversions, which take UTF-16
// only; `sim/` is an in-process simulation that records each call for the
// tests.
//
// Contract for all members: results are returned as the OS gives them (a
// Win32 code for registry calls, SetFileAttributes and ExitWindowsEx,
// success as `bool` elsewhere, but for the calls that cannot fail);
// decisions are the caller's. Out-parameters are left untouched
// when a call fails, except what Windows itself writes into: the data of a
// registry query, and AdjustTokenPrivileges' previous state and length. No
// member throws.
#ifndef QVA_PLATFORM_OS_H_
#define QVA_PLATFORM_OS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Kernel object handles (process, thread, token) and registry keys travel as
// plain integers so that program logic never sees <windows.h>.
using Handle = std::uintptr_t;
using HKey = std::uintptr_t;
// Window handles are 32-bit on every system this program targets.
using HWnd = std::int32_t;

inline constexpr HKey kHkeyCurrentUser = 0x80000001u;
inline constexpr HKey kHkeyLocalMachine = 0x80000002u;

inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorPathNotFound = 3;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorMoreData = 234;

inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyReadWrite = 0x2001F;
inline constexpr std::uint32_t kRegOptionNonVolatile = 0;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShow = 5;

inline constexpr std::uint32_t kGwHwndNext = 2;
inline constexpr std::uint32_t kGwChild = 5;

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Alone, it clears the read-only, hidden and system attributes.
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

// MAX_PATH counts the terminating NUL: the ANSI file and launch functions
// take a path of at most 259 characters, as Os::PathLength measures them.
// Windows 9x's own implementations are not known to be safe past it, and
// Wine's conversion of a longer name fails in a way its own code then trips
// over; so a longer path is never handed to them.
inline constexpr std::size_t kMaxPath = 260;
// CreateProcess takes a command line of at most 32,767 characters counting
// its terminating NUL, so 32,766 of text; a longer one fails the call.
inline constexpr std::size_t kMaxCommandLine = 32767;

// A local date and time, as GetLocalTime gives it.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;  // 1 to 12
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// The running Windows, as GetVersionExA gives it, dwBuildNumber whole: on
// 98/ME its high word repeats the version (0x040A08AE for 4.10.2222), and
// the build is the low word alone (BuildNumber).
struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  bool nt_family = false;  // VER_PLATFORM_WIN32_NT, else 98/ME
};

// The build as Windows names it: dwBuildNumber on the NT family, its low
// word on 98/ME.
inline std::uint32_t BuildNumber(const OsVersion& version) {
  return version.nt_family ? version.build : (version.build & 0xFFFFu);
}

struct Luid {
  std::uint32_t low_part = 0;
  std::int32_t high_part = 0;
};

// TOKEN_PRIVILEGES with room for exactly one entry: 16 bytes, as Windows
// lays it out.
struct TokenPrivileges1 {
  std::uint32_t privilege_count = 0;
  Luid luid;
  std::uint32_t attributes = 0;
};
static_assert(sizeof(TokenPrivileges1) == 16, "TOKEN_PRIVILEGES layout");

// What a launch hands back. Both handles are owned by the caller.
struct LaunchedProcess {
  Handle process = 0;
  Handle thread = 0;
  std::uint32_t id = 0;
};

enum class WaitResult {
  kProcessEnded,  // the process handle became signalled
  kMessage,       // input or a message arrived for this thread
  kTimeout,
  kFailed,
};

class Os {
 public:
  // --- Registry (advapi32, ANSI). Each returns the Win32 code itself.
  [[nodiscard]] virtual long RegOpenKeyEx(HKey root, const std::string& sub_key,
                                          std::uint32_t options,
                                          std::uint32_t access, HKey* key) = 0;
  // `data` may be null to ask for type and size alone. `size` goes in as the
  // room `data` offers and comes back as the bytes stored (or copied).
  [[nodiscard]] virtual long RegQueryValueEx(HKey key, const std::string& name,
                                             std::uint32_t* type, void* data,
                                             std::uint32_t* size) = 0;
  [[nodiscard]] virtual long RegCreateKeyEx(HKey root,
                                            const std::string& sub_key,
                                            std::uint32_t options,
                                            std::uint32_t access, HKey* key,
                                            std::uint32_t* disposition) = 0;
  [[nodiscard]] virtual long RegSetValueEx(HKey key, const std::string& name,
                                           std::uint32_t type,
                                           const void* data,
                                           std::uint32_t size) = 0;
  [[nodiscard]] virtual long RegDeleteKey(HKey root,
                                          const std::string& sub_key) = 0;
  // One value of a key opened with the right to set values.
  [[nodiscard]] virtual long RegDeleteValue(HKey key,
                                            const std::string& name) = 0;
  virtual long RegCloseKey(HKey key) = 0;

  // --- Conversions by the user's locale, as the main application's runtime
  // makes them. Decimal: rounded to four places, as a count of
  // ten-thousandths. Truth: True -1, False 0.
  [[nodiscard]] virtual bool TextToDecimal(const std::string& text,
                                           std::int64_t* ten_thousandths) = 0;
  [[nodiscard]] virtual bool TextToBool(const std::string& text,
                                        std::int16_t* value) = 0;
  // The other way, as the main application's runtime writes a decimal:
  // shortest form, the locale's decimal separator (4.1, 4,1, 5, 5.01).
  [[nodiscard]] virtual bool DecimalToText(std::int64_t ten_thousandths,
                                           std::string* text) = 0;
  // Whether `byte` leads a double-byte character in the ANSI code page
  // (IsDBCSLeadByte): 932, 936, 949 and 950 have such characters, whose
  // second byte may be the byte of a backslash or of a letter. No failure.
  virtual bool IsLeadByte(unsigned char byte) = 0;
  // The length that Windows holds a path or a command line to its limits
  // by: on 2000 and XP the UTF-16 characters the ANSI text becomes (a
  // double-byte character is one), on 98 and ME its bytes. No failure:
  // where Windows does not say, the bytes, which are never fewer.
  virtual std::size_t PathLength(const std::string& path) = 0;

  // --- Memory.
  // The most bytes that one text or byte buffer of this process can hold:
  // the runtime's own limit, far below 4 GiB on the 32-bit build, where
  // std::string stops short of 1 GiB.
  virtual std::size_t LargestBuffer() = 0;

  // --- Files.
  [[nodiscard]] virtual bool DeleteFile(const std::string& path) = 0;
  // SetFileAttributesA. Returns the Win32 code itself, like the registry
  // members: the caller tells a file that is not there (ERROR_FILE_NOT_FOUND,
  // ERROR_PATH_NOT_FOUND) from one that refuses the change.
  [[nodiscard]] virtual long SetFileAttributes(const std::string& path,
                                               std::uint32_t attributes) = 0;
  // GetFileAttributesA: ERROR_SUCCESS and the file's attributes (read-only
  // 0x1, hidden 0x2, system 0x4, folder 0x10), or the Win32 code of the
  // failure, which tells a path that names no file from one Windows would
  // not answer for. It looks and changes nothing.
  [[nodiscard]] virtual long GetFileAttributes(const std::string& path,
                                               std::uint32_t* attributes) = 0;
  // True only for a plain file of exactly that name: hidden files, system
  // files and folders are not found.
  [[nodiscard]] virtual bool FileExists(const std::string& path) = 0;
  // The last `count` bytes of a file, hidden or not (all of it when it is
  // shorter). False when it cannot be opened for reading.
  [[nodiscard]] virtual bool ReadFileTail(const std::string& path,
                                          std::size_t count,
                                          std::string* tail) = 0;
  // Opens for appending (creating when absent) and writes each line in the
  // ANSI code page followed by CR LF. False when the file cannot be opened or
  // a write fails.
  [[nodiscard]] virtual bool AppendLines(
      const std::string& path, const std::vector<std::string>& lines) = 0;
  [[nodiscard]] virtual bool WritePrivateProfileString(
      const std::string& section, const std::string& key,
      const std::string& value, const std::string& file) = 0;
  // Writes the cached copy of an initialisation file through to disk
  // (Windows 9x keeps System.ini in memory).
  [[nodiscard]] virtual bool FlushPrivateProfile(const std::string& file) = 0;
  // The short (8.3) form of an existing file or folder's path
  // (GetShortPathNameA). False when the path does not exist, the file system
  // keeps no short names, or the result would not fit in MAX_PATH.
  [[nodiscard]] virtual bool GetShortPathName(const std::string& long_path,
                                              std::string* short_path) = 0;

  // --- Processes and waiting.
  [[nodiscard]] virtual bool CreateProcess(const std::string& command_line,
                                           int show, LaunchedProcess* out) = 0;
  virtual bool CloseHandle(Handle handle) = 0;
  // Returns when the process ends, a message arrives for this thread, or
  // `timeout_ms` passes (kInfinite: never).
  virtual WaitResult WaitForProcessOrMessage(Handle process,
                                             std::uint32_t timeout_ms) = 0;
  [[nodiscard]] virtual bool HasProcessEnded(Handle process) = 0;
  // The exit code Windows reports for the process: 259 (STILL_ACTIVE) while
  // it runs.
  [[nodiscard]] virtual bool GetExitCodeProcess(Handle process,
                                                std::uint32_t* code) = 0;
  virtual void ProcessPendingMessages() = 0;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual std::uint32_t TickCount() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // The time of day by the user's clock; it cannot fail.
  virtual LocalTime GetLocalTime() = 0;

  // --- Windows and input (user32, ANSI).
  virtual HWnd GetDesktopWindow() = 0;
  virtual HWnd GetWindow(HWnd window, std::uint32_t command) = 0;
  // Copies at most `max_count` - 1 characters and a NUL; returns the count
  // copied, 0 on failure.
  virtual int GetWindowText(HWnd window, char* buffer, int max_count) = 0;
  virtual bool SetWindowText(HWnd window, const std::string& text) = 0;
  virtual bool IsWindowVisible(HWnd window) = 0;
  virtual bool ShowWindow(HWnd window, int show) = 0;
  virtual HWnd GetForegroundWindow() = 0;
  // 0 when the window does not exist.
  virtual std::uint32_t GetWindowProcessId(HWnd window) = 0;
  // Keystrokes to whatever window has the keyboard focus, not waiting for
  // them to be processed. "%" holds Alt down while the next character is
  // typed; a capital letter is typed with Shift.
  [[nodiscard]] virtual bool SendKeys(const std::string& keys) = 0;

  // --- Session.
  [[nodiscard]] virtual bool GetVersionEx(OsVersion* version) = 0;
  // The language of the user interface as GetUserDefaultUILanguage gives it
  // (a LANGID: the primary language in its low 10 bits, 0x09 English, the
  // region above), 0 included. Windows 2000 and XP have the call, 98, ME
  // and NT 4 lack it: it is looked up at run time, never imported, so that
  // 98 still loads the programs, and false says it is not there.
  [[nodiscard]] virtual bool GetUserDefaultUILanguage(
      std::uint16_t* language) = 0;
  virtual Handle GetCurrentProcess() = 0;
  [[nodiscard]] virtual bool OpenProcessToken(Handle process,
                                              std::uint32_t access,
                                              Handle* token) = 0;
  // `system_name` is passed on as a C string; the program always gives "".
  [[nodiscard]] virtual bool LookupPrivilegeValue(
      const std::string& system_name, const std::string& name, Luid* luid) = 0;
  [[nodiscard]] virtual bool AdjustTokenPrivileges(
      Handle token, bool disable_all, const TokenPrivileges1* new_state,
      std::uint32_t buffer_length, TokenPrivileges1* previous_state,
      std::uint32_t* return_length) = 0;
  // Returns 0 when Windows took the request, or else its error code (-1
  // when it gave none).
  [[nodiscard]] virtual long ExitWindowsEx(std::uint32_t flags,
                                           std::uint32_t reserved) = 0;
  // Modal; returns when the user has closed it.
  virtual void MessageBox(const std::string& text, const std::string& caption,
                          std::uint32_t style) = 0;

  // --- The shell, in both programs.
  // The user's Startup folder as the shell names it:
  // SHGetSpecialFolderPathA with CSIDL_STARTUP, not creating it. 98, ME,
  // 2000 and XP have the call, 95 and NT 4 only with a later shell: it is
  // looked up in shell32 at run time, never imported. False when the shell
  // names none, the folder is not there, or the call cannot be found.
  [[nodiscard]] virtual bool GetStartupFolder(std::string* path) = 0;
  // ExpandEnvironmentStringsA: each %NAME% of the process's environment
  // replaced by its value, a name the environment lacks left as written.
  // False when Windows refuses it, or the result would not fit MAX_PATH.
  [[nodiscard]] virtual bool ExpandEnvironmentStrings(
      const std::string& text, std::string* expanded) = 0;

  // --- The staging program's own: the machine's facts, the shell's
  // shortcut, the console. qva.exe calls none of them, and its build
  // answers each with a failure (empty text for the command line), so
  // that it imports nothing of the shell or OLE.
  // GetWindowsDirectoryA: the Windows folder, as Windows gives it.
  [[nodiscard]] virtual bool GetWindowsDirectory(std::string* path) = 0;
  // GetModuleFileNameA of the running program.
  [[nodiscard]] virtual bool GetModuleFileName(std::string* path) = 0;
  // A shell link at `link` (IShellLinkA, saved through IPersistFile) that
  // starts `target` in `working_folder`; an existing file there is
  // replaced. False when the shell or the file system refuses it.
  [[nodiscard]] virtual bool CreateShortcut(
      const std::string& link, const std::string& target,
      const std::string& working_folder) = 0;
  // GetCommandLineA, whole: the program's own name first.
  virtual std::string GetCommandLine() = 0;
  // Text to the standard output or error stream. To a console (the stream
  // answers GetConsoleMode), converted from the ANSI code page through
  // UTF-16 to the console's output code page (GetConsoleOutputCP: OEM on
  // 98, 437 or 850 on an English or German 2000 or XP), as the ANSI bytes
  // when a conversion fails; to a file or pipe, the ANSI bytes as they
  // stand. Either way in pieces of a few thousand characters, far below
  // the about 64 KB that one write to a 2000 or XP console may take, each
  // ending at a line end where it can and never inside a character. False
  // when there is no stream or a write fails; pieces written before then
  // stay written.
  [[nodiscard]] virtual bool WriteOutput(const std::string& text) = 0;
  [[nodiscard]] virtual bool WriteError(const std::string& text) = 0;

 protected:
  // Never deleted through the seam. Not virtual, so that the real one, a
  // program-long static, needs no destructor at exit.
  ~Os() = default;
};

// The implementation in force. The entry point (or a test) installs it
// before anything else runs.
Os& TheOs();
void SetOs(Os* os);

// Whether Windows takes the path, or the command line, by its length.
inline bool PathFits(const std::string& path) {
  return TheOs().PathLength(path) < kMaxPath;
}
inline bool CommandLineFits(const std::string& command_line) {
  return TheOs().PathLength(command_line) < kMaxCommandLine;
}

}  // namespace platform

#endif  // QVA_PLATFORM_OS_H_

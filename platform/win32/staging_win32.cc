// The staging program's calls into Windows: the machine's facts, the
// shell's shortcut, the console (see staging_win32.h).
#include "platform/win32/staging_win32.h"

#include "platform/console_text.h"
#include "platform/win32/family.h"
#include "platform/win32/widen.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>

// The seam's names, not the headers' ANSI or wide macros.
#undef GetCommandLine
#undef GetModuleFileName
#undef GetWindowsDirectory

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::staging {
namespace {

// The three COM identities, spelled out here rather than taken from the
// toolchain's uuid library, so that no static library is linked in.
constexpr CLSID kClsidShellLink = {
    0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidShellLinkA = {
    0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidPersistFile = {
    0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};


// Owns one COM interface pointer; releases it when it goes.
template <typename Interface>
class ScopedInterface {
 public:
  ScopedInterface() = default;
  // Copying is deleted because two holders of one pointer would each call Release for a single
  // reference.
  ScopedInterface(const ScopedInterface&) = delete;
  ScopedInterface& operator=(const ScopedInterface&) = delete;
  ~ScopedInterface() {
    if (p_ != nullptr) p_->Release();
  }
  Interface* get() const { return p_; }
  // The called function stores a pointer here that already carries a reference, which the
  // destructor gives back. Pass it only from an empty holder: a second store would overwrite the
  // first pointer without releasing it.
  void** receive() { return reinterpret_cast<void**>(&p_); }

 private:
  Interface* p_ = nullptr;
};

// COM for this thread while it lives; uninitialised only when it started.
class ScopedCom {
 public:
  // CoInitialize answers S_FALSE when this thread already has COM running. That counts as success
  // here, and rightly so, because such a call also needs its own CoUninitialize.
  ScopedCom() : ok_(SUCCEEDED(::CoInitialize(nullptr))) {}
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;
  ~ScopedCom() {
    if (ok_) ::CoUninitialize();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

bool Narrow(unsigned code_page, DWORD flags, const WCHAR* wide,
            std::size_t count, std::string* bytes) {
  const int size = ::WideCharToMultiByte(code_page, flags, wide,
                                         static_cast<int>(count), nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) return false;
  bytes->assign(static_cast<std::size_t>(size), '\0');
  return ::WideCharToMultiByte(code_page, flags, wide, static_cast<int>(count),
                               &(*bytes)[0], size, nullptr, nullptr) == size;
}

// One character (a surrogate pair whole) at a time, each converted back
// to see that it is what it was.
bool NarrowEach(unsigned code_page, const WCHAR* wide, std::size_t count,
                std::string* bytes) {
  CPINFO info = {};
  if (!::GetCPInfo(code_page, &info)) return false;
  const std::string fallback(reinterpret_cast<const char*>(info.DefaultChar),
                             info.DefaultChar[1] != 0 ? 2 : 1);
  bytes->clear();
  for (std::size_t i = 0; i < count;) {
    const int n =
        wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < count ? 2 : 1;
    char narrow[16];
    WCHAR back[4];
    const int size = ::WideCharToMultiByte(code_page, 0, wide + i, n, narrow,
                                           sizeof narrow, nullptr, nullptr);
    const int units =
        size > 0 ? ::MultiByteToWideChar(code_page, 0, narrow, size, back, 4)
                 : 0;
    const bool whole =
        units == n && back[0] == wide[i] && (n == 1 || back[1] == wide[i + 1]);
    if (whole) {
      bytes->append(narrow, static_cast<std::size_t>(size));
    } else {
      *bytes += fallback;
    }
    i += static_cast<std::size_t>(n);
  }
  return true;
}

// One standard stream, as console_text.h's decisions call on it.
class StdStream final : public console::Stream {
 public:
  explicit StdStream(HANDLE stream) : stream_(stream) {}

  bool IsConsole() override {
    DWORD mode = 0;
    return ::GetConsoleMode(stream_, &mode) != FALSE;
  }
  unsigned OutputCodePage() override { return ::GetConsoleOutputCP(); }
  bool ToUtf16(const std::string& ansi,
               std::vector<std::uint16_t>* wide) override {
    const std::vector<WCHAR> units = Widen(ansi);
    if (units.size() <= 1) return false;
    wide->assign(units.begin(), units.end() - 1);
    return true;
  }
  // Left to itself, Windows writes a look-alike for a character the code
  // page lacks (Š as S, • as the bell), and a path shown so names another
  // folder. 2000 and XP leave that out when asked; 98 and ME know no such
  // request, nor do some code pages, and there each character goes there
  // and back: one that does not come back whole is the default character.
  bool FromUtf16(unsigned code_page, const std::uint16_t* units,
                 std::size_t count, std::string* bytes) override {
    const auto* wide = reinterpret_cast<const WCHAR*>(units);
    if (RunsOnNt()) {
      if (Narrow(code_page, WC_NO_BEST_FIT_CHARS, wide, count, bytes)) {
        return true;
      }
      if (::GetLastError() != ERROR_INVALID_FLAGS) return false;
    }
    return NarrowEach(code_page, wide, count, bytes);
  }
  bool Write(const char* data, std::size_t size) override {
    DWORD written = 0;
    return ::WriteFile(stream_, data, static_cast<DWORD>(size), &written,
                       nullptr) != FALSE &&
           written == size;
  }

 private:
  HANDLE stream_;
};

bool WriteTo(DWORD which, const std::string& text) {
  const HANDLE handle = ::GetStdHandle(which);
  // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when the
  // call fails. The handle belongs to the process, so it is not closed here.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  StdStream stream(handle);
  return console::WriteText(text, stream);
}

}  // namespace

bool DecimalToText(std::int64_t ten_thousandths, std::string* text) {
  CY cy;
  // CY is a 64-bit integer counting ten-thousandths, so the value goes in unscaled: 15000 stands
  // for 1.5.
  cy.int64 = ten_thousandths;
  BSTR wide = nullptr;
  // The user's locale picks the decimal separator, so 15000 may come out as "1.5" or "1,5".
  if (FAILED(::VarBstrFromCy(cy, LOCALE_USER_DEFAULT, 0, &wide))) return false;
  // The length leaves out the terminating NUL, so the converted string does not end in one.
  const int length = static_cast<int>(::SysStringLen(wide));
  std::string converted;
  if (length > 0) {
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr,
                                            0, nullptr, nullptr);
    if (bytes > 0) {
      converted.assign(static_cast<std::size_t>(bytes), '\0');
      (void)::WideCharToMultiByte(CP_ACP, 0, wide, length, &converted[0],
                                  bytes, nullptr, nullptr);
    }
  }
  ::SysFreeString(wide);
  // The BSTR is already freed by now, so this return leaks nothing. The caller's text is replaced
  // only when there is a result.
  if (converted.empty()) return false;
  *text = converted;
  return true;
}

bool GetWindowsDirectory(std::string* path) {
  char buffer[MAX_PATH] = {};
  const UINT n = ::GetWindowsDirectoryA(buffer, MAX_PATH);
  // On success n is the length without the NUL; when the buffer is too small it is the size
  // needed. Anything from MAX_PATH up therefore means that the buffer does not hold the path.
  if (n == 0 || n >= MAX_PATH) return false;
  path->assign(buffer, n);
  return true;
}

bool GetModuleFileName(std::string* path) {
  // A name cut to fit the buffer comes back without fail, filling it with
  // or without its NUL (98 and XP differ): only a name that leaves room
  // over is whole. The room is more than any path Windows starts a program
  // from, a double-byte one in bytes included.
  constexpr DWORD kRoom = 4 * MAX_PATH;
  char buffer[kRoom] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, kRoom);
  if (n == 0 || n >= kRoom - 1) return false;
  path->assign(buffer, n);
  return true;
}

bool CreateShortcut(const std::string& link, const std::string& target,
                    const std::string& working_folder) {
  // Declared before the interface holders so that it is destroyed after them. Their Release calls
  // must run while COM is still initialised on this thread.
  ScopedCom com;
  if (!com.ok()) return false;
  ScopedInterface<IShellLinkA> shell_link;
  if (FAILED(::CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                kIidShellLinkA, shell_link.receive()))) {
    return false;
  }
  // Both calls change only the object in memory. A failure up to this point leaves no link file
  // behind, since Save alone writes to disk.
  if (FAILED(shell_link.get()->SetPath(target.c_str())) ||
      FAILED(shell_link.get()->SetWorkingDirectory(working_folder.c_str()))) {
    return false;
  }
  // This is a second interface on the same shell link object. It holds its own reference, so each
  // holder releases separately.
  ScopedInterface<IPersistFile> file;
  if (FAILED(shell_link.get()->QueryInterface(kIidPersistFile,
                                              file.receive()))) {
    return false;
  }
  // Save takes a UTF-16 path even from the ANSI shell link. Widen yields at least a NUL, so the
  // pointer is to a terminated string even when the conversion fails.
  std::vector<WCHAR> wide = Widen(link);
  return SUCCEEDED(file.get()->Save(wide.data(), TRUE));
}

std::string GetCommandLine() {
  // This is the whole line, program name included and not split into arguments. The buffer belongs
  // to Windows, so the text is copied out.
  const char* line = ::GetCommandLineA();
  return line != nullptr ? std::string(line) : std::string();
}

bool WriteOutput(const std::string& text) {
  return WriteTo(STD_OUTPUT_HANDLE, text);
}

bool WriteError(const std::string& text) {
  return WriteTo(STD_ERROR_HANDLE, text);
}

}  // namespace platform::staging

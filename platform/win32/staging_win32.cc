// The staging program's calls into Windows: the machine's facts, the
// shell's Startup folder and shortcut, the console (see staging_win32.h).
#include "platform/win32/staging_win32.h"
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
  ScopedInterface(const ScopedInterface&) = delete;
  ScopedInterface& operator=(const ScopedInterface&) = delete;
  ~ScopedInterface() {
    if (p_ != nullptr) p_->Release();
  }
  Interface* get() const { return p_; }
  void** receive() { return reinterpret_cast<void**>(&p_); }

 private:
  Interface* p_ = nullptr;
};

// COM for this thread while it lives; uninitialised only when it started.
class ScopedCom {
 public:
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

// Owns an item list the shell allocated; its own allocator frees it
// (SHGetMalloc: Windows 95's shell has no other).
class ScopedItemList {
 public:
  ScopedItemList() = default;
  ScopedItemList(const ScopedItemList&) = delete;
  ScopedItemList& operator=(const ScopedItemList&) = delete;
  ~ScopedItemList() {
    if (list_ == nullptr) return;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(::SHGetMalloc(&allocator))) {
      allocator->Free(list_);
      allocator->Release();
    }
  }
  LPITEMIDLIST get() const { return list_; }
  LPITEMIDLIST* receive() { return &list_; }

 private:
  LPITEMIDLIST list_ = nullptr;
};

// A console takes at most about 64 KB in one write on 2000 and XP and
// refuses the whole of a longer one; pieces of this many characters stay
// far below that in any code page. A piece ends after a line end where it
// holds one: Wine's console on a Unix terminal draws a line written in two
// pieces wrong, and Windows's own console shows it the same either way.
constexpr std::size_t kPieceChars = 4096;

// The length of the next piece of `size` units from `text`. Without a line
// end, it ends after the last unit that `may_end` allows, or at the limit.
template <typename Unit, typename MayEnd>
std::size_t PieceLength(const Unit* text, std::size_t size, MayEnd may_end) {
  if (size <= kPieceChars) return size;
  for (std::size_t n = kPieceChars; n > 0; --n) {
    if (text[n - 1] == '\n') return n;
  }
  for (std::size_t n = kPieceChars; n > 0; --n) {
    if (may_end(text[n - 1])) return n;
  }
  return kPieceChars;
}

bool WriteAll(HANDLE stream, const char* data, std::size_t size) {
  DWORD written = 0;
  return ::WriteFile(stream, data, static_cast<DWORD>(size), &written,
                     nullptr) != FALSE &&
         written == size;
}

// The ANSI bytes as they stand. No double-byte ANSI code page uses a byte
// below 0x40 inside a character, so a piece that ends after one cuts none.
bool WriteAnsi(HANDLE stream, const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const std::size_t piece = PieceLength(
        data, size, [](char c) { return static_cast<unsigned char>(c) < 0x40; });
    if (!WriteAll(stream, data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

// The ANSI text in the console's output code page, in pieces cut in its
// UTF-16 form, never inside a surrogate pair. False when a conversion
// fails.
bool InConsoleCodePage(const std::string& text,
                       std::vector<std::string>* pieces) {
  const UINT code_page = ::GetConsoleOutputCP();
  if (code_page == 0) return false;
  const std::vector<WCHAR> wide = Widen(text);
  const std::size_t units = wide.size() - 1;
  if (units == 0) return false;
  for (std::size_t start = 0; start < units;) {
    const std::size_t count =
        PieceLength(&wide[start], units - start,
                    [](WCHAR c) { return c < 0xD800 || c > 0xDBFF; });
    const int bytes = ::WideCharToMultiByte(
        code_page, 0, &wide[start], static_cast<int>(count), nullptr, 0,
        nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string piece(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(code_page, 0, &wide[start],
                              static_cast<int>(count), &piece[0], bytes,
                              nullptr, nullptr) != bytes) {
      return false;
    }
    pieces->push_back(piece);
    start += count;
  }
  return true;
}

bool WriteTo(DWORD which, const std::string& text) {
  const HANDLE stream = ::GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  std::vector<std::string> pieces;
  // A console shows bytes in its own output code page (OEM on 98, 437 or
  // 850 on an English or German machine), not in the ANSI one the text is
  // in. A file or pipe gets the ANSI bytes, which Notepad and the main
  // application read; so does a console when the text cannot be converted:
  // some characters shown wrong rather than none.
  if (!text.empty() && ::GetConsoleMode(stream, &mode) &&
      InConsoleCodePage(text, &pieces)) {
    for (const std::string& piece : pieces) {
      if (!WriteAll(stream, piece.data(), piece.size())) return false;
    }
    return true;
  }
  return WriteAnsi(stream, text);
}

}  // namespace

bool DecimalToText(std::int64_t ten_thousandths, std::string* text) {
  CY cy;
  cy.int64 = ten_thousandths;
  BSTR wide = nullptr;
  if (FAILED(::VarBstrFromCy(cy, LOCALE_USER_DEFAULT, 0, &wide))) return false;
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
  if (converted.empty()) return false;
  *text = converted;
  return true;
}

bool GetWindowsDirectory(std::string* path) {
  char buffer[MAX_PATH] = {};
  const UINT n = ::GetWindowsDirectoryA(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  path->assign(buffer, n);
  return true;
}

bool GetModuleFileName(std::string* path) {
  char buffer[MAX_PATH] = {};
  // A name cut to fit the buffer comes back without fail on 98 and XP
  // alike: a full buffer counts as too long.
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 1) return false;
  path->assign(buffer, n);
  return true;
}

bool GetStartupFolder(std::string* path) {
  ScopedItemList list;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP,
                                          list.receive())) ||
      list.get() == nullptr) {
    return false;
  }
  char buffer[MAX_PATH] = {};
  if (!::SHGetPathFromIDListA(list.get(), buffer)) return false;
  const std::string found(buffer);
  if (found.empty()) return false;
  *path = found;
  return true;
}

bool CreateShortcut(const std::string& link, const std::string& target,
                    const std::string& working_folder) {
  ScopedCom com;
  if (!com.ok()) return false;
  ScopedInterface<IShellLinkA> shell_link;
  if (FAILED(::CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                kIidShellLinkA, shell_link.receive()))) {
    return false;
  }
  if (FAILED(shell_link.get()->SetPath(target.c_str())) ||
      FAILED(shell_link.get()->SetWorkingDirectory(working_folder.c_str()))) {
    return false;
  }
  ScopedInterface<IPersistFile> file;
  if (FAILED(shell_link.get()->QueryInterface(kIidPersistFile,
                                              file.receive()))) {
    return false;
  }
  std::vector<WCHAR> wide = Widen(link);
  return SUCCEEDED(file.get()->Save(wide.data(), TRUE));
}

std::string GetCommandLine() {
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

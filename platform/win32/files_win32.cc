// Files and initialisation files, through kernel32's ANSI entry points.
#include "platform/win32/win32.h"

#include <algorithm>

namespace platform {
namespace {

// Owns a FindFirstFileA search.
class ScopedFind {
 public:
  // Takes ownership of the handle at once, a failed one included, so each path out of the caller
  // closes what was opened.
  explicit ScopedFind(HANDLE find) : find_(find) {}
  // A copy would close the same search handle a second time.
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  ~ScopedFind() {
    if (valid()) ::FindClose(find_);
  }
  // FindFirstFileA reports failure as INVALID_HANDLE_VALUE, not as null, so a null test would let
  // a failed search through.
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

}  // namespace

bool Win32::DeleteFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != FALSE;
}

long Win32::SetFileAttributes(const std::string& path,
                              std::uint32_t attributes) {
  // The last error is read straight after the failing call, before another call can replace it.
  if (::SetFileAttributesA(path.c_str(), attributes)) return ERROR_SUCCESS;
  return static_cast<long>(::GetLastError());
}

long Win32::GetFileAttributes(const std::string& path,
                              std::uint32_t* attributes) {
  const DWORD found = ::GetFileAttributesA(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    return static_cast<long>(::GetLastError());
  }
  *attributes = found;
  return ERROR_SUCCESS;
}

bool Win32::FileExists(const std::string& path) {
  // A search for the exact name: no wildcards, no hidden, system or
  // folder entries.
  if (path.find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAA data;
  ScopedFind find(::FindFirstFileA(path.c_str(), &data));
  if (!find.valid()) return false;
  const DWORD excluded =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  // Read-only and archive bits don't matter: 0x21 & 0x16 is 0, so the file counts, while a hidden
  // one with 0x22 leaves 0x02 and doesn't.
  return (data.dwFileAttributes & excluded) == 0;
}

// Takes the file's size, steps back from its end by the smaller of that and `count`, and reads
// from there. `*tail` changes only on success.
bool Win32::ReadFileTail(const std::string& path, std::size_t count,
                         std::string* tail) {
  // Sharing for writing as well lets the open succeed while another program still has the file
  // open to write to it.
  ScopedFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  const DWORD size = ::GetFileSize(file.get(), nullptr);
  // 0xFFFFFFFF can also be the low half of a real size, so only the last error tells a failure.
  if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
  const DWORD wanted = static_cast<DWORD>(
      std::min<std::size_t>(count, static_cast<std::size_t>(size)));
  // With 30 bytes in the file, a count of 10 seeks to offset 20; a count of 100 is cut to 30 and
  // seeks to 0.
  if (::SetFilePointer(file.get(), -static_cast<LONG>(wanted), nullptr,
                       FILE_END) == INVALID_SET_FILE_POINTER &&
      ::GetLastError() != NO_ERROR) {
    return false;
  }
  std::string bytes(wanted, '\0');
  DWORD read = 0;
  // An empty file or a count of 0 skips the read and succeeds with an empty tail.
  if (wanted > 0 &&
      !::ReadFile(file.get(), &bytes[0], wanted, &read, nullptr)) {
    return false;
  }
  // ReadFile may deliver fewer bytes than asked, for instance when the file has shrunk since its
  // size was taken; the unused NULs are cut off.
  bytes.resize(read);
  *tail = bytes;
  return true;
}

bool Win32::AppendLines(const std::string& path,
                        const std::vector<std::string>& lines) {
  // OPEN_ALWAYS creates a missing file and keeps the contents of an existing one. Others may read
  // meanwhile but not write.
  ScopedFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.valid()) return false;
  // A newly opened file is positioned at 0; without this seek the lines would overwrite its
  // beginning.
  if (::SetFilePointer(file.get(), 0, nullptr, FILE_END) ==
          INVALID_SET_FILE_POINTER &&
      ::GetLastError() != NO_ERROR) {
    return false;
  }
  // The lines are joined first so that one write carries them all: "a" and "b" become the 6 bytes
  // of "a\r\nb\r\n".
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  DWORD written = 0;
  // A write can succeed and still be short, so the byte count must match too. What was written
  // before a failure stays in the file.
  return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()),
                     &written, nullptr) != FALSE &&
         written == text.size();
}

bool Win32::WritePrivateProfileString(const std::string& section,
                                      const std::string& key,
                                      const std::string& value,
                                      const std::string& file) {
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                      value.c_str(), file.c_str()) != FALSE;
}

bool Win32::FlushPrivateProfile(const std::string& file) {
  // Null section, key and value change no entry; they ask Windows to write out its cached copy of
  // the file.
  return ::WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                                      file.c_str()) != FALSE;
}

bool Win32::GetShortPathName(const std::string& long_path,
                             std::string* short_path) {
  char buffer[MAX_PATH] = {};
  // The result counts the characters copied, or, when the buffer is too
  // small, the room needed with its NUL; 0 on failure.
  const DWORD n = ::GetShortPathNameA(long_path.c_str(), buffer, MAX_PATH);
  // The longest path that fits has 259 characters plus its NUL; one of 260 gives n = 261 and is
  // refused, leaving `*short_path` as it was.
  if (n == 0 || n >= MAX_PATH) return false;
  short_path->assign(buffer, n);
  return true;
}

}  // namespace platform

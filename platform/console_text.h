// How the staging program's text reaches a standard stream: the decisions
// (the console's code page or the ANSI bytes, where a piece ends, what
// follows a conversion Windows refuses), apart from the calls that carry
// them out, so that the native tests run them. platform/win32 makes the
// calls (staging_win32.cc).
#ifndef QVA_PLATFORM_CONSOLE_TEXT_H_
#define QVA_PLATFORM_CONSOLE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::console {

// A console takes at most about 64 KB in one write on 2000 and XP and
// refuses the whole of a longer one; pieces of this many characters stay
// far below that in any code page.
inline constexpr std::size_t kPieceChars = 4096;

// What writing to one standard stream takes from Windows.
class Stream {
 public:
  // Whether the stream is a console (GetConsoleMode answers).
  virtual bool IsConsole() = 0;
  // The console's output code page; 0 where Windows gives none.
  virtual unsigned OutputCodePage() = 0;
  // The ANSI text as UTF-16 units; false where Windows refuses.
  virtual bool ToUtf16(const std::string& ansi,
                       std::vector<std::uint16_t>* wide) = 0;
  // `count` units in `code_page`; false where Windows refuses. A character
  // the code page lacks comes back as its default character, never as a
  // look-alike.
  virtual bool FromUtf16(unsigned code_page, const std::uint16_t* units,
                         std::size_t count, std::string* bytes) = 0;
  // Writes all of the bytes; false where fewer went.
  virtual bool Write(const char* data, std::size_t size) = 0;

 protected:
  ~Stream() = default;
};

// The length of the next piece of ANSI bytes: all that is left, up to
// kPieceChars; otherwise it ends after the last line end within that, or
// else after the last byte below 0x40 (no double-byte ANSI code page uses
// one inside a character), or at the limit.
std::size_t AnsiPieceLength(const char* text, std::size_t size);

// The same for UTF-16 units, never ending between the two halves of a
// surrogate pair.
std::size_t Utf16PieceLength(const std::uint16_t* units, std::size_t size);

// Writes the ANSI text to the stream. A console gets it in its own output
// code page, through UTF-16, in pieces, all converted before the first is
// written; a file or a pipe gets the ANSI bytes as they stand, in pieces,
// as Notepad and the main application read them; so does a console whose
// code page Windows does not give, or whose conversion it refuses: some
// characters shown wrong rather than none. False when a write fails.
bool WriteText(const std::string& text, Stream& stream);

}  // namespace platform::console

#endif  // QVA_PLATFORM_CONSOLE_TEXT_H_

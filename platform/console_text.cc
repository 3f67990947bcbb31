#include "platform/console_text.h"

namespace platform::console {
namespace {

// Where a piece of `size` units ends: after a line end where it holds one
// (Wine's console on a Unix terminal draws a line written in two pieces
// wrong, and Windows's own shows it the same either way), else after the
// last unit that `may_end` allows, else at the limit.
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

bool WriteAnsi(const std::string& text, Stream& stream) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const std::size_t piece = AnsiPieceLength(data, size);
    if (!stream.Write(data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

// The text in the console's output code page, piece by piece. False when
// Windows gives no code page or refuses a conversion.
bool InConsoleCodePage(const std::string& text, Stream& stream,
                       std::vector<std::string>* pieces) {
  const unsigned code_page = stream.OutputCodePage();
  if (code_page == 0) return false;
  std::vector<std::uint16_t> wide;
  if (!stream.ToUtf16(text, &wide) || wide.empty()) return false;
  for (std::size_t start = 0; start < wide.size();) {
    const std::size_t count =
        Utf16PieceLength(&wide[start], wide.size() - start);
    std::string piece;
    if (!stream.FromUtf16(code_page, &wide[start], count, &piece)) {
      return false;
    }
    pieces->push_back(piece);
    start += count;
  }
  return true;
}

}  // namespace

std::size_t AnsiPieceLength(const char* text, std::size_t size) {
  return PieceLength(text, size, [](char c) {
    return static_cast<unsigned char>(c) < 0x40;
  });
}

std::size_t Utf16PieceLength(const std::uint16_t* units, std::size_t size) {
  return PieceLength(units, size, [](std::uint16_t c) {
    return c < 0xD800 || c > 0xDBFF;
  });
}

bool WriteText(const std::string& text, Stream& stream) {
  if (text.empty()) return true;
  std::vector<std::string> pieces;
  if (stream.IsConsole() && InConsoleCodePage(text, stream, &pieces)) {
    for (const std::string& piece : pieces) {
      if (!stream.Write(piece.data(), piece.size())) return false;
    }
    return true;
  }
  return WriteAnsi(text, stream);
}

}  // namespace platform::console

// How qvstage's text reaches a stream: a console in its own code page, a
// file or pipe as the ANSI bytes, in pieces that a console takes whole.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console_text.h"

namespace {

using namespace std::string_literals;
using platform::console::WriteText;

// A stream whose conversions know two characters beyond ASCII: ü (0xFC
// in ANSI 1252, 0x81 in OEM 437) and ソ (0x83 0x5C in 932), each of which
// can be made to fail; everything else passes byte for byte.
class FakeStream final : public platform::console::Stream {
 public:
  bool console = true;
  unsigned code_page = 437;
  bool widen_fails = false;
  int narrow_fails_at = 0;  // the nth conversion to the code page, from 1
  int write_fails_at = 0;   // the nth write, from 1
  std::vector<std::string> writes;

  bool IsConsole() override { return console; }
  unsigned OutputCodePage() override { return code_page; }
  bool ToUtf16(const std::string& ansi,
               std::vector<std::uint16_t>* wide) override {
    if (widen_fails) return false;
    for (const char c : ansi) {
      const auto byte = static_cast<unsigned char>(c);
      wide->push_back(byte == 0xFC ? 0x00FC : byte);
    }
    return true;
  }
  bool FromUtf16(unsigned page, const std::uint16_t* units, std::size_t count,
                 std::string* bytes) override {
    if (++narrows_ == narrow_fails_at) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (units[i] == 0x00FC) {
        *bytes += page == 437 ? '\x81' : '?';
      } else {
        *bytes += static_cast<char>(units[i]);
      }
    }
    return true;
  }
  bool Write(const char* data, std::size_t size) override {
    if (++writes_made_ == write_fails_at) return false;
    writes.emplace_back(data, size);
    return true;
  }

 private:
  int narrows_ = 0;
  int writes_made_ = 0;
};

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

struct RouteCase {
  const char* label;
  bool console;
  unsigned code_page;
  bool widen_fails;
  int narrow_fails_at;
  std::string expected;  // all that reaches the stream
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

// A console shows the text in its code page; a file or pipe keeps the
// ANSI bytes; where Windows gives no code page or refuses a conversion,
// the console gets the ANSI bytes too, never a part of one and a part of
// the other.
TEST_P(RouteTest, TheCodePageOrTheAnsiBytes) {
  const RouteCase& c = GetParam();
  FakeStream stream;
  stream.console = c.console;
  stream.code_page = c.code_page;
  stream.widen_fails = c.widen_fails;
  stream.narrow_fails_at = c.narrow_fails_at;
  std::string text = "Startmen\xfc\r\n";
  // Two pieces, so that a refusal of the second conversion shows.
  text += std::string(5000, 'a') + "\r\n";
  std::string converted = "Startmen\x81\r\n" + std::string(5000, 'a') + "\r\n";
  EXPECT_TRUE(WriteText(text, stream)) << c.label;
  EXPECT_EQ(Joined(stream.writes), c.expected == "converted" ? converted : text)
      << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTest,
    ::testing::Values(
        RouteCase{"a console in 437", true, 437, false, 0, "converted"},
        RouteCase{"a file", false, 437, false, 0, "ansi"},
        RouteCase{"a console with no code page", true, 0, false, 0, "ansi"},
        RouteCase{"a console whose UTF-16 conversion fails", true, 437, true, 0, "ansi"},
        RouteCase{"a console whose second piece's conversion fails", true, 437, false, 2,
                  "ansi"}),
    [](const auto& info) {
      std::string name;
      for (const char ch : std::string(info.param.label)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

// A character the console's code page lacks is its default character: the
// conversion is whole, and nothing falls back to ANSI for it.
TEST(ConsoleTextTest, ACharacterTheCodePageLacksIsItsDefault) {
  FakeStream stream;
  stream.code_page = 850;  // this fake knows no ü there
  EXPECT_TRUE(WriteText("Startmen\xfc", stream));
  EXPECT_EQ(Joined(stream.writes), "Startmen?");
}

struct PieceCase {
  const char* label;
  std::string text;
  std::vector<std::size_t> pieces;
};

// Where pieces end: whole text up to 4,096 characters; after the last line
// end within the first 4,096; else after the last byte below 0x40, which
// no double-byte character holds (ソ is 83 5C: neither byte ends one);
// else at 4,096.
TEST(ConsoleTextTest, WherePiecesOfAnsiBytesEnd) {
  const PieceCase rows[] = {
      {"4,096 characters in one", std::string(4096, 'a'), {4096}},
      {"a line end at 3,000", std::string(2999, 'a') + "\n" + std::string(2000, 'b'),
       {3000, 2000}},
      {"no line end, a blank at 4,000",
       std::string(3999, 'a') + " " + std::string(1000, 'b'), {4000, 1000}},
      {"a run of double-byte characters ends after the blank before it",
       [] {
         std::string text;
         for (int i = 0; i < 1000; ++i) text += "\x83\x5C";
         text += ' ';
         for (int i = 0; i < 1600; ++i) text += "\x83\x5C";
         return text;
       }(),
       {2001, 3200}},
      {"nothing to end after", std::string(5000, 'a'), {4096, 904}},
  };
  for (const PieceCase& row : rows) {
    std::vector<std::size_t> pieces;
    const char* data = row.text.data();
    std::size_t size = row.text.size();
    while (size > 0) {
      const std::size_t n = platform::console::AnsiPieceLength(data, size);
      pieces.push_back(n);
      data += n;
      size -= n;
    }
    EXPECT_EQ(pieces, row.pieces) << row.label;
  }
}

// The ANSI route writes the pieces that AnsiPieceLength gives, for a file
// and for a console that falls back to the ANSI bytes alike.
TEST(ConsoleTextTest, TheAnsiBytesGoInPiecesThatEndAtALineEnd) {
  const std::string text = std::string(2999, 'a') + "\n" + std::string(2000, 'b');
  for (const bool console : {false, true}) {
    FakeStream stream;
    stream.console = console;
    stream.code_page = console ? 0 : 437;  // a console that names no code page
    EXPECT_TRUE(WriteText(text, stream)) << console;
    std::vector<std::size_t> sizes;
    for (const std::string& piece : stream.writes) sizes.push_back(piece.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3000, 2000})) << console;
    EXPECT_EQ(Joined(stream.writes), text) << console;
  }
}

// A piece of UTF-16 never ends between the two halves of a surrogate pair
// (in a UTF-8 ANSI code page a record may hold characters beyond the first
// 65,536): after a high surrogate, 0xD800 to 0xDBFF, it ends a unit early.
TEST(ConsoleTextTest, APieceOfUtf16KeepsASurrogatePairWhole) {
  const struct {
    std::uint16_t at_4096;
    std::size_t piece;
  } rows[] = {{0xD7FF, 4096}, {0xD800, 4095}, {0xD83D, 4095},
              {0xDBFF, 4095}, {0xDC00, 4096}, {0xDFFF, 4096}};
  for (const auto& row : rows) {
    std::vector<std::uint16_t> units(4095, 'a');
    units.push_back(row.at_4096);
    units.push_back(0xDE00);
    units.push_back('b');
    EXPECT_EQ(platform::console::Utf16PieceLength(units.data(), units.size()),
              row.piece)
        << std::hex << row.at_4096;
    units[4000] = '\n';
    EXPECT_EQ(platform::console::Utf16PieceLength(units.data(), units.size()), 4001u)
        << std::hex << row.at_4096;
  }
}

// A write the stream refuses ends the text there, and says so; nothing
// comes for empty text.
TEST(ConsoleTextTest, ARefusedWriteStopsAndEmptyTextWritesNothing) {
  FakeStream stream;
  stream.write_fails_at = 2;
  EXPECT_FALSE(WriteText(std::string(9000, 'a'), stream));
  EXPECT_EQ(stream.writes.size(), 1u);
  FakeStream quiet;
  EXPECT_TRUE(WriteText("", quiet));
  EXPECT_TRUE(quiet.writes.empty());
}

}  // namespace

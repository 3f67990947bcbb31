#include <optional>
#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;

const char kKey[] = "Software\\Test";

struct GetCase {
  const char* label;
  std::uint32_t type;
  std::string stored;
  std::optional<std::uint32_t> reported;  // first query's size, if not true
  RegValue expected;
};

class GetValueTest : public SimTest,
                     public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetValueTest, ReadsByTypeAndClosesTheKey) {
  const GetCase& c = GetParam();
  os_.PutValue(kHkeyCurrentUser, kKey, "V", c.type, c.stored);
  if (c.reported) os_.ReportSize(kHkeyCurrentUser, kKey, "V", *c.reported);
  EXPECT_EQ(GetValue(kHkeyCurrentUser, kKey, "V"), c.expected) << c.label;
  EXPECT_EQ(os_.open_keys(), 0u) << c.label;
}

RegValue T(std::string text) { return RegValue::Text(std::move(text)); }
RegValue Bytes(std::vector<std::uint8_t> b) { return RegValue::Bytes(std::move(b)); }

INSTANTIATE_TEST_SUITE_P(
    Table, GetValueTest,
    ::testing::Values(
        GetCase{"sz abc0", 1, "abc\0"s, {}, T("abc")},
        GetCase{"sz ab0cd0", 1, "ab\0cd\0"s, {}, T("ab")},
        GetCase{"sz abc unterminated", 1, "abc", {}, T("abc")},
        GetCase{"sz empty", 1, "", {}, T("")},
        GetCase{"sz reported larger", 1, "abc\0"s, 10, T("abc")},
        GetCase{"multi a0b00", 7, "a\0b\0\0"s, {}, T("a\0b\0"s)},
        GetCase{"multi a0b00 reported 10", 7, "a\0b\0\0"s, 10,
                T("a\0b\0\0"s)},
        // A list without its closing NULs keeps every character; only a
        // NUL at the end is dropped.
        GetCase{"multi a0b keeps b", 7, "a\0b"s, {}, T("a\0b"s)},
        GetCase{"multi a0b0 drops its one NUL", 7, "a\0b\0"s, {},
                T("a\0b"s)},
        GetCase{"multi a0b reported 10 keeps b", 7, "a\0b"s, 10,
                T("a\0b"s)},
        GetCase{"multi a00b keeps the empty string and b", 7, "a\0\0b"s, {},
                T("a\0\0b"s)},
        GetCase{"multi abc keeps all", 7, "abc", {}, T("abc")},
        GetCase{"multi 0", 7, "\0"s, {}, T("")},
        GetCase{"multi 00", 7, "\0\0"s, {}, T("\0"s)},
        GetCase{"multi empty", 7, "", {}, T("")},
        GetCase{"multi embedded empty string", 7, "a\0\0b\0\0"s, {},
                T("a\0\0b\0"s)},
        GetCase{"binary 123", 3, "\x01\x02\x03", {}, Bytes({1, 2, 3})},
        GetCase{"binary empty", 3, "", {}, Bytes({})},
        GetCase{"binary reported larger", 3, "\x01", 3, Bytes({1, 0, 0})},
        GetCase{"dword 298", 4, "\x2A\x01\0\0"s, {},
                RegValue::Integer(298)},
        GetCase{"dword two bytes", 4, "\x2A\x01", {}, RegValue::Integer(298)},
        GetCase{"dword -1", 4, "\xFF\xFF\xFF\xFF", {}, RegValue::Integer(-1)},
        GetCase{"dword empty", 4, "", {}, RegValue::Integer(0)},
        // Refused rather than written past the integer.
        GetCase{"dword of 8 bytes", 4, "\x01\x02\x03\x04\x05\x06\x07\x08", {},
                RegValue()},
        GetCase{"expand sz", 2, "abc\0"s, {}, RegValue()},
        GetCase{"type 0", 0, "abc", {}, RegValue()},
        GetCase{"type 11", 11, "12345678", {}, RegValue()},
        // A report beyond what a size can hold gets no buffer.
        GetCase{"sz reported 4 GB", 1, "abc", 0xFFFFFFF0u, RegValue()}));

// The 32-bit build's runtime holds no text of 1 GiB or more; a value that
// reports such a size must give the empty result, not end the program.
TEST_F(SimTest, ASizeBeyondTheLargestBufferGivesEmptyForEveryType) {
  constexpr std::size_t kI686TextLimit = 0x3FFFFFFF;
  for (const std::uint32_t type : {1u, 3u, 7u}) {
    for (const std::uint32_t reported : {0x40000000u, 0x60000000u, 0x7FFFFFFFu}) {
      sim::SimOs& os = FreshOs();
      os.SetLargestBuffer(kI686TextLimit);
      os.PutValue(kHkeyCurrentUser, kKey, "V", type, "abc\0"s);
      os.ReportSize(kHkeyCurrentUser, kKey, "V", reported);
      EXPECT_TRUE(GetValue(kHkeyCurrentUser, kKey, "V").is_empty())
          << type << " " << reported;
      EXPECT_EQ(os.CountCalls("RegQueryValueExA"), 1u);  // no second query
      EXPECT_EQ(os.open_keys(), 0u);
    }
  }
  // A DWORD is read into its own 4 bytes, whatever size is reported.
  sim::SimOs& os = FreshOs();
  os.SetLargestBuffer(kI686TextLimit);
  os.PutValue(kHkeyCurrentUser, kKey, "V", 4, "\x2A\0\0\0"s);
  os.ReportSize(kHkeyCurrentUser, kKey, "V", 0x60000000u);
  EXPECT_EQ(GetValue(kHkeyCurrentUser, kKey, "V"), RegValue::Integer(42));
  // Right at the limit a buffer is still made.
  sim::SimOs& at_limit = FreshOs();
  at_limit.SetLargestBuffer(8);
  at_limit.PutValue(kHkeyCurrentUser, kKey, "V", 1, "abc\0"s);
  at_limit.ReportSize(kHkeyCurrentUser, kKey, "V", 8);
  EXPECT_EQ(GetValue(kHkeyCurrentUser, kKey, "V"), T("abc"));
}

// Above 1 MiB a value counts as unreadable before any buffer is made, on
// every build; at 1 MiB it is still read whole.
TEST_F(SimTest, AValueAbove1MiBIsUnreadable) {
  constexpr std::uint32_t kMiB = 1u << 20;
  for (const std::uint32_t type : {1u, 3u, 7u}) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyCurrentUser, kKey, "At", type, std::string(kMiB, 'a'));
    os.PutValue(kHkeyCurrentUser, kKey, "Above", type,
                std::string(kMiB + 1, 'a'));
    EXPECT_EQ(GetValue(kHkeyCurrentUser, kKey, "At").TextForm().size(), kMiB)
        << type;
    EXPECT_TRUE(GetValue(kHkeyCurrentUser, kKey, "Above").is_empty()) << type;
    EXPECT_EQ(os.open_keys(), 0u);
  }
}

TEST_F(SimTest, GetValueOfMissingKeyOrValueIsEmptyAndLeavesNothingOpen) {
  EXPECT_TRUE(GetValue(kHkeyCurrentUser, "Software\\Nowhere", "V").is_empty());
  os_.CreateKey(kHkeyCurrentUser, kKey);
  EXPECT_TRUE(GetValue(kHkeyCurrentUser, kKey, "Missing").is_empty());
  EXPECT_EQ(os_.CountCalls("RegCloseKey"), 1u);  // only the opened one
  EXPECT_EQ(os_.open_keys(), 0u);
}

// A read asks for read access only, so it still works on a key that
// refuses writes, as the machine's keys do for a limited account.
TEST_F(SimTest, GetValueWorksOnAKeyThatRefusesWrites) {
  const std::pair<std::uint32_t, RegValue> cases[] = {
      {platform::kRegSz, T("abc")},
      {platform::kRegMultiSz, T("a\0b\0"s)},
      {platform::kRegBinary, Bytes({0x61, 0x62, 0x63, 0})},
      {platform::kRegDword, RegValue::Integer(0x636261)}};
  for (const auto& [type, expected] : cases) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyLocalMachine, kKey, "V", type,
                type == platform::kRegMultiSz ? "a\0b\0\0"s : "abc\0"s);
    os.DenyWrite(kHkeyLocalMachine, kKey);
    EXPECT_EQ(GetValue(kHkeyLocalMachine, kKey, "V"), expected) << type;
    EXPECT_EQ(os.open_keys(), 0u) << type;
  }
}

TEST_F(SimTest, AFailedSecondQueryGivesEmptyAndStillCloses) {
  for (const std::uint32_t type : {1u, 3u, 4u, 7u}) {
    sim::SimOs& os = FreshOs();
    os.PutValue(kHkeyCurrentUser, kKey, "V", type, "abcd");
    os.FailCall("RegQueryValueExA", platform::kErrorMoreData, 2);
    EXPECT_TRUE(GetValue(kHkeyCurrentUser, kKey, "V").is_empty()) << type;
    EXPECT_EQ(os.open_keys(), 0u);
    EXPECT_EQ(os.CountCalls("RegCloseKey"), 1u);
  }
}

struct SetCase {
  const char* label;
  RegValue value;
  std::int32_t type;
  std::optional<std::string> written;  // bytes of the value; none: no write
};

class SetValueTest : public SimTest,
                     public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetValueTest, WritesTheTypesBytesAndSize) {
  const SetCase& c = GetParam();
  SetValue(kHkeyCurrentUser, "Software\\New\\Deep", "V", c.value, c.type);
  // The key is created whatever the type.
  EXPECT_TRUE(os_.HasKey(kHkeyCurrentUser, "Software\\New\\Deep")) << c.label;
  const auto stored = os_.ValueOf(kHkeyCurrentUser, "Software\\New\\Deep", "V");
  ASSERT_EQ(stored.has_value(), c.written.has_value()) << c.label;
  if (stored) {
    EXPECT_EQ(stored->bytes, *c.written) << c.label;
    EXPECT_EQ(stored->type, static_cast<std::uint32_t>(c.type)) << c.label;
  }
  EXPECT_EQ(os_.open_keys(), 0u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetValueTest,
    ::testing::Values(
        SetCase{"multi a0b0", T("a\0b\0"s), 7, "a\0b\0\0"s},
        SetCase{"multi abc", T("abc"), 7, "abc\0"s},
        SetCase{"multi empty text", T(""), 7, "\0"s},
        SetCase{"multi empty kind", RegValue(), 7, "\0"s},
        SetCase{"multi integer", RegValue::Integer(-42), 7, "-42\0"s},
        SetCase{"multi bytes keep their bytes",
                Bytes({0x61, 0x00, 0xE9, 0x00}), 7, "a\0\xE9\0\0"s},
        SetCase{"dword -1", RegValue::Integer(-1), 4, "\xFF\xFF\xFF\xFF"},
        SetCase{"dword empty", RegValue(), 4, "\0\0\0\0"s},
        SetCase{"dword text number", T("298"), 4, "\x2A\x01\0\0"s},
        SetCase{"dword text negative", T("-42"), 4, "\xD6\xFF\xFF\xFF"},
        SetCase{"dword text not a number", T("abc"), 4, "\0\0\0\0"s},
        SetCase{"dword text too large", T("4294967296"), 4,
                "\0\0\0\0"s},
        SetCase{"binary 123", Bytes({1, 2, 3}), 3, "\x01\x02\x03"},
        SetCase{"binary empty writes nothing", Bytes({}), 3, std::nullopt},
        SetCase{"binary from text writes nothing", T("x"), 3, std::nullopt},
        SetCase{"type 1 writes nothing", T("abc"), 1, std::nullopt},
        SetCase{"type 2 writes nothing", T("abc"), 2, std::nullopt}));

// Nothing in the simulation tells a volatile key or a narrower access
// apart, so the call is pinned: option 0, a key that survives the restart
// that follows (a volatile one would vanish with the machine's list in
// it), and access 0x2001F, reading and writing as the design fixes it.
TEST_F(SimTest, SetValueCreatesANonVolatileKeyForReadingAndWriting) {
  SetValue(kHkeyLocalMachine, "SYSTEM\\New", "V", T("x"), 7);
  EXPECT_EQ(os_.Log({"RegCreateKeyExA"}),
            std::vector<std::string>{
                "RegCreateKeyExA(HKLM, \"SYSTEM\\New\", 0, 0x2001F)"});
}

TEST_F(SimTest, SetValueWithoutWriteAccessWritesNothingQuietly) {
  os_.CreateKey(kHkeyLocalMachine, "SYSTEM\\Locked");
  os_.DenyWrite(kHkeyLocalMachine, "SYSTEM\\Locked");
  SetValue(kHkeyLocalMachine, "SYSTEM\\Locked", "V", T("x"), 7);
  EXPECT_FALSE(os_.ValueOf(kHkeyLocalMachine, "SYSTEM\\Locked", "V"));
  EXPECT_EQ(os_.CountCalls("RegSetValueExA"), 0u);
  EXPECT_EQ(os_.open_keys(), 0u);
}

TEST_F(SimTest, SetValueClosesTheKeyWhenTheWriteIsRefused) {
  os_.FailCall("RegSetValueExA");
  SetValue(kHkeyCurrentUser, kKey, "V", T("x"), 7);
  EXPECT_EQ(os_.CountCalls("RegCloseKey"), 1u);
  EXPECT_EQ(os_.open_keys(), 0u);
}

TEST_F(SimTest, DeleteKeyTakesTheValuesAndIgnoresAMissingKey) {
  os_.PutValue(kHkeyCurrentUser, kKey, "A", 1, "x");
  os_.PutValue(kHkeyCurrentUser, kKey, "B", 4, "xxxx");
  os_.PutValue(kHkeyCurrentUser, "Software\\Other", "C", 1, "y");
  DeleteKey(kHkeyCurrentUser, kKey);
  EXPECT_FALSE(os_.HasKey(kHkeyCurrentUser, kKey));
  DeleteKey(kHkeyCurrentUser, kKey);  // already gone: nothing else goes
  EXPECT_TRUE(os_.ValueOf(kHkeyCurrentUser, "Software\\Other", "C"));
  EXPECT_TRUE(os_.HasKey(kHkeyCurrentUser, "Software"));
}

TEST_F(SimTest, NonAsciiAnsiNamesAndPathsPassUnchanged) {
  const std::string key = "Software\\Pr\xF8ve\\\xC4nderung";
  const std::string name = "Gr\xF6\xDF" "e";
  SetValue(kHkeyCurrentUser, key, name, T("C:\\\xE9t\xE9.sys"), 7);
  EXPECT_EQ(GetValue(kHkeyCurrentUser, key, name), T("C:\\\xE9t\xE9.sys"));
  // Stored under the very bytes given, not merely read back the same way.
  const auto stored = os_.ValueOf(kHkeyCurrentUser, key, name);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bytes, "C:\\\xE9t\xE9.sys\0"s);
  EXPECT_EQ(os_.ValueCount(kHkeyCurrentUser, key), 1u);
}

TEST(RegValueTextForm, OfEachKind) {
  EXPECT_EQ(RegValue().TextForm(), "");
  EXPECT_EQ(RegValue::Text("a\0b"s).TextForm(), "a\0b"s);
  EXPECT_EQ(RegValue::Integer(-2147483647 - 1).TextForm(), "-2147483648");
  EXPECT_EQ(RegValue::Bytes({0, 0xFF}).TextForm(), "\0\xFF"s);
}

// Text written as a REG_DWORD at the edges of the signed 32-bit range.
TEST_F(SimTest, DwordTextAtTheEdgesOfTheRange) {
  const std::pair<std::string, std::string> cases[] = {
      {"-2147483648", "\0\0\0\x80"s},
      {"2147483647", "\xFF\xFF\xFF\x7F"s},
      {"2147483648", "\0\0\0\0"s},
      {"-2147483649", "\0\0\0\0"s}};
  for (const auto& [text, bytes] : cases) {
    SetValue(kHkeyCurrentUser, kKey, "V", T(text), 4);
    const auto stored = os_.ValueOf(kHkeyCurrentUser, kKey, "V");
    ASSERT_TRUE(stored) << text;
    EXPECT_EQ(stored->bytes, bytes) << text;
  }
}

}  // namespace

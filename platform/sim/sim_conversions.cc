/*
 * Reads decimals and truth values from text and writes decimals back as text, using nothing of
 * Windows. TextToDecimal and TextToBool share one parser, which hands back digit strings rather
 * than a number, so that rounding and the zero test see every digit typed. Reading and writing use
 * the same separator member, and a refused text leaves the caller's value untouched.
 */
#include "platform/sim/sim_conversions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/sim/sim_names.h"

namespace sim {

namespace {

struct ParsedNumber {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
};

// Blanks, an optional sign, digits, and optionally the locale's decimal
// separator with more digits; at least one digit in all.
bool ParseNumber(const std::string& text, char separator, ParsedNumber* out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    out->negative = text[i] == '-';
    ++i;
  }
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    out->integer_digits += text[i++];
  }
  if (i < n && text[i] == separator) {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      out->fraction_digits += text[i++];
    }
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i == n && !(out->integer_digits.empty() && out->fraction_digits.empty());
}

}  // namespace

SimConversions::SimConversions()
    : largest_buffer_(std::min(std::string().max_size(),
                               std::vector<unsigned char>().max_size())) {}

bool SimConversions::TextToDecimal(const std::string& text,
                                   std::int64_t* ten_thousandths) {
  ParsedNumber number;
  if (!ParseNumber(text, decimal_separator_, &number)) return false;
  // The currency type's range: about 9.2e14 with four decimal places.
  const __int128 limit = static_cast<__int128>(INT64_MAX);
  // 128 bits, so that a value past the limit can still be held and compared. Checking after each
  // digit stops a long number before this type could overflow too.
  __int128 value = 0;
  for (const char c : number.integer_digits) {
    value = value * 10 + (c - '0');
    if (value * 10000 > limit) return false;
  }
  std::string fraction = number.fraction_digits;
  // Five digits at least, so that the four kept places and rest[0] exist: "1.5" pads to "50000"
  // and gives 15000.
  fraction.resize(std::max<std::size_t>(fraction.size(), 5), '0');
  for (int d = 0; d < 4; ++d) value = value * 10 + (fraction[d] - '0');
  // Round half to even on what lies beyond the fourth place.
  const std::string rest = fraction.substr(4);
  const bool above_half =
      rest[0] > '5' ||
      (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
  const bool exactly_half =
      rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
  // A tie moves only an odd value: 0.00005 stays 0, while 0.00015 goes from 1 to 2.
  if (above_half || (exactly_half && value % 2 != 0)) ++value;
  // The loop tested whole units only; 922337203685477.5808 passes there and is refused here, one
  // above the limit.
  if (value > limit) return false;
  *ten_thousandths = static_cast<std::int64_t>(number.negative ? -value : value);
  return true;
}

bool SimConversions::TextToBool(const std::string& text, std::int16_t* value) {
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  // For blanks alone, npos + 1 wraps to 0 and the string stays empty; ParseNumber then refuses the
  // text.
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  const std::string word = Lower(trimmed);
  if (word == "true") {
    *value = -1;
    return true;
  }
  if (word == "false") {
    *value = 0;
    return true;
  }
  ParsedNumber number;
  if (!ParseNumber(text, decimal_separator_, &number)) return false;
  // Tested on the digits without rounding, so "0.00001" is True although TextToDecimal makes it 0.
  const bool zero =
      (number.integer_digits + number.fraction_digits).find_first_not_of('0') ==
      std::string::npos;
  *value = zero ? 0 : -1;
  return true;
}

bool SimConversions::DecimalToText(std::int64_t ten_thousandths,
                                   std::string* text) const {
  const bool negative = ten_thousandths < 0;
  // Through unsigned: the most negative count has no positive twin.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(ten_thousandths)
               : static_cast<std::uint64_t>(ten_thousandths);
  std::string fraction;
  for (int d = 0; d < 4; ++d) {
    // Digits come off lowest first, hence the insertion at the front: 41000 gives "1000" and
    // leaves 4, written as 4.1.
    fraction.insert(fraction.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  // With four zeros npos + 1 is 0, which empties the fraction, so 50000 becomes "5".
  fraction.erase(fraction.find_last_not_of('0') + 1);
  std::string out = std::to_string(magnitude);
  if (!fraction.empty()) out += decimal_separator_ + fraction;
  *text = (negative ? "-" : "") + out;
  return true;
}

}  // namespace sim

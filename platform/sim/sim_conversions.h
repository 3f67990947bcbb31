// What the runtimes give rather than Windows: the text conversions by the
// user's locale, as the main application's runtime makes them, and the
// largest buffer this program's runtime can hold.
//
// Behaviours it enforces:
// - A decimal is blanks, an optional sign, digits and optionally the
//   locale's decimal separator with more digits; it is rounded half to even
//   to four places and refused beyond the currency type's range (about
//   9.2e14).
// - A truth is "True" or "False" in any case, or a number: 0 is False
//   (0), anything else True (-1).
// - A decimal written as text is its shortest form: no trailing zeros of
//   the fraction, no separator without a fraction, the locale's separator.
// - The ANSI code page is 1252, which has no double-byte characters, or
//   932 (Japanese) where a test sets it, whose lead bytes are 0x81 to 0x9F
//   and 0xE0 to 0xFC.
#ifndef QVA_PLATFORM_SIM_SIM_CONVERSIONS_H_
#define QVA_PLATFORM_SIM_SIM_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sim/sim_names.h"

namespace sim {

class SimConversions {
 public:
  SimConversions();

  // --- Set-up.
  // The locale's decimal separator.
  void SetDecimalSeparator(char separator) { decimal_separator_ = separator; }
  // The largest buffer, as the 32-bit build's runtime has it (1 GiB - 1);
  // by default the native runtime's own.
  void SetLargestBuffer(std::size_t bytes) { largest_buffer_ = bytes; }
  // The ANSI code page: 1252 or 932.
  void SetAnsiCodePage(unsigned code_page) { code_page_ = code_page; }

  // --- The seam's conversion and memory members.
  bool TextToDecimal(const std::string& text, std::int64_t* ten_thousandths);
  bool TextToBool(const std::string& text, std::int16_t* value);
  bool DecimalToText(std::int64_t ten_thousandths, std::string* text) const;
  std::size_t LargestBuffer() const { return largest_buffer_; }
  bool IsLeadByte(unsigned char byte) const {
    return code_page_ == 932 && LeadsIn932(byte);
  }

 private:
  char decimal_separator_ = '.';
  unsigned code_page_ = 1252;
  std::size_t largest_buffer_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_CONVERSIONS_H_

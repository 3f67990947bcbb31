// The settings' texts converted as the main application's runtime
// converts them (oleaut32, by the user's locale), and the largest buffer
// this process can hold.
#include "platform/win32/win32.h"

#include <oleauto.h>

#include <algorithm>

#include "platform/win32/family.h"
#include "platform/win32/staging_win32.h"
#include "platform/win32/widen.h"

namespace platform {

bool Win32::TextToDecimal(const std::string& text,
                          std::int64_t* ten_thousandths) {
  std::vector<OLECHAR> wide = Widen(text);
  CY cy;
  if (FAILED(::VarCyFromStr(wide.data(), LOCALE_USER_DEFAULT, 0, &cy))) {
    return false;
  }
  *ten_thousandths = cy.int64;
  return true;
}

bool Win32::TextToBool(const std::string& text, std::int16_t* value) {
  std::vector<OLECHAR> wide = Widen(text);
  VARIANT_BOOL result = VARIANT_FALSE;
  if (FAILED(::VarBoolFromStr(wide.data(), LOCALE_USER_DEFAULT, 0, &result))) {
    return false;
  }
  *value = result;
  return true;
}

bool Win32::DecimalToText(std::int64_t ten_thousandths, std::string* text) {
  return staging::DecimalToText(ten_thousandths, text);
}

bool Win32::IsLeadByte(unsigned char byte) {
  return ::IsDBCSLeadByte(byte) != FALSE;
}

std::size_t Win32::PathLength(const std::string& path) {
  // The NT family converts an ANSI path to UTF-16 before it measures it;
  // 98 and ME keep it as it is.
  if (!RunsOnNt() || path.empty() || path.size() > 0x7FFFFFFF) {
    return path.size();
  }
  const int units = ::MultiByteToWideChar(CP_ACP, 0, path.data(),
                                          static_cast<int>(path.size()),
                                          nullptr, 0);
  return units > 0 ? static_cast<std::size_t>(units) : path.size();
}

std::size_t Win32::LargestBuffer() {
  return std::min(std::string().max_size(),
                  std::vector<unsigned char>().max_size());
}

}  // namespace platform

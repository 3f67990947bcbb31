// ANSI text to the UTF-16 that oleaut32's conversions and the shell's
// IPersistFile take.
#ifndef QVA_PLATFORM_WIN32_WIDEN_H_
#define QVA_PLATFORM_WIN32_WIDEN_H_

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// By the text's length, NUL-terminated; empty on failure. A vector rather
// than std::wstring, whose library code would more than double the size of
// the program.
inline std::vector<WCHAR> Widen(const std::string& text) {
  std::vector<WCHAR> wide(1, L'\0');
  if (text.empty()) return wide;
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, text.data(),
                                          static_cast<int>(text.size()),
                                          nullptr, 0);
  if (chars <= 0) return wide;
  wide.assign(static_cast<std::size_t>(chars) + 1, L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), chars);
  return wide;
}

}  // namespace platform

#endif  // QVA_PLATFORM_WIN32_WIDEN_H_

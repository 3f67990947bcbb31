// How the parts of the simulation write names and handles.
//
// Windows compares the names of registry keys and values, files and programs
// without case; each part keeps them lower-cased, so that a plain map finds
// them. Handles and unknown roots are written in hex, in key paths and in the
// call log alike.
#ifndef QVA_PLATFORM_SIM_SIM_NAMES_H_
#define QVA_PLATFORM_SIM_SIM_NAMES_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

inline std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Whether `byte` leads a double-byte character in code page 932.
inline bool LeadsIn932(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Lower-cased by character in code page 932: the second byte of a
// double-byte character, which may be the byte of a letter, stays as it is.
inline std::string LowerIn932(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (LeadsIn932(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  }
  return out;
}

inline std::string Hex(std::uint64_t value) {
  // By hand rather than by snprintf: a day of polling logs a million calls.
  char text[20];
  char* p = text + sizeof text;
  do {
    *--p = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--p = 'x';
  *--p = '0';
  return std::string(p, static_cast<std::size_t>(text + sizeof text - p));
}

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_NAMES_H_

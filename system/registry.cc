#include "system/registry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/handles.h"

using platform::HKey;
using platform::ScopedRegKey;
using platform::TheOs;

std::string RegValue::TextForm() const {
  if (is_text()) return text();
  if (is_integer()) return std::to_string(integer());
  if (is_bytes()) {
    // A byte sequence longer than any text can be has no text form.
    if (bytes().size() > std::string().max_size()) return std::string();
    return std::string(bytes().begin(), bytes().end());
  }
  return std::string();
}

namespace {

// The size travels as a signed 32-bit count; a larger report cannot be
// given a buffer.
constexpr std::uint32_t kLargestSize = std::numeric_limits<std::int32_t>::max();

// A buffer of exactly `size` zero bytes, or false when it cannot be had.
template <typename Buffer>
bool MakeZeroBuffer(std::uint32_t size, Buffer* buffer) {
  if (size > kLargestValue || size > TheOs().LargestBuffer() ||
      size > buffer->max_size()) {
    return false;
  }
  buffer->assign(size, 0);
  return true;
}

// Each reader gives the empty RegValue when it cannot read, and the code of
// a query that Windows refused in `*code`.
RegValue ReadText(HKey key, const std::string& name, std::uint32_t type,
                  std::uint32_t m, long* code) {
  std::string t;
  std::uint32_t n = 0;
  if (m > 0) {
    if (!MakeZeroBuffer(m, &t)) return RegValue();
    n = m;
    std::uint32_t reported_type = type;
    *code = TheOs().RegQueryValueEx(key, name, &reported_type, t.data(), &n);
    if (*code != platform::kErrorSuccess) return RegValue();
    // The whole buffer counts, including what the query left as zeros.
    if (type == platform::kRegSz) {
      t.resize(std::min(t.find('\0'), t.size()));
    } else if (t.back() == '\0') {
      // The list's own closing NUL. A list stored without it ends in a
      // character of its last string, which stays.
      t.pop_back();
    }
  }
  return RegValue::Text(t.substr(0, std::min<std::size_t>(n, t.size())));
}

RegValue ReadBytes(HKey key, const std::string& name, std::uint32_t type,
                   std::uint32_t m, long* code) {
  std::vector<std::uint8_t> bytes;
  if (m > 0) {
    if (!MakeZeroBuffer(m, &bytes)) return RegValue();
    std::uint32_t n = m;
    *code = TheOs().RegQueryValueEx(key, name, &type, bytes.data(), &n);
    if (*code != platform::kErrorSuccess) return RegValue();
  }
  return RegValue::Bytes(std::move(bytes));
}

RegValue ReadDword(HKey key, const std::string& name, std::uint32_t type,
                   long* code) {
  // Room for 4 bytes and no more, so a longer stored value is refused
  // rather than written past the integer.
  std::uint8_t raw[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof raw;
  *code = TheOs().RegQueryValueEx(key, name, &type, raw, &size);
  if (*code != platform::kErrorSuccess) return RegValue();
  const std::uint32_t u = raw[0] | (raw[1] << 8) | (raw[2] << 16) |
                          (static_cast<std::uint32_t>(raw[3]) << 24);
  return RegValue::Integer(static_cast<std::int32_t>(u));
}

// Text read as a signed 32-bit number: optional blanks, an optional sign and
// decimal digits. Anything else, or a number out of range, gives 0.
std::int32_t TextAsInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first_digit = i;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > (std::int64_t{1} << 31)) return 0;
  }
  if (i == first_digit) return 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return 0;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

namespace {

// ReadValue, or with `as_folder` ReadFolderValue: the value's type decides
// which reader takes it.
ValueRead Read(HKey hKey, const std::string& sSubKey,
               const std::string& sValueName, bool as_folder) {
  ValueRead read;
  ScopedRegKey key;
  read.code =
      TheOs().RegOpenKeyEx(hKey, sSubKey, 0, platform::kKeyRead, key.receive());
  if (read.code != platform::kErrorSuccess) return read;
  std::uint32_t type = 0;
  std::uint32_t m = 0;
  read.code =
      TheOs().RegQueryValueEx(key.get(), sValueName, &type, nullptr, &m);
  if (read.code != platform::kErrorSuccess) return read;
  read.found = true;
  read.type = type;
  read.size = m;
  if (as_folder) {
    if (type == platform::kRegSz || type == platform::kRegExpandSz) {
      // Read as a REG_SZ: up to its first NUL.
      read.value =
          ReadText(key.get(), sValueName, platform::kRegSz, m, &read.code);
    }
    return read;
  }
  switch (type) {
    case platform::kRegSz:
    case platform::kRegMultiSz:
      read.value = ReadText(key.get(), sValueName, type, m, &read.code);
      break;
    case platform::kRegBinary:
      read.value = ReadBytes(key.get(), sValueName, type, m, &read.code);
      break;
    case platform::kRegDword:
      read.value = ReadDword(key.get(), sValueName, type, &read.code);
      break;
    default:
      break;
  }
  return read;
}

}  // namespace

ValueRead ReadValue(HKey hKey, const std::string& sSubKey,
                    const std::string& sValueName) {
  return Read(hKey, sSubKey, sValueName, false);
}

ValueRead ReadFolderValue(HKey hKey, const std::string& sSubKey,
                          const std::string& sValueName) {
  return Read(hKey, sSubKey, sValueName, true);
}

RegValue GetValue(HKey hKey, const std::string& sSubKey,
                  const std::string& sValueName) {
  return ReadValue(hKey, sSubKey, sValueName).value;
}

std::string FirstString(const RegValue& stored) {
  if (!stored.is_text()) return std::string();
  const std::string& text = stored.text();
  return text.substr(0, text.find('\0'));
}

namespace {

// The key created or opened for a write; not open when Windows refused.
ScopedRegKey KeyForWriting(HKey hKey, const std::string& sSubKey) {
  ScopedRegKey key;
  std::uint32_t disposition = 0;
  if (TheOs().RegCreateKeyEx(hKey, sSubKey, platform::kRegOptionNonVolatile,
                             platform::kKeyReadWrite, key.receive(),
                             &disposition) != platform::kErrorSuccess) {
    return ScopedRegKey();
  }
  return key;
}

}  // namespace

void SetValue(HKey hKey, const std::string& sSubKey,
              const std::string& sValueName, const RegValue& vValue,
              std::int32_t l_Type) {
  const ScopedRegKey key = KeyForWriting(hKey, sSubKey);
  if (!key.is_open()) return;
  switch (l_Type) {
    case static_cast<std::int32_t>(platform::kRegBinary): {
      // Only a byte sequence of at least one byte is written.
      if (!vValue.is_bytes() || vValue.bytes().empty()) return;
      const auto& bytes = vValue.bytes();
      if (bytes.size() > kLargestSize) return;
      (void)TheOs().RegSetValueEx(key.get(), sValueName, platform::kRegBinary,
                                  bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
      return;
    }
    case static_cast<std::int32_t>(platform::kRegDword): {
      std::int32_t value = 0;
      if (vValue.is_integer()) {
        value = vValue.integer();
      } else if (!vValue.is_empty()) {
        value = TextAsInteger(vValue.TextForm());
      }
      const auto u = static_cast<std::uint32_t>(value);
      const std::uint8_t raw[4] = {
          static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
      (void)TheOs().RegSetValueEx(key.get(), sValueName, platform::kRegDword,
                                  raw, sizeof raw);
      return;
    }
    case static_cast<std::int32_t>(platform::kRegMultiSz): {
      std::string r = vValue.TextForm();
      // No room for the closing NUL, in the size field or in the text.
      if (r.size() >= std::min<std::size_t>(kLargestSize, r.max_size())) return;
      r.push_back('\0');
      (void)TheOs().RegSetValueEx(key.get(), sValueName, platform::kRegMultiSz,
                                  r.data(), static_cast<std::uint32_t>(r.size()));
      return;
    }
    default:
      return;  // other types are not written; the key stays behind
  }
}

long DeleteKey(HKey hKey, const std::string& sSubKey) {
  return TheOs().RegDeleteKey(hKey, sSubKey);
}

long DeleteKeyChecked(HKey hKey, const std::string& sSubKey, bool* went) {
  const long deleted = DeleteKey(hKey, sSubKey);
  if (went != nullptr) *went = deleted == platform::kErrorSuccess;
  if (deleted == platform::kErrorSuccess ||
      deleted == platform::kErrorFileNotFound ||
      OpenKeyToRead(hKey, sSubKey) == platform::kErrorFileNotFound) {
    return platform::kErrorSuccess;
  }
  return deleted;
}

long DeleteValueChecked(HKey hKey, const std::string& sSubKey,
                        const std::string& sValueName) {
  ScopedRegKey key;
  long rc = TheOs().RegOpenKeyEx(hKey, sSubKey, 0, platform::kKeyReadWrite,
                                 key.receive());
  if (rc == platform::kErrorSuccess) {
    rc = TheOs().RegDeleteValue(key.get(), sValueName);
  }
  return rc == platform::kErrorFileNotFound ? platform::kErrorSuccess : rc;
}

long OpenKeyToRead(HKey hKey, const std::string& sSubKey) {
  ScopedRegKey key;
  return TheOs().RegOpenKeyEx(hKey, sSubKey, 0, platform::kKeyRead,
                              key.receive());
}

bool SetText(HKey hKey, const std::string& sSubKey,
             const std::string& sValueName, const std::string& text) {
  const ScopedRegKey key = KeyForWriting(hKey, sSubKey);
  if (!key.is_open()) return false;
  std::string data = text;
  if (data.size() >= kLargestSize) return false;
  data.push_back('\0');
  return TheOs().RegSetValueEx(key.get(), sValueName, platform::kRegSz,
                               data.data(),
                               static_cast<std::uint32_t>(data.size())) ==
         platform::kErrorSuccess;
}

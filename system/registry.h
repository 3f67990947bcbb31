// modRegistry: read, write and delete single registry values and keys.
//
// Each call opens what it needs and closes it again before it returns; no
// call reports failure. A failed read yields the empty RegValue; a failed
// write or delete leaves the registry as it was.
#ifndef QVA_SYSTEM_REGISTRY_H_
#define QVA_SYSTEM_REGISTRY_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/os.h"

// The most bytes a value is read with: 1 MiB, the most one value may hold
// in the registry of Windows 2000 (Windows 98's limit is far smaller), and
// far more than any value this program reads needs. A larger report is
// taken as unreadable before any buffer is made, so no later copy of it
// can exhaust the 32-bit address space either.
inline constexpr std::uint32_t kLargestValue = std::uint32_t{1} << 20;

// A value as the registry procedures read and write it: empty, text (NULs
// inside survive; a REG_MULTI_SZ list is one text with NUL separators), a
// signed 32-bit integer, or a byte sequence.
class RegValue {
 public:
  RegValue() = default;
  static RegValue Text(std::string text) { return RegValue(std::move(text)); }
  static RegValue Integer(std::int32_t value) { return RegValue(value); }
  static RegValue Bytes(std::vector<std::uint8_t> bytes) {
    return RegValue(std::move(bytes));
  }

  bool is_empty() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_integer() const { return std::holds_alternative<std::int32_t>(v_); }
  bool is_bytes() const {
    return std::holds_alternative<std::vector<std::uint8_t>>(v_);
  }
  const std::string& text() const { return std::get<std::string>(v_); }
  std::int32_t integer() const { return std::get<std::int32_t>(v_); }
  const std::vector<std::uint8_t>& bytes() const {
    return std::get<std::vector<std::uint8_t>>(v_);
  }

  // The empty kind gives empty text, text gives itself, an integer its
  // decimal digits (with a leading '-' when negative), and a byte sequence
  // one character per byte, so a REG_BINARY copy written back as
  // REG_MULTI_SZ keeps its bytes (empty text for one longer than a text can
  // be).
  std::string TextForm() const;

  bool operator==(const RegValue& other) const { return v_ == other.v_; }

 private:
  explicit RegValue(std::string t) : v_(std::move(t)) {}
  explicit RegValue(std::int32_t i) : v_(i) {}
  explicit RegValue(std::vector<std::uint8_t> b) : v_(std::move(b)) {}

  std::variant<std::monostate, std::string, std::int32_t,
               std::vector<std::uint8_t>>
      v_;
};

// One value as GetValue reads it, with what Windows said on the way, for a
// caller that must tell a value that is not there from one it cannot read.
struct ValueRead {
  // The Win32 code of the opening or of either query (its type and size,
  // then its data) that failed: 2, ERROR_FILE_NOT_FOUND, when the key or the
  // value is not there (or no longer). ERROR_SUCCESS when all went through.
  long code = platform::kErrorSuccess;
  bool found = false;      // the value is there: its type and size came
  std::uint32_t type = 0;  // the stored type and size, once found
  std::uint32_t size = 0;
  // Empty as GetValue gives it: also for a value that is there, but of a
  // type not read or too large, or whose reading failed after the query.
  RegValue value;
};
ValueRead ReadValue(platform::HKey hKey, const std::string& sSubKey,
                    const std::string& sValueName);

// Reads one value. REG_SZ comes back cut at its first NUL; REG_MULTI_SZ
// with its last character dropped only when that is a NUL, so a list
// stored without its closing NULs keeps every character; REG_BINARY as all
// the bytes the first query reported; REG_DWORD from at most 4 bytes. Any
// other type, and every failure, gives the empty RegValue; so does a
// reported size above 1 MiB, or one that no buffer of this process can hold.
RegValue GetValue(platform::HKey hKey, const std::string& sSubKey,
                  const std::string& sValueName);

// As ReadValue, for a value that names a folder: a REG_SZ or REG_EXPAND_SZ
// (the type tells which) as its text up to its first NUL; any other type
// gives the empty RegValue.
ValueRead ReadFolderValue(platform::HKey hKey, const std::string& sSubKey,
                          const std::string& sValueName);

// The string a stored value holds, as a setting is read: text up to its
// first NUL, a REG_MULTI_SZ by its first string. Empty for a value that is
// absent, unreadable or no string (check is_text() to tell those apart).
std::string FirstString(const RegValue& stored);

// Creates or opens the key (also for a type that is then not written) and
// writes one value of type 3, 4 or 7. Type 7 writes the text form followed
// by exactly one NUL.
void SetValue(platform::HKey hKey, const std::string& sSubKey,
              const std::string& sValueName, const RegValue& vValue,
              std::int32_t l_Type);

// Deletes one key with the values in it. Subkeys are left to the system's
// own rule. Returns the Win32 code: ERROR_SUCCESS when Windows deleted it,
// ERROR_FILE_NOT_FOUND when there was none.
long DeleteKey(platform::HKey hKey, const std::string& sSubKey);

// Deletes the key and makes sure it is gone. ERROR_SUCCESS when it is: the
// deletion succeeded, or said there was none (ERROR_FILE_NOT_FOUND), or
// gave any other code and the key no longer opens (ERROR_FILE_NOT_FOUND):
// what RegDeleteKeyA answers on Windows 98 for a key that is not there is
// not documented, what its registry answers on opening one is. Otherwise
// the deletion's own code: the key is there, or may be. `*deleted`, when
// given, says whether the deletion itself answered ERROR_SUCCESS: a key
// was there and went (or, on 98, may have).
long DeleteKeyChecked(platform::HKey hKey, const std::string& sSubKey,
                      bool* deleted = nullptr);

// Deletes one value of the key, and with it nothing else. ERROR_SUCCESS
// when it is gone: deleted, or not there (ERROR_FILE_NOT_FOUND, for the
// key or the value); otherwise the code of the opening or the deletion.
long DeleteValueChecked(platform::HKey hKey, const std::string& sSubKey,
                        const std::string& sValueName);

// Opens the key for reading and closes it again. Returns the Win32 code of
// the opening: ERROR_SUCCESS when the key is there, ERROR_FILE_NOT_FOUND
// when it is not.
long OpenKeyToRead(platform::HKey hKey, const std::string& sSubKey);

// Creates or opens the key and writes one REG_SZ value: `text` and its
// closing NUL. True when Windows wrote it.
bool SetText(platform::HKey hKey, const std::string& sSubKey,
             const std::string& sValueName, const std::string& text);

#endif  // QVA_SYSTEM_REGISTRY_H_

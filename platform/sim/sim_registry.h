// The registry, as advapi32's ANSI functions show it: keys below the
// predefined roots, each holding typed values, opened through handles that
// carry the rights they were opened with.
//
// Windows behaviours it enforces, as Windows NT has them:
// - Key and value names compare without case; a value keeps the name it was
//   last written with.
// - A value is read only through a key opened with the right to query it
//   (KEY_QUERY_VALUE, GENERIC_READ or GENERIC_ALL), and set or deleted only
//   through one opened with KEY_SET_VALUE; deleting one that is not there
//   gives ERROR_FILE_NOT_FOUND.
// - At or below a key that refuses writes, opening with any right beyond
//   reading, creating, setting and deleting are refused with
//   ERROR_ACCESS_DENIED.
// - Creating a key brings every missing key on its path into being and says
//   whether it was new; a key that still has subkeys is not deleted.
// In Windows 98/ME's mode (SetDeletesSubkeys), RegDeleteKeyA deletes a key
// together with every key below it, as those systems document.
// - A read into too small a buffer gives ERROR_MORE_DATA and the size
//   needed; a handle that is not open gives ERROR_INVALID_HANDLE.
#ifndef QVA_PLATFORM_SIM_SIM_REGISTRY_H_
#define QVA_PLATFORM_SIM_SIM_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/os.h"

namespace sim {

using platform::HKey;

class SimRegistry {
 public:
  // --- Set-up and inspection. Paths are below a predefined root.
  void CreateKey(HKey root, const std::string& path);
  void PutValue(HKey root, const std::string& path, const std::string& name,
                std::uint32_t type, const std::string& bytes);
  // A REG_SZ as the main application stores it: the text and one NUL.
  void PutString(HKey root, const std::string& path, const std::string& name,
                 const std::string& text);
  // The first, size-only query of this value reports `size` instead.
  void ReportSize(HKey root, const std::string& path, const std::string& name,
                  std::uint32_t size);
  // At or below `path`, opening with any right beyond reading (KEY_READ),
  // creating, setting and deleting are refused with ERROR_ACCESS_DENIED.
  // Everywhere, a value is read only through a key opened with the right
  // to query it.
  void DenyWrite(HKey root, const std::string& path);
  // Windows 98/ME's rule: a deleted key takes its subkeys with it.
  void SetDeletesSubkeys() { deletes_subkeys_ = true; }
  bool HasKey(HKey root, const std::string& path) const;
  struct StoredValue {
    std::uint32_t type = 0;
    std::string bytes;
  };
  std::optional<StoredValue> ValueOf(HKey root, const std::string& path,
                                     const std::string& name) const;
  std::size_t ValueCount(HKey root, const std::string& path) const;
  // Keys the program still holds open.
  std::size_t open_keys() const { return open_keys_.size(); }

  // Lower-case key path -> lower-case value name -> type and bytes: what a
  // power cut leaves of the registry.
  using Contents =
      std::map<std::string,
               std::map<std::string, std::pair<std::uint32_t, std::string>>>;
  Contents contents() const;
  // Counts the seam calls that changed the contents.
  std::size_t changes() const { return changes_; }

  // "HKCU", "HKLM", or the handle in hex.
  static std::string RootName(HKey root);

  // --- The seam's registry members, with its signatures and Win32 codes.
  long RegOpenKeyEx(HKey root, const std::string& sub_key,
                    std::uint32_t options, std::uint32_t access, HKey* key);
  long RegQueryValueEx(HKey key, const std::string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size);
  long RegCreateKeyEx(HKey root, const std::string& sub_key,
                      std::uint32_t options, std::uint32_t access, HKey* key,
                      std::uint32_t* disposition);
  long RegSetValueEx(HKey key, const std::string& name, std::uint32_t type,
                     const void* data, std::uint32_t size);
  long RegDeleteKey(HKey root, const std::string& sub_key);
  long RegDeleteValue(HKey key, const std::string& name);
  long RegCloseKey(HKey key);

 private:
  struct Value {
    std::string name;
    std::uint32_t type = 0;
    std::string bytes;
    std::optional<std::uint32_t> reported_size;
  };
  struct Key {
    std::map<std::string, Value> values;  // by lower-case name
  };
  struct OpenKey {
    std::string path;  // lower-case full path
    std::uint32_t access = 0;
  };

  std::string FullPath(HKey root, const std::string& sub_key) const;
  bool WriteDenied(const std::string& full_path) const;

  std::map<std::string, Key> keys_;  // by lower-case full path
  std::set<std::string> write_denied_;
  std::map<HKey, OpenKey> open_keys_;
  HKey next_key_ = 0x1000;
  std::size_t changes_ = 0;
  bool deletes_subkeys_ = false;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_REGISTRY_H_

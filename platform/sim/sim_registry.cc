/*
 * Keeps a registry in memory as one flat map from lower-case full path to key, so the tree exists
 * only as path prefixes. An open handle stands for a path and the rights it was opened with, not
 * for the key itself, so calls through it look the key up again. The set-up methods write straight
 * to the map, while the seam's writing methods first check the refused paths and count what they
 * change.
 */
#include "platform/sim/sim_registry.h"

#include <cstring>

#include "platform/sim/sim_names.h"

namespace sim {

namespace {

constexpr long kErrorInvalidHandle = 6;
constexpr std::uint32_t kKeyQueryValue = 0x1;
constexpr std::uint32_t kKeySetValue = 0x2;
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
// All a key that refuses writes grants: KEY_READ (KEY_EXECUTE is the same
// bits), GENERIC_READ and the two WOW64 view flags. Asking for more is
// refused as a whole.
constexpr std::uint32_t kReadOnlyRights = 0x20019 | kGenericRead | 0x300;

}  // namespace

std::string SimRegistry::RootName(HKey root) {
  if (root == platform::kHkeyCurrentUser) return "HKCU";
  if (root == platform::kHkeyLocalMachine) return "HKLM";
  return Hex(root);
}

// The root may also be a handle from an earlier open: with one open on "hkcu\software", the sub
// key "Run" gives "hkcu\software\run". An empty sub key names the base itself, without a trailing
// backslash that would match no stored path.
std::string SimRegistry::FullPath(HKey root, const std::string& sub_key) const {
  std::string base;
  if (const auto open = open_keys_.find(root); open != open_keys_.end()) {
    base = open->second.path;
  } else {
    base = Lower(RootName(root));
  }
  if (sub_key.empty()) return base;
  return base + "\\" + Lower(sub_key);
}

bool SimRegistry::WriteDenied(const std::string& full_path) const {
  for (const std::string& denied : write_denied_) {
    // The added backslash limits the match to whole path parts: refusing "hkcu\software" covers
    // "hkcu\software\run" but not "hkcu\software2".
    if (full_path == denied || full_path.rfind(denied + "\\", 0) == 0) {
      return true;
    }
  }
  return false;
}

SimRegistry::Contents SimRegistry::contents() const {
  Contents contents;
  for (const auto& [path, key] : keys_) {
    // Taking the entry before the inner loop keeps a key without values in the result.
    auto& values = contents[path];
    for (const auto& [name, value] : key.values) {
      values[name] = {value.type, value.bytes};
    }
  }
  return contents;
}

// --- Set-up and inspection ------------------------------------------------

void SimRegistry::CreateKey(HKey root, const std::string& path) {
  std::string full = Lower(RootName(root));
  keys_[full];
  std::size_t start = 0;
  while (start < path.size()) {
    // "Software\Run" under HKCU adds "hkcu\software", then "hkcu\software\run". The last part ends
    // at the path's end, which puts start past the size and stops the loop.
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    full += "\\" + Lower(path.substr(start, end - start));
    keys_[full];
    start = end + 1;
  }
}

void SimRegistry::PutValue(HKey root, const std::string& path,
                           const std::string& name, std::uint32_t type,
                           const std::string& bytes) {
  CreateKey(root, path);
  Value& value = keys_[FullPath(root, path)].values[Lower(name)];
  value.name = name;
  value.type = type;
  value.bytes = bytes;
}

void SimRegistry::PutString(HKey root, const std::string& path,
                            const std::string& name, const std::string& text) {
  // The NUL is added as a one-character string because appending the literal "\0" would add
  // nothing; "abc" is stored as 4 bytes.
  PutValue(root, path, name, platform::kRegSz, text + std::string(1, '\0'));
}

void SimRegistry::ReportSize(HKey root, const std::string& path,
                             const std::string& name, std::uint32_t size) {
  // An entry first made here has an empty name, and RegQueryValueEx reports it as not found until
  // the value is written.
  keys_[FullPath(root, path)].values[Lower(name)].reported_size = size;
}

void SimRegistry::DenyWrite(HKey root, const std::string& path) {
  // The path need not exist yet. Handles opened earlier are affected too, since setting and
  // deleting values check the path on each call.
  write_denied_.insert(FullPath(root, path));
}

bool SimRegistry::HasKey(HKey root, const std::string& path) const {
  return keys_.count(FullPath(root, path)) != 0;
}

std::optional<SimRegistry::StoredValue> SimRegistry::ValueOf(
    HKey root, const std::string& path, const std::string& name) const {
  const auto key = keys_.find(FullPath(root, path));
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.values.find(Lower(name));
  if (value == key->second.values.end()) return std::nullopt;
  return StoredValue{value->second.type, value->second.bytes};
}

std::size_t SimRegistry::ValueCount(HKey root, const std::string& path) const {
  const auto key = keys_.find(FullPath(root, path));
  return key == keys_.end() ? 0 : key->second.values.size();
}

// --- The seam -------------------------------------------------------------

long SimRegistry::RegOpenKeyEx(HKey root, const std::string& sub_key,
                               std::uint32_t /*options*/, std::uint32_t access,
                               HKey* key) {
  const std::string full = FullPath(root, sub_key);
  if (keys_.count(full) == 0) return platform::kErrorFileNotFound;
  // Asking for 0x2001F leaves 0x6 after the mask and is refused under a write-denied path; 0x20019
  // leaves 0 and opens.
  if ((access & ~kReadOnlyRights) != 0 && WriteDenied(full)) {
    return platform::kErrorAccessDenied;
  }
  // Numbers only count up, so a closed handle does not come to mean a key opened later.
  const HKey handle = next_key_++;
  open_keys_[handle] = OpenKey{full, access};
  *key = handle;
  return platform::kErrorSuccess;
}

long SimRegistry::RegQueryValueEx(HKey key, const std::string& name,
                                  std::uint32_t* type, void* data,
                                  std::uint32_t* size) {
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return kErrorInvalidHandle;
  // A key opened without the right to query its values.
  if ((open->second.access & (kKeyQueryValue | kGenericRead | kGenericAll)) ==
      0) {
    return platform::kErrorAccessDenied;
  }
  const auto stored = keys_.find(open->second.path);
  // A handle outlives RegDeleteKey on its key; its path is then no longer in the map.
  if (stored == keys_.end()) return kErrorInvalidHandle;
  const auto value = stored->second.values.find(Lower(name));
  if (value == stored->second.values.end() || value->second.name.empty()) {
    return platform::kErrorFileNotFound;
  }
  const Value& v = value->second;
  const auto actual = static_cast<std::uint32_t>(v.bytes.size());
  if (data == nullptr) {
    *type = v.type;
    *size = v.reported_size.value_or(actual);
    return platform::kErrorSuccess;
  }
  // The size is the buffer's room on entry and the value's length on return. If ReportSize gave 2
  // for a 4-byte value, a caller bringing 2 bytes ends up here and learns 4.
  if (actual > *size) {
    *type = v.type;
    *size = actual;
    return platform::kErrorMoreData;
  }
  std::memcpy(data, v.bytes.data(), actual);
  *type = v.type;
  *size = actual;
  return platform::kErrorSuccess;
}

long SimRegistry::RegCreateKeyEx(HKey root, const std::string& sub_key,
                                 std::uint32_t /*options*/,
                                 std::uint32_t access, HKey* key,
                                 std::uint32_t* disposition) {
  const std::string full = FullPath(root, sub_key);
  // Applies whatever access is asked for, and even when the key already exists.
  if (WriteDenied(full)) return platform::kErrorAccessDenied;
  // Must be read before the key is added below, or every key would look old. It decides the
  // disposition: 2 for an existing key, 1 for a new one.
  const bool existed = keys_.count(full) != 0;
  // Every missing key on the path comes into being.
  std::size_t pos = full.find('\\');
  while (pos != std::string::npos) {
    keys_[full.substr(0, pos)];
    pos = full.find('\\', pos + 1);
  }
  keys_[full];
  // One call counts as one change, however many parents were missing.
  if (!existed) ++changes_;
  const HKey handle = next_key_++;
  open_keys_[handle] = OpenKey{full, access};
  *key = handle;
  *disposition = existed ? 2 : 1;
  return platform::kErrorSuccess;
}

long SimRegistry::RegSetValueEx(HKey key, const std::string& name,
                                std::uint32_t type, const void* data,
                                std::uint32_t size) {
  const std::string bytes(static_cast<const char*>(data), size);
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return kErrorInvalidHandle;
  if ((open->second.access & kKeySetValue) == 0 ||
      WriteDenied(open->second.path)) {
    return platform::kErrorAccessDenied;
  }
  Value& value = keys_[open->second.path].values[Lower(name)];
  value.name = name;
  value.type = type;
  value.bytes = bytes;
  // A size set by ReportSize ends with this write, so size-only queries give the real length
  // again; PutValue leaves such a size in place.
  value.reported_size.reset();
  ++changes_;
  return platform::kErrorSuccess;
}

long SimRegistry::RegDeleteKey(HKey root, const std::string& sub_key) {
  const std::string full = FullPath(root, sub_key);
  // Checked before the refusal, so a missing key below a write-denied path gives not found rather
  // than access denied.
  if (keys_.count(full) == 0) return platform::kErrorFileNotFound;
  if (WriteDenied(full)) return platform::kErrorAccessDenied;
  const std::string below = full + "\\";
  auto next = keys_.upper_bound(full);
  const bool has_subkeys =
      next != keys_.end() && next->first.rfind(below, 0) == 0;
  // As on Windows NT: a key that still has subkeys is not deleted.
  if (has_subkeys && !deletes_subkeys_) return platform::kErrorAccessDenied;
  while (next != keys_.end() && next->first.rfind(below, 0) == 0) {
    next = keys_.erase(next);
  }
  keys_.erase(full);
  ++changes_;
  return platform::kErrorSuccess;
}

long SimRegistry::RegDeleteValue(HKey key, const std::string& name) {
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return kErrorInvalidHandle;
  if ((open->second.access & kKeySetValue) == 0 ||
      WriteDenied(open->second.path)) {
    return platform::kErrorAccessDenied;
  }
  const auto it = keys_.find(open->second.path);
  // The erase happens inside the condition: a result of 0 means no such value, and the change is
  // then not counted.
  if (it == keys_.end() || it->second.values.erase(Lower(name)) == 0) {
    return platform::kErrorFileNotFound;
  }
  ++changes_;
  return platform::kErrorSuccess;
}

long SimRegistry::RegCloseKey(HKey key) {
  // Only the handle goes; the key and its values stay. Closing the same handle twice gives the
  // invalid-handle error.
  if (open_keys_.erase(key) == 0) return kErrorInvalidHandle;
  return platform::kErrorSuccess;
}

}  // namespace sim

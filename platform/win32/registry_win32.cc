// The registry, through advapi32's ANSI entry points: each returns the
// Win32 code itself, and out-parameters change only on success.
#include "platform/win32/win32.h"

namespace platform {
namespace {

// The predefined roots are 32-bit values that Windows sign-extends in 64-bit
// form (HKEY_CURRENT_USER is 0xFFFFFFFF80000001 there); the seam's
// constants hold them zero-extended, so they are named, not cast.
HKEY ToHkey(HKey key) {
  if (key == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  if (key == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
  return reinterpret_cast<HKEY>(key);
}

}  // namespace

long Win32::RegOpenKeyEx(HKey root, const std::string& sub_key,
                         std::uint32_t options, std::uint32_t access,
                         HKey* key) {
  HKEY opened = nullptr;
  const LONG rc =
      ::RegOpenKeyExA(ToHkey(root), sub_key.c_str(), options, access, &opened);
  if (rc == ERROR_SUCCESS) *key = reinterpret_cast<HKey>(opened);
  return rc;
}

long Win32::RegQueryValueEx(HKey key, const std::string& name,
                            std::uint32_t* type, void* data,
                            std::uint32_t* size) {
  DWORD t = 0;
  DWORD s = *size;
  const LONG rc = ::RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, &t,
                                     static_cast<LPBYTE>(data), &s);
  if (rc == ERROR_SUCCESS) {
    *type = t;
    *size = s;
  }
  return rc;
}

long Win32::RegCreateKeyEx(HKey root, const std::string& sub_key,
                           std::uint32_t options, std::uint32_t access,
                           HKey* key, std::uint32_t* disposition) {
  HKEY opened = nullptr;
  DWORD disp = 0;
  const LONG rc = ::RegCreateKeyExA(ToHkey(root), sub_key.c_str(), 0, nullptr,
                                    options, access, nullptr, &opened, &disp);
  if (rc == ERROR_SUCCESS) {
    *key = reinterpret_cast<HKey>(opened);
    *disposition = disp;
  }
  return rc;
}

long Win32::RegSetValueEx(HKey key, const std::string& name, std::uint32_t type,
                          const void* data, std::uint32_t size) {
  return ::RegSetValueExA(ToHkey(key), name.c_str(), 0, type,
                          static_cast<const BYTE*>(data), size);
}

long Win32::RegDeleteKey(HKey root, const std::string& sub_key) {
  return ::RegDeleteKeyA(ToHkey(root), sub_key.c_str());
}

long Win32::RegDeleteValue(HKey key, const std::string& name) {
  return ::RegDeleteValueA(ToHkey(key), name.c_str());
}

long Win32::RegCloseKey(HKey key) { return ::RegCloseKey(ToHkey(key)); }

}  // namespace platform

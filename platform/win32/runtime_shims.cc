// Stand-ins for the few wide-character kernel32 functions that the static
// C and C++ runtime calls. Windows 98 has no working wide variants of them,
// and this program imports ANSI entry points only, so each import slot is
// defined here (the linker then takes no import for it) and forwards to the
// ANSI function.
#include <windows.h>

namespace {

// The runtime passes plain module names ("msvcrt.dll"): ASCII only.
bool NarrowAscii(LPCWSTR wide, char* out, std::size_t room) {
  std::size_t i = 0;
  for (; wide[i] != L'\0'; ++i) {
    if (i + 1 >= room || wide[i] > 0x7F) return false;
    out[i] = static_cast<char>(wide[i]);
  }
  out[i] = '\0';
  return true;
}

HANDLE WINAPI CreateSemaphoreWShim(LPSECURITY_ATTRIBUTES attributes,
                                   LONG initial, LONG maximum, LPCWSTR name) {
  // The runtime's locks are unnamed.
  if (name != nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ::CreateSemaphoreA(attributes, initial, maximum, nullptr);
}

HMODULE WINAPI GetModuleHandleWShim(LPCWSTR name) {
  if (name == nullptr) return ::GetModuleHandleA(nullptr);
  char narrow[MAX_PATH];
  if (!NarrowAscii(name, narrow, sizeof narrow)) return nullptr;
  return ::GetModuleHandleA(narrow);
}

HMODULE WINAPI LoadLibraryWShim(LPCWSTR name) {
  char narrow[MAX_PATH];
  if (name == nullptr || !NarrowAscii(name, narrow, sizeof narrow)) {
    return nullptr;
  }
  return ::LoadLibraryA(narrow);
}

}  // namespace

extern "C" {
// The import-slot names as the i686 linker spells them.
void* qva_imp_create_semaphore_w __asm__("__imp__CreateSemaphoreW@16") =
    reinterpret_cast<void*>(&CreateSemaphoreWShim);
void* qva_imp_get_module_handle_w __asm__("__imp__GetModuleHandleW@4") =
    reinterpret_cast<void*>(&GetModuleHandleWShim);
void* qva_imp_load_library_w __asm__("__imp__LoadLibraryW@4") =
    reinterpret_cast<void*>(&LoadLibraryWShim);
}

// The whole C and C++ runtime of qva.exe.
//
// The program is linked without the compiler's start-up code and without its
// static runtime libraries: Debian's MinGW-w64 builds those for the Pentium
// Pro, and one CMOV in them (operator new has one) ends the program with an
// invalid-opcode fault on a 486, a Pentium, a K6 or a C3 before it reads a
// single setting. What the program needs of a runtime is small, and all of
// it is here, compiled with the program's own flags:
//
//   - the entry point (in run/entry.cc), which the loader calls directly,
//     and the walk over the constructor list that it makes first;
//   - operator new and delete over the process heap;
//   - the std::string members, instantiated once below instead of taken
//     from libstdc++;
//   - the library's error hooks, `abort` and `__cxa_pure_virtual`, for
//     errors this program never expects: each ends the process with exit
//     code 3, as a failed allocation does;
//   - `atexit`, for the destructor registrations that the compiler emits.
//
// memcpy, memset, memmove, memcmp, memchr and strlen, which the compiler and
// the string code call, are imported from msvcrt.dll, which every target
// ships.
// Nothing here throws: the program is built without exceptions and RTTI.
//
// The entry point runs the constructor list first, as the runtime's
// start-up would; the program cannot do without it. Most globals are
// constant-initialised (`constinit`), but the settings record's strings are
// set up there (the native build's compiler cannot evaluate their constexpr
// constructor, so the record carries no `constinit`). The list also holds
// the compiler's registrations of the globals' destructors, which `atexit`
// declines: the entry point ends the process with ExitProcess, which frees
// everything.
#include <windows.h>

#include <cstddef>
#include <new>
#include <string>

#include "platform/win32/os_win32.h"

// The one definition of every std::string member the program uses; the
// library's headers declare them `extern template`, so each translation
// unit otherwise expects them from libstdc++.
template class std::basic_string<char>;

namespace {

// An error the program cannot continue after: an allocation that fails
// (of a few bytes, or of the megabytes a setting near 1 MiB needs), a
// broken library precondition. Ending at once is the only safe
// step; abort() would show a box that nobody is there to close.
[[noreturn]] void EndProcessAfterFatalError() { ::ExitProcess(3); }

void* Allocate(std::size_t size) {
  // HeapAlloc of 0 bytes gives a unique pointer, as operator new must.
  void* memory = ::HeapAlloc(::GetProcessHeap(), 0, size);
  if (memory == nullptr) EndProcessAfterFatalError();
  return memory;
}

void Release(void* memory) {
  if (memory != nullptr) (void)::HeapFree(::GetProcessHeap(), 0, memory);
}

}  // namespace

// The linker places the list at the end of the code: -1, the constructors,
// and a terminating 0. The runtime's start-up calls them last to first.
extern "C" void (*__CTOR_LIST__[])();

namespace platform {
void RunConstructors() {
  std::size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (; count > 0; --count) __CTOR_LIST__[count]();
}
}  // namespace platform

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }

namespace std {
void __throw_bad_alloc() { EndProcessAfterFatalError(); }
void __throw_bad_array_new_length() { EndProcessAfterFatalError(); }
void __throw_logic_error(const char*) { EndProcessAfterFatalError(); }
void __throw_length_error(const char*) { EndProcessAfterFatalError(); }
void __throw_out_of_range(const char*) { EndProcessAfterFatalError(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProcessAfterFatalError(); }
void __throw_invalid_argument(const char*) { EndProcessAfterFatalError(); }
}  // namespace std

extern "C" {

void __cxa_pure_virtual() { EndProcessAfterFatalError(); }

// The library's headers call it where, built without exceptions, they
// would have thrown (std::get of the wrong alternative, for one).
void abort() { EndProcessAfterFatalError(); }

// The constructor list registers the destructors of globals through here.
// They are not wanted: the process ends through ExitProcess.
int atexit(void (*)()) { return -1; }

}  // extern "C"

// Smaller stand-ins for parts of the C++ runtime that a small need pulls in
// whole, defined here so that the static link takes these instead.
//
// The verbose terminate handler prints the type of an uncaught exception,
// and for that links in the whole demangler. The std::__throw_* helpers
// that the string code calls build their exception objects from the old
// reference-counted strings, which bring a second string implementation, a
// random device and more. This program catches none of those errors: each
// ends the program through the terminate handler anyway, so ending it at
// once changes nothing, and there is no console to print to. Only
// std::bad_alloc, which the registry reads catch, is still thrown.
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
}  // namespace std

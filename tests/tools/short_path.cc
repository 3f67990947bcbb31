// Prints the short (8.3) form of the path given, as the file system gives
// it, or nothing when it has none. The end-to-end tests expect it where
// qva.exe names a folder the way Windows 98 reads it at start-up; Wine's
// own "dir /x" stops with "Invalid function." under user-mode emulation.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char buffer[MAX_PATH];
  const DWORD length = ::GetShortPathNameA(argv[1], buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return 1;
  std::fwrite(buffer, 1, length, stdout);
  return 0;
}

// Holds a file open the way a program that does not share its deletion
// does (read access, FILE_SHARE_READ only), so that DeleteFile is refused
// while the shell can still read it. Logs "held" or "not held" to
// HOLDER_LOG, then stays until it is ended.
#include <windows.h>

#include "tests/tools/tool_log.h"

int main(int argc, char** argv) {
  const std::string log = EnvOr("HOLDER_LOG", "");
  if (argc < 2) return 2;
  const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  LogLine(log, file == INVALID_HANDLE_VALUE ? "not held" : "held");
  if (file == INVALID_HANDLE_VALUE) return 1;
  ::Sleep(INFINITE);
  return 0;
}

// Process entry of qva.exe. The command line is not read.
#include "platform/os.h"
#include "platform/win32/os_win32.h"
#include "run/main.h"

int main() {
  platform::SetOs(&platform::Win32Os());
  Main();
  return 0;
}

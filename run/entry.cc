// Process entry of qva.exe. The loader calls QvaEntry directly: there is no
// C runtime start-up (see platform/win32/runtime.cc), and the command line
// is not read.
#include "platform/os.h"
#include "platform/win32/os_win32.h"
#include "run/main.h"

extern "C" void QvaEntry() {
  platform::RunConstructors();
  platform::SetOs(&platform::Win32Os());
  Main();
  // Returning would end only this thread.
  platform::EndProcess(0);
}

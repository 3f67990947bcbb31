// Process entry of qvstage.exe: no C runtime start-up, as for qva.exe (see
// platform/win32/runtime.cc); the exit code is the staging's.
#include "platform/os.h"
#include "platform/win32/os_win32.h"
#include "stage/stage.h"

extern "C" void QvaStageEntry() {
  platform::RunConstructors();
  platform::SetOs(&platform::Win32Os());
  platform::EndProcess(static_cast<unsigned>(StageMain()));
}

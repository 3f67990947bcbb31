// The real operating system, through the ANSI entry points (the OLE
// Automation conversions, which have none, are given UTF-16): what the
// entry points need of it. The class behind it is in win32.h, its members
// in a file per area.
#ifndef QVA_PLATFORM_WIN32_OS_WIN32_H_
#define QVA_PLATFORM_WIN32_OS_WIN32_H_

#include "platform/os.h"

namespace platform {

// The one instance that forwards to Windows; lives for the whole process.
Os& Win32Os();

// Runs the constructor list, as the runtime's start-up would (runtime.cc).
void RunConstructors();

// Ends the process with `exit_code`, whatever else runs in it.
[[noreturn]] void EndProcess(unsigned exit_code);

}  // namespace platform

#endif  // QVA_PLATFORM_WIN32_OS_WIN32_H_

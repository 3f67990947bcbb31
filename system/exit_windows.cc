/*
 * Sends the forced end-of-session request only after trying to enable the shutdown privilege, and
 * sends it whatever that attempt came to, so the request's own result is all the caller learns.
 */
#include "system/exit_windows.h"

#include "platform/handles.h"
#include "platform/os.h"

using platform::TheOs;

namespace {
constexpr std::uint32_t kTokenAdjustPrivileges = 0x20;
// Needed besides the adjust right because the call also asks for the previous state.
constexpr std::uint32_t kTokenQuery = 0x8;
constexpr std::uint32_t kSePrivilegeEnabled = 2;
}  // namespace

long clsExitWindows::ExitWindows(std::int32_t l_Command) const {
  EnableShutdownPrivilege();
  // The OR keeps the caller's bits: kEwxReboot (2) becomes 6, and a command already holding 4 is
  // unchanged.
  return TheOs().ExitWindowsEx(static_cast<std::uint32_t>(l_Command | kEwxForce),
                               0);
}

void clsExitWindows::EnableShutdownPrivilege() const {
  // Each step runs on whatever the one before left; a failed step leaves
  // zeros and the later ones achieve nothing.
  const platform::Handle process = TheOs().GetCurrentProcess();
  platform::ScopedHandle token;
  (void)TheOs().OpenProcessToken(process, kTokenAdjustPrivileges | kTokenQuery,
                                 token.receive());
  platform::Luid luid;
  (void)TheOs().LookupPrivilegeValue("", "SeShutdownPrivilege", &luid);
  platform::TokenPrivileges1 new_state;
  // Must match the single luid and attributes pair filled in below.
  new_state.privilege_count = 1;
  new_state.luid = luid;
  new_state.attributes = kSePrivilegeEnabled;
  platform::TokenPrivileges1 previous_state;
  std::uint32_t return_length = 0;
  (void)TheOs().AdjustTokenPrivileges(token.get(), false, &new_state,
                                      sizeof previous_state, &previous_state,
                                      &return_length);
}

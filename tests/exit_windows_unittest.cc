#include <string>
#include <vector>

#include "system/exit_windows.h"
#include "tests/sim_fixture.h"

namespace {

using ExitWindowsTest = SimTest;

TEST_F(ExitWindowsTest, EnablesThePrivilegeThenEndsWindowsForced) {
  clsExitWindows().ExitWindows(kEwxReboot);
  EXPECT_EQ(os_.Log({"GetCurrentProcess", "OpenProcessToken",
                     "LookupPrivilegeValueA", "AdjustTokenPrivileges",
                     "CloseHandle", "ExitWindowsEx"}),
            (std::vector<std::string>{
                "GetCurrentProcess()",
                "OpenProcessToken(0xFFFFFFFFFFFFFFFF, 0x28)",
                // An empty system name, never a null pointer.
                "LookupPrivilegeValueA(\"\", \"SeShutdownPrivilege\")",
                "AdjustTokenPrivileges(0x7001, FALSE, {count 1, luid "
                "0x13:0x0, attributes 2}, 16, previous, length)",
                "CloseHandle(0x7001)", "ExitWindowsEx(6, 0)"}));
}

TEST_F(ExitWindowsTest, AddsOnlyTheForcingFlag) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {kEwxReboot, "ExitWindowsEx(6, 0)"},
      {kEwxShutdown, "ExitWindowsEx(5, 0)"},
      {6, "ExitWindowsEx(6, 0)"},
      {0x10 | kEwxShutdown, "ExitWindowsEx(21, 0)"}};
  for (const auto& [command, expected] : cases) {
    sim::SimOs& os = FreshOs();
    clsExitWindows().ExitWindows(command);
    EXPECT_EQ(os.Log({"ExitWindowsEx"}), std::vector<std::string>{expected});
  }
}

TEST_F(ExitWindowsTest, WithoutTokensWindowsIsStillAskedToEnd) {
  // As on Windows 98/ME, or under an account without the privilege.
  os_.FailCall("OpenProcessToken");
  os_.FailCall("LookupPrivilegeValueA");
  os_.FailCall("ExitWindowsEx");
  clsExitWindows().ExitWindows(kEwxShutdown);
  EXPECT_EQ(os_.Log({"AdjustTokenPrivileges", "CloseHandle", "ExitWindowsEx"}),
            (std::vector<std::string>{
                "AdjustTokenPrivileges(0x0, FALSE, {count 1, luid 0x0:0x0, "
                "attributes 2}, 16, previous, length)",
                "ExitWindowsEx(5, 0)"}));
  EXPECT_EQ(os_.open_handles(), 0u);
}

}  // namespace

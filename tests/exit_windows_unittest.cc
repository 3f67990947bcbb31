#include <cstdint>
#include <optional>
#include <utility>

#include "system/exit_windows.h"
#include "tests/sim_fixture.h"

namespace {

using ExitWindowsTest = SimTest;

// The simulated NT refuses to end the session until the shutdown privilege
// is enabled in the process token, so each row ending the session shows
// that the privilege was enabled as well as the flags that ended it.
TEST_F(ExitWindowsTest, EndsTheSessionForcedWithOnlyTheForcingFlagAdded) {
  const std::pair<std::int32_t, std::uint32_t> cases[] = {
      {kEwxReboot, 6}, {kEwxShutdown, 5}, {6, 6}, {0x10 | kEwxShutdown, 21}};
  for (const auto& [command, flags] : cases) {
    sim::SimOs& os = FreshOs();
    clsExitWindows().ExitWindows(command);
    EXPECT_EQ(os.session_end(), std::optional<std::uint32_t>(flags)) << command;
    EXPECT_EQ(os.open_handles(), 0u) << command;  // the token is closed
  }
}

// Under an account that does not hold the privilege Windows stays up, and
// the call returns as after a success.
TEST_F(ExitWindowsTest, WithoutThePrivilegeWindowsStaysUp) {
  os_.SetShutdownPrivilegeHeld(false);
  clsExitWindows().ExitWindows(kEwxReboot);
  EXPECT_EQ(os_.session_end(), std::nullopt);
  EXPECT_EQ(os_.open_handles(), 0u);
}

// Windows 98/ME have no access tokens: every token step fails, and
// Windows, which asks for no privilege there, must still be asked to end.
TEST_F(ExitWindowsTest, WithoutTokensTheSessionStillEnds) {
  os_.SetWithoutTokens();
  clsExitWindows().ExitWindows(kEwxShutdown);
  EXPECT_EQ(os_.session_end(), std::optional<std::uint32_t>(5));
  EXPECT_EQ(os_.open_handles(), 0u);
}

// A token that cannot be opened is no reason to skip the request; here
// Windows refuses it for want of the privilege and nothing is left open.
TEST_F(ExitWindowsTest, AFailedTokenStepLeavesNothingOpen) {
  for (const char* step :
       {"OpenProcessToken", "LookupPrivilegeValueA", "AdjustTokenPrivileges"}) {
    sim::SimOs& os = FreshOs();
    os.FailCall(step);
    clsExitWindows().ExitWindows(kEwxShutdown);
    EXPECT_EQ(os.session_end(), std::nullopt) << step;
    EXPECT_EQ(os.open_handles(), 0u) << step;
  }
}

}  // namespace

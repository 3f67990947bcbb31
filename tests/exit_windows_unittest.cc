#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The simulated NT checks what it enforces (the rights the adjustment
// needs, a privilege the account holds); the rest of these two calls no
// outcome shows, so their arguments are pinned.
TEST_F(ExitWindowsTest, TheTokenIsOpenedAndAdjustedExactlyAsNtExpects) {
  clsExitWindows().ExitWindows(kEwxReboot);
  const auto call = [this](const std::string& name) {
    for (const sim::Call& c : os_.calls()) {
      if (c.name == name) return c.args;
    }
    return std::vector<std::string>();
  };
  const std::vector<std::string> open = call("OpenProcessToken");
  ASSERT_EQ(open.size(), 2u);
  // TOKEN_ADJUST_PRIVILEGES and TOKEN_QUERY, no more: a restricted account
  // may be refused any further right.
  EXPECT_EQ(open[1], "0x28");
  const std::vector<std::string> adjust = call("AdjustTokenPrivileges");
  ASSERT_EQ(adjust.size(), 6u);
  // DisableAllPrivileges FALSE: TRUE would disable the shutdown privilege
  // too.
  EXPECT_EQ(adjust[1], "FALSE");
  // Room for the previous state, 16 bytes, never a null record of length 0.
  EXPECT_EQ(adjust[3], "16");
  EXPECT_EQ(adjust[4], "previous");
}

}  // namespace

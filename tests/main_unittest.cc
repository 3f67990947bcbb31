#include <string>
#include <vector>

#include "run/main.h"
#include "tests/sim_fixture.h"

namespace {

struct BranchCase {
  std::string version;
  std::string branch;  // 9x, 2000, xp or none
};

class BranchTest : public SimTest,
                   public ::testing::WithParamInterface<BranchCase> {};

// Which branch ran, told apart by what only that branch does.
std::string BranchTaken(const sim::SimOs& os) {
  for (const sim::SimOs::Launch& launch : os.launches()) {
    if (launch.program.find("mmc.exe") != std::string::npos) return "2000";
  }
  if (!os.launches().empty()) return "9x";
  // LoadSettings deletes the shortcut once; the XP branch once more.
  return os.CountCalls("DeleteFileA") == 2 ? "xp" : "none";
}

TEST_P(BranchTest, PicksTheBranchByTheExactVersion) {
  const BranchCase& c = GetParam();
  Store("WinVer", c.version);
  Store("PageFile", "True");
  Store("Restart", "False");
  os_.AddProgram("\\Defrag.exe", {});
  os_.AddProgram("\\system32\\mmc.exe", sim::Program{});
  Main();
  EXPECT_EQ(BranchTaken(os_), c.branch) << "WinVer " << c.version;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BranchTest,
    ::testing::Values(BranchCase{"4.1", "9x"}, BranchCase{"4.9", "9x"},
                      BranchCase{"4.10", "9x"}, BranchCase{"5.01", "xp"},
                      BranchCase{"5", "2000"}, BranchCase{"5.00", "2000"},
                      BranchCase{"", "none"}, BranchCase{"4", "none"},
                      BranchCase{"5.02", "none"}, BranchCase{"5.1", "none"},
                      BranchCase{"4.09", "none"}));

struct ClosingCase {
  const char* restart;  // nullptr: not stored
  const char* shutdown;
  const char* manual;
  std::vector<std::string> expected;
};

class ClosingTest : public SimTest,
                    public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingTest, TheFirstTrueActionDecidesAndNoOtherFollows) {
  const ClosingCase& c = GetParam();
  if (c.restart != nullptr) Store("Restart", c.restart);
  if (c.shutdown != nullptr) Store("Shutdown", c.shutdown);
  if (c.manual != nullptr) Store("Manual", c.manual);
  Main();
  EXPECT_EQ(os_.Log({"ExitWindowsEx", "MessageBoxA"}), c.expected);
}

const std::vector<std::string> kRestart = {"ExitWindowsEx(6, 0)"};
const std::vector<std::string> kShutdown = {"ExitWindowsEx(5, 0)"};
const std::vector<std::string> kReminder = {
    "MessageBoxA(\"Remember to restart Windows\", \"Quarvel\", 48)"};

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingTest,
    ::testing::Values(
        ClosingCase{nullptr, nullptr, nullptr, kRestart},  // empty store
        ClosingCase{"True", "True", nullptr, kRestart},
        ClosingCase{"True", nullptr, "True", kRestart},
        ClosingCase{"False", "True", "True", kShutdown},
        ClosingCase{"False", nullptr, "True", kReminder},
        ClosingCase{"False", "False", "False", {}},
        ClosingCase{"nonsense", nullptr, nullptr, {}},
        ClosingCase{"0", "1", nullptr, kShutdown}));

TEST_F(SimTest, TheClosingActionFollowsABranchWhoseWorkFailed) {
  Store("WinVer", "4.1");
  Store("WinDir", "C:\\WINDOWS");
  os_.FailCall("CreateProcessA");
  Main();
  EXPECT_EQ(os_.Log({"ExitWindowsEx"}), kRestart);
  ASSERT_TRUE(gWindow);
  ASSERT_TRUE(gWindows);
}

}  // namespace

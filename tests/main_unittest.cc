#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/main.h"
#include "tasks/paging_files.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

const std::string kSavedList = "C:\\pagefile.sys 384 768\0\0"s;
const std::string kMachineList = "C:\\old.sys 2 2\0\0"s;

struct BranchCase {
  std::string version;
  std::string branch;  // 9x, 2000, xp or none
};

class BranchTest : public SimTest,
                   public ::testing::WithParamInterface<BranchCase> {};

// Which branch ran, told apart by what only that branch does: 2000 starts
// the console, 98/ME the defragmenter, and XP starts nothing but puts the
// saved paging-file list back.
std::string BranchTaken(const sim::SimOs& os) {
  for (const sim::SimOs::Launch& launch : os.launches()) {
    if (launch.program.find("mmc.exe") != std::string::npos) return "2000";
  }
  if (!os.launches().empty()) return "9x";
  const auto machine = os.ValueOf(platform::kHkeyLocalMachine,
                                  kMachinePagingKey, kPagingFilesValue);
  const bool saved_kept = os.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey);
  if (machine && machine->bytes == kSavedList && !saved_kept) return "xp";
  if (machine && machine->bytes == kMachineList && saved_kept) return "none";
  return "neither restored nor kept";
}

TEST_P(BranchTest, PicksTheBranchByTheExactVersion) {
  const BranchCase& c = GetParam();
  Store("WinVer", c.version);
  Store("PageFile", "True");
  Store("Restart", "False");
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, kSavedList);
  os_.PutValue(platform::kHkeyLocalMachine, kMachinePagingKey,
               kPagingFilesValue, platform::kRegMultiSz, kMachineList);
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
  std::optional<std::uint32_t> session_end;  // flags; none: Windows stays up
  bool reminder;
};

const std::vector<std::string> kReminder = {
    "MessageBoxA(\"Remember to restart Windows\", \"Quarvel\", 48)"};

class ClosingTest : public SimTest,
                    public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingTest, TheFirstTrueActionDecidesAndNoOtherFollows) {
  const ClosingCase& c = GetParam();
  if (c.restart != nullptr) Store("Restart", c.restart);
  if (c.shutdown != nullptr) Store("Shutdown", c.shutdown);
  if (c.manual != nullptr) Store("Manual", c.manual);
  Main();
  EXPECT_EQ(os_.session_end(), c.session_end);
  // The simulation keeps the first request that ends the session; a second
  // one (a shutdown after the restart) would otherwise go unseen.
  EXPECT_LE(os_.CountCalls("ExitWindowsEx"), 1u);
  // The box itself is what the user sees; the simulation shows no screen.
  EXPECT_EQ(os_.Log({"MessageBoxA"}),
            c.reminder ? kReminder : std::vector<std::string>{});
}

constexpr std::uint32_t kRestart = 6;
constexpr std::uint32_t kShutdown = 5;
constexpr std::nullopt_t kStaysUp = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingTest,
    ::testing::Values(
        ClosingCase{nullptr, nullptr, nullptr, kRestart, false},  // empty store
        ClosingCase{"True", "True", nullptr, kRestart, false},
        ClosingCase{"True", nullptr, "True", kRestart, false},
        ClosingCase{"False", "True", "True", kShutdown, false},
        ClosingCase{"False", nullptr, "True", kStaysUp, true},
        ClosingCase{"False", "False", "False", kStaysUp, false},
        ClosingCase{"nonsense", nullptr, nullptr, kStaysUp, false},
        ClosingCase{"0", "1", nullptr, kShutdown, false}));

TEST_F(SimTest, TheClosingActionFollowsABranchWhoseWorkFailed) {
  Store("WinVer", "4.1");
  Store("WinDir", "C:\\WINDOWS");
  os_.FailCall("CreateProcessA");
  Main();
  EXPECT_EQ(os_.session_end(), std::optional<std::uint32_t>(kRestart));
  ASSERT_TRUE(gWindow);
  ASSERT_TRUE(gWindows);
}

}  // namespace

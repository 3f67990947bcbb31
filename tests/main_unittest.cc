#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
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

// The start-up shortcut as the run finds it, and whether it is still there
// afterwards.
enum class Shortcut { kAbsent, kPlain, kReadOnly, kLocked, kRefused, kOverlongPath };

struct ShortcutCase {
  const char* label;
  Shortcut shortcut;
  bool stays;
};

struct EndCase {
  const char* label;
  const char* restart;
  const char* shutdown;
  const char* manual;
  std::optional<std::uint32_t> session_end;  // when the shortcut has gone
  bool reminder;
};

class ShortcutStaysTest
    : public SimTest,
      public ::testing::WithParamInterface<std::tuple<ShortcutCase, EndCase>> {};

// A forced restart or shutdown with the shortcut still in the Startup folder
// would run the job again at every log-on: it is held back, and the reminder
// asks the user for the restart the job still needs. Nothing else changes:
// the XP branch, which tries the deletion once more, still restores the
// paging-file list, and a chosen reminder shows as it would have.
TEST_P(ShortcutStaysTest, NoSessionEndWhileTheShortcutStays) {
  const auto& [s, e] = GetParam();
  const std::string folder = s.shortcut == Shortcut::kOverlongPath
                                 ? "C:\\" + std::string(260, 's')
                                 : "C:\\Start";
  const std::string shortcut = folder + "\\qva.lnk";
  Store("WinVer", "5.01");
  Store("PageFile", "True");
  Store("StartupFolder", folder);
  Store("Restart", e.restart);
  Store("Shutdown", e.shutdown);
  Store("Manual", e.manual);
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, kSavedList);
  sim::SimFile file;
  file.read_only = s.shortcut == Shortcut::kReadOnly ||
                   s.shortcut == Shortcut::kRefused;
  file.locked = s.shortcut == Shortcut::kLocked;
  if (s.shortcut != Shortcut::kAbsent) os_.PutFile(shortcut, file);
  // The file's rights forbid changing its attributes.
  if (s.shortcut == Shortcut::kRefused) {
    os_.FailCall("SetFileAttributesA", platform::kErrorAccessDenied);
  }

  Main();

  EXPECT_EQ(os_.FileAt(shortcut).has_value(), s.stays);
  EXPECT_EQ(os_.session_end(), s.stays ? std::nullopt : e.session_end);
  // The box itself is what the user sees; the simulation shows no screen.
  EXPECT_EQ(os_.Log({"MessageBoxA"}),
            e.reminder || s.stays ? kReminder : std::vector<std::string>{});
  const auto machine = os_.ValueOf(platform::kHkeyLocalMachine,
                                   kMachinePagingKey, kPagingFilesValue);
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->bytes, kSavedList);
  EXPECT_FALSE(os_.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_TRUE(os_.overlong_paths().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutStaysTest,
    ::testing::Combine(
        ::testing::Values(
            ShortcutCase{"absent", Shortcut::kAbsent, false},
            ShortcutCase{"plain", Shortcut::kPlain, false},
            ShortcutCase{"read_only", Shortcut::kReadOnly, false},
            ShortcutCase{"locked", Shortcut::kLocked, true},
            ShortcutCase{"read_only_attribute_refused", Shortcut::kRefused,
                         true},
            ShortcutCase{"path_of_271_characters", Shortcut::kOverlongPath, true}),
        ::testing::Values(
            EndCase{"restart", "True", "False", "False", kRestart, false},
            EndCase{"shutdown", "False", "True", "False", kShutdown, false},
            EndCase{"reminder", "False", "False", "True", kStaysUp, true})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "_" +
             std::get<1>(info.param).label;
    });

// The XP branch tries once more, and the last attempt decides: a shortcut
// that goes then, its lock released in between, no longer holds the restart
// back; nor does a place that Windows would not answer for at first and
// then says holds none.
TEST_F(SimTest, TheSecondAttemptDecidesTheRestart) {
  struct Row {
    const char* label;
    bool shortcut;
    std::vector<std::pair<const char*, int>> refused;  // member, occurrence
  };
  const Row rows[] = {
      // Both deletions of the first attempt, before and after the attribute.
      {"a lock released", true, {{"DeleteFileA", 1}, {"DeleteFileA", 2}}},
      {"a refused look, then none there", false, {{"SetFileAttributesA", 1}}},
  };
  for (const Row& row : rows) {
    sim::SimOs& os = FreshOs();
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "WinVer", "5.01");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "PageFile", "True");
    os.PutString(platform::kHkeyCurrentUser, kSettingsKey, "StartupFolder", "C:\\Start");
    if (row.shortcut) os.PutFile("C:\\Start\\qva.lnk", {});
    for (const auto& [member, occurrence] : row.refused) {
      os.FailCall(member, platform::kErrorAccessDenied, occurrence);
    }
    Main();
    EXPECT_FALSE(os.FileAt("C:\\Start\\qva.lnk")) << row.label;
    EXPECT_EQ(gSettings.Shortcut,
              row.shortcut ? ShortcutOutcome::kDeleted : ShortcutOutcome::kNotThere)
        << row.label;
    EXPECT_EQ(os.session_end(), std::optional<std::uint32_t>(kRestart)) << row.label;
    EXPECT_EQ(os.CountCalls("MessageBoxA"), 0u) << row.label;
  }
}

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

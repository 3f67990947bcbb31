#include <string>
#include <vector>

#include "tasks/process_wait.h"
#include "tests/sim_fixture.h"

namespace {

const char kTool[] = "C:\\Tools\\tool.exe";

struct WaitCase {
  const char* label;
  std::int64_t run_ms;  // negative: keeps running
  std::uint32_t exit_code;
  std::int32_t limit_s;
  std::uint32_t tick_base;
  std::uint64_t returns_at_ms;
  bool left_running;
};

class WaitTest : public SimTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, ReturnsWhenTheProgramEndsOrTheLimitRunsOut) {
  const WaitCase& c = GetParam();
  os_.SetTickBase(c.tick_base);
  sim::Program program;
  program.run_ms = c.run_ms;
  program.exit_code = c.exit_code;
  os_.AddProgram(kTool, program);
  RunHiddenWait(std::string(kTool) + " /x", c.limit_s);
  EXPECT_EQ(os_.now_ms(), c.returns_at_ms) << c.label;
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.launches()[0].show, platform::kSwHide);
  EXPECT_EQ(os_.IsRunning(os_.launches()[0].id), c.left_running) << c.label;
  EXPECT_EQ(os_.open_handles(), 0u) << c.label;
}

constexpr std::uint64_t kHour = 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Table, WaitTest,
    ::testing::Values(
        WaitCase{"ended before the first pass", 0, 0, 0, 0, 0, false},
        WaitCase{"no limit, five hours", 5 * kHour, 0, 0, 0, 5 * kHour, false},
        WaitCase{"limit runs out", -1, 0, 10, 0, 10001, true},
        WaitCase{"ends before the limit", 4000, 0, 10, 0, 4000, false},
        // Ticks wrap during the wait: still the full limit.
        WaitCase{"tick wrap", -1, 0, 2, 0xFFFFFFFFu - 500, 2001, true},
        WaitCase{"negative limit", -1, 0, -5, 0, 0, true},
        // No midnight quirks: a day's limit is a day.
        WaitCase{"limit of a day", -1, 0, 86400, 0, 86400001, true},
        WaitCase{"limit beyond a day", 24 * kHour, 0, 90000, 0, 24 * kHour,
                 false},
        // Longer than one wait call can express: waited for in pieces.
        WaitCase{"limit of 60 days", -1, 0, 60 * 86400, 0,
                 60ull * 86400 * 1000 + 1, true}));

// SIMULATION MODEL ONLY. SimOs::HasProcessEnded ignores the exit code, so
// these rows cannot fail: they document that the simulation models a
// process's end apart from its exit code. The real risk, a tool ending
// with 259 (STILL_ACTIVE) taken for still running, lies in os_win32.cc and
// only the end-to-end case with such a tool covers it.
INSTANTIATE_TEST_SUITE_P(
    SimulationModelOnly, WaitTest,
    ::testing::Values(
        WaitCase{"non-zero exit code", 3000, 1, 0, 0, 3000, false},
        WaitCase{"exit code 259", 2000, 259, 0, 0, 2000, false}));

TEST_F(SimTest, RunHiddenWaitSleepsInTheKernelAndWakesForMessages) {
  sim::Program program;
  program.run_ms = 1000;
  os_.AddProgram(kTool, program);
  os_.PostMessageAt(100);
  os_.PostMessageAt(250);
  RunHiddenWait(kTool, 0);
  EXPECT_EQ(os_.now_ms(), 1000u);
  // A pass at the start, one for each message and one for the end; never
  // a busy poll.
  EXPECT_EQ(os_.CountCalls("ProcessPendingMessages"), 4u);
  EXPECT_EQ(os_.Log({"WaitForProcessOrMessage"}),
            (std::vector<std::string>(3, "WaitForProcessOrMessage(0x2000, INFINITE)")));
}

// Each wake comes late, as with a 10-16 ms system timer. A piece long
// enough to wrap the tick difference would lose 49.7 days at every wake
// and never reach the limit.
TEST_F(SimTest, ALongLimitRunsOutAlthoughEveryWakeIsLate) {
  sim::Program program;
  program.run_ms = -1;
  os_.AddProgram(kTool, program);
  os_.SetLateWake(16);
  const std::uint64_t limit_ms = 60ull * 86400 * 1000;
  RunHiddenWait(kTool, 60 * 86400);
  EXPECT_GT(os_.now_ms(), limit_ms);
  EXPECT_LE(os_.now_ms(), limit_ms + 1 + 16 * 4);
  for (const std::string& wait : os_.Log({"WaitForProcessOrMessage"})) {
    EXPECT_EQ(wait.find("INFINITE"), std::string::npos);
    EXPECT_LE(std::stoull(wait.substr(wait.find(", ") + 2)), 1ull << 31) << wait;
  }
}

// The limit runs out on the first wake past it: a message exactly at the
// limit is handled and the wait goes on for the one millisecond that
// remains; one a millisecond later ends it there.
TEST_F(SimTest, AWaitWithALimitEndsOnTheFirstWakePastIt) {
  for (const std::uint64_t message_at : {10000ull, 10001ull}) {
    sim::SimOs& os = FreshOs();
    sim::Program program;
    program.run_ms = -1;
    os.AddProgram(kTool, program);
    os.PostMessageAt(9999);
    os.PostMessageAt(message_at);
    RunHiddenWait(kTool, 10);
    EXPECT_EQ(os.now_ms(), 10001u) << message_at;
    // The start, the message before the limit, the one at or past it, and
    // for the message at the limit the timed wake after it.
    EXPECT_EQ(os.CountCalls("ProcessPendingMessages"),
              message_at == 10000 ? 4u : 3u)
        << message_at;
  }
}

TEST_F(SimTest, TheThreadHandleIsClosedBeforeTheWaitStarts) {
  sim::Program program;
  program.run_ms = 5000;
  os_.AddProgram(kTool, program);
  RunHiddenWait(kTool, 0);
  EXPECT_EQ(os_.Log({"CloseHandle", "WaitForProcessOrMessage"}),
            (std::vector<std::string>{
                "CloseHandle(0x2001)",  // the thread, at once
                "WaitForProcessOrMessage(0x2000, INFINITE)",
                "CloseHandle(0x2000)"}));  // the process, when it is over
  for (const sim::Call& call : os_.calls()) {
    if (call.name == "CloseHandle" && call.args[0] == "0x2001") {
      EXPECT_EQ(call.at_ms, 0u);
    }
  }
}

TEST_F(SimTest, AProgramThatCannotStartEndsTheWaitAfterOnePass) {
  RunHiddenWait("C:\\Nowhere\\missing.exe", 0);
  EXPECT_EQ(os_.Log({"CreateProcessA", "ProcessPendingMessages",
                     "WaitForProcessOrMessage"}),
            (std::vector<std::string>{
                "CreateProcessA(\"C:\\Nowhere\\missing.exe\", 0)",
                "ProcessPendingMessages()"}));
}

// A wait that the system refuses must neither end early (the next tool,
// or the restart, would come under the running one) nor spin.
TEST_F(SimTest, AFailingWaitLooksAtTheToolFourTimesASecondUntilItEnds) {
  for (const bool always : {true, false}) {
    sim::SimOs& os = FreshOs();
    sim::Program program;
    program.run_ms = 10 * 1000;
    os.AddProgram(kTool, program);
    os.FailCall("WaitForProcessOrMessage", 0, always ? 0 : 1);
    RunHiddenWait(kTool, 0);
    ASSERT_EQ(os.launches().size(), 1u);
    EXPECT_FALSE(os.IsRunning(os.launches()[0].id)) << always;
    EXPECT_LE(os.now_ms(), 10u * 1000 + 250) << always;
    // Polled with a pause when the failure lasts; back in the system's wait
    // after one that passes.
    EXPECT_LE(os.CountCalls("HasProcessEnded"), always ? 42u : 3u) << always;
    EXPECT_EQ(os.open_handles(), 0u);
  }
}

// A tool of 10.1 s, whose end falls between two whole seconds: looked at
// four times a second, it is seen gone within a quarter second.
TEST_F(SimTest, AFailingWaitSeesTheToolEndWithinAQuarterSecond) {
  sim::Program program;
  program.run_ms = 10100;
  os_.AddProgram(kTool, program);
  os_.FailCall("WaitForProcessOrMessage");
  RunHiddenWait(kTool, 0);
  EXPECT_GE(os_.now_ms(), 10100u);
  EXPECT_LE(os_.now_ms(), 10100u + 250);
}

TEST_F(SimTest, AFailingWaitStillEndsAtTheLimit) {
  sim::Program program;
  program.run_ms = -1;
  os_.AddProgram(kTool, program);
  os_.FailCall("WaitForProcessOrMessage");
  RunHiddenWait(kTool, 2);
  EXPECT_GT(os_.now_ms(), 2000u);
  EXPECT_LE(os_.now_ms(), 2000u + 250);
  EXPECT_EQ(os_.open_handles(), 0u);
}

}  // namespace

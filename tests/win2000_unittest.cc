#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::string_literals;

const char kMmc[] = "C:\\WINNT\\system32\\mmc.exe";
const char kCommandLine[] =
    "\"C:\\WINNT\\system32\\mmc.exe\" \"C:\\WINNT\\system32\\dfrg.msc\" C:";

class Win2000Test : public SimTest {
 protected:
  Win2000Test() {
    gSettings.WinDir = "C:\\WINNT";
    gSettings.BootDrive = "C:\\";
    console_.run_ms = -1;
    console_.window_after_ms = 200;
    console_.window_title = "Disk Defragmenter";
    console_.start_keys = {"%A", "D"};
    console_.completion_after_ms = 3500;
    console_.completion_title = kCompletionTitle;
  }
  void Run() {
    os_.AddProgram(kMmc, console_);
    Run2000Tasks();
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& k : os_.keystrokes()) keys.push_back(k.keys);
    return keys;
  }
  sim::Program console_;
};

TEST_F(Win2000Test, LaunchesTypesIntoTheConsoleAndWaitsForCompletion) {
  Run();
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.launches()[0].command_line, kCommandLine);
  EXPECT_EQ(os_.launches()[0].show, platform::kSwShowNormal);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"%A", "D"}));
  for (const auto& k : os_.keystrokes()) {
    EXPECT_EQ(k.process, os_.launches()[0].id);  // the console, nobody else
  }
  // Keys at 500 ms; completion shows at 4000; the searches at 500, 1500,
  // ..., 4500 find it at 4500; a last second's pause.
  EXPECT_EQ(os_.now_ms(), 5500u);
  EXPECT_EQ(os_.open_handles(), 0u);
}

struct MessageCase {
  std::uint64_t posted_at_ms;
  std::uint64_t answered_within_ms;
};

class MessageTest : public Win2000Test,
                    public ::testing::WithParamInterface<MessageCase> {};

// A program that leaves its messages unanswered looks hung to Windows and
// holds up the end of the session: both waits answer them at every pass.
TEST_P(MessageTest, AMessageIsAnsweredWithinAPassOfTheWait) {
  const MessageCase& c = GetParam();
  console_.window_after_ms = 1000;  // the focus wait runs from 500 to 1000
  os_.PostMessageAt(c.posted_at_ms);
  Run();
  bool answered = false;
  for (const sim::Call& call : os_.calls()) {
    if (call.name == "ProcessPendingMessages" && call.at_ms >= c.posted_at_ms &&
        call.at_ms <= c.posted_at_ms + c.answered_within_ms) {
      answered = true;
    }
  }
  EXPECT_TRUE(answered) << "posted at " << c.posted_at_ms;
}

INSTANTIATE_TEST_SUITE_P(Table, MessageTest,
                         ::testing::Values(MessageCase{650, 100},   // focus
                                           MessageCase{2500, 1000}  // completion
                                           ));

TEST_F(Win2000Test, PageFileRestoresBeforeTheConsoleStarts) {
  gSettings.PageFile = kTrue;
  gSettings.StartupFolder = "C:\\Start";
  os_.PutFile("C:\\Start\\qva.lnk", {});
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, "C:\\p.sys 1 1\0\0"s);
  Run();
  const auto written = os_.ValueOf(platform::kHkeyLocalMachine,
                                   kMachinePagingKey, kPagingFilesValue);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->bytes, "C:\\p.sys 1 1\0\0"s);
  const auto& calls = os_.calls();
  const auto set = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.name == "RegSetValueExA";
  });
  const auto launch = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.name == "CreateProcessA";
  });
  ASSERT_EQ(os_.launches().size(), 1u);
  ASSERT_NE(set, calls.end());
  ASSERT_NE(launch, calls.end());
  EXPECT_LT(set, launch);
  // The saved copy goes once the machine list reads back with it; this
  // branch leaves the start-up shortcut to LoadSettings.
  EXPECT_FALSE(os_.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_TRUE(os_.FileAt("C:\\Start\\qva.lnk"));
}

TEST_F(Win2000Test, WithoutPageFileThePagingListsStayAsTheyAre) {
  os_.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
               platform::kRegMultiSz, "C:\\p.sys 1 1\0\0"s);
  Run();
  EXPECT_FALSE(os_.ValueOf(platform::kHkeyLocalMachine, kMachinePagingKey,
                           kPagingFilesValue));
  EXPECT_TRUE(os_.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey));
  EXPECT_EQ(os_.now_ms(), 5500u);
}

TEST_F(Win2000Test, ACompletionWindowAlreadyThereEndsAtOnce) {
  os_.AddWindow(kCompletionTitle, true);
  Run();
  EXPECT_EQ(os_.now_ms(), 1500u);  // the start-up and the final pause only
}

TEST_F(Win2000Test, ACompletionWindowShownLaterEndsTheWaitAtTheNextLook) {
  console_.completion_after_ms = -1;
  const platform::HWnd done = os_.AddWindow(kCompletionTitle, false);
  os_.ShowWindowLater(done, 7200);
  Run();
  // Looks at 500, 1500, ..., 7500: found at 7500, then the last pause.
  EXPECT_EQ(os_.now_ms(), 8500u);
}

TEST_F(Win2000Test, AHiddenOrMisspelledCompletionWindowDoesNotEndTheWait) {
  os_.AddWindow(kCompletionTitle, false);
  os_.AddWindow("Defragmentation complete", true);
  console_.completion_after_ms = 10000;
  Run();
  EXPECT_EQ(os_.now_ms(), 11500u);
}

struct DriveCase {
  std::string boot_drive;
  std::string line_ends;
  unsigned code_page = 1252;
};

class DriveTest : public Win2000Test,
                  public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveTest, TheFirstTwoCharactersOfTheBootDriveEndTheCommandLine) {
  os_.SetAnsiCodePage(GetParam().code_page);
  gSettings.BootDrive = GetParam().boot_drive;
  gSettings.WinDir = "C:\\WIN NT";
  os_.AddProgram("C:\\WIN NT\\system32\\mmc.exe", console_);
  Run2000Tasks();
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.launches()[0].command_line,
            "\"C:\\WIN NT\\system32\\mmc.exe\" \"C:\\WIN "
            "NT\\system32\\dfrg.msc\" " +
                GetParam().line_ends);
}

INSTANTIATE_TEST_SUITE_P(Table, DriveTest,
                         ::testing::Values(DriveCase{"C:\\", "C:"},
                                           DriveCase{"D:", "D:"},
                                           DriveCase{"E", "E"},
                                           DriveCase{"", ""},
                                           // By character in code page 932:
                                           // ソ (83 5C) whole, never its
                                           // lead byte alone.
                                           DriveCase{"C\x83\x5C:", "C\x83\x5C", 932},
                                           DriveCase{"\x83\x5C:\\", "\x83\x5C:", 932}));

TEST_F(Win2000Test, KeysWaitForTheConsoleToTakeTheFocus) {
  console_.window_after_ms = 4000;
  Run();
  ASSERT_EQ(Keys(), (std::vector<std::string>{"%A", "D"}));
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.keystrokes()[0].process, os_.launches()[0].id);
  // Typed once the console's window had come, 4 s after the launch.
  for (const sim::Call& call : os_.calls()) {
    if (call.name == "SendKeys") EXPECT_GE(call.at_ms, 4000u);
  }
}

TEST_F(Win2000Test, AConsoleThatNeverTakesTheFocusGetsNoKeysAndNeitherDoesTheUser) {
  const platform::HWnd document = os_.AddWindow("Letter - WordPad", true);
  os_.SetForeground(document);
  console_.takes_focus = false;
  console_.run_ms = 120000;  // closed by the user two minutes later
  Run();
  EXPECT_TRUE(os_.keystrokes().empty());
  // 30 s of waiting for the focus, then the console is gone at 120 s,
  // noticed at the next pass (120.5 s), and the final pause.
  EXPECT_EQ(os_.now_ms(), 121500u);
}

TEST_F(Win2000Test, FocusLostAfterTheFirstGroupStopsTheSecond) {
  const platform::HWnd document = os_.AddWindow("Letter - WordPad", true);
  os_.FocusAfterKeys("%A", document);
  console_.run_ms = 60000;
  Run();
  // Alt+A reached the console; D was held back from the document.
  ASSERT_EQ(Keys(), (std::vector<std::string>{"%A"}));
  ASSERT_EQ(os_.launches().size(), 1u);
  EXPECT_EQ(os_.keystrokes()[0].process, os_.launches()[0].id);
}

// A "D" after an Alt+A that may have been typed only in part could land
// anywhere (a menu, a dialog), so a failed first group ends the typing.
TEST_F(Win2000Test, AFailedAltAHoldsBackTheD) {
  console_.run_ms = 60000;
  os_.FailCall("SendKeys", 0, 1);
  Run();
  EXPECT_EQ(os_.Log({"SendKeys"}),
            (std::vector<std::string>{"SendKeys(\"%A\")"}));
  EXPECT_TRUE(os_.keystrokes().empty());
}

struct LanguageCase {
  const char* label;
  std::optional<std::uint16_t> language;  // none: Windows lacks the call
  bool call_fails;
  bool typed;
};

class LanguageTest : public Win2000Test,
                     public ::testing::WithParamInterface<LanguageCase> {};

// Alt+A and D start the work in the English console only; another
// language's console opens another menu with them. Such a console, or one
// whose language Windows does not name, gets no key: it is the user's until
// they close it, five minutes later here, and the wait ends with it.
TEST_P(LanguageTest, OnlyAnEnglishConsoleGetsTheKeys) {
  const LanguageCase& c = GetParam();
  os_.SetUiLanguage(c.language);
  if (c.call_fails) os_.FailCall("GetUserDefaultUILanguage");
  console_.run_ms = 5 * 60 * 1000;
  Run();
  if (c.typed) {
    EXPECT_EQ(Keys(), (std::vector<std::string>{"%A", "D"})) << c.label;
    EXPECT_EQ(os_.now_ms(), 5500u) << c.label;  // completion, as in English
  } else {
    EXPECT_TRUE(os_.keystrokes().empty()) << c.label;
    // Gone at 5 min, seen at the next look (5 min 0.5 s), the final pause.
    EXPECT_EQ(os_.now_ms(), 5 * 60 * 1000 + 1500u) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanguageTest,
    ::testing::Values(
        LanguageCase{"English (United States)", 0x0409, false, true},
        LanguageCase{"English (United Kingdom)", 0x0809, false, true},
        LanguageCase{"English (Australia)", 0x0C09, false, true},
        LanguageCase{"German", 0x0407, false, false},
        LanguageCase{"Japanese", 0x0411, false, false},
        // The primary language is the low 10 bits, not the low byte.
        LanguageCase{"a user-defined language ending in 09", 0x0209, false,
                     false},
        LanguageCase{"no such call (98, ME, NT 4)", std::nullopt, false, false},
        LanguageCase{"a language of 0", 0, false, false},
        LanguageCase{"the call fails", 0x0409, true, false}));

TEST_F(Win2000Test, AConsoleThatEndsWithoutCompletionEndsTheWait) {
  console_.completion_after_ms = -1;
  console_.run_ms = 10000;
  Run();
  EXPECT_EQ(os_.now_ms(), 11500u);  // ended at 10 s, seen at 10.5 s
}

TEST_F(Win2000Test, AConsoleThatCannotStartGetsNoKeysAndNoWait) {
  const platform::HWnd document = os_.AddWindow("Letter - WordPad", true);
  os_.SetForeground(document);
  Run2000Tasks();  // no mmc.exe anywhere
  EXPECT_TRUE(os_.keystrokes().empty());
  EXPECT_EQ(os_.now_ms(), 1500u);
}

TEST_F(Win2000Test, TheWaitForCompletionHasALimit) {
  console_.completion_after_ms = -1;
  Run();
  EXPECT_GE(os_.now_ms(), kCompletionWaitLimitMs);
  EXPECT_LE(os_.now_ms(), kCompletionWaitLimitMs + 3000);
}

struct DayCase {
  const char* label;
  std::int64_t completion_after_ms;  // after the keys; negative: never
  std::uint64_t ends_from_ms;
  std::uint64_t ends_by_ms;
};

class DayTest : public Win2000Test,
                public ::testing::WithParamInterface<DayCase> {};

constexpr std::uint64_t kMinute = 60 * 1000;
constexpr std::uint64_t kHour = 60 * kMinute;

// A defragmentation of a large disk can take most of a day, and the
// restart that follows would cut it off: a completion window at 23 h 59
// min is still waited for, and the wait gives up only at 24 h.
TEST_P(DayTest, TheCompletionWaitLastsADay) {
  const DayCase& c = GetParam();
  console_.completion_after_ms = c.completion_after_ms;
  os_.SetLogLimit(1000);
  Run();
  EXPECT_GE(os_.now_ms(), c.ends_from_ms) << c.label;
  EXPECT_LE(os_.now_ms(), c.ends_by_ms) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DayTest,
    ::testing::Values(
        // Keys at 0.5 s, the window 23 h 59 min later, seen at the next
        // look and followed by the last second's pause.
        DayCase{"completion at 23 h 59 min", 23 * kHour + 59 * kMinute,
                23 * kHour + 59 * kMinute, 23 * kHour + 59 * kMinute + 3000},
        DayCase{"no completion", -1, 24 * kHour, 24 * kHour + 3000}));

// A z-order that changes during a look can lead the walk in a circle: each
// look gives up after 65,536 windows, the next second's starts afresh, and
// the day's limit still ends the wait.
TEST_F(Win2000Test, AWalkLedInACircleStillEndsTheDay) {
  console_.completion_after_ms = -1;
  const platform::HWnd lower = os_.AddWindow("Letter - WordPad", true);
  const platform::HWnd upper = os_.AddWindow("Inbox", true);
  os_.LoopZOrderAt(lower, upper, 24 * kHour - 3000);
  os_.SetLogLimit(1000);
  os_.SetCallLimit(5000000);  // a walk without end aborts the test
  Run();
  EXPECT_GE(os_.now_ms(), 24 * kHour);
  EXPECT_LE(os_.now_ms(), 24 * kHour + 3000);
}

// Nothing uses the console's first thread, so its handle goes at once, not
// after a wait of up to 24 hours.
TEST_F(Win2000Test, TheThreadHandleIsClosedRightAfterTheLaunch) {
  Run();
  ASSERT_EQ(os_.launches().size(), 1u);
  const sim::SimOs::Launch& launch = os_.launches()[0];
  EXPECT_EQ(os_.ClosedAt(launch.thread_handle), launch.at_ms);
  // The process handle is held to the end: the wait watches it.
  EXPECT_EQ(os_.ClosedAt(launch.process_handle), os_.now_ms());
}

// The wait ends at the first look at or past its limit: keys at 500 ms,
// looks every second from there, the look at exactly the limit is the last,
// then the final second's pause.
TEST_F(Win2000Test, TheCompletionWaitEndsAtTheFirstLookAtItsLimit) {
  console_.completion_after_ms = -1;
  Run();
  EXPECT_EQ(os_.now_ms(), 500 + kCompletionWaitLimitMs + 1000);
}

}  // namespace

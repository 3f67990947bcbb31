#include <string>
#include <vector>

#include "system/window.h"
#include "tests/sim_fixture.h"

namespace {

struct SimWindowRow {
  std::string title;
  bool visible;
  bool child_of_previous = false;
};

struct SearchCase {
  const char* label;
  std::vector<SimWindowRow> bottom_to_top;  // added in this order
  std::string wanted;
  Truth found;
};

class SearchTest : public SimTest,
                   public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsOnlyAVisibleTopLevelWindowWithTheExactTitle) {
  const SearchCase& c = GetParam();
  std::vector<platform::HWnd> handles;
  for (const SimWindowRow& w : c.bottom_to_top) {
    const platform::HWnd parent =
        w.child_of_previous ? handles.back() : platform::HWnd{0};
    handles.push_back(os_.AddWindow(w.title, w.visible, parent));
  }
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  EXPECT_EQ(gWindows->IsWindowVisible(c.wanted), c.found) << c.label;
  if (c.found == kTrue) {
    // gWindow is left on the window found.
    EXPECT_EQ(gWindow->Text(), c.wanted.substr(0, 254)) << c.label;
    EXPECT_EQ(gWindow->Visible(), kTrue) << c.label;
  }
}

const std::string kDone = "Defragmentation Complete";
const std::string k300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, SearchTest,
    ::testing::Values(
        SearchCase{"visible", {{"Other", true}, {kDone, true}}, kDone, kTrue},
        SearchCase{"below others", {{kDone, true}, {"Other", true}}, kDone,
                   kTrue},
        SearchCase{"hidden", {{kDone, false}, {"Other", true}}, kDone, kFalse},
        SearchCase{"case differs", {{"defragmentation complete", true}}, kDone,
                   kFalse},
        SearchCase{"trailing blank", {{kDone + " ", true}}, kDone, kFalse},
        SearchCase{"empty title wanted", {{"", true}, {"A", true}}, "", kFalse},
        SearchCase{"long title matches its first 254",
                   {{k300, true}}, std::string(254, 'x'), kTrue},
        SearchCase{"255 characters never match", {{k300, true}},
                   std::string(255, 'x'), kFalse},
        SearchCase{"child windows are not examined",
                   {{"Parent", true}, {kDone, true, true}}, kDone, kFalse},
        SearchCase{"a hidden one above a visible one",
                   {{kDone, true}, {"Middle", true}, {kDone, false}}, kDone,
                   kTrue},
        SearchCase{"a miss among several",
                   {{"Bottom", true}, {"Top", true}}, kDone, kFalse},
        SearchCase{"no windows at all", {}, kDone, kFalse}));

// Nothing is remembered between searches: each one sees the windows'
// titles and visibility as they are now.
TEST_F(SimTest, EverySearchAsksWindowsAfresh) {
  os_.AddWindow("Hidden", false);
  const platform::HWnd top = os_.AddWindow("Top", true);
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  EXPECT_EQ(gWindows->IsWindowVisible(kDone), kFalse);
  ASSERT_TRUE(os_.SetWindowText(top, kDone));
  EXPECT_EQ(gWindows->IsWindowVisible(kDone), kTrue);
  (void)os_.ShowWindow(top, platform::kSwHide);
  EXPECT_EQ(gWindows->IsWindowVisible(kDone), kFalse);
}

// The search leaves gWindow on the last window it examined: the highest
// match when there is one, the bottom-most top-level window when there is
// none, and where it was when there is no window at all.
TEST_F(SimTest, TheSearchLeavesGWindowOnTheLastWindowItExamined) {
  const platform::HWnd bottom = os_.AddWindow("Bottom", true);
  os_.AddWindow(kDone, true);
  os_.AddWindow("Middle", true);
  const platform::HWnd highest_match = os_.AddWindow(kDone, true);
  os_.AddWindow("Top", true);
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  EXPECT_EQ(gWindows->IsWindowVisible(kDone), kTrue);
  EXPECT_EQ(gWindow->hWnd, highest_match);
  EXPECT_EQ(gWindows->IsWindowVisible("Nothing of that title"), kFalse);
  EXPECT_EQ(gWindow->hWnd, bottom);

  FreshOs();
  gWindow->hWnd = 0x4242;
  EXPECT_EQ(gWindows->IsWindowVisible(kDone), kFalse);
  EXPECT_EQ(gWindow->hWnd, 0x4242);
}

TEST_F(SimTest, WithoutGWindowTheSearchFailsToTheCaller) {
  os_.AddWindow("Defragmentation Complete", true);
  gWindows = std::make_unique<Windows>();
  EXPECT_FALSE(gWindows->IsWindowVisible("Defragmentation Complete"));
}

TEST_F(SimTest, WindowOfHandleZeroIsUntitledAndHidden) {
  Window window;
  EXPECT_EQ(window.Text(), "");
  EXPECT_EQ(window.Visible(), kFalse);
  os_.FailCall("GetWindowTextA");
  window.hWnd = os_.AddWindow("Title", true);
  EXPECT_EQ(window.Text(), "");  // a failed query gives the empty title
  EXPECT_EQ(window.Visible(), kTrue);
}

// The count a title query returns is trusted only as far as the buffer
// goes: a window that claims more gives its first 254 characters.
TEST_F(SimTest, ATitleCountAtOrPastTheBufferIsCutTo254) {
  Window window;
  window.hWnd = os_.AddWindow(std::string(300, 't'), true);
  for (const int count : {255, 256, 100000}) {
    os_.ReportTitleCount(window.hWnd, count);
    EXPECT_EQ(window.Text(), std::string(254, 't')) << count;
  }
  os_.ReportTitleCount(window.hWnd, -1);
  EXPECT_EQ(window.Text(), "");
}

TEST_F(SimTest, WindowWritesTitleAndVisibility) {
  Window window;
  window.hWnd = os_.AddWindow("Old", true);
  window.SetText("New");
  EXPECT_EQ(window.Text(), "New");
  // Any non-zero truth shows it; -1 is no show command of its own.
  for (const Truth shown : {kTrue, Truth{1}}) {
    window.SetVisible(kFalse);
    EXPECT_EQ(window.Visible(), kFalse) << shown;
    window.SetVisible(shown);
    // SW_SHOW leaves a minimized or maximized window so, where 1
    // (SW_SHOWNORMAL) would restore it; the simulation keeps no such state.
    const sim::Call show = os_.calls().back();
    ASSERT_EQ(show.name, "ShowWindow");
    EXPECT_EQ(show.args[1], "5") << shown;
    EXPECT_EQ(window.Visible(), kTrue) << shown;
  }
}

// Windows warns that a walk with GetWindow can cycle when the z-order
// changes under it: the look gives no answer after 65,536 windows instead of
// going round for ever, and the title is not taken for found.
TEST_F(SimTest, AWalkLedInACircleGivesNoAnswer) {
  const platform::HWnd lower = os_.AddWindow("Letter - WordPad", true);
  os_.AddWindow("Defragmentation Complete", false);
  const platform::HWnd upper = os_.AddWindow("Inbox", true);
  os_.LoopZOrderAt(lower, upper, 0);
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  os_.SetLogLimit(0);
  os_.SetCallLimit(1000000);  // a walk without end aborts the test
  std::size_t titles = 0;
  os_.ObserveCalls({"GetWindowTextA"}, [&titles](const sim::Call&) { ++titles; });
  EXPECT_EQ(gWindows->IsWindowVisible("Defragmentation Complete"), std::nullopt);
  EXPECT_EQ(titles, 65536u);
}

}  // namespace

#include <string>
#include <vector>

#include "system/window.h"
#include "tests/sim_fixture.h"

namespace {

struct SimWindowSpec {
  std::string title;
  bool visible;
  bool child_of_previous = false;
};

struct SearchCase {
  const char* label;
  std::vector<SimWindowSpec> bottom_to_top;  // added in this order
  std::string wanted;
  Truth found;
  int last_examined;  // index into bottom_to_top; -1: gWindow.hWnd unchanged
};

class SearchTest : public SimTest,
                   public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsOnlyAVisibleTopLevelWindowWithTheExactTitle) {
  const SearchCase& c = GetParam();
  std::vector<platform::HWnd> handles;
  for (const SimWindowSpec& w : c.bottom_to_top) {
    const platform::HWnd parent =
        w.child_of_previous ? handles.back() : platform::HWnd{0};
    handles.push_back(os_.AddWindow(w.title, w.visible, parent));
  }
  gWindow = std::make_unique<Window>();
  gWindow->hWnd = 77;
  gWindows = std::make_unique<Windows>();
  EXPECT_EQ(gWindows->IsWindowVisible(c.wanted), c.found) << c.label;
  EXPECT_EQ(gWindow->hWnd, c.last_examined < 0 ? 77 : handles[c.last_examined])
      << c.label;
}

const std::string kDone = "Defragmentation Complete";
const std::string k300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, SearchTest,
    ::testing::Values(
        SearchCase{"visible", {{"Other", true}, {kDone, true}}, kDone, kTrue, 1},
        SearchCase{"hidden", {{kDone, false}, {"Other", true}}, kDone, kFalse, 0},
        SearchCase{"case differs", {{"defragmentation complete", true}}, kDone,
                   kFalse, 0},
        SearchCase{"trailing blank", {{kDone + " ", true}}, kDone, kFalse, 0},
        SearchCase{"empty title wanted", {{"", true}, {"A", true}}, "", kFalse, 0},
        SearchCase{"long title matches its first 254",
                   {{k300, true}}, std::string(254, 'x'), kTrue, 0},
        SearchCase{"255 characters never match", {{k300, true}},
                   std::string(255, 'x'), kFalse, 0},
        SearchCase{"child windows are not examined",
                   {{"Parent", true}, {kDone, true, true}}, kDone, kFalse, 0},
        SearchCase{"the highest of several",
                   {{kDone, true}, {"Middle", true}, {kDone, true}}, kDone,
                   kTrue, 2},
        SearchCase{"a miss ends on the bottom-most",
                   {{"Bottom", true}, {"Top", true}}, kDone, kFalse, 0},
        SearchCase{"no windows at all", {}, kDone, kFalse, -1}));

TEST_F(SimTest, EveryWindowMetHasItsTitleReadBeforeItsVisibility) {
  os_.AddWindow("Hidden", false);
  const platform::HWnd top = os_.AddWindow("Top", true);
  gWindow = std::make_unique<Window>();
  gWindows = std::make_unique<Windows>();
  (void)gWindows->IsWindowVisible("Nothing");
  const std::vector<std::string> log =
      os_.Log({"GetWindowTextA", "IsWindowVisible"});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].rfind("GetWindowTextA(", 0), 0u);
  EXPECT_NE(log[0].find(", 255)"), std::string::npos);
  EXPECT_EQ(log[1].rfind("IsWindowVisible(", 0), 0u);
  EXPECT_EQ(log[2].rfind("GetWindowTextA(", 0), 0u);
  EXPECT_EQ(log[3].rfind("IsWindowVisible(", 0), 0u);
  (void)top;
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
  window.SetVisible(kFalse);
  EXPECT_EQ(window.Visible(), kFalse);
  window.SetVisible(5);  // any non-zero shows it
  EXPECT_EQ(window.Visible(), kTrue);
  EXPECT_EQ(os_.Log({"ShowWindow"}).back().substr(os_.Log({"ShowWindow"}).back().size() - 3),
            " 5)");
}

}  // namespace

// Every row of the main window's page switch table and of its result codes, with the flags
// (full-screen menu, save menu, unsaved) after each entry, driven without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "APPageSwitcher.h"
#include "RowName.h"

namespace {

// Takes the window's place. Page creation and removal go into one ordered log, other effects are
// only counted, and hiding, focusing and updating pages leave no trace, so what shows on top has
// to be asked of the switcher itself through visiblePage().
class RecordingHost : public APPageHost {
  public:
    void addPage(APPage page, bool vertical) override {
        // The entry holds the page's enum number, with "v" added for a vertical page: page 4
        // opened vertically reads "add 4v". Tests compare these strings whole, so renumbering
        // APPage breaks them.
        log.push_back("add " + std::to_string(static_cast<int>(page)) + (vertical ? "v" : ""));
    }
    void dropPage(APPage page) override {
        log.push_back("drop " + std::to_string(static_cast<int>(page)));
    }
    void setPageHidden(APPage, bool) override {}
    void focusPage(APPage) override {}
    void updatePage(APPage) override {}
    void initManualTool() override { ++toolInits; }
    void closeStitchingWindow() override {}
    // The pointer is ignored here and in saveResult, which is why the tests can pass nullptr as
    // the finished window.
    void closeSubWindow(QObject*) override { ++subWindowsClosed; }
    void uninitStitch() override { ++uninits; }
    void clearResult() override { ++clears; }
    void openFullScreen() override { ++viewersOpened; }
    void closeFullScreen() override {}
    void saveResult(QObject*) override { ++saves; }

    std::vector<std::string> log;
    // The counters run on for the life of the host and are never set back, so an expected value
    // includes the calls made by earlier steps of the same test.
    int toolInits = 0, subWindowsClosed = 0, uninits = 0, clears = 0, viewersOpened = 0, saves = 0;
};

// One user action or one result code, kept as plain data so that a table row can spell out a whole
// session as a list of steps.
enum class Step {
    Import,
    StitchOk,      // the stitch run's flags, then code 1
    StitchFailed,  // code 3 after the run started
    Manual,
    ManualBack,
    PointsHoriz,
    PointsVert,
    PointsClose,
    Next,
    NewFromResult,  // the result page's New after its question: closeEditingView
    NewFromColour,  // the colour page's New after its question: closeEnhancementView
    FullScreen,     // code 2 with a stored result
    FullScreenNoResult,
    FullScreenClose,
    Save,  // code 0
    UnknownCode,
};

// Turns a step into the switcher calls behind it. There is no default branch: an enumerator
// without a case would do nothing, and its row would quietly check the state left by the step
// before it.
void run(APPageSwitcher& s, Step step) {
    switch (step) {
        case Step::Import:
            s.importPhotos();
            break;
        case Step::StitchOk:
            // A good run takes three calls in this order: start, success, then the result code.
            // StitchFailed leaves out the middle call and reports its code with no stored result.
            s.stitchRunStarted();
            s.stitchRunSucceeded();
            s.finished(nullptr, APFinishEdit, true);
            break;
        case Step::StitchFailed:
            s.stitchRunStarted();
            s.finished(nullptr, APFinishStitchFailed, false);
            break;
        case Step::Manual:
            s.showManualFineTuneView();
            break;
        case Step::ManualBack:
            s.closeManualFineTuneView();
            break;
        case Step::PointsHoriz:
            // The argument is the vertical flag: false for a pair side by side, true for the page
            // that the host logs with a "v".
            s.showFineTunePointView(false);
            break;
        case Step::PointsVert:
            s.showFineTunePointView(true);
            break;
        case Step::PointsClose:
            s.closeFineTunePointView();
            break;
        case Step::Next:
            s.showEnhancementView();
            break;
        case Step::NewFromResult:
            s.closeEditingView();
            break;
        case Step::NewFromColour:
            s.closeEnhancementView();
            break;
        case Step::FullScreen:
            // The last argument says whether a result is stored. It is the only difference from
            // FullScreenNoResult, so those two rows show that the viewer opens only when there is
            // something to view.
            s.finished(nullptr, APFinishFullScreen, true);
            break;
        case Step::FullScreenNoResult:
            s.finished(nullptr, APFinishFullScreen, false);
            break;
        case Step::FullScreenClose:
            s.closeFullScreenWindow();
            break;
        case Step::Save:
            s.finished(nullptr, APFinishSave, true);
            break;
        case Step::UnknownCode:
            // 7 lies outside the codes 0 to 3 used by the other steps. The row for it expects
            // exactly the state that the successful stitch left behind.
            s.finished(nullptr, 7, true);
            break;
    }
}

// The expected flags of a row. They come from two objects: the full-screen menu flag is read from
// the switcher, the other two from APSaveFlags.
struct Flags {
    bool fullScreenMenu, saveMenu, needSave;
};

// One table row: the steps to replay and the full state expected afterwards. Rows are filled by
// position, so moving or inserting a member means changing each row of kCases with it; two
// neighbouring bools swapped by mistake would still compile.
struct Case {
    const char* name;
    std::vector<Step> steps;
    APPage page;     // currentPage
    APPage visible;  // the page whose view shows on top
    Flags flags;
    bool fullScreen;
    // In the table this is true exactly where the result page or the colour page is on top and the
    // full-screen viewer is closed.
    bool canNew;
    // The list is exact: a page left out is expected not to exist. After Next, for example, only
    // the selection and colour pages are listed, so the result page must be gone.
    std::vector<APPage> pages;  // the pages that exist
};

// gtest finds this through argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct. It has to stay in the same namespace as Case.
void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

using S = Step;
using P = APPage;
// Values follow the member order of Flags: full-screen menu, save menu, unsaved. This set belongs
// to the states without a panorama, before a stitch, after a failed first one and after New.
const Flags kOff{false, false, false};
// A panorama is on show on the result or colour page and has not been saved yet.
const Flags kOn{true, true, true};
// Save and Print off while a correction page is on top, the panorama still unsaved.
const Flags kEditing{false, false, true};

// Each row replays its steps from a fresh start, so rows don't depend on their order. Leaving the
// manual page keeps it in existence, while closing the point page removes it: compare "back from
// manual" with "fine-tune points closed". Next removes the result page and the manual page, and
// New leaves the selection page alone. An import while the result is on top changes nothing.
const std::vector<Case> kCases = {
    {"start", {}, P::Wizard, P::Wizard, kOff, false, false, {P::Wizard}},
    {"first import",
     {S::Import},
     P::MediaSelection,
     P::MediaSelection,
     kOff,
     false,
     false,
     {P::MediaSelection}},
    {"more photos",
     {S::Import, S::Import},
     P::MediaSelection,
     P::MediaSelection,
     kOff,
     false,
     false,
     {P::MediaSelection}},
    {"stitch succeeded",
     {S::Import, S::StitchOk},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"stitch failed",
     {S::Import, S::StitchFailed},
     P::MediaSelection,
     P::MediaSelection,
     kOff,
     false,
     false,
     {P::MediaSelection}},
    {"stitch failed then succeeded",
     {S::Import, S::StitchFailed, S::StitchOk},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"manual",
     {S::Import, S::StitchOk, S::Manual},
     P::ManualFineTune,
     P::ManualFineTune,
     kEditing,
     false,
     false,
     {P::MediaSelection, P::Editing, P::ManualFineTune}},
    {"back from manual",
     {S::Import, S::StitchOk, S::Manual, S::ManualBack},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing, P::ManualFineTune}},
    {"manual twice",
     {S::Import, S::StitchOk, S::Manual, S::ManualBack, S::Manual},
     P::ManualFineTune,
     P::ManualFineTune,
     kEditing,
     false,
     false,
     {P::MediaSelection, P::Editing, P::ManualFineTune}},
    {"fine-tune points",
     {S::Import, S::StitchOk, S::Manual, S::PointsHoriz},
     P::FineTunePoint,
     P::FineTunePoint,
     kEditing,
     false,
     false,
     {P::MediaSelection, P::Editing, P::ManualFineTune, P::FineTunePoint}},
    {"fine-tune points closed",
     {S::Import, S::StitchOk, S::Manual, S::PointsVert, S::PointsClose},
     P::ManualFineTune,
     P::ManualFineTune,
     kEditing,
     false,
     false,
     {P::MediaSelection, P::Editing, P::ManualFineTune}},
    {"next",
     {S::Import, S::StitchOk, S::Next},
     P::Enhancement,
     P::Enhancement,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Enhancement}},
    {"next after manual",
     {S::Import, S::StitchOk, S::Manual, S::ManualBack, S::Next},
     P::Enhancement,
     P::Enhancement,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Enhancement}},
    {"new from the result",
     {S::Import, S::StitchOk, S::Manual, S::ManualBack, S::NewFromResult},
     P::MediaSelection,
     P::MediaSelection,
     kOff,
     false,
     false,
     {P::MediaSelection}},
    {"new from colour",
     {S::Import, S::StitchOk, S::Next, S::NewFromColour},
     P::MediaSelection,
     P::MediaSelection,
     kOff,
     false,
     false,
     {P::MediaSelection}},
    {"full screen on the result",
     {S::Import, S::StitchOk, S::FullScreen},
     P::Editing,
     P::Editing,
     kOn,
     true,
     false,
     {P::MediaSelection, P::Editing}},
    {"full screen on colour",
     {S::Import, S::StitchOk, S::Next, S::FullScreen},
     P::Enhancement,
     P::Enhancement,
     kOn,
     true,
     false,
     {P::MediaSelection, P::Enhancement}},
    {"full screen closed",
     {S::Import, S::StitchOk, S::FullScreen, S::FullScreenClose},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"full screen without a result",
     {S::Import, S::StitchOk, S::FullScreenNoResult},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"save code",
     {S::Import, S::StitchOk, S::Save},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"unknown code",
     {S::Import, S::StitchOk, S::UnknownCode},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
    {"import refused on the result",
     {S::Import, S::StitchOk, S::Import},
     P::Editing,
     P::Editing,
     kOn,
     false,
     true,
     {P::MediaSelection, P::Editing}},
};

// Needs no members: the test body builds its own host, flags and switcher, so no state passes from
// one row to the next.
class PageSwitchTable : public testing::TestWithParam<Case> {};

TEST_P(PageSwitchTable, PageAndFlagsAfterEntry) {
    const Case& c = GetParam();
    // The host and the flags are declared before the switcher that works with them, and so are
    // destroyed after it.
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher switcher(host, flags);
    // The "start" row has no steps, so it checks the state right after this call: the wizard page
    // alone, with all flags off.
    switcher.reset();
    for (Step step : c.steps) run(switcher, step);

    EXPECT_EQ(switcher.currentPage(), c.page);
    EXPECT_EQ(switcher.visiblePage(), c.visible);
    EXPECT_EQ(switcher.isEnableFullScreenMenu(), c.flags.fullScreenMenu);
    EXPECT_EQ(flags.isEnableSaveMenu(), c.flags.saveMenu);
    EXPECT_EQ(flags.isNeedSave(), c.flags.needSave);
    EXPECT_EQ(switcher.bFullScreen(), c.fullScreen);
    EXPECT_EQ(switcher.canStartNewPanorama(), c.canNew);
    // Walks all page numbers instead of only the listed ones, so a page that was left over fails
    // as well as one that is missing. This relies on the enum running from 0 to kAPPageCount - 1
    // without gaps.
    for (int i = 0; i < kAPPageCount; ++i) {
        const auto page = static_cast<APPage>(i);
        const bool expected = std::find(c.pages.begin(), c.pages.end(), page) != c.pages.end();
        EXPECT_EQ(switcher.hasPage(page), expected) << "page " << i;
    }
}

// The last argument makes the name of each generated test. gtest needs these names to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Rows, PageSwitchTable, testing::ValuesIn(kCases), RowName());

// Goes to the manual page, back, and in again. The second entry has to reuse the page from the
// first, so both the log and the tool counter stay at one.
TEST(PageSwitcher, ManualPageIsCreatedAndItsToolSetUpOnce) {
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    for (Step step : {S::Import, S::StitchOk, S::Manual, S::ManualBack, S::Manual}) run(s, step);
    // Counts whole strings: 3 is the manual page's number, and an entry "add 3v" would not be
    // counted.
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "add 3"), 1);
    EXPECT_EQ(host.toolInits, 1);
    EXPECT_FALSE(s.isSetTool());
}

TEST(PageSwitcher, SavedPanoramaEditedOnACorrectionPageIsUnsavedAgain) {
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    for (Step step : {S::Import, S::StitchOk}) run(s, step);
    // Set by hand, because the recording host only counts saveResult and the Save step leaves the
    // panorama unsaved, as the "save code" row shows.
    flags.setIsNeedSave(false);  // saved on the result page
    run(s, S::Manual);
    EXPECT_FALSE(flags.isNeedSave());  // nothing changed yet: nothing to ask
    // Only the edit itself raises the unsaved flag again, not the visit to the page. The save menu
    // stays off even so, since the correction page is still on top.
    s.panoramaEdited();
    EXPECT_TRUE(flags.isNeedSave());
    EXPECT_FALSE(flags.isEnableSaveMenu());
}

TEST(PageSwitcher, VerticalPairGetsTheVerticalPointPage) {
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    for (Step step : {S::Import, S::StitchOk, S::Manual, S::PointsVert}) run(s, step);
    // Looks at the last log entry, so creating the point page must also be the last page change of
    // the step.
    EXPECT_EQ(host.log.back(), "add 4v");
}

TEST(PageSwitcher, ColourStepDestroysTheEngineHandleAndNewClearsTheResult) {
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    for (Step step : {S::Import, S::StitchOk, S::Next}) run(s, step);
    // Going to the colour page releases the engine but must not clear the result, which that page
    // still works on. Only New clears it, once.
    EXPECT_EQ(host.uninits, 1);
    EXPECT_EQ(host.clears, 0);
    run(s, S::NewFromColour);
    // A lower bound: New has to release the engine at least once more, and how often it does so is
    // left open.
    EXPECT_GE(host.uninits, 2);
    EXPECT_EQ(host.clears, 1);
}

TEST(PageSwitcher, ResultCodesReachTheirHandlers) {
    RecordingHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    for (Step step : {S::Import, S::StitchOk}) run(s, step);
    EXPECT_EQ(host.subWindowsClosed, 1);  // code 1 closes the stitching window
    // Runs on from the successful stitch, without a reset, so the count of closed windows goes
    // from 1 to 2.
    run(s, S::StitchFailed);
    EXPECT_EQ(host.subWindowsClosed, 2);  // and code 3 too
    run(s, S::Save);
    EXPECT_EQ(host.saves, 1);
    // Comes before the request with a result, so that the count of zero can be checked while no
    // viewer has been opened.
    run(s, S::FullScreenNoResult);
    EXPECT_EQ(host.viewersOpened, 0);
    run(s, S::FullScreen);
    run(s, S::FullScreen);  // a second request while it is open opens no second viewer
    EXPECT_EQ(host.viewersOpened, 1);
}

}  // namespace

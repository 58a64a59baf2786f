// Which commands are on, by page and state.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "APMenuValidation.h"
#include "APPageSwitcher.h"
#include "RowName.h"

namespace {

using A = APMenuAction;

// A state made by on(), zoomed() or canvas() goes to APMenuEnabled() once for each command, and
// the answers are compared with the list. A row therefore has to name the complete set of commands
// that are on: leaving one out is a check that it is off, not a gap in the table.
struct MenuCase {
    const char* name;
    APMenuState state;
    std::vector<A> enabled;  // every other command is off
};

void PrintTo(const MenuCase& row, std::ostream* os) {
    *os << row.name;
}

// Fields not set here keep APMenuState's defaults: no zoom flag is on and there is no canvas, as
// the Result and ManualWithoutCanvas rows expect.
APMenuState on(APPage page, bool fullScreenMenu, bool saveMenu, bool fullScreen = false,
               bool cover = false) {
    APMenuState s;
    s.page = page;
    s.fullScreenMenu = fullScreenMenu;
    s.saveMenu = saveMenu;
    s.fullScreen = fullScreen;
    s.coverShown = cover;
    return s;
}

// The page's four zoom states (result and colour pages).
APMenuState zoomed(APMenuState s, bool actual, bool fit, bool in, bool out) {
    // The state comes by value, so the helper can wrap on() inside a row. Mind the order of the
    // four flags: actual, fit, in, out.
    s.zoomActual = actual;
    s.zoomFit = fit;
    s.zoomIn = in;
    s.zoomOut = out;
    return s;
}

// A correction page's canvas at zoom z with the fit factor fit.
APMenuState canvas(APMenuState s, double z, float fit) {
    // Without hasCanvas the zoom commands stay off on the correction pages. With it they follow
    // from the zoom and the fit, not from the four flags of zoomed(), which these rows leave
    // unset.
    s.hasCanvas = true;
    s.canvasZoom = z;
    s.canvasSlideMin = fit;
    return s;
}

// On a canvas with fit 0.25 the zoom decides: at 0.25 FitIn and ZoomOut are off, at 1.0 FitActual,
// at 2.0 ZoomIn, and at 0.7 with fit 0.5 all four are on. Import belongs to the start and
// selection pages, New to the result and colour pages, and neither is on under a cover or the full
// screen viewer.
const std::vector<MenuCase> kCases = {
    {"Start", on(APPage::Wizard, false, false), {A::Import, A::About, A::Help, A::FAQ, A::Support}},
    {"Selection",
     on(APPage::MediaSelection, false, false),
     {A::Import, A::About, A::Help, A::FAQ, A::Support}},
    {"Result",
     on(APPage::Editing, true, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::About, A::Help, A::FAQ, A::Support}},
    {"ResultFitted",
     zoomed(on(APPage::Editing, true, true), true, false, true, false),
     {A::New, A::Save, A::Print, A::FullScreen, A::FitActual, A::ZoomIn, A::About, A::Help, A::FAQ,
      A::Support}},
    {"ResultZoomedBetween",
     zoomed(on(APPage::Editing, true, true), true, true, true, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::FitActual, A::FitIn, A::ZoomIn, A::ZoomOut,
      A::About, A::Help, A::FAQ, A::Support}},
    // While a save panel or a print sheet is up the save manager's flag is off.
    {"ResultWhileSaving",
     on(APPage::Editing, true, false),
     {A::New, A::FullScreen, A::About, A::Help, A::FAQ, A::Support}},
    {"ManualWithoutCanvas",
     on(APPage::ManualFineTune, false, false),
     {A::About, A::Help, A::FAQ, A::Support}},
    {"ManualAtFit",
     canvas(on(APPage::ManualFineTune, false, false), 0.25, 0.25f),
     {A::FitActual, A::ZoomIn, A::About, A::Help, A::FAQ, A::Support}},
    {"ManualAtActual",
     canvas(on(APPage::ManualFineTune, false, false), 1.0, 0.25f),
     {A::FitIn, A::ZoomIn, A::ZoomOut, A::About, A::Help, A::FAQ, A::Support}},
    {"ManualAtLargest",
     canvas(on(APPage::ManualFineTune, false, false), 2.0, 0.25f),
     {A::FitActual, A::FitIn, A::ZoomOut, A::About, A::Help, A::FAQ, A::Support}},
    // The fit factor is single precision and widened: a zoom of exactly that value is the fit.
    {"ManualAtWidenedFit",
     canvas(on(APPage::ManualFineTune, false, false), static_cast<double>(0.3f), 0.3f),
     {A::FitActual, A::ZoomIn, A::About, A::Help, A::FAQ, A::Support}},
    {"PointsWithoutCanvas",
     on(APPage::FineTunePoint, false, false),
     {A::About, A::Help, A::FAQ, A::Support}},
    {"PointsBetween",
     canvas(on(APPage::FineTunePoint, false, false), 0.7, 0.5f),
     {A::FitActual, A::FitIn, A::ZoomIn, A::ZoomOut, A::About, A::Help, A::FAQ, A::Support}},
    {"Colour",
     on(APPage::Enhancement, true, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::About, A::Help, A::FAQ, A::Support}},
    {"ColourZoomed",
     zoomed(on(APPage::Enhancement, true, true), true, true, false, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::FitActual, A::FitIn, A::ZoomOut, A::About,
      A::Help, A::FAQ, A::Support}},
    // New asks its question as a sheet on the main window: not while the viewer covers it.
    // Zoom In and Out go to the viewer, whatever the page underneath says.
    {"FullScreenOverResult",
     on(APPage::Editing, true, true, true),
     {A::ZoomIn, A::ZoomOut, A::Help, A::FAQ, A::Support}},
    {"FullScreenOverZoomedResult",
     zoomed(on(APPage::Editing, true, true, true), true, true, false, false),
     {A::ZoomIn, A::ZoomOut, A::Help, A::FAQ, A::Support}},
    {"FullScreenOverColour",
     on(APPage::Enhancement, true, true, true),
     {A::ZoomIn, A::ZoomOut, A::Help, A::FAQ, A::Support}},
    // The stitching window or the wait window lies over the pages.
    {"CoverOnSelection",
     on(APPage::MediaSelection, false, false, false, true),
     {A::About, A::Help, A::FAQ, A::Support}},
    {"CoverOnResult",
     on(APPage::Editing, true, true, false, true),
     {A::About, A::Help, A::FAQ, A::Support}},
};

class MenuTable : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuTable, EnabledCommands) {
    const MenuCase& c = GetParam();
    // Relies on the enum running from 0 to kAPMenuActionCount - 1 without gaps; the number in the
    // message is the value of the failed command.
    for (int i = 0; i < kAPMenuActionCount; ++i) {
        const auto action = static_cast<A>(i);
        const bool expected =
            std::find(c.enabled.begin(), c.enabled.end(), action) != c.enabled.end();
        EXPECT_EQ(APMenuEnabled(action, c.state), expected) << "command " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, MenuTable, testing::ValuesIn(kCases), RowName());

TEST(MenuValidation, ViewCommandsFollowThePageZoomStates) {
    APMenuState s = on(APPage::Editing, true, true);
    s.zoomIn = true;
    s.zoomActual = true;
    EXPECT_TRUE(APMenuEnabled(A::ZoomIn, s));
    EXPECT_TRUE(APMenuEnabled(A::FitActual, s));
    EXPECT_FALSE(APMenuEnabled(A::ZoomOut, s));
    EXPECT_FALSE(APMenuEnabled(A::FitIn, s));
    // zoomIn is still true here, so the page alone has to switch the command off.
    s.page = APPage::MediaSelection;
    EXPECT_FALSE(APMenuEnabled(A::ZoomIn, s));
}

// --- the View menu's steps on a correction page's canvas ---------------------------------

struct StepCase {
    const char* name;
    bool in;  // Zoom In, else Zoom Out
    double z;
    // Matters to the steps out alone: APCanvasStepIn() takes only the zoom, since its limit is the
    // fixed 2.
    float fit;
    APCanvasStep::Kind kind;
    double zoom;  // for Kind::Zoom
};

void PrintTo(const StepCase& row, std::ostream* os) {
    *os << row.name;
}

using K = APCanvasStep::Kind;

// In multiplies by 1.2 and out by 0.8, so one doesn't undo the other: 1.0 in gives 1.2, and out
// from there 0.96. A step out that lands below the fit becomes Fit: 0.26 * 0.8 = 0.208 is under
// 0.25, while 0.5 * 0.8 = 0.4 is still over 0.375. Starting beyond a limit gives None.
const std::vector<StepCase> kSteps = {
    {"InFromActual", true, 1.0, 0.25f, K::Zoom, 1.2},
    {"InCappedAtLargest", true, 1.9, 0.25f, K::Zoom, 2.0},  // not 2.28
    {"InAtLargestStays", true, 2.0, 0.25f, K::Zoom, 2.0},
    {"InAboveLargestNothing", true, 2.01, 0.25f, K::None, 0.0},
    {"OutFromActual", false, 1.0, 0.25f, K::Zoom, 0.8},
    {"OutJustAboveFitFits", false, 0.26, 0.25f, K::Fit, 0.0},
    {"OutAtFitFits", false, 0.25, 0.25f, K::Fit, 0.0},
    {"OutBelowFitNothing", false, 0.2, 0.25f, K::None, 0.0},
    {"OutBetweenZooms", false, 0.5, 0.375f, K::Zoom, 0.4},
};

class CanvasSteps : public testing::TestWithParam<StepCase> {};

TEST_P(CanvasSteps, StepInAndOut) {
    const StepCase& c = GetParam();
    const APCanvasStep step = c.in ? APCanvasStepIn(c.z) : APCanvasStepOut(c.z, c.fit);
    EXPECT_EQ(step.kind, c.kind);
    if (c.kind == K::Zoom) {
        EXPECT_NEAR(step.zoom, c.zoom, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, CanvasSteps, testing::ValuesIn(kSteps), RowName());

// A view as the correction pages have: the step reaches its zoom and fit calls.
struct FakeCanvas {
    double zoomValue() const { return z; }
    float slideMin() const { return fit; }
    void zoom(double value) { z = value; }
    // Counts the call as well, because the same zoom could also have come from zoom().
    void zoomToFit() { z = fit, ++fits; }
    void zoomToActual() { z = 1.0; }
    double z = 1.0;
    float fit = 0.5f;
    int fits = 0;
};

// From 1.0 the step in gives 1.2. From 0.55 the step out would give 0.44, below the fit of 0.5, so
// it has to arrive as zoomToFit() and not as zoom(0.44). The table's tests run as
// Menu/CanvasSteps, so this plain test can share the name.
TEST(CanvasSteps, AppliedThroughThePageCanvas) {
    FakeCanvas view;
    APApplyCanvasStep(APCanvasStepIn(view.z), APCanvasOf(view));
    EXPECT_NEAR(view.z, 1.2, 1e-9);
    view.z = 0.55;
    APApplyCanvasStep(APCanvasStepOut(view.z, view.fit), APCanvasOf(view));
    EXPECT_EQ(view.fits, 1);
    EXPECT_DOUBLE_EQ(view.z, 0.5);
    APCanvasOf(view).zoomToActual();
    EXPECT_DOUBLE_EQ(view.z, 1.0);
}

// --- New: the command's own check and the menu agree -----------------------------------

class QuietHost : public APPageHost {
  public:
    // The switcher needs a host to carry out its page changes; empty bodies leave just its own
    // state to be tested, without a window.
    void addPage(APPage, bool) override {}
    void dropPage(APPage) override {}
    void setPageHidden(APPage, bool) override {}
    void focusPage(APPage) override {}
    void updatePage(APPage) override {}
    void initManualTool() override {}
    void closeStitchingWindow() override {}
    void closeSubWindow(QObject*) override {}
    void uninitStitch() override {}
    void clearResult() override {}
    void openFullScreen() override {}
    void closeFullScreen() override {}
    void saveResult(QObject*) override {}
};

// coverShown isn't taken from the switcher and keeps its default, so the comparison is made
// without a cover.
APMenuState stateOf(const APPageSwitcher& s) {
    APMenuState state;
    state.page = s.currentPage();
    state.fullScreen = s.bFullScreen();
    state.fullScreenMenu = s.isEnableFullScreenMenu();
    state.saveMenu = s.saveFlags().isEnableSaveMenu();
    return state;
}

TEST(MenuValidation, NewAgreesWithTheSwitcherOnEveryPageAndInFullScreen) {
    QuietHost host;
    APSaveFlags flags;
    APPageSwitcher s(host, flags);
    s.reset();
    // Equality alone would also hold if both sides were wrong in the same way, hence the separate
    // checks of canStartNewPanorama() between the calls.
    const auto agree = [&](const char* where) {
        EXPECT_EQ(APMenuEnabled(A::New, stateOf(s)), s.canStartNewPanorama()) << where;
    };
    agree("start");
    s.importPhotos();
    agree("selection");
    // The result page is reached as after a real run: started, succeeded, then finished with
    // APFinishEdit.
    s.stitchRunStarted();
    s.stitchRunSucceeded();
    s.finished(nullptr, APFinishEdit, true);
    agree("result");
    EXPECT_TRUE(s.canStartNewPanorama());
    s.finished(nullptr, APFinishFullScreen, true);
    agree("full screen over the result");
    EXPECT_FALSE(s.canStartNewPanorama());
    s.closeFullScreenWindow();
    agree("result again");
    s.showManualFineTuneView();
    agree("manual");
    s.showFineTunePointView(false);
    agree("points");
    // The pages close in the reverse of the order they were opened, the points page first, so that
    // the colour page is opened from the result page.
    s.closeFineTunePointView();
    s.closeManualFineTuneView();
    s.showEnhancementView();
    agree("colour");
    EXPECT_TRUE(s.canStartNewPanorama());
    s.finished(nullptr, APFinishFullScreen, true);
    agree("full screen over the colour page");
    EXPECT_FALSE(s.canStartNewPanorama());
}

}  // namespace

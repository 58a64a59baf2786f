// The manual fine-tune page: its wheel, mode and Restore rules as plain tables, and the page
// over the real main window after a real stitch: what it shows, how it leaves with Done and
// Escape, what it stores and what the result page shows afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <ostream>

#include "APEditingViewController.h"
#include "APManualFineTuneViewController.h"
#include "APManualToolHost.h"
#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "APSaveManager.h"
#include "APStitchRun.h"
#include "EditingTestFiles.h"
#include "IIImageView.h"
#include "ManualPageTestSupport.h"
#include "PPFineTunePointChildView.h"
#include "PPFineTunePointView.h"
#include "PPManualImageView.h"
#include "PPManualTool.h"
#include "RowName.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "ZQVWindowController.h"

namespace {

using uitest::drainEvents;
using uitest::waitFor;
using Step = PPManualImageView::WheelStep;
using Mode = APManualFineTune::Mode;

// --- the rules without a window ------------------------------------------------------------

struct WheelCase {
    const char* name;
    // The zoom is a double and the fit a float, and 0.3f widened is slightly more than 0.3. A row
    // that means exactly the fit must therefore write 0.3f here too, as down_at_the_fit_fits does.
    double zoom;
    float fit;
    float dy;
    // Both fields are compared, so a Fit step is expected with zoom 0.0, and {} stands for the
    // step that changes nothing.
    Step expected;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const WheelCase& c, std::ostream* os) {
    *os << c.name;
}

class ManualWheel : public testing::TestWithParam<WheelCase> {};

TEST_P(ManualWheel, StepsByTenthsBetweenTheFitAndTwo) {
    const WheelCase& c = GetParam();
    const Step step = PPManualImageView::wheelStep(c.zoom, c.fit, c.dy);
    EXPECT_EQ(step.kind, c.expected.kind);
    EXPECT_NEAR(step.zoom, c.expected.zoom, 1e-9);
}

// A step is 0.1, held between the fit and 2. Up from 1.95 would give 2.05 and is cut to 2.0, while
// a zoom already at 2.05 gets no step. Down from 0.35 would give 0.25, under the fit of 0.3, so it
// turns into Fit; from 0.45 it gives 0.35. A zoom of 0.25, already under the fit, gets no step
// down.
INSTANTIATE_TEST_SUITE_P(
    Steps, ManualWheel,
    testing::Values(WheelCase{"up_from_1_95_reaches_2", 1.95, 0.3f, 1, {Step::Zoom, 2.0}},
                    WheelCase{"up_at_2_stays_2", 2.0, 0.3f, 1, {Step::Zoom, 2.0}},
                    WheelCase{"up_above_2_does_nothing", 2.05, 0.3f, 1, {}},
                    WheelCase{"up_from_the_fit", 0.3, 0.3f, 1, {Step::Zoom, 0.4}},
                    WheelCase{"down_near_the_fit_fits", 0.35, 0.3f, -1, {Step::Fit, 0.0}},
                    WheelCase{"down_by_a_tenth", 0.45, 0.3f, -1, {Step::Zoom, 0.35}},
                    WheelCase{"down_at_the_fit_fits", 0.3f, 0.3f, -1, {Step::Fit, 0.0}},
                    WheelCase{"down_below_the_fit_does_nothing", 0.25, 0.3f, -1, {}},
                    WheelCase{"no_delta_does_nothing", 1.0, 0.3f, 0, {}}),
    RowName());

// The tile style hides the control only together with a true first argument; with false even
// APEngineTile keeps it.
TEST(ManualRules, TheModeControlIsHiddenOnlyForATileGrid) {
    EXPECT_TRUE(APManualFineTune::modeControlVisible(false, APEngineTile));
    for (int style : {APEngineHorizontal, APEngineVertical, APEngine360})
        EXPECT_TRUE(APManualFineTune::modeControlVisible(true, style)) << style;
    EXPECT_FALSE(APManualFineTune::modeControlVisible(true, APEngineTile));
}

// The two values are shown and enabled, in that order. Points alone don't enable the button: in
// PairPicking both values stay false even when there are points.
TEST(ManualRules, RestoreShowsInSeamModeAndIsEnabledOnlyWithPoints) {
    using R = APManualFineTune::RestoreState;
    EXPECT_EQ(APManualFineTune::restoreState(Mode::PairPicking, false), (R{false, false}));
    EXPECT_EQ(APManualFineTune::restoreState(Mode::PairPicking, true), (R{false, false}));
    EXPECT_EQ(APManualFineTune::restoreState(Mode::Seams, false), (R{true, false}));
    EXPECT_EQ(APManualFineTune::restoreState(Mode::Seams, true), (R{true, true}));
}

// Sides past the picture are pulled to its edge: in a 100 by 80 picture right 600 becomes 100,
// bottom 170 becomes 80 and left -4 becomes 0. A crop that starts at 120 has no part in the
// picture and comes back as four zeros, top and bottom included, not as a strip without width at
// the edge.
TEST(ManualRules, TheCropIsCutToThePicture) {
    struct Case {
        tagRECT crop;
        int w, h;
        tagRECT expected;
    };
    const Case cases[] = {
        {{10, 5, 90, 60}, 100, 80, {10, 5, 90, 60}}, {{10, 5, 600, 170}, 100, 80, {10, 5, 100, 80}},
        {{-4, -2, 50, 40}, 100, 80, {0, 0, 50, 40}}, {{120, 5, 300, 60}, 100, 80, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, 100, 80, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const tagRECT r = APManualFineTune::clampCrop(c.crop, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(ManualRules, DoneAlwaysStoresEscapeOnlyAfterAnEdit) {
    using Leave = APManualFineTune::Session::Leave;
    // One session goes through the whole sequence, so the order of the checks matters: Done first,
    // on a clean session, then Escape, which must find it still clean.
    APManualFineTune::Session session;
    EXPECT_TRUE(session.leave(Leave::Done));
    EXPECT_FALSE(session.leave(Leave::Escape));
    session.edited();
    // leave() both answers and resets: this Escape returns true because of edited() and clears the
    // mark, so the same call once more returns false.
    EXPECT_TRUE(session.leave(Leave::Escape));
    // Stored once: the next visit starts clean.
    EXPECT_FALSE(session.isEdited());
    EXPECT_FALSE(session.leave(Leave::Escape));
}

// --- the page over the main window ---------------------------------------------------------

const editingtest::StyleCase kRow3{"horizontal_3", APEngineHorizontal, 3, 1, 260.0};

bool sameRect(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The helpers build on each other: stitchRow() or fakeStitch() opens the window and ends on the
// result page, then pressManual() goes on to the manual page. Before that, result and page are
// null. The helpers that use ASSERT leave what they find in members, because those macros need a
// function that returns void.
class ManualPage : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(shelltest::startShellTest()); }
    // The window goes first, while the shell set up in SetUp() still stands, and the last drain
    // handles what is still queued before the next test starts.
    void TearDown() override {
        window.reset();
        shelltest::endShellTest();
        drainEvents();
    }

    void openWindow() {
        window.emplace();
        window->resize(1100, 720);
        window->show();
        // The visibility and focus checks depend on a window that is really on screen, and show()
        // alone can return before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window));
        window->pageSwitcher().importPhotos();
    }

    // A real stitch of three views handed to the window as the stitch run hands it, then the
    // result page.
    void stitchRow() {
        openWindow();
        APStitchOutcome outcome;
        outcome.kind = APStitchOutcome::Kind::Succeeded;
        outcome.photos = editingtest::WriteViews(dir.Path(), kRow3);
        // The bridge that does the stitch is also the one handed to the window, so the seams,
        // overlaps and crop asked for later belong to this very panorama.
        outcome.bridge = std::make_shared<APPhotoStitchingEngine>(APEngineHorizontal, 0);
        APStitchMessage message;
        // Preparation comes before the stitch. DoStitch() gives the crop back through a pointer,
        // while the picture is its return value, and a null picture means that the stitch failed.
        outcome.bridge->prepareStitch();
        outcome.result = outcome.bridge->DoStitch(&outcome.photos, &outcome.crop, &message);
        ASSERT_FALSE(outcome.result.isNull());
        showResult(std::move(outcome));
    }
    // A bridge of the style without a stitch, over a picture of our own.
    void fakeStitch(int engineStyle) {
        // This bridge has stitched nothing, so the tests that click on seams or compare with the
        // engine's crop use stitchRow() instead. It suits the tests of buttons, zoom and keys, and
        // takes the engine style as an argument.
        openWindow();
        APStitchOutcome outcome;
        outcome.kind = APStitchOutcome::Kind::Succeeded;
        outcome.photos = {"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"};
        outcome.bridge = std::make_shared<APPhotoStitchingEngine>(engineStyle, 0);
        outcome.result = QImage(3000, 700, QImage::Format_RGB888);
        outcome.result.fill(QColor(90, 120, 160));
        outcome.crop = {0, 0, 3000, 700};
        showResult(std::move(outcome));
    }
    void showResult(APStitchOutcome outcome) {
        // stitchSucceeded() hands over the outcome, and only then does APFinishEdit bring up the
        // result page, which has that panorama to show. The page pointer is fetched after the
        // switch.
        window->stitchSucceeded(std::move(outcome));
        window->windowController(nullptr, APFinishEdit);
        ASSERT_EQ(window->currentPage(), APPage::Editing);
        result = window->editingViewController();
        ASSERT_NE(result, nullptr);
        drainEvents();
    }
    // Needs the result page in front, since it clicks the real button there. It may be called
    // again after leaving the manual page, and then takes the controller from the window anew.
    void pressManual() {
        QTest::mouseClick(result->manualButton(), Qt::LeftButton);
        ASSERT_EQ(window->currentPage(), APPage::ManualFineTune);
        page = window->manualFineTuneViewController();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        drainEvents();
    }

    // What an accepted seam edit does: a patch of colour in the stored pixels inside the crop,
    // reported through the tool's host.
    QRect editInsideTheCrop(QColor colour) {
        APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
        const tagRECT crop = store.bitmapRect();
        // The crop's corner is added because the stored bitmap is the whole panorama. With a crop
        // starting at (7, 4) the patch covers x 27 to 56 and y 14 to 33. The crop must be at least
        // 50 by 30 for the patch to lie inside it.
        const QRect patch(static_cast<int>(crop.left) + 20, static_cast<int>(crop.top) + 10, 30,
                          20);
        QImage* bitmap = store.bitmapImageRep();
        // QRect::bottom() and right() name the last row and column inside the rectangle, so the
        // loops include them: 20 rows of 30 pixels.
        for (int y = patch.top(); y <= patch.bottom(); ++y) {
            // The row is asked for by number because QImage pads its rows to a multiple of four
            // bytes, so 3 * width doesn't always lead to the next one. scanLine() also detaches
            // the image when its pixels are shared, which moves them.
            uchar* row = bitmap->scanLine(y);
            for (int x = patch.left(); x <= patch.right(); ++x) {
                // The stored panorama is Format_RGB888: three bytes per pixel, red first.
                row[3 * x] = static_cast<uchar>(colour.red());
                row[3 * x + 1] = static_cast<uchar>(colour.green());
                row[3 * x + 2] = static_cast<uchar>(colour.blue());
            }
        }
        // Comes after the pixels are written: the report marks the session as edited and the
        // panorama as unsaved, and lets the canvas take up the store's pixels if they have moved.
        page->toolHost()->panoramaEdited();
        return patch;
    }

    testhost::TempDir dir;
    // Optional, because the window may exist only between startShellTest() and endShellTest().
    std::optional<ZQVWindowController> window;
    // The fixture doesn't own the pages; a QPointer turns null by itself when its page is
    // destroyed.
    QPointer<APEditingViewController> result;
    QPointer<APManualFineTuneViewController> page;
};

TEST_F(ManualPage, ShowsTheWholeStoredPanoramaFittedInPairMode) {
    stitchRow();
    pressManual();
    const QImage* stored = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    ASSERT_NE(stored, nullptr);
    PPManualImageView* canvas = page->imageView();
    ASSERT_NE(canvas->image(), nullptr);
    EXPECT_EQ(canvas->image()->width(), stored->width());
    EXPECT_EQ(canvas->image()->height(), stored->height());
    // The store's own pixels, not a copy.
    EXPECT_EQ(page->canvasPixels(), stored->constBits());
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_TRUE(canvas->isFitin());
    EXPECT_EQ(page->mode(), Mode::PairPicking);
    EXPECT_TRUE(page->modeSegment(Mode::PairPicking)->isChecked());
    EXPECT_TRUE(page->fineTuneModeControl()->isVisible());
    EXPECT_FALSE(page->restoreBtn()->isVisible());
    EXPECT_EQ(page->doneBtn()->text(), platform::IDS("IDS_DONE"));
    EXPECT_EQ(page->modeSegment(Mode::PairPicking)->text(), platform::IDS("IDS_ALIGN_POINT"));
    EXPECT_EQ(page->modeSegment(Mode::Seams)->text(), platform::IDS("IDS_ADJUST_BLEND"));
    // Nothing to save or show full screen while the panorama is being edited.
    EXPECT_FALSE(APSaveManager::sharedAPSaveManager().isEnableSaveMenu());
    EXPECT_FALSE(window->pageSwitcher().isEnableFullScreenMenu());
    uitest::writeGrab(&*window, "manual-page-pairs");
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class ManualPageStyles : public ManualPage, public testing::WithParamInterface<int> {};

TEST_P(ManualPageStyles, TheModeControlIsOfferedExceptForATileGrid) {
    fakeStitch(GetParam());
    pressManual();
    EXPECT_EQ(page->fineTuneModeControl()->isVisible(), GetParam() != APEngineTile);
    EXPECT_EQ(page->mode(), Mode::PairPicking);
}

INSTANTIATE_TEST_SUITE_P(Styles, ManualPageStyles,
                         testing::Values(APEngineHorizontal, APEngineVertical, APEngine360,
                                         APEngineTile));

TEST_F(ManualPage, RestoreIsHiddenForPairsAndEnabledOnlyWithPoints) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    EXPECT_FALSE(page->restoreBtn()->isVisible());
    QTest::mouseClick(page->modeSegment(Mode::Seams), Qt::LeftButton);
    EXPECT_EQ(page->mode(), Mode::Seams);
    EXPECT_TRUE(page->restoreBtn()->isVisible());
    EXPECT_FALSE(page->restoreBtn()->isEnabled());
    EXPECT_EQ(page->hintLabel()->text(), platform::IDS("IDS_MANUAL_HINT_SEAMS"));
    // Stands in for the tool: the host call alone enables Restore here, without a real control
    // point.
    page->toolHost()->setRestoreEnabled(true);
    EXPECT_TRUE(page->restoreBtn()->isEnabled());
    QTest::mouseClick(page->modeSegment(Mode::PairPicking), Qt::LeftButton);
    EXPECT_FALSE(page->restoreBtn()->isVisible());
    // Changed while the button is hidden; the value has to be kept and applied when seam mode
    // shows the button again.
    page->toolHost()->setRestoreEnabled(false);
    QTest::mouseClick(page->modeSegment(Mode::Seams), Qt::LeftButton);
    EXPECT_FALSE(page->restoreBtn()->isEnabled());
}

TEST_F(ManualPage, ResizingKeepsAFittedCanvasFittedAndAZoomedOneItsZoom) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    PPManualImageView* canvas = page->imageView();
    const double fitted = canvas->zoomValue();
    window->resize(1500, 900);
    // The new layout arrives through later events, so the test waits for the fit zoom to change.
    ASSERT_TRUE(waitFor([&] { return canvas->zoomValue() != fitted; }));
    EXPECT_TRUE(canvas->isFitin());
    EXPECT_FLOAT_EQ(static_cast<float>(canvas->zoomValue()), canvas->slideMin());

    canvas->zoom(1.5);
    window->resize(1000, 650);
    // The zoom must not change this time, so the width of the canvas tells when the new layout is
    // in place.
    ASSERT_TRUE(waitFor([&] { return canvas->width() < 1100; }));
    EXPECT_FALSE(canvas->isFitin());
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), 1.5);
}

TEST_F(ManualPage, TheWheelStepsTheCanvasAndTellsNobody) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    PPManualImageView* canvas = page->imageView();
    canvas->zoom(1.95);
    canvas->applyWheelStep(1);
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), 2.0);
    canvas->zoom(canvas->slideMin() + 0.05);
    canvas->applyWheelStep(-1);
    EXPECT_TRUE(canvas->isFitin());
}

TEST_F(ManualPage, EscapeAfterSeamEditsKeepsThemWithTheEnginesCrop) {
    stitchRow();
    // The result page has cut and shown the crop before the edit.
    ASSERT_NE(APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), nullptr);
    pressManual();
    const QRect patch = editInsideTheCrop(QColor(250, 0, 250));
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
    QTest::keyClick(page->imageView(), Qt::Key_Escape);
    ASSERT_EQ(window->currentPage(), APPage::Editing);
    EXPECT_FALSE(page->isVisible());

    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    EXPECT_TRUE(sameRect(store.bitmapRect(), window->stitchEngine()->obtainCropRect()));
    // The result page shows the edited pixels, cut anew: no crop cached from before.
    const QImage& shown = result->imageView()->image();
    const tagRECT crop = store.bitmapRect();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, APPanoramaData::croppedBitmap(*store.bitmapImageRep(), crop));
    // The patch is in panorama coordinates, while the shown picture starts at the crop's corner.
    // The subtraction gives (34, 19): the patch runs from 20 to 49 across and from 10 to 29 down
    // inside the crop, and QRect::center() drops the half.
    const QPoint inside =
        patch.center() - QPoint(static_cast<int>(crop.left), static_cast<int>(crop.top));
    EXPECT_EQ(shown.pixelColor(inside), QColor(250, 0, 250));
}

TEST_F(ManualPage, EscapeWithoutEditsLeavesTheStoreAlone) {
    stitchRow();
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    const QImage* before = store.resultBitmapRep();
    ASSERT_NE(before, nullptr);
    // A QImage gets another cacheKey() when its pixels are replaced or written, so an equal key
    // afterwards shows that the crop was not cut again.
    const qint64 key = before->cacheKey();
    pressManual();
    // Escape as the user presses it: to whatever has the keys in the window.
    ASSERT_TRUE(uitest::activateWindow(&*window));
    // The page has to give the canvas the keyboard focus by itself, or Escape would go elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), page->imageView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(window->currentPage(), APPage::Editing);
    ASSERT_NE(store.resultBitmapRep(), nullptr);
    EXPECT_EQ(store.resultBitmapRep()->cacheKey(), key);
}

TEST_F(ManualPage, OtherKeysStayOnThePage) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    QTest::keyClick(page, Qt::Key_A);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(window->currentPage(), APPage::ManualFineTune);
}

TEST_F(ManualPage, DoneStoresTheCorrectedPanoramaAndTheResultPageShowsIt) {
    stitchRow();
    pressManual();
    const QRect patch = editInsideTheCrop(QColor(0, 250, 250));
    QTest::mouseClick(page->doneBtn(), Qt::LeftButton);
    ASSERT_EQ(window->currentPage(), APPage::Editing);
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(page->imageView()->isFitin());

    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    const tagRECT crop = store.bitmapRect();
    EXPECT_TRUE(sameRect(crop, window->stitchEngine()->obtainCropRect()));
    const QImage& shown = result->imageView()->image();
    EXPECT_EQ(shown, APPanoramaData::croppedBitmap(*store.bitmapImageRep(), crop));
    const QPoint inside =
        patch.center() - QPoint(static_cast<int>(crop.left), static_cast<int>(crop.top));
    EXPECT_EQ(shown.pixelColor(inside), QColor(0, 250, 250));
    // Back on the result page the corrected panorama may be saved, and is unsaved.
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isEnableSaveMenu());
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
}

TEST_F(ManualPage, ASmallerRestitchedPictureGetsACropInsideIt) {
    stitchRow();
    pressManual();
    // A re-stitch that gave nothing leaves the panorama where it is.
    const QImage kept = *APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    page->setPicture(QImage());
    ASSERT_NE(APPanoramaData::sharedAPPanoramaData().bitmapImageRep(), nullptr);
    EXPECT_EQ(*APPanoramaData::sharedAPPanoramaData().bitmapImageRep(), kept);

    // This format isn't the store's, so the checks below also cover the conversion to
    // Format_RGB888.
    QImage smaller(120, 90, QImage::Format_RGB32);
    smaller.fill(QColor(200, 60, 30));
    page->setPicture(smaller);

    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    ASSERT_NE(store.bitmapImageRep(), nullptr);
    EXPECT_EQ(store.bitmapImageRep()->size(), smaller.size());
    EXPECT_EQ(store.bitmapImageRep()->format(), QImage::Format_RGB888);
    const tagRECT crop = store.bitmapRect();
    EXPECT_GE(crop.left, 0);
    EXPECT_GE(crop.top, 0);
    EXPECT_LE(crop.right, smaller.width());
    EXPECT_LE(crop.bottom, smaller.height());
    EXPECT_LT(crop.left, crop.right);
    EXPECT_LT(crop.top, crop.bottom);
    // The canvas shows the new picture, fitted, from the store's pixels.
    EXPECT_EQ(page->imageView()->image()->width(), smaller.width());
    EXPECT_EQ(page->canvasPixels(), store.bitmapImageRep()->constBits());
    EXPECT_TRUE(page->imageView()->isFitin());
    // A new picture counts as an edit, so leaving with Escape would store it too.
    EXPECT_TRUE(page->session().isEdited());
}

TEST_F(ManualPage, TheCanvasFollowsTheStoreWhenAnEditWentToACopy) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    // Someone holds the stored pixels too: the next write gives the store pixels of its own.
    const QImage holder = *store.bitmapImageRep();
    // QImage shares pixels until one holder writes. The non-const bits() finds them shared and
    // copies first, so the store's pixels move to a new address; constBits() in the checks doesn't
    // cause such a copy.
    store.bitmapImageRep()->bits()[0] = 7;
    ASSERT_NE(store.bitmapImageRep()->constBits(), holder.constBits());
    page->toolHost()->panoramaEdited();
    EXPECT_EQ(page->canvasPixels(), store.bitmapImageRep()->constBits());
}

TEST_F(ManualPage, ManualAgainKeepsTheOnePage) {
    fakeStitch(APEngineHorizontal);
    pressManual();
    QPointer<APManualFineTuneViewController> first = page;
    QTest::mouseClick(page->doneBtn(), Qt::LeftButton);
    ASSERT_EQ(window->currentPage(), APPage::Editing);
    pressManual();
    EXPECT_EQ(page, first);
    EXPECT_TRUE(page->imageView()->isFitin());
}

TEST_F(ManualPage, SeamPointsSurviveEscapeAndShowAgainWithManual) {
    stitchRow();
    pressManual();
    QTest::mouseClick(page->modeSegment(Mode::Seams), Qt::LeftButton);
    // Three views in a row meet in two places, hence at least two seams.
    ASSERT_GE(page->manualTool()->seams().seamCount(), 2);
    ASSERT_TRUE(shelltest::clickOnSeam(page, 0, 6));
    EXPECT_TRUE(page->restoreBtn()->isEnabled());
    EXPECT_TRUE(page->session().isEdited());
    // Quitting from the page now must ask.
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
    drainEvents();
    uitest::writeGrab(&*window, "manual-page-seams");

    QTest::keyClick(page->imageView(), Qt::Key_Escape);
    ASSERT_EQ(window->currentPage(), APPage::Editing);
    pressManual();
    // The one click gave seam 0 one point, and the tool still holds it after the page was hidden
    // and shown again.
    EXPECT_EQ(page->manualTool()->seams().controlPoints(0).size(), 1u);
    EXPECT_EQ(page->mode(), Mode::Seams);
    EXPECT_TRUE(page->restoreBtn()->isVisible());
    EXPECT_TRUE(page->restoreBtn()->isEnabled());
}

TEST_F(ManualPage, RestoreDropsThePointsAndTurnsItselfOff) {
    stitchRow();
    pressManual();
    QTest::mouseClick(page->modeSegment(Mode::Seams), Qt::LeftButton);
    ASSERT_TRUE(shelltest::clickOnSeam(page, 0, 6));
    ASSERT_TRUE(page->restoreBtn()->isEnabled());
    QTest::mouseClick(page->restoreBtn(), Qt::LeftButton);
    EXPECT_FALSE(page->manualTool()->seams().hasControlPoints());
    EXPECT_TRUE(page->restoreBtn()->isVisible());
    // Still seam mode but no points left, which is the shown and disabled case of restoreState().
    EXPECT_FALSE(page->restoreBtn()->isEnabled());
}

TEST_F(ManualPage, AClickOnAnOverlapInPairModeOpensTheControlPointPage) {
    stitchRow();
    pressManual();
    PPManualTool* tool = page->manualTool();
    ASSERT_GE(tool->seams().nOverlaps(), 1);
    // Overlap rectangles are in panorama pixels; viewPoint() turns the centre into canvas
    // coordinates for the mouse.
    const QPoint view = tool->viewPoint(tool->seams().rectF(0).center()).toPoint();
    QTest::mouseMove(page->imageView(), view);
    QTest::mouseClick(page->imageView(), Qt::LeftButton, Qt::NoModifier, view);
    EXPECT_EQ(window->currentPage(), APPage::FineTunePoint);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(ManualPage, ARestitchedPictureReloadsTheSeamsWithoutPoints) {
    stitchRow();
    pressManual();
    QTest::mouseClick(page->modeSegment(Mode::Seams), Qt::LeftButton);
    const int64_t seams = page->manualTool()->seams().seamCount();
    ASSERT_TRUE(shelltest::clickOnSeam(page, 0, 6));
    ASSERT_TRUE(page->restoreBtn()->isEnabled());
    // The control-point page's new panorama: the same size, other pixels.
    QImage restitched = APPanoramaData::sharedAPPanoramaData().bitmapImageRep()->copy();
    // copy() made a deep copy, so inverting it leaves the stored panorama as it was until
    // setPicture().
    restitched.invertPixels();
    page->setPicture(restitched);

    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    EXPECT_EQ(*store.bitmapImageRep(), restitched);
    EXPECT_EQ(page->manualTool()->bitmapRep(), store.bitmapImageRep());
    EXPECT_EQ(page->canvasPixels(), store.bitmapImageRep()->constBits());
    // The engine is the same, so the number of seams is unchanged while the clicked point is gone.
    EXPECT_EQ(page->manualTool()->seams().seamCount(), seams);
    EXPECT_FALSE(page->manualTool()->seams().hasControlPoints());
    EXPECT_FALSE(page->restoreBtn()->isEnabled());
    EXPECT_TRUE(sameRect(store.bitmapRect(), window->stitchEngine()->obtainCropRect()));
}

}  // namespace

// The View menu acts on the canvas of the manual page and of the control-point page: its
// enabled states follow that canvas's zoom, and its commands step it.
TEST_F(ManualPage, TheViewMenuFollowsAndStepsTheCanvasOfPagesThreeAndFour) {
    stitchRow();
    pressManual();
    PPManualImageView* canvas = page->imageView();
    // The items show the state of their last validation, so the helper validates before it reads
    // one.
    const auto enabled = [this](APMenuAction action) {
        window->validateMenuItems();
        return window->menuItem(action)->isEnabled();
    };
    // Fitted: nothing to zoom out to, nothing to fit.
    canvas->zoomToFit();
    EXPECT_FALSE(enabled(APMenuAction::ZoomOut));
    EXPECT_FALSE(enabled(APMenuAction::FitIn));
    EXPECT_TRUE(enabled(APMenuAction::ZoomIn));
    EXPECT_FALSE(enabled(APMenuAction::Save));

    canvas->zoom(1.9);
    // Zoom In multiplies by 1.2, and 1.9 * 1.2 = 2.28 is over the limit, so the zoom stops at 2.0.
    window->menuItem(APMenuAction::ZoomIn)->trigger();
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), 2.0);
    EXPECT_FALSE(enabled(APMenuAction::ZoomIn));
    EXPECT_TRUE(enabled(APMenuAction::ZoomOut));
    window->menuItem(APMenuAction::FitIn)->trigger();
    EXPECT_TRUE(canvas->isFitin());
    canvas->zoom(2.0);
    window->menuItem(APMenuAction::FitActual)->trigger();
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), 1.0);
    EXPECT_FALSE(enabled(APMenuAction::FitActual));

    // Page 4: the two panes zoom together from the menu.
    PPManualTool* tool = page->manualTool();
    ASSERT_GE(tool->seams().nOverlaps(), 1);
    const QPoint view = tool->viewPoint(tool->seams().rectF(0).center()).toPoint();
    QTest::mouseMove(canvas, view);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, view);
    ASSERT_EQ(window->currentPage(), APPage::FineTunePoint);
    PPFineTunePointView* panes = window->finetunePointView();
    ASSERT_NE(panes, nullptr);
    drainEvents();
    // The fit is the smallest zoom the menu steps down to, so Zoom Out is off here and comes on
    // after one Zoom In.
    panes->zoomToFit();
    EXPECT_FALSE(enabled(APMenuAction::ZoomOut));
    window->menuItem(APMenuAction::ZoomIn)->trigger();
    EXPECT_GT(panes->zoomValue(), static_cast<double>(panes->slideMin()));
    EXPECT_DOUBLE_EQ(panes->imageView2()->zoomValue(), panes->zoomValue());
    EXPECT_TRUE(enabled(APMenuAction::ZoomOut));
    window->menuItem(APMenuAction::FitIn)->trigger();
    EXPECT_TRUE(panes->imageView1()->isFitin());
    EXPECT_TRUE(panes->imageView2()->isFitin());
}

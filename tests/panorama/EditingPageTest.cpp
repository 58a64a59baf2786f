// The result page over the real main window: it shows the stored panorama fitted, its buttons
// and the main window's commands reach the main window with the right codes, New asks to save
// first, and its zoom bar and View-menu actions keep the zoom state the menus read.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <ostream>

#include "APEditingViewController.h"
#include "APMenuValidation.h"
#include "APPanoramaData.h"
#include "APSaveManager.h"
#include "APTheme.h"
#include "Alerts.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "RowName.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "UserDefaults.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "ZQVWindowController.h"

namespace {

using uitest::drainEvents;
using uitest::waitFor;

// The tests compare sampled pixels with the same constants the picture is painted from, so a
// colour changed here changes on both sides.
const QColor kSky(70, 130, 210);
const QColor kField(60, 170, 80);
const QColor kSun(240, 200, 40);

// A panorama-like picture: sky over a field, a sun on the left, wider than any window.
QImage panorama(int width = 3000, int height = 600) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    // At the default 3000 by 600 the sky takes rows 0 to 299, the field rows 300 to 599, and the
    // sun columns 300 to 599 of rows 75 to 224. The sample points further down depend on this
    // layout.
    p.fillRect(0, 0, width, height / 2, kSky);
    // Subtracting, rather than halving again, leaves no unpainted row at an odd height: 601 rows
    // give 300 of sky and 301 of field.
    p.fillRect(0, height / 2, width, height - height / 2, kField);
    p.fillRect(width / 10, height / 8, width / 10, height / 4, kSun);
    return image;
}

using shelltest::ScriptedWriter;

bool near(QColor a, QColor b, int tolerance = 6) {
    return shelltest::nearColour(a, b, tolerance);
}

// Tests start without a window, so that each can set up alerts, writer or picture first and then
// call showResult. The save manager and the panorama store are shared by the process, which is why
// setup and teardown go through the shell helpers.
class EditingPage : public testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, while TearDown still runs.
    void SetUp() override { ASSERT_TRUE(shelltest::startShellTest()); }
    void TearDown() override {
        // The separate page is created over a view inside the window, so it has to go while that
        // view still exists. Swapping these two resets would leave ownPage holding a page whose
        // parent is gone.
        ownPage.reset();
        window.reset();
        // The manager outlives the test, so a scripted writer left in it would serve the next one.
        APSaveManager::sharedAPSaveManager().setWriter(nullptr);
        shelltest::endShellTest();
        drainEvents();
    }

    // The main window after a successful stitch of `result`, the result page on top of its
    // content area.
    void showResult(const QImage& result = panorama()) {
        window.emplace();
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window));
        // Stored before the page switch, because the page takes its picture from this shared
        // store. The rectangle covers the whole image.
        APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(
            result, {0, 0, result.width(), result.height()});
        window->pageSwitcher().importPhotos();
        window->pageSwitcher().stitchRunSucceeded();
        window->windowController(nullptr, APFinishEdit);
        // An ASSERT in a helper returns from the helper only, so after a failure here the test
        // body goes on with page unset.
        ASSERT_EQ(window->currentPage(), APPage::Editing);
        // The window's own page, made and shown by the switch.
        page = window->editingViewController();
        ASSERT_NE(page, nullptr);
        drainEvents();
    }

    // Where the picture lies on the page, from the image view.
    QRect pictureOnPage() const {
        // The image view has the size of the zoomed picture, so this rectangle can reach beyond
        // the clip when zoomed in.
        IIImageView* view = page->imageView();
        return QRect(view->mapTo(&*page, QPoint(0, 0)), view->size());
    }

    // Optional, so that the window is made when a test asks for it and destroyed at a fixed point
    // in TearDown.
    std::optional<ZQVWindowController> window;
    std::unique_ptr<APEditingViewController> ownPage;  // a page outside the window
    // Does not own the page. It turns null if the page is deleted, so a check can notice that
    // instead of reading freed memory.
    QPointer<APEditingViewController> page;
};

// --- what it shows -------------------------------------------------------------------------

TEST_F(EditingPage, ShowsTheStoredPanoramaFittedAndCentred) {
    showResult();
    EXPECT_EQ(page->objectName(), "APEditingViewController");
    EXPECT_EQ(page->bitmapRep().size(), QSize(3000, 600));
    // The page shares the stored pixels: nothing copied.
    EXPECT_EQ(page->bitmapRep().constBits(),
              APPanoramaData::sharedAPPanoramaData().resultBitmapRep()->constBits());

    const IIZoomMachine& zoom = page->zoom();
    IIImageClip* clip = page->imageClip();
    EXPECT_EQ(zoom.zoomMode(), IIZoomMachine::ZoomFit);
    // The expected factor is worked out from the clip's actual size, so the test does not depend
    // on the exact layout or on the window size the desktop grants.
    EXPECT_FLOAT_EQ(zoom.zoomFactor(),
                    IIZoomMachine::fitFactor(3000, 600, clip->width(), clip->height()));
    EXPECT_LT(zoom.zoomFactor(), 1.0f);
    // The fit is the low end of the slider, which is why later tests read sliderMinValue as the
    // fit factor.
    EXPECT_FLOAT_EQ(zoom.sliderMinValue(), zoom.zoomFactor());

    const QRect picture = pictureOnPage();
    const QRect clipRect(clip->mapTo(&*page, QPoint(0, 0)), clip->size());
    // The width decides: edge to edge, in the middle of the clip's height.
    EXPECT_NEAR(picture.width(), clip->width(), 1);
    // One pixel of slack covers rounding to whole pixels.
    EXPECT_NEAR(picture.center().y(), clipRect.center().y(), 1);

    const QImage shot = uitest::grabImage(&*page);
    uitest::writeGrab(&*window, "result-page");
    // Takes fractions of the picture, so the samples hold at any fit factor. The point (0.15,
    // 0.25) lies in the sun, which spans 0.1 to 0.2 across and 0.125 to 0.375 down; (0.6, 0.25) is
    // plain sky.
    auto at = [&](double fx, double fy) {
        return shot.pixelColor(picture.left() + static_cast<int>(fx * picture.width()),
                               picture.top() + static_cast<int>(fy * picture.height()));
    };
    EXPECT_TRUE(near(at(0.6, 0.25), kSky)) << at(0.6, 0.25).name().toStdString();
    EXPECT_TRUE(near(at(0.6, 0.75), kField)) << at(0.6, 0.75).name().toStdString();
    EXPECT_TRUE(near(at(0.15, 0.25), kSun)) << at(0.15, 0.25).name().toStdString();
    // Above and below the picture: the page's flat grey, white 0.16.
    const QColor above = shot.pixelColor(clipRect.center().x(), clipRect.top() + 4);
    // Four pixels in from the clip's edge, in the strip that stays free because the width limits
    // the fit.
    const QColor below = shot.pixelColor(clipRect.center().x(), clipRect.bottom() - 4);
    EXPECT_TRUE(near(above, QColor(41, 41, 41), 2)) << above.name().toStdString();
    EXPECT_TRUE(near(below, QColor(41, 41, 41), 2)) << below.name().toStdString();
}

TEST_F(EditingPage, ButtonsCarryTheirTitles) {
    showResult();
    EXPECT_EQ(page->manualButton()->text(), platform::IDS("IDS_EDIT_MANUALBUTTON_TITLE"));
    EXPECT_EQ(page->nextButton()->text(), platform::IDS("IDS_NEXT"));
    EXPECT_EQ(page->fullscreenButton()->text(), platform::IDS("IDS_TIP_FULLSCREEN"));
    for (QPushButton* b : {page->manualButton(), page->nextButton(), page->fullscreenButton()}) {
        // The comparisons above would also pass if the caption and the looked-up string were both
        // empty, so emptiness is checked separately.
        EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
        EXPECT_TRUE(b->isVisible());
        // Inside the page, never clipped by it.
        EXPECT_TRUE(page->rect().contains(QRect(b->mapTo(&*page, QPoint()), b->size())));
    }
}

// Skips showResult, so nothing is stored and the window never switches pages. The page is made
// directly, and its zoom commands have to cope without an image.
TEST_F(EditingPage, WithoutAResultShowsNothingAndStillWorks) {
    window.emplace();
    ownPage.reset(APEditingViewController::createPage(window->moduleView()));
    page = ownPage.get();
    // This page was not placed by the window's switch, so it is given its size by hand.
    page->setGeometry(window->moduleView()->rect());
    page->updateEditingImageUI();
    EXPECT_TRUE(page->bitmapRep().isNull());
    EXPECT_FALSE(page->imageView()->hasImage());
    page->zoomInbtnClicked();
    page->zoomToActualAction();
    EXPECT_FALSE(page->zoomStatus(IIZoomMachine::kZoomOutKey));
}

// The zoom is moved off the fit first; otherwise the return to the fit could not be told from
// never having left it. The second picture has other proportions, 2 to 1 instead of 5 to 1, so its
// size also shows which result is on the page.
TEST_F(EditingPage, ShowingAgainTakesTheNewResultFitted) {
    showResult();
    page->zoomToActualAction();
    page->zoomInbtnClicked();
    ASSERT_NE(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
    // A correction stored a new result meanwhile.
    APPanoramaData::sharedAPPanoramaData().setResultBitmapRep(panorama(2000, 1000));
    page->updateEditingImage();
    page->updateEditingImageUI();
    EXPECT_EQ(page->bitmapRep().size(), QSize(2000, 1000));
    EXPECT_EQ(page->imageView()->originalSize(), QSizeF(2000, 1000));
    EXPECT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), page->zoom().sliderMinValue());
}

// --- where its actions go ------------------------------------------------------------------

TEST_F(EditingPage, FullScreenAsksTheMainWindowWithCodeTwo) {
    showResult();
    QTest::mouseClick(page->fullscreenButton(), Qt::LeftButton);
    // Full screen is a flag of the page switcher and not a page of its own, so the current page
    // stays Editing.
    EXPECT_TRUE(window->pageSwitcher().bFullScreen());
    EXPECT_EQ(window->currentPage(), APPage::Editing);
}

TEST_F(EditingPage, FullScreenWithoutAResultOpensNothing) {
    showResult();
    // Only the shared store is emptied, after the page is already up, so the refusal depends on
    // the store and not on what the page still shows.
    APPanoramaData::sharedAPPanoramaData().finish();
    page->fullScreenAction();
    EXPECT_FALSE(window->pageSwitcher().bFullScreen());
}

TEST_F(EditingPage, NextGoesOnToTheColourStep) {
    showResult();
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), APPage::Enhancement);
}

TEST_F(EditingPage, ReturnPressesNext) {
    showResult();
    // The key goes to the window and not to the button, so the window has to be active for Return
    // to reach the default action.
    ASSERT_TRUE(uitest::activateWindow(&*window));
    QTest::keyClick(&*window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return window->currentPage() == APPage::Enhancement; }));
}

TEST_F(EditingPage, ManualFitsThePictureThenOpensTheManualPage) {
    showResult();
    page->zoomInbtnClicked();
    page->zoomInbtnClicked();
    // Makes sure the picture really is off the fit; without it the ZoomFit check after the click
    // would prove nothing.
    ASSERT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomCustom);
    QTest::mouseClick(page->manualButton(), Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), APPage::ManualFineTune);
    // The editing page still exists behind the manual page, so its zoom can still be read here.
    EXPECT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), page->zoom().sliderMinValue());
}

TEST_F(EditingPage, DoubleClickDoesNothing) {
    showResult();
    const float before = page->zoom().zoomFactor();
    QTest::mouseDClick(page->imageClip(), Qt::LeftButton, {}, page->imageClip()->rect().center());
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), before);
    EXPECT_EQ(window->currentPage(), APPage::Editing);
    EXPECT_FALSE(window->pageSwitcher().bFullScreen());
}

// One row gives the state before New, the scripted reply and the expected end. The writer's
// outcome is filled in for each row but matters only after a Yes.
struct NewCase {
    const char* name;
    bool unsaved;
    std::optional<platform::SaveAnswer> answer;  // the save question's, when it is asked
    APSaveWriter::Outcome writes;                // what the save after a Yes does
    bool closes;
};

// Puts the row's name into failure messages in place of a raw dump of the struct.
void PrintTo(const NewCase& row, std::ostream* os) {
    *os << row.name;
}

class EditingPageNew : public EditingPage, public testing::WithParamInterface<NewCase> {};

TEST_P(EditingPageNew, AsksToSaveFirstAndClosesOnlyWhenAnswered) {
    const NewCase& c = GetParam();
    platform::ScriptedAlerts alerts;
    // Queued before New is called, so the reply is ready when the question comes.
    if (c.answer) alerts.answer(*c.answer);
    auto writer = std::make_shared<ScriptedWriter>(c.writes);
    APSaveManager::sharedAPSaveManager().setWriter(writer);
    showResult();
    // Set once the page is up, so it overrides whatever the steps in showResult left in the flag.
    APSaveManager::sharedAPSaveManager().setIsNeedSave(c.unsaved);
    page->zoomInbtnClicked();
    const float zoomed = page->zoom().zoomFactor();

    page->newPanorama();
    if (c.unsaved) {
        ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
        EXPECT_EQ(alerts.last().message, platform::IDS("IDS_SAVE_FILE_WARN"));
        EXPECT_EQ(alerts.last().window, &*window);
        // Waits until the manager is done with the question and any save, since the writer's count
        // is final only then.
        ASSERT_TRUE(waitFor([&] { return !APSaveManager::sharedAPSaveManager().isBusy(); }));
    } else {
        // Nothing unsaved: closed at once, no question.
        EXPECT_EQ(alerts.count(), 0);
    }
    // An empty optional never equals Yes, so the row without a question expects 0 saves.
    EXPECT_EQ(writer->saves, c.answer == platform::SaveAnswer::Yes ? 1 : 0);
    if (c.closes) {
        EXPECT_TRUE(waitFor([&] { return window->currentPage() == APPage::MediaSelection; }));
        EXPECT_FALSE(APPanoramaData::sharedAPPanoramaData().hasResult());
    } else {
        // There is no change to wait for when the page should stay, so pending events are run
        // first; a late close would show up in the checks below.
        drainEvents();
        EXPECT_EQ(window->currentPage(), APPage::Editing);
        EXPECT_TRUE(APPanoramaData::sharedAPPanoramaData().hasResult());
        // The page keeps its zoom.
        EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), zoomed);
    }
}

// In YesPanelCancelled the writer is called once, yet the page stays and the result is kept: a Yes
// closes only when the file was written.
INSTANTIATE_TEST_SUITE_P(
    Answers, EditingPageNew,
    testing::Values(
        NewCase{"NothingUnsaved", false, std::nullopt, APSaveWriter::Outcome::Written, true},
        NewCase{"Cancel", true, platform::SaveAnswer::Cancel, APSaveWriter::Outcome::Written,
                false},
        NewCase{"No", true, platform::SaveAnswer::No, APSaveWriter::Outcome::Written, true},
        NewCase{"YesSaved", true, platform::SaveAnswer::Yes, APSaveWriter::Outcome::Written, true},
        NewCase{"YesPanelCancelled", true, platform::SaveAnswer::Yes,
                APSaveWriter::Outcome::Cancelled, false}),
    RowName());

TEST_F(EditingPage, NewWhileAQuestionIsUpAsksNothingMore) {
    platform::ScriptedAlerts alerts;
    // Keeps the question open instead of answering it, so the second New arrives while the first
    // is still waiting.
    alerts.setHoldUnscripted(true);
    showResult();
    APSaveManager::sharedAPSaveManager().setIsNeedSave(true);
    page->newPanorama();
    page->newPanorama();
    ASSERT_TRUE(waitFor([&] { return alerts.count() >= 1; }));
    // Gives a second question the chance to appear before the count is taken.
    drainEvents();
    EXPECT_EQ(alerts.count(), 1);
    ASSERT_TRUE(alerts.answerPending(static_cast<int>(platform::SaveAnswer::No)));
    EXPECT_TRUE(waitFor([&] { return window->currentPage() == APPage::MediaSelection; }));
}

// --- zoom ------------------------------------------------------------------------------------

// The four View-menu commands as the main window enables them on this page.
struct MenuZoom {
    // The order matters for the brace lists below: {true, false, true, false} means Fit and Zoom
    // Out are off, which is the state at the fit.
    bool actual, fit, in, out;
};

// The page supplies its part of the state through fillMenuState, and the same APMenuEnabled rules
// then decide. What is compared is the final enabling, not the raw flags.
MenuZoom menuZoom(const APEditingViewController& page) {
    APMenuState state;
    state.page = APPage::Editing;
    state.fullScreenMenu = true;
    page.fillMenuState(state);
    return {APMenuEnabled(APMenuAction::FitActual, state),
            APMenuEnabled(APMenuAction::FitIn, state), APMenuEnabled(APMenuAction::ZoomIn, state),
            APMenuEnabled(APMenuAction::ZoomOut, state)};
}

// Checks two routes to the same answer, the menu rules and the page's own zoomStatus, so they
// cannot drift apart unnoticed. The step text tells which call in a long test failed.
void expectMenu(const APEditingViewController& page, MenuZoom expected, const char* step) {
    const MenuZoom m = menuZoom(page);
    EXPECT_EQ(m.actual, expected.actual) << step;
    EXPECT_EQ(m.fit, expected.fit) << step;
    EXPECT_EQ(m.in, expected.in) << step;
    EXPECT_EQ(m.out, expected.out) << step;
    EXPECT_EQ(page.zoomStatus(IIZoomMachine::kActualKey), expected.actual) << step;
    EXPECT_EQ(page.zoomStatus(IIZoomMachine::kFitKey), expected.fit) << step;
    EXPECT_EQ(page.zoomStatus(IIZoomMachine::kZoomInKey), expected.in) << step;
    EXPECT_EQ(page.zoomStatus(IIZoomMachine::kZoomOutKey), expected.out) << step;
}

TEST_F(EditingPage, ZoomCommandsKeepTheStateTheMenusRead) {
    showResult();
    // Created after showResult, so it counts only the changes made by the commands below.
    QSignalSpy changed(&*page, &APEditingViewController::zoomChanged);
    const float fit = page->zoom().sliderMinValue();
    expectMenu(*page, {true, false, true, false}, "shown");

    page->zoomToActualAction();
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), 1.0f);
    EXPECT_DOUBLE_EQ(page->imageView()->zoom(), 1.0);
    EXPECT_EQ(page->imageView()->size(), QSize(3000, 600));
    expectMenu(*page, {false, true, true, true}, "actual size");

    page->zoomToFitAction();
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), fit);
    expectMenu(*page, {true, false, true, false}, "fit");

    page->zoomInbtnClicked();
    // The expected value comes from the machine's own step function, because the first step up
    // from the fit depends on the fit factor.
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), IIZoomMachine::zoomInFromFit(fit));
    EXPECT_NEAR(page->imageView()->width(), 3000 * IIZoomMachine::zoomInFromFit(fit), 1);
    expectMenu(*page, {true, true, true, true}, "zoom in");

    // One step down stays above the fit; the next one lands on it.
    const float in = page->zoom().zoomFactor();
    page->zoomOutbtnClicked();
    // A step down takes off 0.1 and rounds to hundredths: 0.57 would give 0.47, as long as that is
    // still above the fit.
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), IIZoomMachine::roundToHundredth(in - 0.1f));
    expectMenu(*page, {true, true, true, true}, "zoom out");
    while (page->zoom().zoomFactor() > fit) page->zoomOutbtnClicked();
    // The loop above ends only because zooming out stops exactly at the fit; a last step of less
    // than 0.1 is cut short there.
    expectMenu(*page, {true, false, true, false}, "zoom out to the fit");
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), fit);
    EXPECT_GT(changed.count(), 3);
}

// The clicks go to the bar while the checks read the page's zoom, which shows that both work on
// one state.
TEST_F(EditingPage, ZoomBarDrivesTheSameMachine) {
    showResult();
    IIZoomBar* bar = page->zoomBar();
    ASSERT_NE(page->zoomSlide(), nullptr);
    EXPECT_EQ(page->zoomSlide(), bar->slider());
    EXPECT_TRUE(bar->isVisible());
    QTest::mouseClick(bar->actualButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), 1.0f);
    QTest::mouseClick(bar->fitButton(), Qt::LeftButton);
    EXPECT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
    QTest::mouseClick(bar->zoomInButton(), Qt::LeftButton);
    EXPECT_GT(page->zoom().zoomFactor(), page->zoom().sliderMinValue());
    // At the fit the zoom-out button is off, as the menu's command.
    QTest::mouseClick(bar->fitButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->zoomOutButton()->isEnabled());
    EXPECT_FALSE(menuZoom(*page).out);
}

TEST_F(EditingPage, PinchPastTheLargestZoomStopsThere) {
    showResult();
    // Far beyond the range on purpose: the factor stops at 2.0, where Zoom In turns off. The
    // strong pinch back then ends at the fit and switches the mode to ZoomFit, not just the
    // number.
    page->imageClipMagnifyWithEvent(page->imageClip(), 20.0);
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), 2.0f);
    expectMenu(*page, {false, true, false, true}, "pinch to 2.0");
    page->imageClipMagnifyWithEvent(page->imageClip(), -0.99);
    EXPECT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
}

TEST_F(EditingPage, ResizingTheWindowKeepsThePictureFitted) {
    showResult();
    const float before = page->zoom().zoomFactor();
    window->resize(1400, 860);
    drainEvents();
    // The page is sized to the content area by hand, so the test does not rely on the window
    // passing its resize on.
    page->setGeometry(window->moduleView()->rect());
    // Waits for a changed factor first; the fit check below then compares against the clip's new
    // size.
    ASSERT_TRUE(waitFor([&] { return page->zoom().zoomFactor() != before; }));
    IIImageClip* clip = page->imageClip();
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(),
                    IIZoomMachine::fitFactor(3000, 600, clip->width(), clip->height()));
    EXPECT_EQ(page->zoom().zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_NEAR(page->imageView()->width(), clip->width(), 1);
}

TEST_F(EditingPage, SmallResultIsNeverEnlarged) {
    // At 300 by 120 the picture is smaller than the clip, so a plain fit would enlarge it; the
    // factor stops at 1.0.
    showResult(panorama(300, 120));
    EXPECT_FLOAT_EQ(page->zoom().zoomFactor(), 1.0f);
    EXPECT_EQ(page->imageView()->size(), QSize(300, 120));
    // Fit and actual size are the same here: both leave Fit and Zoom Out off.
    page->zoomToActualAction();
    expectMenu(*page, {false, false, true, false}, "actual size of a small picture");
}

}  // namespace

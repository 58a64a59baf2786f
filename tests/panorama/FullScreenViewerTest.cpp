// The full-screen viewer under a display: which view and heads-up window each panorama opens
// with, the zoom buttons, play and pause, Escape and the close button, and the main window's
// commands while it is up.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "APEditingViewController.h"
#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "APSaveManager.h"
#include "APStitchRun.h"
#include "APTheme.h"
#include "Alerts.h"
#include "AppDelegate.h"
#include "EditingTestFiles.h"
#include "FullScreenWindowController.h"
#include "IIZoomMachine.h"
#include "Notifications.h"
#include "PPZoomTool.h"
#include "Panels.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "TempDir.h"
#include "UserDefaults.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "ZQVWindowController.h"

namespace {

using uitest::drainEvents;
using uitest::waitFor;

// A wide panorama-like picture: sky, far and near hills.
QImage paintedPanorama(int width, int height) {
    // Painted in the 24-bit layout the flat view keeps, so the horizontal test can compare pixel
    // addresses; another format would have to be converted into a new buffer first.
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(190, 210, 230));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        // The step is an integer division, so width must be at least 40: below that the step is 0
        // and the loop would not end. A width of 2400 gives steps of 60, a width of 500 steps of
        // 12.
        for (int x = 0; x <= width; x += width / 40) {
            // The near layer sits lower and waves faster than the far one. With a height of 500
            // the far hills swing 60 pixels around y = 275 and the near ones 60 around y = 335, so
            // a strip of the far layer can show above the near one.
            const double y = height * (0.55 + 0.12 * layer) -
                             height * 0.12 * std::sin(x * (0.004 + 0.003 * layer) + layer);
            hills.lineTo(x, y);
        }
        // Closes the outline at the bottom right corner. When width is no multiple of the step the
        // wave stops short of the edge: for 500 the last x is 492, and this line bridges the
        // remaining 8 pixels.
        hills.lineTo(width, height);
        p.setBrush(layer ? QColor(50, 90, 50) : QColor(100, 120, 130));
        p.drawPath(hills);
    }
    return image;
}

// The program's texts and defaults, before the main window reads them.
struct ProgramSetUp {
    // EXPECT and not ASSERT: the ASSERT macros return from the enclosing function, which a
    // constructor does not allow. A failure is recorded here and the fixture's SetUp checks again.
    ProgramSetUp() { EXPECT_TRUE(shelltest::startShellTest()); }
};

// Drives a real main window with a ready-made stitch result. stitched() puts a picture on the
// result page, openViewer() goes from there to full screen through the menu, and viewerClosed()
// checks that the main window has let go of the viewer. The tests then reach the viewer's parts
// through the controller that openViewer() returns.
class FullScreenViewer : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // shell that did not start. TearDown still runs in that case.
        ASSERT_TRUE(shelltest::startShellTest());
        ASSERT_TRUE(shelltest::showMainWindow(delegate, window));
    }
    void TearDown() override {
        // The opener is static and outlives the test. The help test installs one that captures a
        // local vector by reference, which is gone by now, so it has to be dropped before another
        // test can open a page.
        ZQVWindowController::setUrlOpener(nullptr);
        shelltest::endShellTest();
        // Runs the deletions still queued by closed viewers while the main window, a member of the
        // fixture, exists; members are destroyed after TearDown.
        drainEvents();
    }

    // A stitch that succeeded in the engine style, its result on the result page.
    void stitched(int engineStyle, const QImage& panorama) {
        // Builds by hand the outcome a finished stitch would deliver, so a test chooses the engine
        // style and the picture separately and spends no time on stitching.
        APStitchOutcome outcome;
        outcome.kind = APStitchOutcome::Kind::Succeeded;
        outcome.bridge = std::make_shared<APPhotoStitchingEngine>(engineStyle, 0);
        outcome.bridge->uninitStitch();  // only its style is wanted
        outcome.result = panorama;
        // The crop spans the whole bitmap, so the result picture has the same size as the panorama
        // passed in.
        outcome.crop = {0, 0, panorama.width(), panorama.height()};
        outcome.photos = {"/photos/a.jpg", "/photos/b.jpg"};
        // The order follows a user's path: photo page, successful stitch, then the edit command
        // that brings up the result page.
        window.pageSwitcher().importPhotos();
        window.stitchSucceeded(std::move(outcome));
        window.windowController(nullptr, APFinishEdit);
        // In a helper ASSERT leaves just the helper, and the calling test goes on. That is why
        // callers check the viewer or the result page for null again.
        ASSERT_EQ(window.currentPage(), APPage::Editing);
    }

    // Full screen through the View menu; the viewer once it shows.
    FullScreenWindowController* openViewer(int engineStyle, QImage panorama = {}) {
        // A null image, the default argument, means the wide 2400 x 500 picture. Vertical tests
        // pass a tall one.
        if (panorama.isNull()) panorama = paintedPanorama(2400, 500);
        stitched(engineStyle, panorama);
        window.menuItem(APMenuAction::FullScreen)->trigger();
        FullScreenWindowController* viewer = window.fullScreenWindowController();
        // ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // nullptr returned, which the tests turn into a stop with their own ASSERT_NE.
        EXPECT_NE(viewer, nullptr);
        if (!viewer) return nullptr;
        // Geometry, focus and painting are dependable once the window is exposed; the drain then
        // handles the layout and focus events that this set off.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer->fullScreenWindow()));
        drainEvents();
        return viewer;
    }

    // Both halves of the state must be reset: the main window's controller pointer and the page
    // switcher's flag. There is no waiting here, so closing must change them at once, even though
    // the objects themselves are deleted later.
    bool viewerClosed() {
        return window.fullScreenWindowController() == nullptr &&
               !window.pageSwitcher().bFullScreen();
    }

    // Has to stay the first member. Members are constructed in the order of declaration, so this
    // runs before window is built, whereas SetUp would come too late for it.
    ProgramSetUp programSetUp;
    AppDelegate delegate;
    ZQVWindowController window;
};

// --- which view ------------------------------------------------------------------------

TEST_F(FullScreenViewer, HorizontalOpensFlatWithTheHorizontalHeadsUpWindow) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenWindow* w = viewer->fullScreenWindow();
    EXPECT_TRUE(window.pageSwitcher().bFullScreen());
    // The viewer covers the full geometry of the screen the main window is on, not just the area
    // left free by panels and docks.
    EXPECT_EQ(w->geometry(), window.screen()->geometry());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_NE(viewer->fullScreenImageViewController(), nullptr);
    EXPECT_TRUE(viewer->fullScreenImageViewController()->isVisible());
    // The turning view is created when it is first asked for, so opening flat leaves it null.
    EXPECT_EQ(viewer->fullScreenMOV(), nullptr);
    EXPECT_EQ(viewer->verHudWindowController(), nullptr);
    HorHudWindowController* hud = viewer->horHudWindowController();
    ASSERT_NE(hud, nullptr);
    // An overlay inside the window that never takes the keyboard.
    EXPECT_EQ(hud->parentWidget(), w);
    EXPECT_EQ(hud->focusPolicy(), Qt::NoFocus);
    for (QToolButton* b : hud->findChildren<QToolButton*>())
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    // Centred, 32 pixels above the bottom.
    const QRect panel = hud->panelRect();
    // One pixel of slack for the rounding of QRect::center(), which uses the inclusive right edge.
    // A 200 wide panel at x = 860 in a 1920 wide window has its centre at (860 + 1059) / 2 = 959,
    // against 960.
    EXPECT_LE(std::abs(panel.center().x() - w->width() / 2), 1);
    // Uses y + height because QRect::bottom() is one pixel less, which would make the gap come out
    // as one too many.
    EXPECT_EQ(w->height() - (panel.y() + panel.height()), HudWindowController::kBottomGap);
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
    // The viewer opens at the fit, which is also the smallest zoom, so there is nothing to zoom
    // out to.
    EXPECT_FALSE(hud->zoomOutButton()->isEnabled());
    EXPECT_EQ(hud->zoomInButton()->toolTip(), platform::IDS("IDS_EDIT_ZOOMINBUTTON_TIP"));
    EXPECT_EQ(hud->paranomaButton()->toolTip(), platform::IDS("IDS_STITCHSTYLE_360"));
    // The pan tool knows the window's area, y up from the canvas's bottom.
    PPZoomTool* tool = viewer->fullScreenImageViewController()->zoomTool();
    ASSERT_NE(tool, nullptr);
    // The point is given in widget coordinates, y from the top, while the tool's stored rectangle
    // counts y from the bottom. The tool has to flip one of them, or a point near the bottom edge
    // would miss the panel.
    EXPECT_TRUE(tool->isInHudWindowRect(QPointF(panel.center())));
    EXPECT_FALSE(tool->isInHudWindowRect(QPointF(w->width() / 2.0, 10.0)));
    // In the tool's bottom-up coordinates the lower edge of the panel is simply the gap beneath
    // it.
    EXPECT_NEAR(tool->hudWindowRect().y(), HudWindowController::kBottomGap, 1.0);
    // The flat view shows the stored pixels themselves.
    EXPECT_EQ(viewer->fullScreenImageViewController()->bitmapRep().constBits(),
              APPanoramaData::sharedAPPanoramaData().resultBitmapRep()->constBits());
}

TEST_F(FullScreenViewer, TheHorizontalWindowsButtonTurnsThePanorama) {
    // A tile stitch gets the horizontal heads-up window too, and with it the button that starts
    // the turning view.
    FullScreenWindowController* viewer = openViewer(APEngineTile);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->horHudWindowController(), nullptr);
    QTest::mouseClick(viewer->horHudWindowController()->paranomaButton(), Qt::LeftButton);
    ASSERT_NE(viewer->fullScreenMOV(), nullptr);
    EXPECT_EQ(viewer->horHudWindowController(), nullptr);
    // The flat view is hidden but kept, while its heads-up window is dropped and replaced by the
    // one with play and pause.
    EXPECT_FALSE(viewer->fullScreenImageViewController()->isVisible());
    ASSERT_NE(viewer->paranomaHudWindowController(), nullptr);
    // Playing starts from a timer, so it is waited for and not expected right after the click.
    EXPECT_TRUE(waitFor([&] { return viewer->fullScreenMOV()->isPlay(); }));
}

TEST_F(FullScreenViewer, VerticalOpensFlatWithoutAWayToTurn) {
    FullScreenWindowController* viewer = openViewer(APEngineVertical, paintedPanorama(500, 2000));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->horHudWindowController(), nullptr);
    VerHudWindowController* hud = viewer->verHudWindowController();
    ASSERT_NE(hud, nullptr);
    // Looked up by object name, since this class offers no accessor to compare with null.
    EXPECT_EQ(hud->findChild<QToolButton*>("paranomaButton"), nullptr);
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
    EXPECT_FALSE(hud->zoomOutButton()->isEnabled());
    // Calling the controller directly shows that the refusal lies in the controller itself and
    // does not depend on the missing button.
    viewer->showFullScreenMOV();
    EXPECT_EQ(viewer->fullScreenMOV(), nullptr);
}

TEST_F(FullScreenViewer, ThreeSixtyOpensTurningAndPausesByButtonAndSpace) {
    FullScreenWindowController* viewer = openViewer(APEngine360);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->fullScreenMOV(), nullptr);
    // The reverse of the horizontal case: a 360 panorama opens turning and has no flat view until
    // one is asked for.
    EXPECT_EQ(viewer->fullScreenImageViewController(), nullptr);
    ParanomaHudWindowController* hud = viewer->paranomaHudWindowController();
    ASSERT_NE(hud, nullptr);
    // It starts by itself a tenth of a second after its window loads.
    ASSERT_TRUE(waitFor([&] { return hud->isPLay(); }));
    EXPECT_TRUE(viewer->fullScreenMOV()->isPlay());
    EXPECT_EQ(hud->playPauseButton()->toolTip(), platform::IDS("IDS_FULLSCREEN_PAUSE_BUTTON_TIP"));
    // Space where the keyboard is: the composition view.
    QWidget* qc = viewer->fullScreenMOV()->qcView();
    ASSERT_NE(qc, nullptr);
    QTest::keyClick(qc, Qt::Key_Space);
    // No waiting here: the key must change the heads-up window's state, the view and the tooltip
    // together before keyClick returns.
    EXPECT_FALSE(hud->isPLay());
    EXPECT_FALSE(viewer->fullScreenMOV()->isPlay());
    EXPECT_EQ(hud->playPauseButton()->toolTip(), platform::IDS("IDS_FULLSCREEN_PLAY_BUTTON_TIP"));
    QTest::mouseClick(hud->playPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(hud->isPLay());
    EXPECT_TRUE(viewer->fullScreenMOV()->isPlay());
    // The button took no focus: space still reaches the view.
    EXPECT_EQ(viewer->fullScreenWindow()->focusWidget(), qc);
    // Back to flat, then turning again: a new view that starts paused and then plays.
    QTest::mouseClick(hud->showImageButton(), Qt::LeftButton);
    // The flat view is made on demand here, and the turning view is dropped instead of hidden. The
    // qc pointer taken above belongs to the dropped view and must not be used from here on.
    ASSERT_NE(viewer->fullScreenImageViewController(), nullptr);
    EXPECT_TRUE(viewer->fullScreenImageViewController()->isVisible());
    EXPECT_EQ(viewer->fullScreenMOV(), nullptr);
    ASSERT_NE(viewer->horHudWindowController(), nullptr);
    QTest::mouseClick(viewer->horHudWindowController()->paranomaButton(), Qt::LeftButton);
    ASSERT_NE(viewer->fullScreenMOV(), nullptr);
    // Checked before the event loop runs again: the new view does not inherit the playing state of
    // the old one but waits for its own start timer.
    EXPECT_FALSE(viewer->fullScreenMOV()->isPlay());
    EXPECT_TRUE(waitFor([&] { return viewer->fullScreenMOV()->isPlay(); }));
}

TEST_F(FullScreenViewer, SpaceDoesNothingInTheFlatView) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    QTest::keyClick(viewer->fullScreenWindow(), Qt::Key_Space);
    EXPECT_EQ(viewer->fullScreenMOV(), nullptr);
    // The key must neither start the turning view nor close the viewer.
    EXPECT_NE(window.fullScreenWindowController(), nullptr);
}

// --- zoom buttons ----------------------------------------------------------------------

TEST_F(FullScreenViewer, ZoomButtonsStepToTheLargestAndBackToTheFit) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    HorHudWindowController* hud = viewer->horHudWindowController();
    // For instance, a 2400 x 500 picture on a 1920 x 1080 screen fits at min(1920 / 2400, 1080 /
    // 500) = 0.8.
    const float fit = flat->zoomMin();
    ASSERT_GT(fit, 0.0f);
    EXPECT_FLOAT_EQ(flat->currentValue(), fit);
    // Ten equal steps lead from the fit to the largest zoom, 2.0. From a fit of 0.8 the step is
    // 0.12, so the first click gives 0.92 and the tenth reaches 2.0.
    const float step = (2.0f - fit) / 10.0f;
    QTest::mouseClick(hud->zoomInButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(flat->currentValue(), fit + step);
    // Clicking the button must leave the keyboard with the canvas, or its zoom keys and Escape
    // would stop arriving there.
    EXPECT_EQ(viewer->fullScreenWindow()->focusWidget(), flat->ppImageView());
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
    EXPECT_TRUE(hud->zoomOutButton()->isEnabled());
    // Nine more clicks are enough. The limit of 12 keeps the loop finite should the button stay
    // enabled at the top.
    for (int i = 0; i < 12 && hud->zoomInButton()->isEnabled(); ++i)
        QTest::mouseClick(hud->zoomInButton(), Qt::LeftButton);
    // An exact comparison on purpose: the last step has to land on 2.0 itself and not on a float
    // sum of ten steps that is slightly off, since the button's state hangs on reaching the limit.
    EXPECT_EQ(flat->ppImageView()->zoomValue(), 2.0);
    EXPECT_FALSE(hud->zoomInButton()->isEnabled());
    EXPECT_TRUE(hud->zoomOutButton()->isEnabled());
    for (int i = 0; i < 12 && hud->zoomOutButton()->isEnabled(); ++i)
        QTest::mouseClick(hud->zoomOutButton(), Qt::LeftButton);
    // isFitin() is stricter than a zoom close to the fit: stepping back must put the canvas into
    // its fitted state again.
    EXPECT_TRUE(flat->ppImageView()->isFitin());
    EXPECT_FALSE(hud->zoomOutButton()->isEnabled());
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
}

TEST_F(FullScreenViewer, WheelZoomsSetTheButtonsAndTheNextStep) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    HorHudWindowController* hud = viewer->horHudWindowController();
    PPImageView* canvas = flat->ppImageView();
    const QPointF centre(canvas->width() / 2.0, canvas->height() / 2.0);
    // Sends one wheel event at the centre of the canvas. An angle delta of 120 is one notch of an
    // ordinary wheel, and a positive one zooms in here.
    const auto wheel = [&](int delta) {
        QWheelEvent event(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    };
    wheel(120);
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
    EXPECT_TRUE(hud->zoomOutButton()->isEnabled());
    // The button steps start from currentValue, so it has to follow a zoom made on the canvas. It
    // is a float and the canvas keeps a double, hence the cast.
    EXPECT_FLOAT_EQ(flat->currentValue(), static_cast<float>(canvas->zoomValue()));
    for (int i = 0; i < 40 && canvas->zoomValue() < 2.0; ++i) wheel(120);
    // The wheel must stop at exactly the same maximum as the buttons, because that is where Zoom
    // In goes off.
    ASSERT_EQ(canvas->zoomValue(), 2.0);
    EXPECT_FALSE(hud->zoomInButton()->isEnabled());
    EXPECT_TRUE(hud->zoomOutButton()->isEnabled());
    // A pinch straight back to the fit: Zoom In comes back on.
    canvas->zoomToFit();
    // The notice with the canvas as its sender is what tells the viewer about a gesture. The zoom
    // jumps from the maximum to the fit in one go, so both buttons must change at once, not just
    // the one for the last direction.
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, canvas);
    EXPECT_TRUE(hud->zoomInButton()->isEnabled());
    EXPECT_FALSE(hud->zoomOutButton()->isEnabled());
}

TEST_F(FullScreenViewer, KeyZoomsOfTheCanvasReachTheButtons) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    HorHudWindowController* hud = viewer->horHudWindowController();
    PPImageView* canvas = flat->ppImageView();
    const double before = canvas->zoomValue();
    // Command-= is the canvas's own key (no notice is posted for it).
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    // Stops the test if the key did not zoom, since the checks below would then say nothing about
    // the buttons.
    ASSERT_GT(canvas->zoomValue(), before);
    EXPECT_TRUE(hud->zoomOutButton()->isEnabled());
    EXPECT_FLOAT_EQ(flat->currentValue(), static_cast<float>(canvas->zoomValue()));
}

// --- closing ---------------------------------------------------------------------------

TEST_F(FullScreenViewer, EscapeClosesFromEitherViewAndTheResultShowsFitted) {
    // The style decides which view has the keyboard, so the loop sends Escape once to the flat
    // canvas and once to the turning view.
    for (int style : {APEngineHorizontal, APEngine360}) {
        stitched(style, paintedPanorama(2400, 500));
        auto* result = window.editingViewController();
        ASSERT_NE(result, nullptr);
        // Zooms the result page first. Without this the page would be fitted anyway, and the check
        // after closing could not tell a reset from no change.
        result->zoomInbtnClicked();
        // zoomStatus tells whether a command is available, not whether it is in effect: true for
        // the fit key means the picture is not fitted at the moment.
        ASSERT_TRUE(result->zoomStatus(IIZoomMachine::kFitKey));
        window.menuFullScreen();
        FullScreenWindowController* viewer = window.fullScreenWindowController();
        ASSERT_NE(viewer, nullptr);
        QWidget* focus =
            style == APEngine360
                ? viewer->fullScreenMOV()->qcView()
                : static_cast<QWidget*>(viewer->fullScreenImageViewController()->ppImageView());
        // A QPointer turns null when its object is deleted, which lets the test see that the
        // window lives through the key press and goes with the drained events.
        QPointer<FullScreenWindow> w = viewer->fullScreenWindow();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(viewerClosed()) << style;
        drainEvents();
        EXPECT_FALSE(w);
        // Fetched anew, as the pointer from before full screen is not assumed to hold after the
        // return.
        result = window.editingViewController();
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->zoomStatus(IIZoomMachine::kFitKey)) << "fitted again";
        EXPECT_FALSE(result->zoomStatus(IIZoomMachine::kZoomOutKey));
        EXPECT_TRUE(window.menuItem(APMenuAction::FullScreen)->isEnabled());
    }
}

TEST_F(FullScreenViewer, TheCloseButtonClosesWithoutPullingItsViewFromUnderItself) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    QPointer<FullScreenImageViewController> flat = viewer->fullScreenImageViewController();
    QPointer<FullScreenWindowController> gone = viewer;
    // The click is delivered to a button inside the view that it closes. Deleting the view at once
    // would destroy the button while its own event handler is still running.
    QTest::mouseClick(flat->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(viewerClosed());
    EXPECT_TRUE(flat);  // released later, not inside its own click
    drainEvents();
    EXPECT_FALSE(flat);
    EXPECT_FALSE(gone);
}

TEST_F(FullScreenViewer, ClosingTheWindowFromOutsideClosesTheViewer) {
    FullScreenWindowController* viewer = openViewer(APEngine360);
    ASSERT_NE(viewer, nullptr);
    QPointer<FullScreenWindow> w = viewer->fullScreenWindow();
    // A held space key plays and pauses once.
    ParanomaHudWindowController* hud = viewer->paranomaHudWindowController();
    ASSERT_TRUE(waitFor([&] { return hud->isPLay(); }));
    // The last argument marks the event as an auto-repeat, as sent while a key is held down. It
    // goes straight to the viewer's handler, and the state must not change.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    viewer->keyDown(&repeat);
    EXPECT_TRUE(hud->isPLay());
    w->close();  // as the window manager's close would
    // Closing the window itself has to take the same way out as Escape, or the main window would
    // remain in full-screen mode with no viewer.
    EXPECT_TRUE(viewerClosed());
    drainEvents();
    EXPECT_FALSE(w);
}

// --- the main window's commands in full screen -----------------------------------------

TEST_F(FullScreenViewer, ZoomCommandsGoToTheHeadsUpWindowAndTheRestAreOff) {
    // Catches alerts for the life of the test, so that an About or New that got through would be
    // counted below instead of blocking in a dialog.
    platform::ScriptedAlerts alerts;
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    // The enabled states are worked out on request, so they are refreshed after the viewer has
    // opened and before they are read.
    window.validateMenuItems();
    for (APMenuAction a :
         {APMenuAction::New, APMenuAction::Save, APMenuAction::Print, APMenuAction::FullScreen,
          APMenuAction::About, APMenuAction::FitActual, APMenuAction::FitIn})
        EXPECT_FALSE(window.menuItem(a)->isEnabled()) << static_cast<int>(a);
    EXPECT_TRUE(window.menuItem(APMenuAction::ZoomIn)->isEnabled());
    EXPECT_TRUE(window.menuItem(APMenuAction::ZoomOut)->isEnabled());
    const float fit = flat->zoomMin();
    window.menuItem(APMenuAction::ZoomIn)->trigger();
    EXPECT_GT(flat->currentValue(), fit);
    EXPECT_TRUE(viewer->horHudWindowController()->zoomOutButton()->isEnabled());
    window.menuItem(APMenuAction::ZoomOut)->trigger();
    // One step in and one step out must come back to the fit, which also switches Zoom Out off
    // again.
    EXPECT_FLOAT_EQ(flat->currentValue(), fit);
    EXPECT_FALSE(viewer->horHudWindowController()->zoomOutButton()->isEnabled());
    // The menu bar lies under the viewer: its zoom key works from the viewer's window.
    ASSERT_TRUE(uitest::activateWindow(viewer->fullScreenWindow()));
    QTest::keyClick(viewer->fullScreenWindow(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(flat->currentValue(), fit);
    // Commands fired by a stale shortcut check for themselves.
    window.menuNew();
    window.menuAbout();
    window.menuFitIn();
    // Lets an alert that was only queued come up before the count is read.
    drainEvents();
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_TRUE(window.pageSwitcher().bFullScreen());
    // Still above the fit, so menuFitIn() had no effect while the viewer was up.
    EXPECT_GT(flat->currentValue(), fit);
}

TEST_F(FullScreenViewer, ZoomCommandsReachTheVerticalWindow) {
    FullScreenWindowController* viewer = openViewer(APEngineVertical, paintedPanorama(500, 2000));
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    const float fit = flat->zoomMin();
    // Called directly and not through the menu item: the command itself must find the vertical
    // heads-up window as well as the horizontal one.
    window.menuZoomIn();
    EXPECT_GT(flat->currentValue(), fit);
    EXPECT_TRUE(viewer->verHudWindowController()->zoomOutButton()->isEnabled());
}

TEST_F(FullScreenViewer, AnyStoredLayoutIsShownAsTwentyFourBitRgb) {
    stitched(APEngineHorizontal, paintedPanorama(800, 200));
    QImage adjusted(800, 200, QImage::Format_ARGB32);
    adjusted.fill(QColor(220, 40, 40));
    // Replaces the stored result with a 32-bit image, so the viewer cannot share its pixels and
    // has to convert them.
    APPanoramaData::sharedAPPanoramaData().setResultBitmapRep(adjusted);
    window.menuFullScreen();
    FullScreenWindowController* viewer = window.fullScreenWindowController();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer->fullScreenWindow()));
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->bitmapRep().format(), QImage::Format_RGB888);
    PPImageView* canvas = flat->ppImageView();
    // The canvas may need several frames before it shows the picture, so the grab is repeated
    // until the colour fits. Red 220 against blue 40 would expose swapped channels, and the margin
    // of 8 allows for small drawing differences.
    ASSERT_TRUE(waitFor([&] {
        const QImage frame = uitest::grabImage(canvas);
        if (frame.isNull()) return false;
        const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        return std::abs(c.red() - 220) < 8 && std::abs(c.green() - 40) < 8 &&
               std::abs(c.blue() - 40) < 8;
    }));
}

TEST_F(FullScreenViewer, FromTheColourStepTheStitchedStyleStillChoosesTheView) {
    stitched(APEngine360, paintedPanorama(2400, 500));
    window.showEnhancementView();
    ASSERT_EQ(window.currentPage(), APPage::Enhancement);
    // With the bridge gone the viewer cannot ask it for the style. The 360 view below therefore
    // proves that the style is kept elsewhere.
    ASSERT_EQ(window.stitchEngine(), nullptr);  // the colour step ends the bridge
    window.windowController(nullptr, APFinishFullScreen);
    FullScreenWindowController* viewer = window.fullScreenWindowController();
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->fullScreenMOV(), nullptr);
    QTest::keyClick(viewer->fullScreenWindow(), Qt::Key_Escape);
    EXPECT_TRUE(viewerClosed());
}

TEST_F(FullScreenViewer, AStoreWithoutAResultPictureOpensAnEmptyViewerThatStillCloses) {
    stitched(APEngine360, paintedPanorama(800, 200));
    // A crop that holds no pixel of the stitched bitmap: no result picture.
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(paintedPanorama(800, 200),
                                                             {900, 0, 1000, 100});
    // The left edge of the crop, 900, lies beyond the 800 pixel wide bitmap, so nothing remains to
    // be cut out and the store reports null.
    ASSERT_EQ(APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), nullptr);
    window.windowController(nullptr, APFinishFullScreen);
    FullScreenWindowController* viewer = window.fullScreenWindowController();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->fullScreenMOV(), nullptr);
    EXPECT_EQ(viewer->fullScreenImageViewController(), nullptr);
    // There is no view to hold the focus, so the window itself has to handle the key; otherwise an
    // empty viewer could not be left by keyboard.
    QTest::keyClick(viewer->fullScreenWindow(), Qt::Key_Escape);
    EXPECT_TRUE(viewerClosed());
}

TEST_F(FullScreenViewer, ThePanToolsHandOnlyWhereThereIsSomethingToDrag) {
    FullScreenWindowController* viewer = openViewer(APEngineHorizontal);
    ASSERT_NE(viewer, nullptr);
    FullScreenImageViewController* flat = viewer->fullScreenImageViewController();
    PPZoomTool* tool = flat->zoomTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->cursor()->shape(), Qt::ArrowCursor);  // at the fit
    QTest::mouseClick(viewer->horHudWindowController()->zoomInButton(), Qt::LeftButton);
    // After the click the tool counts the pointer as being on the heads-up window, which takes
    // precedence over the hand although the picture can now be dragged.
    EXPECT_TRUE(tool->bInButton());
    EXPECT_EQ(tool->cursor()->shape(), Qt::ArrowCursor);  // the pointer is on the buttons
    tool->mouseMovedTo(QPointF(20, 20), QPointF(0, 0));   // away from them
    EXPECT_FALSE(tool->bInButton());
    EXPECT_EQ(tool->cursor()->shape(), Qt::OpenHandCursor);
    tool->mouseDownAt(QPointF(20, 20));
    EXPECT_EQ(tool->cursor()->shape(), Qt::ClosedHandCursor);
    const QPointF before = flat->ppImageView()->focus();
    // The second argument is the movement since the press: from (20, 20) to (60, 20) is (40, 0).
    tool->mouseDraggedTo(QPointF(60, 20), QPointF(40, 0));
    EXPECT_NE(flat->ppImageView()->focus(), before);
    tool->mouseUpAt(QPointF(60, 20));
    // Releasing goes back to the open hand and not to the arrow, because the picture is still
    // larger than its fit.
    EXPECT_EQ(tool->cursor()->shape(), Qt::OpenHandCursor);
}

TEST_F(FullScreenViewer, EachCommandOfTheResultPageReachesItsAction) {
    platform::ScriptedPanels panels;
    platform::ScriptedAlerts alerts;
    // Import is tried first, on the photo page, before a result exists; the other commands follow
    // on the result page.
    window.pageSwitcher().importPhotos();
    window.validateMenuItems();
    window.menuItem(APMenuAction::Import)->trigger();
    EXPECT_TRUE(waitFor([&] { return panels.count() == 1; }));

    stitched(APEngineHorizontal, paintedPanorama(2400, 500));
    APEditingViewController* result = window.editingViewController();
    ASSERT_NE(result, nullptr);
    // Refreshes the menu before each command, since the previous one may have changed what is
    // available. Triggering a disabled action does nothing, so the check keeps a later failure
    // from being put down to the action itself.
    const auto trigger = [&](APMenuAction a) {
        window.validateMenuItems();
        ASSERT_TRUE(window.menuItem(a)->isEnabled()) << static_cast<int>(a);
        window.menuItem(a)->trigger();
    };
    trigger(APMenuAction::ZoomIn);
    EXPECT_TRUE(result->zoomStatus(IIZoomMachine::kFitKey));
    EXPECT_TRUE(result->zoomStatus(IIZoomMachine::kZoomOutKey));
    trigger(APMenuAction::ZoomOut);
    EXPECT_FALSE(result->zoomStatus(IIZoomMachine::kZoomOutKey));
    trigger(APMenuAction::FitActual);
    // At actual size that command is spent, while fitting becomes available because a 2400 pixel
    // wide picture is not at its fit there.
    EXPECT_FALSE(result->zoomStatus(IIZoomMachine::kActualKey));
    EXPECT_TRUE(result->zoomStatus(IIZoomMachine::kFitKey));
    trigger(APMenuAction::FitIn);
    EXPECT_FALSE(result->zoomStatus(IIZoomMachine::kFitKey));

    // The scripted writer reports success and counts its calls, so the test sees that Save got
    // through without writing a picture.
    auto writer = std::make_shared<shelltest::ScriptedWriter>(APSaveWriter::Outcome::Written);
    APSaveManager::sharedAPSaveManager().setWriter(writer);
    trigger(APMenuAction::Save);
    EXPECT_TRUE(waitFor([&] { return writer->saves == 1; }));
    // The count goes up before the manager has finished, so the writer is taken away only after
    // the manager is idle.
    ASSERT_TRUE(waitFor([&] { return !APSaveManager::sharedAPSaveManager().isBusy(); }));
    APSaveManager::sharedAPSaveManager().setWriter(nullptr);

    trigger(APMenuAction::About);
    EXPECT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    drainEvents();
    // Clears the unsaved mark so that New can drop the result without a question, for which no
    // answer is scripted here.
    APSaveManager::sharedAPSaveManager().setIsNeedSave(false);
    trigger(APMenuAction::New);
    EXPECT_TRUE(waitFor([&] { return window.currentPage() == APPage::MediaSelection; }));
    EXPECT_FALSE(APPanoramaData::sharedAPPanoramaData().hasResult());
}

TEST_F(FullScreenViewer, HelpMenuPages) {
    std::vector<QUrl> opened;
    // Collects the addresses instead of starting a browser. TearDown removes this opener, as it
    // refers to a local vector.
    ZQVWindowController::setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
    window.validateMenuItems();
    for (APMenuAction a : {APMenuAction::Help, APMenuAction::FAQ, APMenuAction::Support})
        EXPECT_TRUE(window.menuItem(a)->isEnabled());
    EXPECT_EQ(window.menuItem(APMenuAction::FAQ)->text(), platform::IDS("IDS_MENU_FAQ"));
    EXPECT_EQ(window.menuItem(APMenuAction::Support)->text(), platform::IDS("IDS_MENU_CCS"));
    window.menuItem(APMenuAction::FAQ)->trigger();
    window.menuItem(APMenuAction::Support)->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], ZQVWindowController::faqUrl());
    EXPECT_EQ(opened[1].scheme(), "https");
    EXPECT_EQ(opened[1].path(), "/support");
    // The program's own guide page, as a file the browser can read.
    window.menuItem(APMenuAction::Help)->trigger();
    ASSERT_EQ(opened.size(), 3u);
    ASSERT_TRUE(opened[2].isLocalFile());
    // The guide is a resource inside the program, which another process cannot open. Help
    // therefore hands over a copy on disk, and its bytes are compared with the resource.
    QFile copy(opened[2].toLocalFile());
    QFile page(QStringLiteral(":/tarvisso/guide/index.html"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), page.readAll());
    // The copy belongs in the user's data directory, which is taken from the environment.
    EXPECT_TRUE(opened[2].toLocalFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

// --- looking at it ---------------------------------------------------------------------

class FullScreenLook : public FullScreenViewer {
  protected:
    // Stitches rendered views through the main window and waits for the result page.
    void stitchViews(const editingtest::StyleCase& layout, int32_t userStyle) {
        const QStringList views = editingtest::WriteViews(dir.Path(), layout);
        window.pageSwitcher().importPhotos();
        // A non-null return means that the stitch has begun. The result arrives later through the
        // event loop, so the page is waited for, with a long limit because real stitching takes
        // its time.
        ASSERT_NE(window.startStitch(views, userStyle), nullptr);
        ASSERT_TRUE(waitFor([&] { return window.currentPage() == APPage::Editing; }, 120000));
        ASSERT_NE(window.stitchEngine(), nullptr);
        // The caller names the layout twice, as the user's style and as the engine's. This checks
        // that the main window turned the one into the other.
        EXPECT_EQ(window.stitchEngine()->stitchStyle(), layout.style);
    }
    testhost::TempDir dir;
};

TEST_F(FullScreenLook, GrabsOfTheFlatViewAndTheTurningViewOfStitchedPanoramas) {
    stitchViews({"row_6", APEngineHorizontal, 6, 1, 260.0}, APStitchHorizontal);
    window.menuFullScreen();
    FullScreenWindowController* viewer = window.fullScreenWindowController();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer->fullScreenWindow()));
    ASSERT_NE(viewer->horHudWindowController(), nullptr);
    // Pointing at Zoom In shows the button lit.
    drainEvents();
    // Gives the window time to paint before the grab, which would otherwise catch an unfinished
    // frame.
    QTest::qWait(200);
    EXPECT_FALSE(uitest::writeGrab(viewer->fullScreenWindow(), "fullscreen_flat").isEmpty());
    // Two clicks go two tenths of the way from the fit to 2.0, enough for the second grab to
    // differ visibly from the first.
    QTest::mouseClick(viewer->horHudWindowController()->zoomInButton(), Qt::LeftButton);
    QTest::mouseClick(viewer->horHudWindowController()->zoomInButton(), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_FALSE(uitest::writeGrab(viewer->fullScreenWindow(), "fullscreen_flat_zoomed").isEmpty());
    QTest::mouseClick(viewer->horHudWindowController()->paranomaButton(), Qt::LeftButton);
    ASSERT_NE(viewer->fullScreenMOV(), nullptr);
    ASSERT_TRUE(waitFor([&] { return viewer->fullScreenMOV()->isPlay(); }));
    // Half a second of turning, so the grab shows the view in motion and not its starting
    // position.
    QTest::qWait(500);
    EXPECT_FALSE(uitest::writeGrab(viewer->fullScreenWindow(), "fullscreen_360_row").isEmpty());
    QTest::keyClick(viewer->fullScreenMOV()->qcView(), Qt::Key_Escape);
    EXPECT_TRUE(viewerClosed());
    drainEvents();
    EXPECT_FALSE(uitest::writeGrab(&window, "fullscreen_closed_result").isEmpty());
}

TEST_F(FullScreenLook, GrabOfAStitchedRingTurning) {
    stitchViews({"ring_8", APEngine360, 8, 1, 150.0}, APStitch360);
    window.menuFullScreen();
    FullScreenWindowController* viewer = window.fullScreenWindowController();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer->fullScreenWindow()));
    // A ring opens turning without a click, unlike the row above, and the flat grab is then
    // reached through the heads-up window.
    ASSERT_NE(viewer->fullScreenMOV(), nullptr);
    ASSERT_TRUE(waitFor([&] { return viewer->fullScreenMOV()->isPlay(); }));
    QTest::qWait(500);
    EXPECT_FALSE(uitest::writeGrab(viewer->fullScreenWindow(), "fullscreen_360_ring").isEmpty());
    QTest::mouseClick(viewer->paranomaHudWindowController()->showImageButton(), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_FALSE(uitest::writeGrab(viewer->fullScreenWindow(), "fullscreen_ring_flat").isEmpty());
    QTest::keyClick(viewer->fullScreenWindow(), Qt::Key_Escape);
    EXPECT_TRUE(viewerClosed());
}

}  // namespace

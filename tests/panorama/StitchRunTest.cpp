// The stitch run behind the stitching window, end to end on the real main window: photos the
// test renders and writes are stitched on the worker, the outcome reaches the main thread and
// the pages follow; cancels, refusals, quitting and posts that outlive their window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "APPanoramaData.h"
#include "APPanoramaViewController.h"
#include "APPhotoStitchingEngine.h"
#include "APSaveManager.h"
#include "APStitchRun.h"
#include "APTheme.h"
#include "Alerts.h"
#include "AppDelegate.h"
#include "EditingTestFiles.h"
#include "IIContentOverlay.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "Panels.h"
#include "RowName.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "TempDir.h"
#include "UserDefaults.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "ZQVWindowController.h"

namespace {

using editingtest::kH;
using editingtest::kW;
using editingtest::StyleCase;
using editingtest::WriteViews;
using uitest::drainEvents;
using uitest::waitFor;

// Most of these tests drive a real main window. The fixture writes three overlapping views,
// begin() starts a stitch on a worker thread, and the test then waits on the main thread until the
// stitching window closes. A test that needs the worker at a known point installs a Hold as the
// observer, which parks it at a chosen percentage until it is released or the run is cancelled.
// Results are read from the window, the shared panorama store and the count of live engine blocks,
// which must be back at zero after each fixture test.
const StyleCase kRow3{"horizontal_3", APEngineHorizontal, 3, 1, 260.0};

// Holds the worker at its first report at or above `percent` until the main thread lets go.
struct Hold {
    // Above every real percentage, so a Hold left at its default lets the worker pass. The three
    // fields are atomic because the worker and the main thread both use them.
    std::atomic<int> percent{101};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // Called on the worker for each report. With percent at 40, a report of 39 returns at once and
    // the first report of 40 or more waits here.
    void operator()(int shown, APStitchRun& run) {
        if (shown < percent || release) return;
        holding = true;
        // The cancel check lets a cancelled run finish although no one sets release. Without it, a
        // quit that waits for the worker would never return.
        while (!release && !run.isCancelStitching())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Setting release afterwards makes the hold work once: later reports of the same run,
        // which are also above percent, go straight through.
        holding = false;
        release = true;
    }
};

class StitchRun : public testing::Test {
  protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
    // with a window that was never made.
    void SetUp() override {
        ASSERT_TRUE(shelltest::startShellTest());
        window = std::make_unique<ZQVWindowController>();
        window->show();
        // The visibility checks, clicks and key presses of the tests need a window that is really
        // on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        views = WriteViews(dir.Path(), kRow3);
        ASSERT_EQ(views.size(), 3);
        // The program's order is not the scene's: the engine puts it right.
        photos = QStringList{views[2], views[0], views[1]};
    }
    // The order matters: the window goes first, then the events still queued get their turn, and
    // only then does the shell test end. The block count comes last, so whatever the window still
    // kept has been let go by then.
    void TearDown() override {
        window.reset();
        drainEvents();
        shelltest::endShellTest();
        EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), 0);
    }

    // Starts a stitch and records every percentage the progress bar shows.
    APPanoramaWindowController* begin(const QStringList& paths,
                                      int32_t style = APStitchHorizontal) {
        // A test may call begin() twice, and the figures of the first run must not mix with those
        // of the second.
        shown.clear();
        APPanoramaWindowController* stitching = window->startStitch(paths, style);
        // startStitch returns null when it refuses, as it does while another stitch is open. The
        // connection is made after the start, so a value set inside startStitch itself is not
        // recorded.
        if (stitching && stitching->panoramaViewController()) {
            QObject::connect(stitching->panoramaViewController()->progressBar(),
                             &QProgressBar::valueChanged,
                             [this](int value) { shown.push_back(value); });
        }
        return stitching;
    }
    // Gives up after 60 seconds and returns false, so callers wrap it in ASSERT_TRUE. The tests go
    // on reading the controller after it has closed, so it must not be deleted on closing.
    bool ended(APPanoramaWindowController* stitching) {
        return waitFor([&] { return !stitching->isOpen(); }, 60000);
    }
    // Nothing of a run is left: no worker, no engine block, no progress page.
    void expectNothingLeft(APPanoramaWindowController* stitching) {
        drainEvents();
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on, so this
        // guards just the lines below.
        ASSERT_NE(stitching->stitchWorker(), nullptr);
        EXPECT_FALSE(stitching->stitchWorker()->isRunning());
        EXPECT_EQ(stitching->panoramaViewController(), nullptr);
        EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), 0);
    }
    // Call this only after ended() returned true: the page, the store and the kept bridge are set
    // by the outcome, which arrives on the main thread.
    void expectSucceeded() {
        EXPECT_EQ(window->currentPage(), APPage::Editing);
        const APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
        ASSERT_NE(store.bitmapImageRep(), nullptr);
        // Two overlapping photos side by side span less than twice the width of one, so a wider
        // picture shows that the third was joined too.
        EXPECT_GT(store.bitmapImageRep()->width(), kW * 2);
        ASSERT_NE(window->stitchEngine(), nullptr);
        // The window keeps the bridge after a success, and its handle has to be alive still.
        EXPECT_TRUE(window->stitchEngine()->hasHandle());
    }

    // Declared before the window, so the alerts are scripted before the window is made and stay so
    // until after it is destroyed.
    platform::ScriptedAlerts alerts;
    std::unique_ptr<ZQVWindowController> window;
    testhost::TempDir dir;
    QStringList views;
    QStringList photos;
    // Filled by the progress bar's signal on the main thread, so it needs no lock.
    std::vector<int> shown;
};

// The user's style numbers and the engine's are two separate sets, so the mapping is checked for
// each of the four styles. The values 7 and -1, one above and one below the known styles, must
// fall back to horizontal.
TEST(StitchStyle, UserStylesMapToTheEngines) {
    struct Row {
        int32_t user;
        int engine;
    };
    for (const Row& row :
         {Row{APStitchHorizontal, APEngineHorizontal}, Row{APStitch360, APEngine360},
          Row{APStitchTile, APEngineTile}, Row{APStitchVertical, APEngineVertical},
          Row{7, APEngineHorizontal}, Row{-1, APEngineHorizontal}})
        EXPECT_EQ(APEngineStyleForUserStyle(row.user), row.engine) << row.user;
}

// Follows one stitch through its whole life: looked at while held, finished, saved, read back from
// disk and closed. The order counts, as each step uses the state the one before it left.
TEST_F(StitchRun, ThreePhotosBecomeTheStoredPanoramaBehindTheProgressWindow) {
    // Hold the worker half way to look at the window while it runs.
    auto hold = std::make_shared<Hold>();
    hold->percent = 40;
    // The lambda owns a share of the hold, so a report that comes late cannot reach a destroyed
    // one.
    window->setStitchObserver([hold](int percent, APStitchRun& run) { (*hold)(percent, run); });
    APPanoramaWindowController* stitching = begin(photos);
    ASSERT_NE(stitching, nullptr);
    EXPECT_TRUE(stitching->isOpen());
    // Under the cover nothing starts another stitch or changes the panorama.
    EXPECT_EQ(window->startStitch(photos, APStitchHorizontal), nullptr);
    EXPECT_FALSE(window->menuItem(APMenuAction::New)->isEnabled());
    EXPECT_FALSE(window->menuItem(APMenuAction::Import)->isEnabled());

    APPanoramaViewController* view = stitching->panoramaViewController();
    ASSERT_NE(view, nullptr);
    // Both conditions are needed. The worker sets holding before its figure has necessarily
    // reached the main thread, so the bar may still show a lower value when the hold begins.
    ASSERT_TRUE(waitFor([&] { return hold->holding && view->progress() >= 40; }, 60000));
    drainEvents();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->progressText(), QString::number(view->progress()) + QLatin1Char('%'));
    // Until the run succeeds the program's order stands: the worker writes nothing of ours.
    EXPECT_EQ(window->stitchPhotosArray(), photos);
    const QString grab = uitest::writeGrab(window.get(), "tarvisso-stitching-progress");
    EXPECT_FALSE(grab.isEmpty());
    // From here the worker runs on to the end. Without this, ended() would wait out its full
    // minute and fail.
    hold->release = true;

    ASSERT_TRUE(ended(stitching));
    expectSucceeded();
    const APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    // The crop is given in pixels of the stored picture, with right and bottom exclusive, so it
    // may reach the full width and height but not pass them.
    const tagRECT crop = store.bitmapRect();
    EXPECT_GE(crop.left, 0);
    EXPECT_GE(crop.top, 0);
    EXPECT_LE(crop.right, store.bitmapImageRep()->width());
    EXPECT_LE(crop.bottom, store.bitmapImageRep()->height());
    // Keeps an empty or very thin crop from passing the bounds checks above.
    EXPECT_GT(crop.bottom - crop.top, kH / 2);
    QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep();
    ASSERT_NE(result, nullptr);
    // The result is the cropped picture. A crop from 10 to 910 across, for example, must give a
    // result 900 wide.
    EXPECT_EQ(result->width(), crop.right - crop.left);
    EXPECT_EQ(result->height(), crop.bottom - crop.top);
    // The engine's order, written on the main thread after the success.
    ASSERT_EQ(window->stitchPhotosArray().size(), 3);
    // The middle view belongs in the middle whichever end the engine starts from. Before the
    // stitch this place held views[0], so the check fails if the new order was not written back.
    EXPECT_EQ(window->stitchPhotosArray()[1], views[1]);
    // The figure rose from the first text and ended at 100.
    ASSERT_FALSE(shown.empty());
    // valueChanged fires only when the value changes, so a sorted list here means that the figure
    // rose at every step.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 100);
    EXPECT_GT(shown.size(), 3u);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_TRUE(window->menuItem(APMenuAction::Save)->isEnabled());
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
    drainEvents();
    EXPECT_FALSE(stitching->stitchWorker()->isRunning());
    EXPECT_EQ(stitching->panoramaViewController(), nullptr);

    // Save as the user does: the Save command, a name typed without its extension in the panel.
    platform::ScriptedPanels panels;
    // The name has no extension on purpose: the file looked for below is pano.jpg, so the save has
    // to add it.
    const QString saved = QString::fromStdString(dir.Path()) + QStringLiteral("/pano");
    panels.choose({saved});
    window->menuItem(APMenuAction::Save)->trigger();
    const std::string written = (saved + QStringLiteral(".jpg")).toStdString();
    // The flag is cleared when the save is done, so the file can be read after this wait and not
    // before.
    ASSERT_TRUE(waitFor([&] { return !APSaveManager::sharedAPSaveManager().isNeedSave(); }, 20000));
    EXPECT_EQ(panels.count(), 1);
    // Reading the file back shows that a whole picture was written. Its size must equal that of
    // the result, which is still the same object because nothing has replaced the panorama.
    const imageio::ReadResult back = imageio::ReadImage(written);
    ASSERT_TRUE(back.Ok()) << back.error.message;
    EXPECT_EQ(back.image.width, result->width());
    EXPECT_EQ(back.image.height, result->height());
    EXPECT_EQ(alerts.count(), 0);

    // The kept bridge holds the engine's blocks until New drops it.
    window->closeEditingView();
    EXPECT_EQ(window->stitchEngine(), nullptr);
    EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), 0);
    window->setStitchObserver({});
}

// Two handles cannot live at the same time, so a kept bridge would leave the next run without an
// engine. The test puts a bridge in place by hand instead of running a full stitch first.
TEST_F(StitchRun, ThePreviousEngineHandleEndsOnTheMainThreadBeforeTheNextStitch) {
    window->pageSwitcher().importPhotos();
    // A bridge of an earlier stitch is still kept: its handle holds the engine's state.
    APStitchOutcome earlier;
    earlier.bridge = std::make_shared<APPhotoStitchingEngine>(APEngineHorizontal, 0);
    ASSERT_TRUE(earlier.bridge->hasHandle());
    // Moving the outcome leaves the test with no share of the bridge. If it kept one, the handle
    // would outlive the window's and block the stitch below.
    window->stitchSucceeded(std::move(earlier));
    ASSERT_NE(window->stitchEngine(), nullptr);

    APPanoramaWindowController* stitching = begin(photos);
    ASSERT_NE(stitching, nullptr);
    // Nothing waits between begin() and this check, so the old bridge must already be gone when
    // startStitch returns.
    EXPECT_EQ(window->stitchEngine(), nullptr);
    // The new bridge got the engine: the stitch succeeds.
    ASSERT_TRUE(ended(stitching));
    expectSucceeded();
}

struct CancelCase {
    const char* name;
    int percent;
    bool byButton;  // else Escape
};
// GoogleTest finds this by the namespace of CancelCase and prints the name in place of the raw
// bytes, so it has to stay in the same namespace as the type.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class StitchCancel : public StitchRun, public testing::WithParamInterface<CancelCase> {};

// Cancels a held run, checks that nothing of it shows in the window or the store, then runs a full
// stitch in the same window. The second run would fail if the first still held the engine.
TEST_P(StitchCancel, ClosesTheWindowLeavesTheSelectionPageAndTheNextStitchSucceeds) {
    const CancelCase& c = GetParam();
    auto hold = std::make_shared<Hold>();
    // A percent of 0 holds the very first report, because no report is below it.
    hold->percent = c.percent;
    window->setStitchObserver([hold](int percent, APStitchRun& run) { (*hold)(percent, run); });
    APPanoramaWindowController* stitching = begin(photos);
    ASSERT_NE(stitching, nullptr);
    ASSERT_TRUE(waitFor([&] { return hold->holding.load(); }, 60000));
    if (c.byButton) {
        // The page pointer is fetched anew on every turn and checked for null, since the page and
        // its button may not be up yet when the worker is already holding.
        ASSERT_TRUE(waitFor([&] {
            return stitching->panoramaViewController() &&
                   stitching->panoramaViewController()->cancelButton()->isVisible();
        }));
        QTest::mouseClick(stitching->panoramaViewController()->cancelButton(), Qt::LeftButton);
    } else {
        // The key goes to the widget that has the focus, as a user's key press would, so this also
        // checks that Escape is handled from there.
        QWidget* focus = window->focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    // The flag is set within the click or key press itself. The held worker polls it and leaves
    // the hold without release being set here.
    EXPECT_TRUE(stitching->isCancelStitching());
    ASSERT_TRUE(ended(stitching));

    EXPECT_EQ(window->currentPage(), APPage::MediaSelection);
    QWidget* selection = window->pageView(APPage::MediaSelection);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->isVisible());
    EXPECT_TRUE(selection->isEnabled());
    EXPECT_EQ(window->stitchPhotosArray(), photos);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(window->stitchEngine(), nullptr);
    EXPECT_FALSE(APPanoramaData::sharedAPPanoramaData().hasResult());
    EXPECT_TRUE(window->menuItem(APMenuAction::Import)->isEnabled());
    expectNothingLeft(stitching);

    window->setStitchObserver({});
    APPanoramaWindowController* next = begin(photos);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(ended(next));
    expectSucceeded();
}

// The button and Escape take turns along the run: the button at the first report and at 50, Escape
// at 25 and 85. Each way is thus tried both early and late.
INSTANTIATE_TEST_SUITE_P(SampledPoints, StitchCancel,
                         testing::Values(CancelCase{"first_report", 0, true},
                                         CancelCase{"quarter", 25, false},
                                         CancelCase{"half", 50, true},
                                         CancelCase{"late", 85, false}),
                         RowName());

struct RefusalCase {
    const char* name;
    // The key chooses the photos or the engine state that bring about the refusal, and also the
    // text the alert is compared with.
    const char* key;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StitchRefusal : public StitchRun, public testing::WithParamInterface<RefusalCase> {};

// Each case makes the run fail in a different way, holds the alert open to look at the window
// behind it, then answers it and checks that the window closes without a panorama.
TEST_P(StitchRefusal, ShowsItsMessageOnTheStitchingWindowAndReturnsToTheSelectionPage) {
    const RefusalCase& c = GetParam();
    QStringList refused;
    const QString key = QString::fromLatin1(c.key);
    // Another handle lives (not the program's): the run's bridge gets none.
    std::unique_ptr<APPhotoStitchingEngine> holder;
    if (key == QLatin1String("IDS_STITCH_FAILED")) {
        holder = std::make_unique<APPhotoStitchingEngine>(APEngineHorizontal, 0);
        ASSERT_TRUE(holder->hasHandle());
        refused = photos;
    } else if (key == QLatin1String("IDS_SIZE_ERROR")) {
        const std::string small = dir.Path() + "/small.png";
        // WritePng returns its error, so false here means that the file was written.
        ASSERT_FALSE(imageio::WritePng(small, imageio::MakeRgbImage(150, 150)));
        // The first photo is a usable one, so the small one alone has to cause the refusal.
        refused = {views[0], QString::fromStdString(small)};
    } else {
        // Views of an unrelated scene share nothing with the first.
        const QStringList other = WriteViews(dir.Path(), kRow3, 77);
        refused = {views[0], other[2]};
    }
    // Keeps the alert open until answerPending, which gives the test time to look at the window
    // underneath.
    alerts.setHoldUnscripted(true);
    APPanoramaWindowController* stitching = begin(refused);
    ASSERT_NE(stitching, nullptr);
    ASSERT_TRUE(waitFor([&] { return alerts.hasPending(); }, 60000));
    const platform::AlertRequest& asked = alerts.last();
    // The alert must belong to the stitching overlay and not to the main window as a whole.
    EXPECT_EQ(asked.window.data(), stitching->overlay());
    EXPECT_EQ(asked.buttons, QStringList{platform::IDS("IDS_OK")});
    EXPECT_TRUE(asked.informative.isEmpty());
    const QString format = platform::Strings::get(key);
    ASSERT_FALSE(format.isEmpty());
    // This text has a %@ placeholder that the program fills in, so it cannot be compared whole.
    // Only its first character is, together with the placeholder being gone and the message not
    // being the general failure.
    if (key == QLatin1String("IDS_NOT_OVERLAP")) {
        EXPECT_TRUE(asked.message.startsWith(format.left(1)));
        EXPECT_FALSE(asked.message.contains(QLatin1String("%@")));
        EXPECT_NE(asked.message, platform::IDS("IDS_STITCH_FAILED"));
    } else {
        EXPECT_EQ(asked.message, format);
    }
    // While the message is up the window is still there, its progress page gone.
    EXPECT_TRUE(stitching->isOpen());
    drainEvents();
    EXPECT_EQ(stitching->panoramaViewController(), nullptr);
    // Answers with button 0, the OK that is the only one. The window stays open until this answer,
    // so ended() is waited for afterwards.
    ASSERT_TRUE(alerts.answerPending(0));
    ASSERT_TRUE(ended(stitching));
    EXPECT_EQ(window->currentPage(), APPage::MediaSelection);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(window->stitchEngine(), nullptr);
    EXPECT_FALSE(window->menuItem(APMenuAction::Save)->isEnabled());
    EXPECT_FALSE(APSaveManager::sharedAPSaveManager().isNeedSave());
    expectNothingLeft(stitching);
}

INSTANTIATE_TEST_SUITE_P(Engine, StitchRefusal,
                         testing::Values(RefusalCase{"too_small", "IDS_SIZE_ERROR"},
                                         RefusalCase{"unrelated", "IDS_NOT_OVERLAP"},
                                         RefusalCase{"no_engine_handle", "IDS_STITCH_FAILED"}),
                         RowName());

TEST_F(StitchRun, QuittingCancelsTheRunningStitchAndJoinsItsWorker) {
    AppDelegate delegate;
    delegate.setWindowController(window.get());
    bool workerGoneAtQuit = false;
    // Declared before the terminator because the lambda captures it by reference and reads it at
    // quit, long after begin() has filled it in.
    APPanoramaWindowController* stitching = nullptr;
    // Stands in for leaving the application and notes whether the worker had stopped by the moment
    // the program would have ended.
    delegate.setTerminator(
        [&] { workerGoneAtQuit = stitching && !stitching->stitchWorker()->isRunning(); });
    auto hold = std::make_shared<Hold>();
    hold->percent = 10;
    window->setStitchObserver([hold](int percent, APStitchRun& run) { (*hold)(percent, run); });
    stitching = begin(photos);
    ASSERT_NE(stitching, nullptr);
    ASSERT_TRUE(waitFor([&] { return hold->holding.load(); }, 60000));
    window->quitMeunItem()->setEnabled(true);
    // The worker is still parked at this point and release is not set, so terminate() can get past
    // it only by cancelling the run.
    delegate.terminate();
    EXPECT_TRUE(workerGoneAtQuit);
    EXPECT_TRUE(stitching->isCancelStitching());
    // The worker has stopped already, but the window closes later, once the main thread handles
    // its events.
    ASSERT_TRUE(ended(stitching));
    expectNothingLeft(stitching);
    window->setStitchObserver({});
}

// Uses APStitchRun directly, with a plain QObject as the receiver. The receiver is destroyed half
// way, and neither callback may run after that, although the worker goes on to its end.
TEST_F(StitchRun, PostsThatFindNoWindowDoNothingAndOnlyChangesArePosted) {
    // Not atomic: the worker counts, and the main thread reads only after waitForFinished. The
    // other two counters are touched by callbacks on the main thread.
    int reports = 0;
    int shownCalls = 0;
    int endedCalls = 0;
    auto target = std::make_unique<QObject>();
    std::atomic<bool> targetGone{false};
    std::atomic<bool> atHalf{false};
    APStitchRun run(
        photos, APEngineHorizontal, target.get(), [&](int) { ++shownCalls; },
        [&](APStitchOutcome) { ++endedCalls; });
    run.setWorkerObserver([&](int percent, APStitchRun&) {
        ++reports;
        // Reports below 50 pass. The first one at 50 or above waits until the receiver is gone, so
        // the later posts have nowhere to go.
        if (percent < 50) return;
        atHalf = true;
        while (!targetGone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    run.start();
    ASSERT_TRUE(waitFor([&] { return atHalf.load(); }, 60000));
    // Delivers what was posted up to the hold, so the count taken next is final for the time the
    // receiver was alive.
    drainEvents();
    const int shownBefore = shownCalls;
    EXPECT_GT(shownBefore, 0);
    // The integers from 0 through 50 are 51 values, so a higher count would mean that a repeated
    // figure was posted.
    EXPECT_LE(shownBefore, 51);
    // The receiver goes before the flag is set. The other way round, the worker could post to it
    // while it still existed, and the count below could change.
    target.reset();
    targetGone = true;
    ASSERT_TRUE(waitFor([&] { return !run.isRunning(); }, 60000));
    run.waitForFinished();
    drainEvents();
    EXPECT_EQ(shownCalls, shownBefore);
    EXPECT_EQ(endedCalls, 0);
    // Many more reports than shown integers: every repeat stayed on the worker.
    EXPECT_GT(reports, shownBefore);
    // The outcome found no one: its bridge went with the post.
    EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), 0);
    // A handle can be had only when no other is alive, so this shows that the dropped outcome took
    // its own with it.
    APPhotoStitchingEngine next(APEngineHorizontal, 0);
    EXPECT_TRUE(next.hasHandle());
}

}  // namespace

// The real main window under a display: start-up order, the start panel, quitting through the
// save question, covers over the content area, the hand-over of a second launch, logout.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <ostream>
#include <thread>

#include "APInstanceHandover.h"
#include "APPanoramaData.h"
#include "APSaveManager.h"
#include "APStitchWorker.h"
#include "APTheme.h"
#include "Alerts.h"
#include "AppDelegate.h"
#include "IIContentOverlay.h"
#include "IISpinner.h"
#include "Panels.h"
#include "QDWaitingWindowController.h"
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

// The 40 by 20 size agrees with the rectangle that stitchSucceeded() stores beside the picture;
// change both together.
QImage smallPanorama() {
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(QColor(90, 140, 200));
    return image;
}

// A stitch that succeeded: the result stored and the flags the stitch run sets.
void stitchSucceeded(ZQVWindowController& window) {
    // The picture is stored before the page calls, so a result already exists when the window is
    // told APFinishEdit. The tests rely on what this leaves behind: the need-save flag set, the
    // result page current, and Save and New enabled.
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(smallPanorama(), {0, 0, 40, 20});
    window.pageSwitcher().importPhotos();
    window.pageSwitcher().stitchRunSucceeded();
    window.windowController(nullptr, APFinishEdit);
}

// The save manager, the panorama data and the user defaults are shared by the whole process, so
// state set in one test could leak into the next. Setup and cleanup therefore belong in SetUp and
// TearDown, not in single tests.
class MainWindow : public testing::Test {
  protected:
    void SetUp() override {
        // Most tests want no guide sheet in the way.
        ASSERT_TRUE(shelltest::startShellTest());
    }
    void TearDown() override {
        // The save manager outlives the test, so a scripted writer set by a quitting test has to
        // be taken out again here. Events are drained last, so that work still queued by this test
        // does not run inside the next one.
        APSaveManager::sharedAPSaveManager().setWriter(nullptr);
        shelltest::endShellTest();
        drainEvents();
    }

    // A main window with its delegate; quitting is recorded instead of ending the tests.
    struct Program {
        // The terminator captures this, so a Program has to stay where it was built and must not
        // be copied or moved.
        Program() {
            delegate.setWindowController(&window);
            delegate.setTerminator([this] { ++terminated; });
        }
        // Members are destroyed in reverse order, so the window goes before the delegate that was
        // given its address.
        AppDelegate delegate;
        ZQVWindowController window;
        // A count rather than a flag, so that a quit carried out twice shows up as 2.
        int terminated = 0;
    };
};

// --- start-up ---------------------------------------------------------------------------

TEST_F(MainWindow, StartUpTitlesTheWindowAndEveryMenu) {
    Program p;
    p.delegate.applicationDidFinishLaunching();
    ZQVWindowController& w = p.window;
    EXPECT_EQ(ZQVWindowController::getInstance(), &w);
    EXPECT_EQ(w.windowTitle(), "Tarvisso");
    EXPECT_EQ(w.titleField()->text(), "Tarvisso");
    EXPECT_EQ(w.fileMenu()->title(), "File");
    EXPECT_EQ(w.editMenu()->title(), "Edit");
    EXPECT_EQ(w.viewMenu()->title(), "View");
    EXPECT_EQ(w.windowMenu()->title(), "Window");
    EXPECT_EQ(w.helpMenu()->title(), "Help");
    EXPECT_EQ(w.quitMeunItem()->text(), "Quit Tarvisso");
    EXPECT_EQ(w.menuItem(APMenuAction::About)->text(), "About Tarvisso");
    EXPECT_EQ(w.currentPage(), APPage::Wizard);
    // At start only Import, About and Help are on.
    EXPECT_TRUE(w.menuItem(APMenuAction::Import)->isEnabled());
    // The number printed on failure is the enum value of the action, which tells which round of
    // the loop failed.
    for (APMenuAction a : {APMenuAction::New, APMenuAction::Save, APMenuAction::Print,
                           APMenuAction::FullScreen, APMenuAction::ZoomIn})
        EXPECT_FALSE(w.menuItem(a)->isEnabled()) << static_cast<int>(a);
    EXPECT_FALSE(APSaveManager::sharedAPSaveManager().isNeedSave());
    EXPECT_FALSE(w.pageSwitcher().isEnableFullScreenMenu());
}

TEST_F(MainWindow, AboutTellsTheProgramsName) {
    // Declared before the Program and therefore destroyed after it, so the scripted alerts are in
    // place for the window's whole life. The other tests with scripted alerts or panels keep this
    // order too.
    platform::ScriptedAlerts alerts;
    Program p;
    p.window.menuItem(APMenuAction::About)->trigger();
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, "Tarvisso");
    EXPECT_FALSE(alerts.last().informative.isEmpty());
    EXPECT_EQ(alerts.last().window, &p.window);
}

struct GuideCase {
    const char* name;
    int stored;  // -1 missing, 0 NO, 1 YES
    bool offered;
};

// googletest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of its raw bytes. It has to stay in the same namespace as GuideCase.
void PrintTo(const GuideCase& row, std::ostream* os) {
    *os << row.name;
}

// MainWindow already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in testing::Test a second time.
class GuideAtStartUp : public MainWindow, public testing::WithParamInterface<GuideCase> {};

TEST_P(GuideAtStartUp, OfferedHalfASecondLaterOnlyWhenWanted) {
    const GuideCase& c = GetParam();
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // A missing key and a stored NO are different cases: -1 removes the key and still expects the
    // guide, while 0 stores NO and expects none. The value is set before the Program exists, so
    // neither construction nor launch can see an older one.
    if (c.stored < 0)
        defaults.remove("NSGuide");
    else
        defaults.setBool("NSGuide", c.stored == 1);

    Program p;
    p.delegate.applicationDidFinishLaunching();
    // Never during start-up itself: a call scheduled half a second later.
    EXPECT_EQ(p.window.guideWindowController(), nullptr);
    // Whether the timer runs is what differs between the rows. The interval and the single-shot
    // setting are expected in all three, even in the "No" row where the timer stays idle.
    EXPECT_EQ(p.window.guideTimer()->isActive(), c.offered);
    EXPECT_EQ(p.window.guideTimer()->interval(), 500);
    EXPECT_TRUE(p.window.guideTimer()->isSingleShot());
    if (c.stored < 0) {
        EXPECT_TRUE(defaults.contains("NSGuide"));  // the missing key is written
    }

    if (c.offered) {
        // The order of the conditions matters: the controller may still be null, and its window is
        // looked at only once it has been loaded.
        ASSERT_TRUE(waitFor([&] {
            GuideWindowController* guide = p.window.guideWindowController();
            return guide && guide->isWindowLoaded() && guide->window()->isVisible();
        }));
        QDialog* sheet = p.window.guideWindowController()->window();
        EXPECT_EQ(sheet->parentWidget(), &p.window);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        p.window.guideWindowController()->close();
        EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    } else {
        // Here a timeout is the success. The 800 ms are longer than the 500 ms of the timer, so a
        // guide that was wrongly scheduled would turn up within the wait. The price is that a
        // passing "No" row waits the full time.
        EXPECT_FALSE(waitFor([&] { return p.window.guideWindowController() != nullptr; }, 800));
    }
}

INSTANTIATE_TEST_SUITE_P(Defaults, GuideAtStartUp,
                         testing::Values(GuideCase{"Missing", -1, true}, GuideCase{"Yes", 1, true},
                                         GuideCase{"No", 0, false}),
                         RowName());

// --- the start panel, end to end -----------------------------------------------------------

TEST_F(MainWindow, StartPanelAddPhotosAsksTheOpenPanel) {
    platform::ScriptedPanels panels;
    QTemporaryDir dir;
    // filePath() only builds a path and no file is created; the test compares path strings, not
    // picture contents.
    const QString photo = dir.filePath("a.jpg");
    panels.choose({photo});

    Program p;
    p.delegate.applicationDidFinishLaunching();
    // The geometry, the grab and the mouse click below need a window that is really on screen and
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    ISWizardViewController* panel = p.window.wizardViewController();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), p.window.moduleView()->rect());
    EXPECT_EQ(panel->windowController(), &p.window);
    EXPECT_EQ(panel->importButn()->text(), "Add Photos…");
    EXPECT_EQ(panel->orField()->text(), "or");
    EXPECT_FALSE(panel->dragTipField()->text().isEmpty());
    const QColor grey = QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    ASSERT_TRUE(panel->gradient().has_value());
    EXPECT_EQ(panel->gradient()->first, grey);
    EXPECT_EQ(panel->gradient()->second, grey);
    // The corner of the panel is the flat dark grey.
    const QImage shot = uitest::grabImage(panel);
    // The grab has 8 bits per channel while QColor keeps 16, so the 8-bit red values are compared
    // instead of whole colours. For a grey, one channel is enough.
    EXPECT_EQ(QColor(shot.pixel(3, 3)).red(), grey.red());

    // A real click rather than a call to import(), so the connection from the button to the open
    // panel is tested as well.
    QTest::mouseClick(panel->importButn(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return panels.count() == 1; }));
    const platform::PanelRequest& asked = panels.last();
    EXPECT_EQ(asked.kind, platform::PanelRequest::Kind::Open);
    EXPECT_EQ(asked.window, &p.window);
    EXPECT_TRUE(asked.multipleSelection);
    ASSERT_FALSE(asked.filters.empty());
    EXPECT_TRUE(asked.filters.front().extensions.contains("jpg"));
    EXPECT_TRUE(asked.filters.front().extensions.contains("tif"));
    // The chosen path arrives through the event loop, so it is waited for instead of being read
    // straight after the click.
    EXPECT_TRUE(waitFor([&] { return p.window.importedFiles() == QStringList{photo}; }));
}

TEST_F(MainWindow, StartPanelDoesNotOwnItsWindowController) {
    // Allocated by hand so that it can be deleted while the panel is still alive. Nobody resets
    // the panel's pointer afterwards; it has to become null through the delete itself.
    auto* window = new ZQVWindowController();
    ISWizardViewController panel;
    panel.setWindowController(window);
    delete window;
    EXPECT_EQ(panel.windowController(), nullptr);
    panel.import();  // asks nobody, and does not crash
}

// --- quitting ------------------------------------------------------------------------------

struct QuitCase {
    const char* name;
    bool unsaved;
    // Otherwise the index of the scripted button: 0 is Yes, 1 is No and 2 is Cancel, as the rows
    // below use them.
    int answer;  // -1: no question expected
    // What the scripted writer reports when a save is asked for; it matters only in the rows that
    // answer Yes.
    APSaveWriter::Outcome writes;
    bool quits;
};

void PrintTo(const QuitCase& row, std::ostream* os) {
    *os << row.name;
}

class Quitting : public MainWindow, public testing::WithParamInterface<QuitCase> {};

TEST_P(Quitting, CloseButtonQuitsThroughTheSaveQuestion) {
    const QuitCase& c = GetParam();
    platform::ScriptedAlerts alerts;
    // An answer is scripted only where a question is expected; the count checks below catch a
    // question too many.
    if (c.answer >= 0) alerts.answer(c.answer);
    // The test keeps its own share of the writer, so that it can read the number of saves after
    // the quit.
    auto writer = std::make_shared<shelltest::ScriptedWriter>(c.writes);
    APSaveManager::sharedAPSaveManager().setWriter(writer);

    Program p;
    p.delegate.applicationDidFinishLaunching();
    if (c.unsaved) stitchSucceeded(p.window);
    // Checks the preparation first, so that a wrong need-save flag is not mistaken for a fault in
    // quitting.
    ASSERT_EQ(APSaveManager::sharedAPSaveManager().isNeedSave(), c.unsaved);

    EXPECT_FALSE(p.window.close());  // the window stays; the quit decides
    // With nothing unsaved the quit completes inside close(), so the count is already 1 here
    // without any waiting.
    if (c.answer < 0) {
        EXPECT_EQ(p.terminated, 1);
        EXPECT_EQ(alerts.count(), 0);
        return;
    }
    // With a question the outcome comes later. In YesPanelCancelled, answer 0 calls the writer
    // once, the writer reports Cancelled, and the pending quit ends with terminated still 0.
    ASSERT_TRUE(waitFor([&] { return !p.delegate.isTerminationPending(); }));
    drainEvents();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::IDS("IDS_SAVE_FILE_WARN"));
    EXPECT_EQ(alerts.last().window, &p.window);
    EXPECT_EQ(p.terminated, c.quits ? 1 : 0);
    // Counts attempts, not files written: YesPanelCancelled expects 1 just as Yes does.
    EXPECT_EQ(writer->saves, c.answer == 0 ? 1 : 0);
    // Holds even in the rows that quit, because the recording terminator leaves the program and
    // its window alone.
    EXPECT_TRUE(p.window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Quitting,
    testing::Values(QuitCase{"NothingUnsaved", false, -1, APSaveWriter::Outcome::Written, true},
                    QuitCase{"Yes", true, 0, APSaveWriter::Outcome::Written, true},
                    QuitCase{"YesPanelCancelled", true, 0, APSaveWriter::Outcome::Cancelled, false},
                    QuitCase{"No", true, 1, APSaveWriter::Outcome::Written, true},
                    QuitCase{"Cancel", true, 2, APSaveWriter::Outcome::Written, false}),
    RowName());

TEST_F(MainWindow, QuittingFromTheCorrectionPagesStillAsks) {
    // Both passes build their own alerts and Program, but they share one save manager. Answering
    // Cancel leaves its need-save flag set when the second pass begins.
    for (bool pointPage : {false, true}) {
        platform::ScriptedAlerts alerts;
        alerts.answer(platform::SaveAnswer::Cancel);
        Program p;
        stitchSucceeded(p.window);
        p.window.showManualFineTuneView();
        if (pointPage) p.window.showFineTunePointView(false);
        // Save is off on these pages although a result is unsaved, so the quit must go by the
        // need-save flag and not by the state of the menu item.
        EXPECT_FALSE(p.window.menuItem(APMenuAction::Save)->isEnabled());
        p.window.quitMeunItem()->trigger();
        ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; })) << pointPage;
        ASSERT_TRUE(waitFor([&] { return !p.delegate.isTerminationPending(); }));
        EXPECT_EQ(p.terminated, 0);
        EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
    }
}

TEST_F(MainWindow, QuitWhileNewAsksItsQuestionAsksNothingMore) {
    platform::ScriptedAlerts alerts;
    // With no answer scripted, the question stays up until answerPending() is called. That leaves
    // time to send a second request while the first is still open.
    alerts.setHoldUnscripted(true);
    Program p;
    stitchSucceeded(p.window);
    // The order makes the case: New opens the question first and the close arrives while it is up.
    // The single answer then belongs to New, so No drops the result without quitting.
    p.window.menuNew();
    p.window.close();
    drainEvents();
    EXPECT_EQ(alerts.count(), 1);
    ASSERT_TRUE(alerts.answerPending(static_cast<int>(platform::SaveAnswer::No)));
    // New goes on; the quit was not taken and asks again next time.
    EXPECT_TRUE(waitFor([&] { return p.window.currentPage() == APPage::MediaSelection; }));
    EXPECT_EQ(p.terminated, 0);
    EXPECT_FALSE(APSaveManager::sharedAPSaveManager().isNeedSave());
    // The No has cleared the need-save flag, so this close has nothing to ask about and quits at
    // once, as in the NothingUnsaved row.
    p.window.close();
    EXPECT_EQ(p.terminated, 1);
}

TEST_F(MainWindow, SecondQuitWhileTheQuestionIsUpAsksNothingMore) {
    platform::ScriptedAlerts alerts;
    alerts.setHoldUnscripted(true);
    Program p;
    stitchSucceeded(p.window);
    // Here the quit owns the question. The second close and New both arrive while it is up and add
    // no question of their own, so a single No ends in one quit, with terminated at 1 and not 2.
    p.window.close();
    p.window.close();
    p.window.menuNew();
    drainEvents();
    EXPECT_EQ(alerts.count(), 1);
    ASSERT_TRUE(alerts.answerPending(static_cast<int>(platform::SaveAnswer::No)));
    EXPECT_TRUE(waitFor([&] { return p.terminated == 1; }));
}

// A worker that runs until it is cancelled.
class LoopingWorker : public APStitchWorker {
  public:
    // The thread starts in the initialiser and reads cancel_ at once. Members are initialised in
    // the order of their declaration, so the two flags must stay declared above thread_.
    LoopingWorker()
        : thread_([this] {
              while (!cancel_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              finished_ = true;
          }) {}
    // The flag is set before the join, as the loop would otherwise keep the destructor waiting
    // forever. The joinable() check covers a thread that waitForFinished() has already joined; a
    // std::thread destroyed while still joinable ends the process.
    ~LoopingWorker() override {
        cancel_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return !finished_; }
    // Sets the flag and returns; the loop sees it after its current sleep of about a millisecond.
    // A caller that needs the thread gone has to call waitForFinished() afterwards.
    void cancelStitching() override { cancel_ = true; }
    // Without an earlier cancel this blocks forever, since nothing else ends the loop. A second
    // call returns at once because the thread is no longer joinable.
    void waitForFinished() override {
        if (thread_.joinable()) thread_.join();
    }
    // Atomic because the test's thread and the worker's thread both use the flags without a lock.
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};

  private:
    // Keep this the last member, so that the flags exist before the thread runs.
    std::thread thread_;
};

TEST_F(MainWindow, QuittingCancelsTheStitchAndWaitsForItsWorker) {
    Program p;
    auto worker = std::make_shared<LoopingWorker>();
    APPanoramaWindowController* stitching = p.window.openStitchingWindow();
    stitching->setStitchWorker(worker);
    bool workerGoneAtQuit = false;
    // Replaces the counting terminator and samples finished_ at the moment of quitting. Reading it
    // after terminate() would prove less, as the worker might have ended in between.
    p.delegate.setTerminator([&] { workerGoneAtQuit = worker->finished_; });
    p.window.quitMeunItem()->setEnabled(true);
    p.delegate.terminate();
    EXPECT_TRUE(worker->cancel_);
    EXPECT_TRUE(workerGoneAtQuit);
    EXPECT_TRUE(stitching->isCancelStitching());
}

// --- covers over the content area -----------------------------------------------------------

TEST_F(MainWindow, StitchingWindowCoversTheContentAreaThroughResizes) {
    Program p;
    p.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    // Brings up the selection page first, which is the page expected to be disabled under the
    // cover and to return after the failure.
    p.window.pageSwitcher().importPhotos();
    APPanoramaWindowController* stitching = p.window.openStitchingWindow();
    IIContentOverlay* cover = stitching->overlay();
    ASSERT_NE(cover, nullptr);
    QWidget* content = p.window.moduleView();
    // Both rectangles are mapped to window coordinates before they are compared, so the check
    // holds whichever parents the cover and the content area have.
    auto covered = [&] {
        const QRect area(content->mapTo(&p.window, QPoint(0, 0)), content->size());
        return cover->isVisible() &&
               QRect(cover->mapTo(&p.window, QPoint(0, 0)), cover->size()) == area;
    };
    EXPECT_TRUE(waitFor(covered));
    // The sizes go up and then down, for instance from 1300x820 to 900x600, so a cover that only
    // grows would fail as well.
    for (QSize size : {QSize(1000, 700), QSize(1300, 820), QSize(900, 600)}) {
        p.window.resize(size);
        EXPECT_TRUE(waitFor(covered)) << size.width() << "x" << size.height();
    }
    // The pages and everything that starts engine or result work are off under the cover.
    EXPECT_FALSE(p.window.pageView(APPage::MediaSelection)->isEnabled());
    EXPECT_FALSE(p.window.menuItem(APMenuAction::Import)->isEnabled());
    // The window's keyboard goes to the cover (whether or not the window is active now).
    QWidget* focus = p.window.focusWidget();
    ASSERT_TRUE(focus == cover || cover->isAncestorOf(focus));

    // Escape reaches the stitching window.
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(stitching->isCancelStitching());

    // Code 3: the window goes, the selection page is back with its commands.
    p.window.windowController(stitching, APFinishStitchFailed);
    EXPECT_FALSE(stitching->isOpen());
    EXPECT_TRUE(p.window.pageView(APPage::MediaSelection)->isEnabled());
    EXPECT_TRUE(p.window.menuItem(APMenuAction::Import)->isEnabled());
    EXPECT_EQ(p.window.currentPage(), APPage::MediaSelection);
}

TEST_F(MainWindow, WaitWindowTurnsTheResultCommandsOffUntilItCloses) {
    Program p;
    p.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    stitchSucceeded(p.window);
    // Makes sure Save was on beforehand; otherwise finding it off under the wait window would
    // prove nothing.
    ASSERT_TRUE(p.window.menuItem(APMenuAction::Save)->isEnabled());
    auto* wait = new QDWaitingWindowController();
    bool offWhileUp = false;
    // Queued before startAnimation() because the checks must run from the events handled while
    // that call is still in progress. Placed after the call, they would look at a window whose
    // cover is already going away.
    QTimer::singleShot(0, &p.window, [&] {
        offWhileUp = waitFor([&] {
            return p.window.isCoverShown() && !p.window.menuItem(APMenuAction::Save)->isEnabled() &&
                   !p.window.menuItem(APMenuAction::New)->isEnabled() &&
                   !p.window.menuItem(APMenuAction::FullScreen)->isEnabled() &&
                   !p.window.pageView(APPage::Editing)->isEnabled();
        });
        // Called whatever the checks found, so that a failed wait ends in a failed expectation and
        // not in an animation that nobody stops.
        wait->endAnimation();
    });
    wait->startAnimation(&p.window);
    wait->close();
    wait->deleteLater();
    drainEvents();
    EXPECT_TRUE(offWhileUp);
    EXPECT_FALSE(p.window.isCoverShown());
    // Back on at once, without a menu being opened first (shortcuts work again).
    EXPECT_TRUE(p.window.menuItem(APMenuAction::Save)->isEnabled());
    EXPECT_TRUE(p.window.menuItem(APMenuAction::New)->isEnabled());
    EXPECT_TRUE(p.window.pageView(APPage::Editing)->isEnabled());
}

TEST_F(MainWindow, DroppedPagesGoLater) {
    Program p;
    stitchSucceeded(p.window);
    // A QPointer turns null when its widget is deleted, so the test can tell a hidden page from a
    // destroyed one without touching freed memory.
    QPointer<QWidget> result = p.window.pageView(APPage::Editing);
    ASSERT_TRUE(result);
    // As the result page's own New would: the page asks for its own drop.
    p.window.closeEditingView();
    EXPECT_TRUE(result);  // still alive inside its callback
    EXPECT_FALSE(result->isVisible());
    // Handling the queued events is what finally deletes the page. Deleting it inside
    // closeEditingView() would destroy it while its own code might still be on the call stack.
    drainEvents();
    EXPECT_FALSE(result);
    EXPECT_EQ(p.window.currentPage(), APPage::MediaSelection);
}

TEST_F(MainWindow, NewIsOffWhileTheFullScreenViewerIsOpen) {
    platform::ScriptedAlerts alerts;
    Program p;
    stitchSucceeded(p.window);
    EXPECT_TRUE(p.window.menuItem(APMenuAction::New)->isEnabled());
    p.window.windowController(nullptr, APFinishFullScreen);
    ASSERT_TRUE(p.window.pageSwitcher().bFullScreen());
    EXPECT_FALSE(p.window.menuItem(APMenuAction::New)->isEnabled());
    p.window.menuNew();  // a shortcut with a stale menu
    drainEvents();
    EXPECT_EQ(alerts.count(), 0);
    // No question and no page change: menuNew() has to refuse by itself and cannot count on the
    // disabled menu item to keep calls out.
    EXPECT_EQ(p.window.currentPage(), APPage::Editing);
    p.window.closeFullScreenWindow();
    p.window.validateMenuItems();
    EXPECT_TRUE(p.window.menuItem(APMenuAction::New)->isEnabled());
}

// --- the open-files request of a second launch, and logout ----------------------------------

TEST_F(MainWindow, SecondLaunchHandsItsPhotosToTheRunningWindow) {
    QTemporaryDir dir;
    Program p;
    APInstanceHandover running(dir.filePath("tarvisso.socket"));
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &APInstanceHandover::filesReceived, &p.delegate,
                     &AppDelegate::openFiles);
    // Both ends live in this one process and meet through the same socket path; this object plays
    // the second launch. The running side must be listening before the hand-over starts.
    APInstanceHandover second(dir.filePath("tarvisso.socket"));
    ASSERT_TRUE(second.handOver({"/photos/one.jpg", "/photos/two.jpg"}));
    // The list is compared as a whole, so the order of the photos counts too. The waiting lets the
    // running side handle its socket events.
    EXPECT_TRUE(waitFor([&] {
        return p.window.importedFiles() == QStringList({"/photos/one.jpg", "/photos/two.jpg"});
    }));
    // This test does not call applicationDidFinishLaunching(), so the window is not on screen
    // because of a normal start.
    EXPECT_TRUE(p.window.isVisible());
}

struct LogoutCase {
    const char* name;
    bool unsaved;
    // Whether the session allows questions to the user during logout.
    bool interaction;
    int answer;  // -1: no question
    // The expected return value of commitData(): true lets the logout go on, false holds it back.
    bool sessionEnds;
};

void PrintTo(const LogoutCase& row, std::ostream* os) {
    *os << row.name;
}

class Logout : public MainWindow, public testing::WithParamInterface<LogoutCase> {};

TEST_P(Logout, UnsavedPanoramaIsNeverLostWithoutTheQuestion) {
    const LogoutCase& c = GetParam();
    platform::ScriptedAlerts alerts;
    if (c.answer >= 0) alerts.answer(c.answer);
    Program p;
    if (c.unsaved) stitchSucceeded(p.window);
    // The result is needed on return, so the question is asked and answered inside the call and no
    // waiting follows. NobodyToAsk is unsaved but may not ask, so it expects false with 0 alerts;
    // Cancel also expects false, but after 1 alert.
    EXPECT_EQ(p.delegate.commitData(c.interaction), c.sessionEnds);
    EXPECT_EQ(alerts.count(), c.answer >= 0 ? 1 : 0);
    EXPECT_EQ(p.terminated, 0);  // the session ends the program, not the question
}

INSTANTIATE_TEST_SUITE_P(Session, Logout,
                         testing::Values(LogoutCase{"NothingUnsaved", false, true, -1, true},
                                         LogoutCase{"No", true, true, 1, true},
                                         LogoutCase{"Cancel", true, true, 2, false},
                                         LogoutCase{"NobodyToAsk", true, false, -1, false}),
                         RowName());

// --- pictures to look at ---------------------------------------------------------------------

TEST_F(MainWindow, GrabsOfTheStartPanelAndTheGuideSheet) {
    Program p;
    p.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    drainEvents();
    const QString start = uitest::writeGrab(&p.window, "tarvisso-start-panel");
    EXPECT_FALSE(start.isEmpty());
    // popup() returns at once, so the open menu can be grabbed; exec() would block here until the
    // menu closed.
    p.window.fileMenu()->popup(p.window.mapToGlobal(QPoint(0, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window.fileMenu()));
    EXPECT_FALSE(uitest::writeGrab(p.window.fileMenu(), "tarvisso-file-menu").isEmpty());
    p.window.fileMenu()->hide();

    platform::UserDefaults::standard().setBool("NSGuide", true);
    // Started by hand, so the sheet comes up whatever the defaults held at launch. If the timer is
    // already running, start() begins its interval again.
    p.window.guideTimer()->start();
    ASSERT_TRUE(waitFor([&] {
        GuideWindowController* guide = p.window.guideWindowController();
        return guide && guide->isWindowLoaded() && guide->window()->isVisible();
    }));
    QDialog* sheet = p.window.guideWindowController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The result is deliberately not checked: after 3 seconds the picture is taken even if the
    // spinner is still showing.
    waitFor([&] { return !p.window.guideWindowController()->waitingIndicator()->isVisible(); },
            3000);
    drainEvents();
    // The sheet is a window of its own: paint it over the main window where it stands.
    QImage composite = uitest::grabImage(&p.window);
    {
        // The inner block ends the painter before the image is written out below.
        QPainter painter(&composite);
        // The difference of the two global origins gives the sheet's place inside the grab: a
        // window at (100, 100) and a sheet at (250, 140) give (150, 40).
        const QPoint at = sheet->mapToGlobal(QPoint(0, 0)) - p.window.mapToGlobal(QPoint(0, 0));
        painter.drawImage(at, uitest::grabImage(sheet));
    }
    EXPECT_FALSE(uitest::writeImage(composite, "tarvisso-guide-sheet").isEmpty());
    p.window.guideWindowController()->close();
}

}  // namespace

// Peltrane's shell: the step switching, the quit and logout roads, the menus and the open-panel
// folders, with plain pages in place of the steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "GuideWindowController.h"
#include "IIAppDelegate.h"
#include "IIMainWindow.h"
#include "IISettings.h"
#include "Strings.h"
#include "UserDefaults.h"

using namespace peltrane;

namespace {

// Puts plain widgets and recording callbacks in place of the three steps, so the window and the
// delegate can be tested without building a mosaic. Tests set step3Answer and unsaved to steer
// step 3 and read the counters and the call list afterwards. The callbacks capture this, so a
// Shell must stay where it was made.
struct Shell {
    QWidget* pages[3] = {new QWidget, new QWidget, new QWidget};
    IIMainWindow window;
    IIAppDelegate delegate;
    int reloads = 0;
    int runs = 0;
    int quits = 0;
    uint64_t step3Answer = IITerminateNow;
    bool unsaved = false;
    std::vector<std::string> calls;

    Shell() {
        GuideWindowController::setShowGuide(false);
        IIMosaicStep mosaic;
        mosaic.view = pages[2];
        // The callbacks also add their names to one list, because two separate counters couldn't
        // show which of them ran first.
        mosaic.reloadData = [this] {
            ++reloads;
            calls.push_back("reloadData");
        };
        mosaic.runMosaic = [this] {
            ++runs;
            calls.push_back("runMosaic");
        };
        mosaic.terminate = [this] { return step3Answer; };
        mosaic.needSave = [this] { return unsaved; };
        // The pages have to be handed over before awakeFromNib(), after which the first page is
        // expected to show.
        window.setStepControllers(pages[0], pages[1], mosaic);
        delegate.setWindow(&window);
        delegate.setTerminator([this] { ++quits; });
        window.awakeFromNib();
    }
    // Asks isHidden() and not isVisible(): most of these tests don't show the window, and a child
    // of a window that isn't shown is never visible.
    std::vector<bool> visible() const {
        return {!pages[0]->isHidden(), !pages[1]->isHidden(), !pages[2]->isHidden()};
    }
};

}  // namespace

TEST(IIShell, StepSwitchingTable) {
    Shell shell;
    EXPECT_EQ(shell.visible(), (std::vector<bool>{true, false, false}));
    // The window takes the pages into its own view. As children they are deleted with it, which is
    // why Shell doesn't delete them.
    for (QWidget* page : shell.pages)
        EXPECT_EQ(page->parentWidget(), shell.window.controllerView());
    struct Case {
        uint64_t index;
        std::vector<bool> shown;
        int step;
        int reloads;
    };
    // The rows are one continuous walk, so their order matters and reloads is a running total: it
    // grows on each entry of step 3 and stays the same elsewhere. The unknown index 7 hides all
    // the pages and gives step -1.
    const Case cases[] = {
        {IIStepTiles, {false, true, false}, 1, 0},      {IIStepMosaic, {false, false, true}, 2, 1},
        {IIStepTiles, {false, true, false}, 1, 1},      {IIStepMosaic, {false, false, true}, 2, 2},
        {IIStepBackground, {true, false, false}, 0, 2}, {7, {false, false, false}, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        shell.window.switchViewContrller(c.index);
        EXPECT_EQ(shell.visible(), c.shown);
        EXPECT_EQ(shell.window.currentStep(), c.step);
        EXPECT_EQ(shell.reloads, c.reloads);
        EXPECT_EQ(shell.runs, c.reloads);
    }
    // Every entry of step 3 resets the panel before it builds.
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"reloadData", "runMosaic", "reloadData", "runMosaic"}));
}

TEST(IIShell, QuitAsksOnlyStepThree) {
    struct Case {
        uint64_t step;
        uint64_t step3Answer;
        int quits;
        bool waiting;
    };
    // The first two rows set step 3 to answer "later" and still expect the quit at once, which
    // shows that the answer isn't consulted while another step is on screen.
    const Case cases[] = {
        {IIStepBackground, IITerminateLater, 1, false},
        {IIStepTiles, IITerminateLater, 1, false},
        {IIStepMosaic, IITerminateNow, 1, false},
        {IIStepMosaic, IITerminateLater, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Shell shell;
        shell.window.switchViewContrller(c.step);
        shell.step3Answer = c.step3Answer;
        shell.delegate.terminate();
        EXPECT_EQ(shell.quits, c.quits);
        EXPECT_EQ(shell.delegate.isWaitingForReply(), c.waiting);
    }
}

TEST(IIShell, PendingQuitFollowsStepThreesReply) {
    for (bool reply : {false, true}) {
        Shell shell;
        shell.window.switchViewContrller(IIStepMosaic);
        shell.step3Answer = IITerminateLater;
        shell.delegate.terminate();
        shell.delegate.terminate();  // a second Quit asks nothing more
        shell.delegate.replyToApplicationShouldTerminate(reply);
        // The two calls of terminate() share one reply, so agreeing quits once, not twice.
        // Refusing also ends the waiting.
        EXPECT_EQ(shell.quits, reply ? 1 : 0);
        EXPECT_FALSE(shell.delegate.isWaitingForReply());
    }
}

TEST(IIShell, CloseButtonTakesTheQuitRoad) {
    Shell shell;
    shell.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window));
    shell.window.switchViewContrller(IIStepMosaic);
    shell.step3Answer = IITerminateLater;
    // The close event has to be refused while step 3 is undecided, so the window stays on screen
    // and the quit is left pending.
    shell.window.close();
    EXPECT_TRUE(shell.window.isVisible());
    EXPECT_TRUE(shell.delegate.isWaitingForReply());
    EXPECT_FALSE(shell.delegate.windowShouldClose());
    shell.delegate.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(shell.quits, 1);
}

TEST(IIShell, LogoutAnswersWithTheSaveQuestion) {
    struct Case {
        bool interact;
        bool unsaved;
        uint64_t answer;
        int reply;  // -1: none
        bool mayEnd;
    };
    // With interaction allowed, a "later" answer waits for the reply and returns it. Without
    // interaction, unsaved work refuses the logout at once and no reply is scheduled.
    const Case cases[] = {
        {true, false, IITerminateNow, -1, true},  {true, true, IITerminateLater, 1, true},
        {true, true, IITerminateLater, 0, false}, {false, true, IITerminateLater, -1, false},
        {false, false, IITerminateNow, -1, true},
    };
    for (const Case& c : cases) {
        Shell shell;
        shell.window.switchViewContrller(IIStepMosaic);
        shell.unsaved = c.unsaved;
        shell.step3Answer = c.answer;
        if (c.reply >= 0) {
            // commitData() returns only when it has the answer, so the reply must be queued
            // beforehand. It is delivered by the event loop while the call waits.
            QTimer::singleShot(0, [&shell, &c] {
                shell.delegate.replyToApplicationShouldTerminate(c.reply == 1);
            });
        }
        EXPECT_EQ(shell.delegate.commitData(c.interact), c.mayEnd);
        // A logout never quits by itself: the session ends the program.
        EXPECT_EQ(shell.quits, 0);
    }
}

TEST(IIShell, MenuTitlesAndHelpPages) {
    // The table and the display name are set before the Shell is built, because its window's texts
    // are read without any refresh. The %@ stands for the program's name.
    platform::Strings::setTable({{"IDS_MENU_FILE", "File"}, {"IDS_MENU_QUIT", "Quit %@"}});
    QApplication::setApplicationDisplayName(QStringLiteral("Peltrane"));
    Shell shell;
    EXPECT_EQ(shell.window.fileMenu()->title(), QStringLiteral("File"));
    EXPECT_EQ(shell.window.quitMenuItem()->text(), QStringLiteral("Quit Peltrane"));
    // A key without text shows the key.
    EXPECT_EQ(shell.window.helpMenu()->title(), QStringLiteral("IDS_MENU_HELP"));
    EXPECT_EQ(shell.window.windowTitle(), QStringLiteral("Peltrane"));
    QList<QUrl> opened;
    // Collects the addresses instead of opening a browser.
    IIMainWindow::setUrlOpener([&opened](const QUrl& url) { opened << url; });
    shell.window.menuHelp();
    shell.window.menuFAQ();
    shell.window.menuCCS();
    // The opener is shared and holds a reference to the local list. It is taken out before the
    // first ASSERT, which could leave the test early.
    IIMainWindow::setUrlOpener({});
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2].path(), QStringLiteral("/support"));
    EXPECT_NE(opened[0], opened[1]);
    platform::Strings::clear();
}

TEST(IIShell, TheWindowShowsTheProgramsIcon) {
    const QIcon icon = IIMainWindow::programIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage large = icon.pixmap(QSize(256, 256)).toImage();
    // QIcon::pixmap may return less than the requested size, so this checks that a 256 pixel
    // picture is really available.
    EXPECT_EQ(large.size(), QSize(256, 256));
    // A rounded tile: clear corners, an opaque middle.
    EXPECT_EQ(qAlpha(large.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(large.pixel(128, 128)), 255);
    Shell shell;
    EXPECT_FALSE(shell.window.windowIcon().isNull());
    // QIcon has no comparison operator, so the two icons are compared by the pictures they give at
    // one size.
    EXPECT_EQ(shell.window.windowIcon().pixmap(QSize(64, 64)).toImage(),
              icon.pixmap(QSize(64, 64)).toImage());
}

TEST(IIShell, SaveAndPrintOnlyWithAMosaicShown) {
    Shell shell;
    EXPECT_FALSE(shell.window.saveMenuItem()->isEnabled());
    // Showing step 3 is enough to enable the entries here; the page is a plain widget without a
    // mosaic.
    shell.window.switchViewContrller(IIStepMosaic);
    EXPECT_TRUE(shell.window.saveMenuItem()->isEnabled());
    EXPECT_TRUE(shell.window.printMenuItem()->isEnabled());
}

TEST(IISettings, FoldersDefaultToPicturesUntilChosen) {
    auto& defaults = platform::UserDefaults::standard();
    // The defaults are shared, stored settings. Removing both keys first makes sure that the
    // fallback is what gets read.
    defaults.remove(QLatin1String(IISettings::kBackgroundDirKey));
    defaults.remove(QLatin1String(IISettings::kTilesDirKey));
    EXPECT_EQ(IISettings::backgroundDir(), IISettings::pictureDirectory());
    EXPECT_EQ(IISettings::tilesDir(), IISettings::pictureDirectory());
    // Reading does not write the default back.
    EXPECT_FALSE(defaults.contains(QLatin1String(IISettings::kBackgroundDirKey)));
    IISettings::setBackgroundDir(QStringLiteral("/tmp/backgrounds"));
    IISettings::setTilesDir(QStringLiteral("/tmp/tiles"));
    EXPECT_EQ(IISettings::backgroundDir(), QStringLiteral("/tmp/backgrounds"));
    EXPECT_EQ(IISettings::tilesDir(), QStringLiteral("/tmp/tiles"));
    // Takes the test's folders out again, so that later readers of the same defaults don't find
    // them.
    defaults.remove(QLatin1String(IISettings::kBackgroundDirKey));
    defaults.remove(QLatin1String(IISettings::kTilesDirKey));
}

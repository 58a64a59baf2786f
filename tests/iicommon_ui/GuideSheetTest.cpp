/*
 * Exercises the guide sheet controller through its real widgets: the setting behind the check box,
 * the page load, link handling and closing. The fixture gives each test a small page in a
 * temporary folder and no stored setting. Loading finishes in the event loop, so the tests that
 * need its outcome wait until the spinner stops before they look at the page. Settings, strings
 * and the link opener are reached through static calls and outlive a single test, which is why the
 * fixture sets or resets them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "GuideWindowController.h"
#include "IISpinner.h"
#include "Strings.h"
#include "UserDefaults.h"
#include "WaitFor.h"

namespace {

const QString kKey = QStringLiteral("NSGuide");

class GuideSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::UserDefaults::standard().remove(kKey);
        platform::Strings::setTable({{"IDS_AC_DONTSHOWAGAIN", "Don't show this again"},
                                     {"IDS_AC_Close", "Close"},
                                     {"IDS_GUIDE_TITLE", "Getting started"},
                                     {"IDS_GUIDE_LOAD_FAILED", "The guide could not be opened."}});
        ASSERT_TRUE(folder.isValid());
        page = QUrl::fromLocalFile(folder.filePath(QStringLiteral("guide.html")));
        // Local to SetUp, so its destructor closes the file and flushes the text to disk before a
        // test body loads the page.
        QFile file(page.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<html><body><h1>Guide</h1><p>Add photos, then stitch.</p>"
            "<a href=\"https://example.org/more\">More</a></body></html>");
    }

    void TearDown() override {
        platform::UserDefaults::standard().remove(kKey);
        // A test's opener captures its local variables by reference; left installed, it would
        // refer to a dead stack frame in later tests.
        GuideWindowController::setLinkOpener({});
    }

    // The fallback is false, so true can come only from a value that was really stored; a missing
    // key reads false.
    bool storedShowGuide() { return platform::UserDefaults::standard().boolValue(kKey, false); }

    QTemporaryDir folder;
    QUrl page;
};

TEST_F(GuideSheetTest, AMissingKeyReadsYesAndIsWritten) {
    ASSERT_FALSE(platform::UserDefaults::standard().contains(kKey));
    // Reading has a side effect: with no key stored, the call answers true and also writes that
    // default.
    EXPECT_TRUE(GuideWindowController::showGuide());
    EXPECT_TRUE(platform::UserDefaults::standard().contains(kKey));
    EXPECT_TRUE(storedShowGuide());
}

TEST_F(GuideSheetTest, AStoredValueIsAnswered) {
    for (bool stored : {false, true, false}) {
        GuideWindowController::setShowGuide(stored);
        EXPECT_EQ(GuideWindowController::showGuide(), stored);
    }
}

TEST_F(GuideSheetTest, TheBoxMeansDontShowAgainAndEveryToggleWrites) {
    GuideWindowController::setShowGuide(false);
    GuideWindowController guide;
    guide.setGuidePage(page);
    QCheckBox* box = guide.window()->findChild<QCheckBox*>();
    ASSERT_EQ(box, guide.showGuideButn());
    EXPECT_FALSE(box->isChecked());  // unchecked whatever the setting holds
    EXPECT_EQ(box->text(), QStringLiteral("Don't show this again"));
    // The stored value is the inverse of the box: checking it stores false, meaning the guide is
    // not shown again.
    const struct {
        bool checked;
        bool stored;
    } toggles[] = {{true, false}, {false, true}, {true, false}, {false, true}};
    for (const auto& t : toggles) {
        // Each toggle lands in the file at once, also when the new state equals an older one.
        platform::UserDefaults::standard().remove(kKey);
        // Clicks 6 points from the left edge because a check box reacts only on its indicator and
        // label, and the widget may be wider than both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        ASSERT_EQ(box->isChecked(), t.checked);
        ASSERT_TRUE(platform::UserDefaults::standard().contains(kKey));
        EXPECT_EQ(storedShowGuide(), t.stored);
    }
}

TEST_F(GuideSheetTest, TheSpinnerTurnsUntilThePageHasLoaded) {
    GuideWindowController guide;
    guide.setGuidePage(page);
    // Called for its effect: the spinner is expected to turn as soon as this returns, before the
    // event loop has run.
    guide.window();
    EXPECT_TRUE(guide.waitingIndicator()->isAnimating());
    ASSERT_TRUE(uitest::waitFor([&] { return !guide.waitingIndicator()->isAnimating(); }));
    EXPECT_FALSE(guide.pageFailed());
    EXPECT_TRUE(guide.webView()->toPlainText().contains(QStringLiteral("Add photos")));
    EXPECT_EQ(guide.closeButn()->text(), QStringLiteral("Close"));
}

TEST_F(GuideSheetTest, APageThatFailsToLoadStopsTheSpinnerAndSaysSo) {
    GuideWindowController guide;
    guide.setGuidePage(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.html"))));
    QMainWindow main;
    main.resize(900, 640);
    main.show();
    // isVisible() is true only if the widget's ancestors up to its window are shown, so the label
    // check needs the sheet opened, not just built.
    guide.beginSheet(&main);
    ASSERT_TRUE(uitest::waitFor([&] { return !guide.waitingIndicator()->isAnimating(); }));
    EXPECT_TRUE(guide.pageFailed());
    EXPECT_TRUE(guide.failureLabel()->isVisible());
    EXPECT_EQ(guide.failureLabel()->text(), QStringLiteral("The guide could not be opened."));
    // Closing works after a failure as well.
    guide.close();
    EXPECT_FALSE(guide.window()->isVisible());
}

TEST_F(GuideSheetTest, LinksLeavingTheGuideGoToTheDesktopBrowser) {
    std::vector<QUrl> opened;
    GuideWindowController::setLinkOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    GuideWindowController guide;
    guide.setGuidePage(page);
    guide.window();
    ASSERT_TRUE(uitest::waitFor([&] { return !guide.waitingIndicator()->isAnimating(); }));
    emit guide.webView()->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/more")));
    EXPECT_EQ(guide.webView()->source(), page);  // the sheet stays on the guide
}

TEST_F(GuideSheetTest, TheCloseButtonEndsTheSheetAndTheCompletionRuns) {
    QMainWindow main;
    main.resize(900, 640);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    GuideWindowController guide;
    guide.setGuidePage(page);
    int completions = 0;
    guide.beginSheet(&main, [&] { ++completions; });
    EXPECT_TRUE(guide.window()->isVisible());
    EXPECT_EQ(guide.window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(guide.window()->parentWidget(), &main);
    QTest::mouseClick(guide.closeButn(), Qt::LeftButton);
    // No waiting in between: the completion has to run inside the click, and exactly once.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(guide.window()->isVisible());
}

}  // namespace

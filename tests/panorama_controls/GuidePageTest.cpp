/*
 * Opens the guide as a sheet over a main window, waits for its page to load, then checks the text
 * and title and saves a picture.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTextBrowser>

#include "GuideWindowController.h"
#include "IIGradientView.h"
#include "IISpinner.h"
#include "Strings.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

// Tarvisso's own guide page, as the program shows it at start-up.
TEST(TarvissoGuide, ThePageLoadsInTheSheet) {
    // Filled before the controller exists, so the texts are there whenever it looks them up; the
    // title check below expects the third entry.
    platform::Strings::setTable({{"IDS_AC_DONTSHOWAGAIN", "Don't show this again"},
                                 {"IDS_AC_Close", "Close"},
                                 {"IDS_GUIDE_TITLE", "Welcome to Tarvisso"}});
    QMainWindow main;
    auto* background = new IIGradientView;
    background->setGradientColor(QColor::fromRgbF(0.16f, 0.16f, 0.16f),
                                 QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    main.setCentralWidget(background);
    main.resize(1000, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    GuideWindowController guide;
    guide.beginSheet(&main);
    // The spinner stopping marks the end of loading. It does not tell success from failure, hence
    // the separate pageFailed() check.
    ASSERT_TRUE(uitest::waitFor([&] { return !guide.waitingIndicator()->isAnimating(); }));
    EXPECT_FALSE(guide.pageFailed());
    EXPECT_TRUE(guide.webView()->toPlainText().contains(QStringLiteral("Tarvisso")));
    EXPECT_EQ(guide.window()->windowTitle(), QStringLiteral("Welcome to Tarvisso"));
    uitest::writeGrab(guide.window(), "guide_sheet");
    guide.close();
}

}  // namespace

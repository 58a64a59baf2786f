/*
 * Drives the background page from picture file to engine: first the image source alone, which
 * turns, trims and renders a PNG, then the whole page with its alerts, file panel, Next button and
 * zoom. Test pictures carry their own coordinates in the colour channels, so one pixel tells which
 * stored pixel it came from. In the page tests a picture that opens ends up in the engine, while a
 * refused one raises an alert and leaves the engine as it was. Scripted alerts and panels answer
 * in place of the user.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Alerts.h"
#include "IIEditingViewController.h"
#include "IIImageSource.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "Orientation.h"
#include "Panels.h"
#include "PeltraneStepsFixtures.h"
#include "Strings.h"
#include "TessaraEngine.h"
#include "TessaraSource.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

using namespace peltrane_test;

namespace {

// Gives each test its own temporary folder, removed with the fixture, so file names can repeat
// between tests. The strings are set up before a page exists because expected texts are looked up
// through platform::IDS.
class BackgroundPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        usePeltraneStrings();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// The stored pixel an upright pixel comes from, as the image reader turns pictures.
QPoint readerStoredPoint(const imageio::RgbImage& stored, int orientation, int x, int y) {
    const imageio::UprightWalk walk = imageio::MakeUprightWalk(stored, orientation);
    // The walk is in bytes. Dividing by the stride gives the stored row, and the remainder over
    // three bytes per pixel gives the column: with a stride of 18, offset 39 is row 2, column 1.
    const int64_t offset = walk.origin + x * walk.stepX + y * walk.stepY;
    return QPoint(static_cast<int>((offset % stored.stride) / 3),
                  static_cast<int>(offset / stored.stride));
}

TEST_F(BackgroundPageTest, RenderTurnsEveryOrientationAsTheImageReaderDoes) {
    // Unequal sides expose a missing swap of width and height, and the odd height becomes an odd
    // width once the picture is turned.
    const int w = 6, h = 5;
    const QImage picture = gradientPicture(w, h);
    writePng(path("p.png"), picture);
    peltrane::IIImageSource source;
    ASSERT_TRUE(source.initWithPhoto(path("p.png").toStdString()));
    ASSERT_TRUE(source.open());
    // Only the size and stride of this image matter, as the walk is computed from them; its pixels
    // are never compared.
    imageio::RgbImage stored = imageio::MakeRgbImage(w, h);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const auto render = source.image(o);
        ASSERT_TRUE(render);
        int64_t uw = 0, uh = 0;
        source.imageSize(o, uw, uh);
        // Upright 5 x 6 for the turned ones: the odd width loses its last column.
        EXPECT_EQ(render->width, o >= 5 ? 4 : 6);
        EXPECT_EQ(render->height, o >= 5 ? 6 : 5);
        EXPECT_EQ(uw, render->width);
        EXPECT_EQ(uh, render->height);
        for (int y = 0; y < render->height; ++y) {
            for (int x = 0; x < render->width; ++x) {
                const QPoint s = readerStoredPoint(stored, o, x, y);
                const uint8_t* px = render->At(x, y);
                // Red holds the stored column and green the stored row, so each rendered pixel
                // names its origin. The loops stop at the trimmed width, which leaves the dropped
                // column out of the comparison.
                ASSERT_EQ(px[0], s.x()) << x << "," << y;
                ASSERT_EQ(px[1], s.y()) << x << "," << y;
            }
        }
    }
}

TEST_F(BackgroundPageTest, WidthIsEvenButNeverZero) {
    struct Case {
        int width;
        int shown;
    };
    // Rounding down to even would turn a width of 1 into 0, so that width is kept as it is.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{3001, 3000}}) {
        SCOPED_TRACE(c.width);
        writePng(path("w.png"), gradientPicture(c.width, 3));
        peltrane::IIImageSource source;
        ASSERT_TRUE(source.initWithPhoto(path("w.png").toStdString()));
        ASSERT_TRUE(source.open());
        int64_t uw = 0, uh = 0;
        source.imageSize(1, uw, uh);
        EXPECT_EQ(uw, c.shown);
        EXPECT_EQ(uh, 3);
        const auto render = source.image(1);
        ASSERT_TRUE(render);
        EXPECT_EQ(render->width, c.shown);
        EXPECT_EQ(render->height, 3);
        // The rightmost column of an odd width is the one dropped.
        EXPECT_EQ(render->At(c.shown - 1, 0)[0], (c.shown - 1) % 256);
    }
}

TEST_F(BackgroundPageTest, UnequalResolutionsRenderAtPixelSize) {
    writePng(path("dpi.png"), gradientPicture(40, 30), 72, 144);
    peltrane::IIImageSource source;
    ASSERT_TRUE(source.initWithPhoto(path("dpi.png").toStdString()));
    // Makes sure the unequal resolutions really reached the source, otherwise the size checks
    // below would prove nothing.
    EXPECT_NE(source.dpiWidth(), source.dpiHeight());
    ASSERT_TRUE(source.open());
    const auto render = source.image(1);
    ASSERT_TRUE(render);
    EXPECT_EQ(render->width, 40);
    EXPECT_EQ(render->height, 30);
    // The last pixel still reads its own coordinates, so neither axis was stretched to even out
    // the resolutions.
    EXPECT_EQ(render->At(39, 29)[0], 39);
    EXPECT_EQ(render->At(39, 29)[1], 29);
}

TEST_F(BackgroundPageTest, TransparencySurvivesIntoTheEngine) {
    // The page is given a pointer to the engine, so the engine is declared first and destroyed
    // last.
    mosaic::TessaraEngine engine;
    peltrane::IIEditingViewController page(nullptr, &engine);
    platform::ScriptedAlerts alerts;
    ASSERT_TRUE(page.openBackgroundFile(writePng(path("a.png"), gradientPicture(8, 4, 0))));
    const auto bk = engine.bkImage();
    ASSERT_TRUE(bk);
    EXPECT_TRUE(bk->hasAlpha());
    EXPECT_EQ(bk->image()->At(3, 2)[3], 0);
    // The picture on screen must keep its alpha as well, not just the copy in the engine.
    EXPECT_EQ(page.shownImage().pixelColor(3, 2).alpha(), 0);
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(BackgroundPageTest, NextOnlyWithAPictureAndUnreadableFilesAreReported) {
    mosaic::TessaraEngine engine;
    peltrane::IIEditingViewController page(nullptr, &engine);
    platform::ScriptedAlerts alerts;
    QSignalSpy next(&page, &peltrane::IIEditingViewController::nextRequested);
    EXPECT_FALSE(page.nextButn()->isEnabled());
    // Calls the handler directly, past the disabled button, so the handler itself has to refuse
    // when there is no picture.
    page.nextButnClicked();
    EXPECT_EQ(next.count(), 0);

    // Damaged before any picture: Next stays off, and the user hears why.
    const QString junk = writeJunk(path("broken.png"), 2000);
    EXPECT_FALSE(page.openBackgroundFile(junk));
    EXPECT_FALSE(page.nextButn()->isEnabled());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_TRUE(alerts.last().message.contains("broken.png"));

    ASSERT_TRUE(page.openBackgroundFile(writePng(path("good.png"), gradientPicture(40, 30))));
    EXPECT_TRUE(page.nextButn()->isEnabled());
    EXPECT_EQ(page.imageSizeField()->text(), QStringLiteral("40 x 30 ") + platform::IDS("IDS_PIX"));
    const auto first = engine.bkImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image()->width, 40);

    // Damaged after a good one: the good one stays.
    EXPECT_FALSE(page.openBackgroundFile(junk));
    EXPECT_EQ(alerts.count(), 2);
    EXPECT_TRUE(page.nextButn()->isEnabled());
    // Compares pointers: the engine must still hold the very same background, not an equal one
    // loaded again.
    EXPECT_EQ(engine.bkImage(), first);
    EXPECT_EQ(page.shownImage().width(), 40);
    EXPECT_EQ(page.imageSizeField()->text(), QStringLiteral("40 x 30 ") + platform::IDS("IDS_PIX"));

    // click() does nothing on a disabled button, so a count of 1 also confirms that the button is
    // live.
    page.nextButn()->click();
    EXPECT_EQ(next.count(), 1);
}

TEST_F(BackgroundPageTest, PicturesBeyondThePixelLimitAreRefused) {
    mosaic::TessaraEngine engine;
    peltrane::IIEditingViewController page(nullptr, &engine);
    platform::ScriptedAlerts alerts;
    // 60000 x 60000 is 3.6 billion pixels, or 14.4 GB at four bytes each.
    EXPECT_FALSE(page.openBackgroundFile(writeClaimingPng(path("bomb.png"), 60000, 60000)));
    EXPECT_FALSE(engine.bkImage());
    EXPECT_EQ(alerts.count(), 1);
}

TEST_F(BackgroundPageTest, PanelRemembersTheFolderOnlyWhenAccepted) {
    mosaic::TessaraEngine engine;
    peltrane::IIEditingViewController page(nullptr, &engine);
    platform::ScriptedPanels panels;
    QString remembered = QStringLiteral("/start");
    // The page reads and stores its folder through these two functions, so a local string can take
    // the place of a saved setting.
    page.setBackgroundDirAccess([&] { return remembered; }, [&](QString d) { remembered = d; });

    // The answer has to be scripted before the page opens its panel.
    panels.cancel();
    page.openBackground();
    QCoreApplication::processEvents();
    ASSERT_EQ(panels.count(), 1);
    EXPECT_EQ(panels.last().directory, QStringLiteral("/start"));
    EXPECT_FALSE(panels.last().allowOtherTypes);
    EXPECT_FALSE(panels.last().multipleSelection);
    EXPECT_FALSE(panels.last().chooseDirectories);
    EXPECT_EQ(remembered, QStringLiteral("/start"));
    EXPECT_FALSE(engine.bkImage());

    QDir(dir.path()).mkdir("second");
    const QString second = writePng(path("second/b.png"), gradientPicture(10, 6));
    panels.choose({second});
    page.openBackground();
    // The choice may be handled after openBackground returns, so wait for the engine to receive
    // the picture before checking the folder.
    ASSERT_TRUE(uitest::waitFor([&] { return engine.bkImage() != nullptr; }));
    EXPECT_EQ(remembered, dir.filePath("second"));
    ASSERT_TRUE(engine.bkImage());
    EXPECT_EQ(engine.bkImage()->image()->width, 10);
    // Opened once more and cancelled just to see which folder the panel starts in.
    panels.cancel();
    page.openBackground();
    EXPECT_EQ(panels.last().directory, dir.filePath("second"));
}

TEST_F(BackgroundPageTest, ZoomRunsThroughTheSharedZoomControl) {
    mosaic::TessaraEngine engine;
    peltrane::IIEditingViewController page(nullptr, &engine);
    page.resize(700, 520);
    page.show();
    // The fit factor depends on the room the page has, so it must be laid out and on screen before
    // a picture is opened.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(page.openBackgroundFile(writePng(path("big.png"), gradientPicture(1600, 1200))));
    // Held by reference, so every later check reads the current state, even after another picture
    // is opened.
    const IIZoomMachine& zoom = page.zoomControls()->machine();
    const float fit = zoom.sliderMinValue();
    EXPECT_EQ(zoom.zoomMode(), IIZoomMachine::ZoomFit);
    // A picture 1600 wide in a page 700 wide has to shrink, to about 0.44 at most.
    EXPECT_LT(fit, 1.0f);
    EXPECT_FLOAT_EQ(zoom.zoomFactor(), fit);
    page.zoomOutbtnClicked();
    // Zooming out while already fitted must not go below the slider's minimum.
    EXPECT_GE(zoom.zoomFactor(), fit);
    page.zoomInbtnClicked();
    EXPECT_GT(zoom.zoomFactor(), fit);
    page.zoomToActualAction();
    EXPECT_FLOAT_EQ(zoom.zoomFactor(), 1.0f);
    EXPECT_DOUBLE_EQ(page.imageView()->zoom(), 1.0);
    // A pinch well below the fit returns to fit mode.
    page.imageClipMagnify(page.imageClip(), -0.95);
    EXPECT_EQ(zoom.zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_FLOAT_EQ(zoom.zoomFactor(), fit);
    // A new picture starts fitted again.
    page.zoomToActualAction();
    ASSERT_TRUE(page.openBackgroundFile(writePng(path("small.png"), gradientPicture(100, 80))));
    EXPECT_EQ(zoom.zoomMode(), IIZoomMachine::ZoomFit);
    // 100 x 80 has room to spare, and fitting does not enlarge it, so the factor stops at 1.
    EXPECT_FLOAT_EQ(zoom.zoomFactor(), 1.0f);
    QCoreApplication::processEvents();
    uitest::writeGrab(&page, "peltrane_background_page");
}

}  // namespace

// The grid as drawn: thumbnail states, the selected cell's border, and whole-page grabs to look
// at (written to $TARVISSO_GRAB_DIR or the test's temporary folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "APImageBrowserCell.h"
#include "APImageBrowserModel.h"
#include "APImageBrowserView.h"
#include "APTheme.h"
#include "APThumbnailLoader.h"
#include "SelectionFixture.h"
#include "WidgetGrab.h"

using namespace selectiontest;

namespace {

// Adds to the selection fixture the application theme, a wait condition for thumbnails and a
// tolerant colour comparison, which the drawing tests share.
class GridLook : public SelectionTest {
  protected:
    // Runs once before the suite's first test, so every grab and colour probe here sees the themed
    // widgets.
    static void SetUpTestSuite() { APApplyTheme(*qApp); }

    // Asking for a state also starts the load of a record not asked for before, so this can be
    // polled until it holds. Failed counts as settled, otherwise a damaged photo would keep the
    // wait running until it gives up.
    static bool thumbnailsSettled(APMediaSelectionViewController& page) {
        for (const APImageItemPtr& r : page.images())
            if (page.thumbnailLoader()->state(r) == APThumbnailLoader::State::Loading) return false;
        return true;
    }

    // Compares channel by channel, so blending at an edge does not spoil a match. With the
    // default, a red of 100 matches 140 but not 141, and one channel too far off is enough to
    // fail.
    static bool near(QColor a, QColor b, int tolerance = 40) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

}  // namespace

TEST_F(GridLook, ThumbnailsLoadOnceAndFailedOnesAreMarked) {
    // A 4:3 source: the factor 0.4 takes 800 by 600 to 320 by 240, which is where the expected
    // thumbnail height of 240 comes from.
    const QString good = jpeg("good.jpg", 1, 800, 600);
    WriteText(path("bad.jpg"), "no picture here");
    APThumbnailLoader loader;
    const APImageItemPtr goodRecord = MakeRecord(good, base());
    const APImageItemPtr badRecord = MakeRecord(path("bad.jpg"), base());
    QSignalSpy changed(&loader, &APThumbnailLoader::thumbnailChanged);
    // The first question about a record is what sets its load going. Nothing else in this test
    // requests the thumbnails before the wait.
    EXPECT_EQ(loader.state(goodRecord), APThumbnailLoader::State::Loading);
    EXPECT_EQ(loader.state(badRecord), APThumbnailLoader::State::Loading);
    EXPECT_TRUE(loader.thumbnail(goodRecord.get()).isNull());
    ASSERT_TRUE(uitest::waitFor([&] {
        return loader.state(goodRecord) != APThumbnailLoader::State::Loading &&
               loader.state(badRecord) != APThumbnailLoader::State::Loading;
    }));
    EXPECT_EQ(loader.state(goodRecord), APThumbnailLoader::State::Ready);
    EXPECT_EQ(loader.state(badRecord), APThumbnailLoader::State::Failed);
    const QImage thumb = loader.thumbnail(goodRecord.get());
    EXPECT_EQ(thumb.size(), QSize(APThumbnailLoader::kMaxSide, 240));
    // Lets queued events run before counting, as a state may have changed before its signal was
    // delivered. Two records give two signals, so a failed load reports itself as well.
    uitest::drainEvents();
    EXPECT_EQ(changed.count(), 2);

    // A forgotten record loads again when asked.
    loader.forget(goodRecord.get());
    // The record was Ready a moment ago. Loading here shows that forget dropped the result and
    // that the question began a new load.
    EXPECT_EQ(loader.state(goodRecord), APThumbnailLoader::State::Loading);
    // Called with the reload possibly still under way, before the loader goes out of scope.
    loader.shutdown();
}

TEST_F(GridLook, CellSizesGrowWithTheZoomAndPicturesFitTheirFrame) {
    EXPECT_EQ(APImageBrowserCell::sideForZoom(0.0), APImageBrowserCell::kMinSide);
    EXPECT_EQ(APImageBrowserCell::sideForZoom(1.0), APImageBrowserCell::kMaxSide);
    // Zoom values outside 0 to 1 are clamped to the nearer end, so 7.0 gives the largest side and
    // -1.0 the smallest.
    EXPECT_EQ(APImageBrowserCell::sideForZoom(7.0), APImageBrowserCell::kMaxSide);
    EXPECT_EQ(APImageBrowserCell::sideForZoom(-1.0), APImageBrowserCell::kMinSide);
    // The width limits: 200 / 400 = 0.5 gives 200 by 150, and the 50 left over in height is halved
    // into a top offset of 25.
    EXPECT_EQ(APImageBrowserCell::fitRect({400, 300}, QRectF(0, 0, 200, 200)),
              QRectF(0, 25, 200, 150));
    // The height limits: 100 / 600 gives 50 by 100. The 150 left over in width is halved and added
    // to the frame's own x, 10 + 75 = 85.
    EXPECT_EQ(APImageBrowserCell::fitRect({300, 600}, QRectF(10, 0, 200, 100)),
              QRectF(85, 0, 50, 100));
}

TEST_F(GridLook, ASelectedPhotoHasABlueRoundedBorderAndOthersNone) {
    APMediaSelectionViewController page;
    page.resize(900, 560);
    ASSERT_TRUE(importAndWait(page, {jpeg("a.jpg", 1, 400, 300), jpeg("b.jpg", 2, 400, 300),
                                     jpeg("c.jpg", 3, 300, 400)}));
    page.show();
    // The cells must be laid out and painted before their rectangles and pixels mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Row 1 is b.jpg, with an unselected photo on either side to compare against.
    page.setSelectionIndexes({1}, false);
    ASSERT_TRUE(uitest::waitFor([&] { return thumbnailsSettled(page); }));
    uitest::drainEvents();

    APImageBrowserView* view = page.photoBrowserView();
    // Grabs the viewport and not the page, because visualRect gives positions in viewport
    // coordinates.
    const QImage grab = uitest::grabImage(view->viewport());
    const QSize cell = view->cell()->cellSize();
    const QColor blue = APImageBrowserCell::selectionBorderColor();
    for (int row = 0; row < 3; ++row) {
        const QRect item = view->visualRect(page.photoModel()->index(row));
        // The grid item may be wider than the cell drawn in it, and the cell is centred across it.
        // An item at x 10 and 200 wide with a 180 wide cell gives left = 20.
        const int left = item.x() + (item.width() - cell.width()) / 2;
        // Left and right edges at mid height, the top edge in the middle: on the border.
        const QPoint probes[] = {{left + 1, item.y() + cell.height() / 2},
                                 {left + cell.width() - 2, item.y() + cell.height() / 2},
                                 {left + cell.width() / 2, item.y() + 1}};
        for (const QPoint& p : probes) {
            // Probes are in logical pixels and the image in device pixels: at a ratio of 2, the
            // point (30, 40) is read at (60, 80).
            const double dpr = grab.devicePixelRatio();
            const QColor seen = grab.pixelColor(QPoint(int(p.x() * dpr), int(p.y() * dpr)));
            // Checks both ways: row 1 must show the blue, and rows 0 and 2 must not show it at any
            // probe.
            EXPECT_EQ(near(seen, blue), row == 1) << "row " << row << " at " << p.x() << ","
                                                  << p.y() << " saw " << seen.name().toStdString();
        }
    }
    uitest::writeGrab(&page, "selection-border");
}

TEST_F(GridLook, TwelvePhotosWithAFewSelected) {
    // Pixel size and base hue of one generated photo. Landscape and portrait shapes are mixed so
    // that the grab shows how each is fitted.
    struct Shot {
        int width, height, hue;
    };
    const Shot shots[] = {{1200, 800, 205}, {1200, 800, 30},  {800, 1200, 120}, {1200, 800, 280},
                          {1200, 675, 15},  {1200, 800, 190}, {900, 1200, 45},  {1200, 800, 330},
                          {1200, 800, 95},  {1200, 600, 220}, {1200, 800, 0},   {800, 1200, 260}};
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        // Names run from IMG_4210 to IMG_4221 and dates rise by 47 seconds, so row i is shot i.
        const QString name = path(QStringLiteral("IMG_%1.JPG").arg(4210 + i));
        WriteScenicJpeg(name, shots[i].width, shots[i].height, shots[i].hue, i + 3,
                        ExifDate(base().addSecs(i * 47)));
        files << name;
    }
    // Its load ends as Failed, which puts a marked cell among the good ones. The modification time
    // a day later dates the file behind the twelve photos.
    WriteText(path("IMG_4299.JPG"), "a damaged photo");
    SetModified(path("IMG_4299.JPG"), base().addDays(1));
    files << path("IMG_4299.JPG");

    QWidget window;
    window.resize(1180, 760);
    // The window is its parent and deletes it, so no separate cleanup is needed.
    auto* page = new APMediaSelectionViewController(&window);
    page->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    uitest::writeGrab(&window, "selection-empty");

    ASSERT_TRUE(importAndWait(*page, files));
    page->setSelectionIndexes({1, 2, 3, 6}, false);
    // Without this the grab could catch cells whose thumbnails are still loading.
    ASSERT_TRUE(uitest::waitFor([&] { return thumbnailsSettled(*page); }));
    uitest::drainEvents();
    EXPECT_TRUE(page->stitchButn()->isEnabled());
    const QString written = uitest::writeGrab(&window, "selection-grid");
    EXPECT_FALSE(written.isEmpty());

    // The smallest and the largest cells.
    for (const int zoom : {page->zoomSlider()->minimum(), page->zoomSlider()->maximum()}) {
        page->zoomSlider()->setValue(zoom);
        // Another cell size may bring other photos into view, so their thumbnails are waited for
        // again before each grab.
        ASSERT_TRUE(uitest::waitFor([&] { return thumbnailsSettled(*page); }));
        uitest::drainEvents();
        uitest::writeGrab(&window, QStringLiteral("selection-grid-zoom%1").arg(zoom));
    }
}

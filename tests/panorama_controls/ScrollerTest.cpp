/*
 * Checks the geometry, images and painting of a custom scroll bar, and the scroll view that uses
 * it. The knob rectangle is first tested as plain arithmetic, then the same numbers are looked for
 * in grabbed pixels: a knob nine pixels thick in a 15-pixel bar, starting at 3. The last tests
 * show a view with documents smaller and larger than itself.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <ostream>

#include "APScrollView.h"
#include "APScroller.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

// Here part is the space given to the knob and image the size of its middle image; only the
// image's size across the bar affects drawn.
struct NarrowCase {
    const char* name;
    QRectF part;
    QSizeF image;
    bool vertical;
    QRectF drawn;
};
void PrintTo(const NarrowCase& c, std::ostream* os) {
    *os << c.name;
}

class KnobNarrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(KnobNarrowing, TheKnobTakesTheMiddleImagesWidthCentredAcross) {
    const NarrowCase& c = GetParam();
    EXPECT_EQ(APScroller::knobDrawRect(c.part, c.image, c.vertical), c.drawn) << c.name;
}

// A 15-wide bar leaves (15 - 9) / 2 = 3 on each side. At 14 the half is 2.5, which rounds up to 3.
// The bar's own offset is added, 100 + 3 = 103, and the extent along the bar is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnobNarrowing,
    ::testing::Values(
        NarrowCase{"vertical 15 wide, middle 9", {0, 20, 15, 80}, {9, 4}, true, {3, 20, 9, 80}},
        NarrowCase{"vertical 14 wide rounds up", {0, 0, 14, 50}, {9, 4}, true, {3, 0, 9, 50}},
        NarrowCase{"horizontal 15 high", {30, 0, 60, 15}, {4, 9}, false, {30, 3, 60, 9}},
        NarrowCase{"offset bar", {100, 10, 15, 40}, {9, 4}, true, {103, 10, 9, 40}}));

TEST(Scroller, ItsImagesComeFromTheProgramsResources) {
    APScroller scroller(Qt::Vertical);
    EXPECT_EQ(scroller.knobImageM().width(), 9);
    for (const char* name : {"thumb_album_T", "thumb_album_M", "thumb_album_B", "thumb_albumH_T",
                             "thumb_albumH_M", "thumb_albumH_B", "scroll_tree_V", "scroll_tree_H"})
        EXPECT_FALSE(APScroller::resourceImage(QString::fromLatin1(name)).isNull()) << name;
    EXPECT_EQ(scroller.knobImageHM().height(), 9);
    // Compares addresses, not contents: both calls must return the same stored pixmap.
    EXPECT_EQ(&scroller.knobImageM(), &scroller.knobImageM());  // loaded once, kept
}

// The shape decides, not the constructor's orientation: the same scroller stops being vertical
// once it is wider than tall.
TEST(Scroller, VerticalWhenTallerThanWide) {
    APScroller scroller(Qt::Vertical);
    scroller.resize(15, 200);
    EXPECT_TRUE(scroller.isVertical());
    scroller.resize(200, 15);
    EXPECT_FALSE(scroller.isVertical());
}

class KnobDrawing : public ::testing::TestWithParam<Qt::Orientation> {};

TEST_P(KnobDrawing, TheKnobIsDrawnNineAcrossFromThree) {
    const bool vertical = GetParam() == Qt::Vertical;
    QWidget panel;
    APScroller scroller(GetParam(), &panel);
    scroller.setGeometry(0, 0, vertical ? 15 : 300, vertical ? 300 : 15);
    scroller.setRange(0, 100);
    // With Qt's usual proportion, a page of 100 over a range of 100 gives a knob about half the
    // bar long. At value 0 it starts at the near end, so position 60 falls on it.
    scroller.setPageStep(100);
    scroller.setValue(0);
    const QImage image = straight(uitest::grabImage(&scroller));
    // Across the middle of the knob: pixels only from 3 to 11.
    auto alphaAt = [&](int across) {
        return qAlpha(vertical ? image.pixel(across, 60) : image.pixel(60, across));
    };
    // Nine pixels from 3 end at 11, so 2 and 12 must be empty. The edge pixels need only some
    // opacity, while the centre must be clearly visible.
    EXPECT_EQ(alphaAt(2), 0);
    EXPECT_GT(alphaAt(3), 0);
    EXPECT_GT(alphaAt(7), 100);
    EXPECT_GT(alphaAt(11), 0);
    EXPECT_EQ(alphaAt(12), 0);
}

INSTANTIATE_TEST_SUITE_P(Orientations, KnobDrawing,
                         ::testing::Values(Qt::Vertical, Qt::Horizontal));

TEST(ScrollView, UncoveredAreasShowItsBackgroundColour) {
    APScrollView view;
    view.resize(300, 200);
    view.setBackgroundColor(QColor(28, 28, 30));
    auto* document = new QLabel;
    document->setAutoFillBackground(true);
    QPalette palette = document->palette();
    palette.setColor(QPalette::Window, QColor(200, 180, 40));
    document->setPalette(palette);
    // Narrower than the 300-wide view but taller than it, so x = 60 samples the document and x =
    // 200 the bare area beside it.
    document->resize(120, 600);
    document->setMinimumWidth(120);
    view.setWidget(document);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = straight(uitest::grabImage(&view));
    EXPECT_TRUE(nearColour(image.pixel(60, 100), QColor(200, 180, 40)));
    EXPECT_TRUE(nearColour(image.pixel(200, 100), QColor(28, 28, 30)));
    // The cast gives null for a plain QScrollBar, so this proves that the view installed its own
    // scrollers.
    EXPECT_NE(qobject_cast<APScroller*>(view.verticalScrollBar()), nullptr);
    EXPECT_NE(qobject_cast<APScroller*>(view.horizontalScrollBar()), nullptr);
    uitest::writeGrab(&view, "scroll_view");
}

}  // namespace

namespace {

// A photo grid larger than the view both ways: both image scrollers show.
class TileDocument : public QWidget {
  protected:
    // Tiles of 124 by 94 on steps of 140 by 110 leave 16-pixel gaps, and the colour shifts with
    // position so that neighbours differ.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int y = 12; y < height(); y += 110)
            for (int x = 12; x < width(); x += 140)
                painter.fillRect(x, y, 124, 94, QColor(70 + (x / 7) % 90, 90, 110 + (y / 9) % 80));
    }
};

TEST(ScrollView, BothScrollersShowOverALargeDocument) {
    APScrollView view;
    view.resize(420, 300);
    auto* document = new TileDocument;
    document->resize(900, 800);
    view.setWidget(document);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    // The bar is grabbed alone, so the pixel positions below count from its own corner, not the
    // view's.
    const QImage bar = straight(uitest::grabImage(view.horizontalScrollBar()));
    // The horizontal knob starts at the left end, nine pixels high from y = 3.
    EXPECT_GT(qAlpha(bar.pixel(20, 7)), 100);
    EXPECT_EQ(qAlpha(bar.pixel(20, 1)), 0);
    uitest::writeGrab(&view, "scroll_view_grid");
}

}  // namespace

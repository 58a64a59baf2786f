#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "APScrollView.h"
#include "APScroller.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

struct NarrowCase {
    const char* name;
    QRectF part;
    QSizeF image;
    bool vertical;
    QRectF drawn;
};

class KnobNarrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(KnobNarrowing, TheKnobTakesTheMiddleImagesWidthCentredAcross) {
    const NarrowCase& c = GetParam();
    EXPECT_EQ(APScroller::knobDrawRect(c.part, c.image, c.vertical), c.drawn) << c.name;
}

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
    EXPECT_EQ(&scroller.knobImageM(), &scroller.knobImageM());  // loaded once, kept
}

TEST(Scroller, VerticalWhenTallerThanWide) {
    APScroller scroller(Qt::Vertical);
    scroller.resize(15, 200);
    EXPECT_TRUE(scroller.isVertical());
    scroller.resize(200, 15);
    EXPECT_FALSE(scroller.isVertical());
}

TEST(Scroller, TheKnobIsDrawnNineWideFromX3) {
    QWidget panel;
    APScroller scroller(Qt::Vertical, &panel);
    scroller.setGeometry(0, 0, 15, 300);
    scroller.setRange(0, 100);
    scroller.setPageStep(100);
    scroller.setValue(0);
    const QImage image = straight(uitest::grabImage(&scroller));
    // Down the middle of the knob: pixels only in columns 3..11.
    const int row = 60;
    EXPECT_EQ(qAlpha(image.pixel(2, row)), 0);
    EXPECT_GT(qAlpha(image.pixel(3, row)), 0);
    EXPECT_GT(qAlpha(image.pixel(7, row)), 100);
    EXPECT_GT(qAlpha(image.pixel(11, row)), 0);
    EXPECT_EQ(qAlpha(image.pixel(12, row)), 0);
}

TEST(ScrollView, UncoveredAreasShowItsBackgroundColour) {
    APScrollView view;
    view.resize(300, 200);
    view.setBackgroundColor(QColor(28, 28, 30));
    auto* document = new QLabel;
    document->setAutoFillBackground(true);
    QPalette palette = document->palette();
    palette.setColor(QPalette::Window, QColor(200, 180, 40));
    document->setPalette(palette);
    document->resize(120, 600);
    view.setWidget(document);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = straight(uitest::grabImage(&view));
    EXPECT_TRUE(nearColour(image.pixel(60, 100), QColor(200, 180, 40)));
    EXPECT_TRUE(nearColour(image.pixel(200, 100), QColor(28, 28, 30)));
    EXPECT_NE(qobject_cast<APScroller*>(view.verticalScrollBar()), nullptr);
    EXPECT_NE(qobject_cast<APScroller*>(view.horizontalScrollBar()), nullptr);
    uitest::writeGrab(&view, "scroll_view");
}

}  // namespace

#include <gtest/gtest.h>

#include <QWidget>

#include "Geometry.h"

using platform::flipPoint;
using platform::flipRect;

namespace {

QRect fromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

TEST(Geometry, EngineCropRectangleInAResult1000PixelsHigh) {
    // Engine rectangle left 10, top 20, right 900, bottom 950 (y down) becomes left 10,
    // bottom 50, right 900, top 980 (y up).
    const QRect up = flipRect(fromEdges(10, 20, 900, 950), 1000);
    EXPECT_EQ(up.x(), 10);
    EXPECT_EQ(up.y(), 50);
    EXPECT_EQ(up.x() + up.width(), 900);
    EXPECT_EQ(up.y() + up.height(), 980);
}

TEST(Geometry, EngineOverlapRectangleAndCanvasPoint) {
    // The overlap (10, 20, 110, 80) in a panorama 1000 high is the canvas rectangle at
    // (10, 920) of size 100 x 60; the canvas point (30, 950) is (20, 30) in that overlap.
    const QRectF overlap = QRectF(fromEdges(10, 20, 110, 80));
    const QRectF canvas = flipRect(overlap, 1000.0);
    EXPECT_EQ(canvas, QRectF(10, 920, 100, 60));
    const QPointF engine = flipPoint(QPointF(30, 950), 1000.0) - overlap.topLeft();
    EXPECT_EQ(engine, QPointF(20, 30));
}

TEST(Geometry, FlippingTwiceGivesTheValueBack) {
    struct Case {
        QRectF rect;
        double height;
    };
    const Case cases[] = {{{0, 0, 400, 100}, 100},
                          {{12.5, 7.25, 30, 40.5}, 300},
                          {{-5, -5, 10, 10}, 0},
                          {{0, 0, 0, 0}, 77}};
    for (const Case& c : cases) {
        EXPECT_EQ(flipRect(flipRect(c.rect, c.height), c.height), c.rect);
        EXPECT_EQ(flipPoint(flipPoint(c.rect.topLeft(), c.height), c.height), c.rect.topLeft());
    }
    EXPECT_EQ(flipRect(QRect(3, 4, 5, 6), 50), QRect(3, 40, 5, 6));
    EXPECT_EQ(flipPoint(QPoint(3, 4), 50), QPoint(3, 46));
    EXPECT_EQ(platform::flipDelta(QPointF(2, -3)), QPointF(2, 3));
}

TEST(Geometry, WidgetFrameInItsParent) {
    QWidget parent;
    parent.resize(400, 300);
    QWidget child(&parent);
    // The save accessory's frame 0, 0, 400, 100 sits on the bottom edge.
    platform::setFrameYUp(&child, QRectF(0, 0, 400, 100));
    EXPECT_EQ(child.geometry(), QRect(0, 200, 400, 100));
    EXPECT_EQ(platform::frameYUp(&child), QRectF(0, 0, 400, 100));
    // Edges are rounded, so neighbouring fractional frames still meet.
    platform::setFrameYUp(&child, QRectF(10.4, 20.6, 99.6, 49.8));
    EXPECT_EQ(child.geometry(), QRect(10, 230, 100, 49));
}

// The control-point tool on a shown pane: points from the engine, checked reads, drags that
// keep a point on the photo, presses that pan, and markers that sit on their points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <climits>

#include "APCustomCurror.h"
#include "FineTuneTestSupport.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using finetunetest::ShownView;

// Two panes 400 x 300 side by side; pane 1 shows a photo of 400 x 300 at 1:1, so view points
// and image points are the same.
class ToolOnPane : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the null pointers below are
        // never used.
        if (!finetunetest::canvasAvailable()) GTEST_SKIP() << "no OpenGL on this display";
        // The gap is added to the window's width so that each pane gets exactly 400 pixels. The
        // assertions further down confirm this, since the tests' coordinates rely on a zoom of 1
        // with no offset.
        shown =
            std::make_unique<ShownView>(false, QSize(400 * 2 + PPFineTunePointView::kPaneGap, 300));
        pane = shown->view->imageView1();
        tool = shown->tool1.get();
        pane->setImage(finetunetest::flatImage(400, 300));
        pane->zoomToFit();
        ASSERT_EQ(pane->size(), QSize(400, 300));
        ASSERT_DOUBLE_EQ(pane->zoomValue(), 1.0);
        ASSERT_EQ(pane->imageRect(), QRectF(0, 0, 400, 300));
        // Rows count from the bottom of 300, so the image points are (100, 100), (250, 150) and
        // (300, 50). The tests below start from these values.
        const tagPOINT engine[3] = {{100, 200}, {250, 150}, {300, 250}};
        tool->setAlignPoints(engine, QSizeF(400, 300));
    }
    QPointF point(int i) const { return tool->points().at(static_cast<std::size_t>(i)); }
    // A press, one drag and a release in view points, as the canvas hands them on.
    void drag(QPointF from, QPointF to) {
        tool->mouseDownAt(from);
        // The second argument is the movement since the last event; with a single drag step it is
        // the whole way.
        tool->mouseDraggedTo(to, to - from);
        tool->mouseUpAt(to);
    }

    // Owns the window and both tools; the two pointers below only borrow from it.
    std::unique_ptr<ShownView> shown;
    PPFineTunePointChildView* pane = nullptr;
    PPFineTunePointTool* tool = nullptr;
};

TEST_F(ToolOnPane, EnginePointsTurnIntoImagePoints) {
    const tagPOINT engine[3] = {{100, 50}, {0, 0}, {10, 800}};
    tool->setAlignPoints(engine, QSizeF(1200, 800));
    EXPECT_EQ(point(0), QPointF(100, 750));
    EXPECT_EQ(point(1), QPointF(0, 800));
    EXPECT_EQ(point(2), QPointF(10, 0));
    // Despite taking engine points in setAlignPoints, the tool gives image points back: 750, not
    // 50.
    EXPECT_EQ(tool->getAlignPoints(0).x, 100);
    EXPECT_EQ(tool->getAlignPoints(0).y, 750);
    // No points: the size alone changes.
    tool->setAlignPoints(nullptr, QSizeF(600, 400));
    EXPECT_EQ(tool->imageSize(), QSizeF(600, 400));
    // The stored points aren't converted again for the new height; 750 stays although the photo is
    // now 400 high.
    EXPECT_EQ(point(0), QPointF(100, 750));
}

TEST_F(ToolOnPane, ReadsOutsideThePointsGiveZero) {
    // 3 is the first index past the end, and the extreme values catch range checks that add or
    // subtract before comparing.
    for (int index : {-1, 3, 4, INT_MAX, INT_MIN}) {
        EXPECT_EQ(tool->getAlignPoints(index).x, 0) << index;
        EXPECT_EQ(tool->getAlignPoints(index).y, 0) << index;
        EXPECT_EQ(tool->getActivePoint(index).x, 0) << index;
        EXPECT_EQ(tool->getActivePoint(index).y, 0) << index;
    }
    EXPECT_EQ(tool->getActivePoint(2).x, 300);
    EXPECT_EQ(tool->getActivePoint(2).y, 50);
}

TEST_F(ToolOnPane, WritesOutsideThePointsChangeNothing) {
    const std::vector<QPointF> before = tool->points();
    for (int index : {-1, 3, INT_MAX}) tool->setActivePointPos(index, tagPOINT{7, 7});
    EXPECT_EQ(tool->points(), before);
    // This call takes image points, so y = 8 is stored as it is and not flipped against the
    // height.
    tool->setActivePointPos(1, tagPOINT{7, 8});
    EXPECT_EQ(point(1), QPointF(7, 8));
}

TEST_F(ToolOnPane, AFractionalPointReadsTruncated) {
    // Half a view point at zoom 2 is a quarter pixel.
    pane->zoom(2.0);
    pane->setFocus(tool->viewPoint(point(0)));
    // Taken after the zoom and focus are set, since both affect where the point lies on the pane.
    // The offset of 2 puts the press inside the marker.
    const QPointF on = tool->viewPoint(point(0)) + QPointF(2, 2);
    drag(on, on + QPointF(1.5, 0.5));
    // At zoom 2 the drag of (1.5, 0.5) view points is (0.75, 0.25) pixels. The point keeps the
    // fraction; only reads through getAlignPoints cut it off.
    EXPECT_EQ(point(0), QPointF(100.75, 100.25));
    EXPECT_EQ(tool->getAlignPoints(0).x, 100);
    EXPECT_EQ(tool->getAlignPoints(0).y, 100);
}

struct DragCase {
    const char* name;
    QPointF target;  // where the drag would take point 0, in image points
    bool taken;
};

TEST_F(ToolOnPane, ADragKeepsThePointOnThePhotosPixels) {
    const DragCase cases[] = {
        {"to x = -1", {-1, 100}, false},
        {"to x = 0", {0, 100}, true},
        {"to the last column", {399, 100}, true},
        {"to x = width", {400, 100}, false},
        {"to y = 0", {100, 0}, false},
        {"to y = 1", {100, 1}, true},
        {"to y = height", {100, 300}, true},
        {"below the photo", {100, 301}, false},
    };
    for (const DragCase& c : cases) {
        // Put back each time, because an accepted drag would otherwise move the start of the next
        // case.
        tool->setActivePointPos(0, tagPOINT{100, 100});
        // Press inside the marker, a little off its corner, as a user does.
        const QPointF press(105, 104);
        // The point moves by the drag's distance and doesn't jump to the mouse, so the press's
        // offset of (5, 4) from the corner must not show in the result.
        drag(press, press + (c.target - QPointF(100, 100)));
        // A refused drag leaves the point where it was; it isn't pulled to the nearest edge.
        EXPECT_EQ(point(0), c.taken ? c.target : QPointF(100, 100)) << c.name;
        EXPECT_EQ(tool->getLatestActivePointIndex(), 0) << c.name;
    }
}

TEST_F(ToolOnPane, APressOutsideEveryMarkerPans) {
    pane->zoom(2.0);
    // The middle of the zoomed photo, so that it can move every way.
    pane->setFocus(QPointF(400, 300));
    const std::vector<QPointF> before = tool->points();
    ASSERT_EQ(pane->focus(), QPointF(400, 300));
    tool->mouseDownAt(QPointF(20, 20));
    EXPECT_EQ(tool->getLatestActivePointIndex(), -1);
    EXPECT_FALSE(tool->isPtRectBeDragged());
    // area() reads 0 away from the markers and 1 over one.
    EXPECT_EQ(tool->area(), 0);
    tool->mouseDraggedTo(QPointF(50, 60), QPointF(30, 40));
    tool->mouseUpAt(QPointF(50, 60));
    EXPECT_EQ(tool->points(), before);
    // The photo follows the mouse, so the focus moves the other way: 400 - 30 = 370 and 300 - 40 =
    // 260.
    EXPECT_EQ(pane->focus(), QPointF(370, 260));
}

TEST_F(ToolOnPane, OverlappingMarkersPickTheLowerIndex) {
    // Point 0 lies below and to the right of point 1, so the lower index can't win merely by being
    // nearer the top left corner.
    tool->setActivePointPos(0, tagPOINT{110, 105});
    tool->setActivePointPos(1, tagPOINT{100, 100});
    tool->mouseDownAt(QPointF(112, 108));
    EXPECT_EQ(tool->getLatestActivePointIndex(), 0);
    EXPECT_EQ(tool->area(), 1);
    tool->mouseUpAt(QPointF(112, 108));
    // (101, 101) is outside marker 0, which starts at x = 110, so this press reaches marker 1.
    tool->mouseDownAt(QPointF(101, 101));
    EXPECT_EQ(tool->getLatestActivePointIndex(), 1);
    tool->mouseUpAt(QPointF(101, 101));
}

TEST_F(ToolOnPane, APressTellsTheContainerWhichPaneIsActive) {
    EXPECT_EQ(shown->view->nActiveChildView(), 1);
    shown->view->imageView2()->setImage(finetunetest::flatImage(400, 300));
    shown->tool2->mouseDownAt(QPointF(5, 5));
    shown->tool2->mouseUpAt(QPointF(5, 5));
    EXPECT_EQ(shown->view->nActiveChildView(), 2);
    // (5, 5) is on none of pane 1's markers, so a press makes the pane active even when it hits no
    // marker.
    tool->mouseDownAt(QPointF(5, 5));
    tool->mouseUpAt(QPointF(5, 5));
    EXPECT_EQ(shown->view->nActiveChildView(), 1);
}

TEST_F(ToolOnPane, TheCursorSaysWhatAPressWouldDo) {
    tool->mouseMovedTo(QPointF(105, 104), QPointF());
    EXPECT_EQ(tool->area(), 1);
    ASSERT_TRUE(tool->cursor().has_value());
    EXPECT_EQ(tool->cursor()->shape(), APCustomCurror::crossCursor().shape());
    tool->mouseMovedTo(QPointF(20, 20), QPointF());
    EXPECT_EQ(tool->area(), 0);
    // At the fit there is nothing to pan, so empty space shows a plain arrow.
    EXPECT_EQ(tool->cursor()->shape(), Qt::ArrowCursor) << "at the fit";
    pane->zoom(2.0);
    // The zoom alone must change the cursor; no mouse movement comes in between.
    EXPECT_EQ(tool->cursor()->shape(), Qt::OpenHandCursor);
    tool->mouseDownAt(QPointF(20, 20));
    EXPECT_EQ(tool->cursor()->shape(), Qt::ClosedHandCursor);
    tool->mouseUpAt(QPointF(20, 20));
}

// Follows Qt's rules for mouse events: a move names no button as its cause, and `buttons` is the
// state after the event, so a release passes Qt::NoButton. sendEvent delivers at once, so results
// can be checked right after the call.
void sendMouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Goes through real widget events rather than the tool's own methods, so it also covers the path
// from the pane to the tool and the marker's box following its point.
TEST_F(ToolOnPane, DraggingAMarkerWithTheMouseMovesItsPoint) {
    ASSERT_TRUE(
        uitest::waitFor([&] { return tool->box(0) != nullptr && tool->box(0)->isVisible(); }));
    APImageBox* box = tool->box(0);
    const QPointF start = QPointF(box->geometry().topLeft()) + QPointF(8, 8);
    sendMouse(pane, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Five steps of (10, -6) add up to (50, -30), taking the point from (100, 100) to (150, 70).
    // The release comes at the last position and adds nothing.
    for (int step = 1; step <= 5; ++step)
        sendMouse(pane, QEvent::MouseMove, start + QPointF(10 * step, -6 * step), Qt::LeftButton);
    sendMouse(pane, QEvent::MouseButtonRelease, start + QPointF(50, -30), Qt::NoButton);
    EXPECT_EQ(point(0), QPointF(150, 70));
    EXPECT_EQ(tool->getAlignPoints(0).x, 150);
    EXPECT_EQ(tool->getAlignPoints(0).y, 70);
    // The point changes at once, but the box may be placed later, so its position is waited for.
    EXPECT_TRUE(uitest::waitFor([&] { return box->geometry().topLeft() == QPoint(150, 70); }));
}

TEST_F(ToolOnPane, MarkersSitOnTheirPointsAtEveryZoom) {
    for (double z : {1.0, 0.5, 1.5, 2.0}) {
        pane->zoom(z);
        pane->setFocus(QPointF(120, 90));
        for (int i = 0; i < 3; ++i) {
            const QPointF v = tool->viewPoint(point(i));
            // Widgets sit on whole pixels, so the expected place is the rounded view point.
            const QPoint want(qRound(v.x()), qRound(v.y()));
            EXPECT_TRUE(uitest::waitFor([&] {
                APImageBox* b = tool->box(i);
                // The size is the same at each zoom: markers move with the photo but don't grow
                // with it.
                return b != nullptr && b->geometry() == QRect(want, QSize(23, 22));
            })) << "zoom "
                << z << " point " << i;
        }
    }
}

TEST_F(ToolOnPane, MarkersShowOverTheCanvas) {
    ASSERT_TRUE(
        uitest::waitFor([&] { return tool->box(2) != nullptr && tool->box(2)->isVisible(); }));
    // A condition that is never true makes this a plain pause, giving the window time to paint
    // before it is grabbed.
    uitest::waitFor([] { return false; }, 100);
    const QImage grab = uitest::grabImage(shown->window.get());
    const qreal dpr = grab.devicePixelRatio();
    // The badge's amber middle, right and below the point.
    const QColor c = grab.pixelColor(QPoint(qRound((300 + 18) * dpr), qRound((50 + 12) * dpr)));
    EXPECT_GT(c.red(), 200);
    EXPECT_GT(c.green(), 140);
    EXPECT_LT(c.blue(), 90);
    // An empty pane shows none.
    EXPECT_FALSE(shown->tool2->box(0)->isVisible());
}

}  // namespace

namespace {

TEST(PointMarkers, NumberedPicturesHangFromTheirTopLeftCorner) {
    for (int n = 1; n <= 3; ++n) {
        const QImage one = APImageBox::markerImage(n, 1.0);
        // Scale 2 must give twice the pixels, 46 x 44, for dense displays.
        const QImage two = APImageBox::markerImage(n, 2.0);
        ASSERT_EQ(one.size(), QSize(23, 22)) << n;
        ASSERT_EQ(two.size(), QSize(46, 44)) << n;
        // The tip on the point, nothing in the opposite corners.
        EXPECT_GT(qAlpha(one.pixel(1, 1)), 128) << n;
        EXPECT_EQ(qAlpha(one.pixel(0, 21)), 0) << n;
        EXPECT_EQ(qAlpha(one.pixel(22, 0)), 0) << n;
    }
    EXPECT_NE(APImageBox::markerImage(1), APImageBox::markerImage(2));
    // Markers are numbered 1 to 3, so the numbers on either side give a null image.
    EXPECT_TRUE(APImageBox::markerImage(0).isNull());
    EXPECT_TRUE(APImageBox::markerImage(4).isNull());
    APImageBox box;
    box.setMarker(3);
    EXPECT_EQ(box.marker(), 3);
    EXPECT_EQ(box.image(), APImageBox::markerImage(3));
    EXPECT_TRUE(box.testAttribute(Qt::WA_TransparentForMouseEvents)) << "presses reach the pane";
}

}  // namespace

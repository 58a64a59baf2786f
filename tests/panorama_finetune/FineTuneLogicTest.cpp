// The control-point panes' plain rules: point conversions, the drag range, marker hits, the
// wheel zoom and which pane follows which.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PPFineTunePointLogic.h"

namespace {

using finetune::WheelZoom;

// The engine counts rows from the bottom and the image from the top, so row 50 of 800 becomes 800
// - 50 = 750. The same subtraction leads back, which the last checks confirm.
TEST(FineTuneLogic, EngineRowsCountFromTheBottom) {
    const QPointF p = finetune::engineToImage(tagPOINT{100, 50}, 800.0);
    EXPECT_EQ(p, QPointF(100, 750));
    // The photo's height counts truncated, as the page's conversion back does.
    EXPECT_EQ(finetune::engineToImage(tagPOINT{3, 0}, 800.9), QPointF(3, 800));
    const tagPOINT back = finetune::imageToEngine(p, 800.0);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 50);
}

struct TruncCase {
    QPointF p;
    int64_t x, y;
};

TEST(FineTuneLogic, PointsTruncateTowardZero) {
    const TruncCase cases[] = {{{10.7, 20.2}, 10, 20},
                               {{0.99, 0.01}, 0, 0},
                               {{-0.5, -1.7}, 0, -1},
                               {{399.999, 1}, 399, 1}};
    for (const TruncCase& c : cases) {
        const tagPOINT t = finetune::truncated(c.p);
        EXPECT_EQ(t.x, c.x) << c.p.x();
        EXPECT_EQ(t.y, c.y) << c.p.y();
    }
}

struct DragCase {
    const char* name;
    QPointF p;
    bool taken;
};

// A photo 400 x 300: the engine takes x 0..399 and y 0..299 from the bottom, which are the
// image points x 0..399 and y 1..300.
TEST(FineTuneLogic, ADragStaysOnThePhotosPixels) {
    // Comparisons with NaN are false, so a check written as a list of reasons to refuse would let
    // it through; the range has to be stated as what is accepted.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases fit 0 <= x < 400 and 1 <= y <= 300, tested on the exact values. Truncating first
    // would let -0.5 pass as 0 and 300.5 as 300. At the top, y = 0.5 truncates to 0, which would
    // be engine row 300, one past the last.
    const DragCase cases[] = {
        {"left of the photo", {-1, 150}, false},
        {"just left of it", {-0.5, 150}, false},
        {"left edge", {0, 150}, true},
        {"last column", {399, 150}, true},
        {"inside the last column", {399.9, 150}, true},
        {"right edge, a column outside", {400, 150}, false},
        {"top edge, a row outside", {200, 0}, false},
        {"within the top edge's row", {200, 0.5}, false},
        {"top row", {200, 1}, true},
        {"bottom edge, row 0", {200, 300}, true},
        {"below the photo", {200, 300.5}, false},
        {"far corner", {400, 0}, false},
        {"not a number", {nan, 10}, false},
    };
    for (const DragCase& c : cases) {
        EXPECT_EQ(finetune::isTakenByDrag(c.p, QSizeF(400, 300)), c.taken) << c.name;
    }
    EXPECT_FALSE(finetune::isTakenByDrag(QPointF(0, 0), QSizeF(0, 0))) << "no photo";
    // A photo one pixel high has only engine row 0, which is image y = 1.
    EXPECT_TRUE(finetune::isTakenByDrag(QPointF(0, 1), QSizeF(1, 1))) << "one pixel";
}

TEST(FineTuneLogic, MarkersHangFromTheirPoint) {
    // The point is the marker's top-left corner, not its centre; the marker is 23 wide and 22
    // high.
    EXPECT_EQ(finetune::markerRect(QPointF(10, 20)), QRectF(10, 20, 23, 22));
}

struct HitCase {
    const char* name;
    QPointF p;
    // -1 where no marker is hit.
    int index;
};

TEST(FineTuneLogic, APressPicksTheFirstMarkerUnderIt) {
    // Marker 1 over marker 0 in part; marker 2 apart.
    const std::vector<QRectF> rects = {finetune::markerRect({100, 100}),
                                       finetune::markerRect({110, 105}),
                                       finetune::markerRect({300, 50})};
    // Left and top edges count as inside, right and bottom edges don't: marker 0 covers x from 100
    // up to but not including 123, and y up to but not including 122. QRectF::contains would count
    // those edges in.
    const HitCase cases[] = {
        {"inside both: the lower index", {112, 108}, 0}, {"only the second", {130, 125}, 1},
        {"top-left corner is in", {100, 100}, 0},        {"right edge is out", {123, 101}, -1},
        {"bottom edge is out", {101, 122}, -1},          {"apart", {310, 60}, 2},
        {"outside every marker", {10, 10}, -1},
    };
    for (const HitCase& c : cases) EXPECT_EQ(finetune::whichRect(rects, c.p), c.index) << c.name;
    EXPECT_EQ(finetune::whichRect({}, QPointF(0, 0)), -1);
}

struct WheelCase {
    const char* name;
    double dy, z;
    float fit;
    WheelZoom::Action action;
    // Compared only when the action is Zoom; the other rows hold 0 as a filler.
    double zoom;
};

TEST(FineTuneLogic, WheelStepsOfTheTwoPanes) {
    using A = WheelZoom::Action;
    // Steps are 0.1 and stop at the limits: 1.95 + 0.1 is cut to 2.0, and 0.35 - 0.1 falls below
    // the fit of 0.3, so the action is Fit. In the case at the fit, 0.3f widens to slightly more
    // than the double 0.3, so the zoom is a hair below the fit rather than equal to it.
    const WheelCase cases[] = {
        {"up to the largest zoom", 1, 1.95, 0.3f, A::Zoom, 2.0},
        {"up at the largest zoom", 1, 2.0, 0.3f, A::None, 0},
        {"up by a tenth", 1, 1.0, 0.3f, A::Zoom, 1.1},
        {"down to the fit", -1, 0.35, 0.3f, A::Fit, 0},
        {"down by a tenth", -1, 0.5, 0.3f, A::Zoom, 0.4},
        {"down at the fit", -1, 0.3, 0.3f, A::None, 0},
        {"no movement", 0, 1.0, 0.3f, A::None, 0},
    };
    for (const WheelCase& c : cases) {
        const WheelZoom w = finetune::wheelZoom(c.dy, c.z, c.fit);
        EXPECT_EQ(w.action, c.action) << c.name;
        if (c.action == A::Zoom) {
            EXPECT_NEAR(w.zoom, c.zoom, 1e-12) << c.name;
        }
    }
}

// Panes are numbered from 1, and 0 means that no pane follows.
TEST(FineTuneLogic, TheOtherPaneFollows) {
    EXPECT_EQ(finetune::followingPane(1), 2);
    EXPECT_EQ(finetune::followingPane(2), 1);
    EXPECT_EQ(finetune::followingPane(0), 0);
    EXPECT_EQ(finetune::followingPane(3), 0);
}

}  // namespace

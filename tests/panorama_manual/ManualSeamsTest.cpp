// The manual seam tool's rules without a window: loading overlaps and seams, the place rules of
// control points, the pointer areas, the cursors and the photo pair of an overlap.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <vector>

#include "APPhotoStitchingEngine.h"
#include "APSeamGeometry.h"
#include "PPManualSeams.h"
#include "PPManualTool.h"

namespace {

// Names the table tests by the name field of their case. It is a template so that the different
// case types can share it. gtest accepts only letters, digits and underscores here, and the names
// within a table must differ.
struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

bool Same(tagPOINT a, tagPOINT b) {
    return a.x == b.x && a.y == b.y;
}

// One overlap at (100, 50), 200 x 300 canvas pixels, from an engine rectangle in a panorama
// 1000 rows high; its seam runs from top to bottom (or across when vertical).
void LoadOne(PPManualSeams& seams, bool vertical = false) {
    // Engine rows count from the bottom, so the canvas top is 1000 - 950 = 50 and the canvas
    // bottom 1000 - 650 = 350.
    const tagRECT engine{100, 1000 - 350, 300, 1000 - 50};
    seams.setOverlapRects(&engine, 1, true, vertical ? APEngineVertical : APEngineHorizontal, 2, 1,
                          1000);
    // The shortest path that still gives a point: three words in total, start 0, one position 0.
    uint16_t path[] = {3, 0, 0};
    uint16_t* paths[] = {path};
    seams.setPaths(paths, 1);
    // Points can be placed only outside pair picking and only in the current overlap, so both are
    // set before a test adds any.
    seams.setIsFineTunePoint(false);
    seams.setNCurRect(0);
}

TEST(ManualGeometry, EngineRectangleAndPointsToTheCanvasAndBack) {
    PPManualSeams seams;
    const tagRECT engine{10, 20, 110, 80};
    seams.setOverlapRects(&engine, 1, true, APEngineHorizontal, 2, 1, 1000);
    // The top on the canvas is 1000 - 80 = 920, and the size stays 100 x 60.
    const QRectF r = seams.rectF(0);
    EXPECT_EQ(r, QRectF(10, 920, 100, 60));
    // Local x is 30 - 10 = 20. The marker for no point must come through unchanged and not be
    // shifted like a real coordinate.
    EXPECT_TRUE(Same(APCanvasToOverlapLocal(tagPOINT{30, 950}, seams.rect(0)), tagPOINT{20, 30}));
    EXPECT_TRUE(Same(APCanvasToOverlapLocal(kManualNoPoint, seams.rect(0)), kManualNoPoint));
}

struct PathCase {
    const char* name;
    // The first word counts the words including itself, the second is the start along the seam,
    // and the rest are positions across it, one for each step. A count of 5 therefore gives three
    // points.
    std::vector<uint16_t> path;
    bool vertical;
    std::vector<tagPOINT> points;
};

class ManualPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ManualPaths, SeamPathBecomesCanvasPoints) {
    const PathCase& c = GetParam();
    PPManualSeams seams;
    // Canvas rectangle at (100, 50), 80 wide and 60 high, in a panorama 500 rows high.
    const tagRECT engine{100, 500 - 110, 180, 500 - 50};
    seams.setOverlapRects(&engine, 1, true, c.vertical ? APEngineVertical : APEngineHorizontal, 2,
                          1, 500);
    // Copied because setPaths takes pointers to writable words, while the case is const.
    std::vector<uint16_t> path = c.path;
    uint16_t* paths[] = {path.data()};
    seams.setPaths(paths, 1);
    // A path without points still makes a seam record, which keeps its direction.
    ASSERT_EQ(seams.seamCount(), 1);
    const APBlendPolyLine* line = seams.line(0);
    ASSERT_EQ(line->nPts(), static_cast<int>(c.points.size()));
    EXPECT_EQ(line->bVert(), c.vertical);
    for (size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_TRUE(Same(line->pts()[i], c.points[i]))
            << i << ": " << line->pts()[i].x << ", " << line->pts()[i].y;
    }
}

// For the canvas rectangle (100, 50) to (180, 110), "down" starts at y = 110 - 40 = 70 and goes
// one row down with each step, with x = 100 + 7 = 107 first. "across" starts at x = 100 + 40 = 140
// and y = 110 - 7 = 103. "empty" holds nothing but its count, so no further word may be read.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualPaths,
    ::testing::Values(PathCase{"down", {5, 40, 7, 8, 9}, false, {{107, 70}, {108, 71}, {109, 72}}},
                      // Across: x runs back from the start, y up from the bottom edge.
                      PathCase{
                          "across", {5, 40, 7, 8, 9}, true, {{140, 103}, {139, 102}, {138, 101}}},
                      PathCase{"too_short", {2, 40}, false, {}}, PathCase{"empty", {0}, false, {}}),
    ByName());

struct GridCase {
    const char* name;
    int style;
    // engineCount is the number of rectangles handed in, expected the number of overlaps that
    // remain in use. For a grid they differ: 3 x 3 hands in 10, and uses 3 * 2 seams side by side
    // plus 2 across, which is 8.
    int64_t cols, rows, engineCount, expected;
    std::vector<bool> verts;
    // The engine's entry each seam lies in, when not its own (a grid's seams across lie in
    // the strips listed last).
    std::vector<int64_t> seamEntries = {};
};

class ManualGridLoading : public ::testing::TestWithParam<GridCase> {};

TEST_P(ManualGridLoading, OverlapsInUseAndDirections) {
    const GridCase& c = GetParam();
    // Exactly as many rectangles as the engine exports: a read past them would be caught by
    // the sanitizer builds.
    std::vector<tagRECT> rects(static_cast<size_t>(c.engineCount));
    // The left edge is 10 times the entry, so a rectangle read back tells which entry it came
    // from.
    for (int64_t i = 0; i < c.engineCount; ++i) rects[i] = tagRECT{10 * i, 10, 10 * i + 8, 90};
    PPManualSeams seams;
    seams.setOverlapRects(rects.data(), c.engineCount, true, c.style, c.cols, c.rows, 100);
    ASSERT_EQ(seams.nOverlaps(), c.expected);
    for (int64_t i = 0; i < c.expected; ++i) {
        EXPECT_EQ(seams.isVertical(i), c.verts[i]) << i;
        const int64_t entry = c.seamEntries.empty() ? i : c.seamEntries[i];
        // The seam's own rectangle and the one for the photo pair can come from different entries.
        // In grid_3x2, seam 4 lies in entry 5 with left 50, while its pair rectangle is entry 4
        // with left 40.
        EXPECT_EQ(seams.rect(i).left, 10 * entry) << i;
        EXPECT_EQ(seams.pairRect(i).left, 10 * i) << i;
        EXPECT_EQ(seams.rect(i).top, 10) << i;
    }
    // One path more than overlaps and one less: the records follow the overlaps.
    std::vector<std::array<uint16_t, 4>> store(static_cast<size_t>(c.expected + 1),
                                               std::array<uint16_t, 4>{4, 3, 1, 2});
    std::vector<uint16_t*> paths;
    for (auto& p : store) paths.push_back(p.data());
    // The surplus path is ignored, since the number of seams is set by the overlaps.
    seams.setPaths(paths.data(), static_cast<int64_t>(paths.size()));
    EXPECT_EQ(seams.seamCount(), c.expected);
    seams.setPaths(paths.data(), c.expected - 1);
    ASSERT_EQ(seams.seamCount(), c.expected);
    // The overlap that got no path still has a record, empty but with the right direction.
    EXPECT_EQ(seams.line(c.expected - 1)->nPts(), 0);
    EXPECT_EQ(seams.line(c.expected - 1)->bVert(), c.verts.back());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ManualGridLoading,
    ::testing::Values(GridCase{"row_3", APEngineHorizontal, 3, 1, 2, 2, {false, false}},
                      GridCase{"column_3", APEngineVertical, 1, 3, 2, 2, {true, true}},
                      GridCase{"ring_6", APEngine360, 6, 1, 6, 6, std::vector<bool>(6, false)},
                      GridCase{"grid_3x2", APEngineTile, 3, 2, 6, 5,
                               {false, false, false, false, true}, {0, 1, 2, 3, 5}},
                      GridCase{"grid_3x3", APEngineTile, 3, 3, 10, 8,
                               {false, false, false, false, false, false, true, true},
                               {0, 1, 2, 3, 4, 5, 8, 9}},
                      // The engine exported fewer than the grid has seams: only those.
                      GridCase{"grid_3x3_short", APEngineTile, 3, 3, 7, 7,
                               {false, false, false, false, false, false, true}}),
    ByName());
// clang-format on

TEST(ManualLoading, NothingChangesForNoRectanglesOrNoPaths) {
    PPManualSeams seams;
    LoadOne(seams);
    // Each of these three calls gives nothing usable: null paths with a count, paths with a count
    // of 0, and null rectangles with a count. The overlap and the seam loaded before must survive
    // them.
    seams.setPaths(nullptr, 3);
    uint16_t path[] = {3, 0, 0};
    uint16_t* paths[] = {path};
    seams.setPaths(paths, 0);
    seams.setOverlapRects(nullptr, 4, true, APEngineHorizontal, 2, 1, 100);
    EXPECT_EQ(seams.nOverlaps(), 1);
    EXPECT_EQ(seams.seamCount(), 1);
    // Without a bridge every seam runs top to bottom.
    const tagRECT rects[2] = {{0, 0, 10, 10}, {10, 0, 20, 10}};
    seams.setOverlapRects(rects, 2, false, APEngineVertical, 1, 2, 100);
    EXPECT_FALSE(seams.isVertical(0));
    EXPECT_FALSE(seams.isVertical(1));
    // New rectangles drop the old seams, and there are none until setPaths is called again.
    EXPECT_EQ(seams.seamCount(), 0);
}

struct OrientCase {
    tagPOINT from, to;
    int code;
};

TEST(ManualPlace, DirectionCodes) {
    // The longer axis decides: 10 right and 5 down is a move to the right. Equal distances give a
    // diagonal, and no distance gives none. Down means growing y, as on the canvas. The point (-1,
    // -1) counts as no point, so a move from it has no direction.
    const OrientCase cases[] = {
        {{-1, -1}, {5, 5}, kMoveNone},
        {{10, 10}, {20, 15}, kMoveRight},
        {{10, 10}, {0, 15}, kMoveLeft},
        {{10, 10}, {12, 0}, kMoveUp},
        {{10, 10}, {8, 30}, kMoveDown},
        {{10, 10}, {15, 15}, kMoveDownRight},
        {{10, 10}, {5, 5}, kMoveUpLeft},
        {{10, 10}, {15, 5}, kMoveUpRight},
        {{10, 10}, {5, 15}, kMoveDownLeft},
        {{10, 10}, {10, 10}, kMoveNone},
        // One negative coordinate is still a point.
        {{-1, 10}, {-1, 20}, kMoveDown},
    };
    for (const OrientCase& c : cases) {
        EXPECT_EQ(PPManualSeams::getMoveOrient(c.from, c.to), c.code)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

struct PlaceCase {
    const char* name;
    bool vertical;
    std::vector<tagPOINT> existing;
    tagPOINT candidate;
    int result;  // addPoint's answer
};

class ManualPlaceTable : public ::testing::TestWithParam<PlaceCase> {};

// The existing points go in through addPoint too, so they must themselves be allowed. The table
// pins three rules. A point keeps 5 pixels from the left and top edges and 6 from the right and
// bottom ones. It keeps 5 from another point in x or in y. The line to a neighbour must be steeper
// than 45 degrees: from (150, 100) to (199, 150) is 49 across and 50 down and passes, 50 and 50
// does not. For a seam across, the two axes swap.
TEST_P(ManualPlaceTable, AddPoint) {
    const PlaceCase& c = GetParam();
    PPManualSeams seams;
    LoadOne(seams, c.vertical);
    for (const tagPOINT& p : c.existing) ASSERT_EQ(seams.addPoint(p), 1) << p.x << "," << p.y;
    EXPECT_EQ(seams.addPoint(c.candidate), c.result);
}

// The overlap is (100, 50) to (300, 350) on the canvas.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualPlaceTable,
    ::testing::Values(
        PlaceCase{"inside", false, {}, {200, 200}, 1},
        PlaceCase{"left_edge_5", false, {}, {105, 200}, 1},
        PlaceCase{"left_edge_4", false, {}, {104, 200}, 0},
        PlaceCase{"top_edge_5", false, {}, {200, 55}, 1},
        PlaceCase{"top_edge_4", false, {}, {200, 54}, 0},
        PlaceCase{"right_edge_6", false, {}, {294, 200}, 1},
        PlaceCase{"right_edge_5", false, {}, {295, 200}, 0},
        PlaceCase{"bottom_edge_6", false, {}, {200, 344}, 1},
        PlaceCase{"bottom_edge_5", false, {}, {200, 345}, 0},
        PlaceCase{"near_point_4", false, {{200, 200}}, {204, 204}, 0},
        PlaceCase{"near_point_5_in_x", false, {{200, 200}}, {205, 240}, 1},
        PlaceCase{"near_point_5_in_y", false, {{200, 200}}, {200, 205}, 1},
        PlaceCase{"between_steep", false, {{150, 100}, {150, 200}}, {199, 150}, 1},
        PlaceCase{"between_45_degrees", false, {{150, 100}, {150, 200}}, {200, 150}, 0},
        PlaceCase{"between_left_steep", false, {{150, 100}, {150, 200}}, {101 + 5, 150}, 1},
        PlaceCase{"across_between_flat", true, {{150, 200}, {250, 200}}, {200, 249}, 1},
        PlaceCase{"across_45_degrees", true, {{150, 200}, {250, 200}}, {200, 250}, 0}),
    ByName());

TEST(ManualPlace, ThirtyPointsAtMost) {
    PPManualSeams seams;
    LoadOne(seams);
    for (int i = 0; i < kManualMaxPoints; ++i) {
        // The points end at y = 60 + 9 * 29 = 321, which leaves room inside the overlap for one
        // more.
        ASSERT_EQ(seams.addPoint(tagPOINT{200, 60 + 9 * i}), 1) << i;
    }
    EXPECT_EQ(seams.controlPoints(0).size(), 30u);
    // y = 340 would be a valid place, so -1 reports the full list, as opposed to 0 for a bad
    // place.
    EXPECT_EQ(seams.addPoint(tagPOINT{200, 340}), -1);
    EXPECT_EQ(seams.controlPoints(0).size(), 30u);
}

TEST(ManualPlace, PointsStaySortedAndTheNewOneIsActive) {
    PPManualSeams seams;
    LoadOne(seams);
    // Added out of order on purpose: the list must be sorted by y, and the active index must
    // follow the new point to its sorted place, here 1.
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 300}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 100}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{210, 200}), 1);
    const auto pts = seams.controlPoints(0);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0].y, 100);
    EXPECT_EQ(pts[1].y, 200);
    EXPECT_EQ(pts[2].y, 300);
    EXPECT_EQ(seams.line(0)->nActivePoints(), 1);
    // The engine's order: the neighbour before it is the one further down the canvas.
    tagPOINT through[3];
    ASSERT_TRUE(seams.get3Point(through, false));
    // The active point comes first in the result, then the neighbour before it, then the one after
    // it.
    EXPECT_TRUE(Same(through[0], tagPOINT{210, 200}));
    EXPECT_TRUE(Same(through[1], tagPOINT{200, 300}));
    EXPECT_TRUE(Same(through[2], tagPOINT{200, 100}));
}

TEST(ManualPlace, AcrossTheNeighbourBeforeIsTheLeftOne) {
    PPManualSeams seams;
    LoadOne(seams, true);
    ASSERT_EQ(seams.addPoint(tagPOINT{250, 200}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{150, 200}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 210}), 1);
    tagPOINT through[3];
    ASSERT_TRUE(seams.get3Point(through, false));
    // For a seam across, the points are ordered by x, so 150 comes before the active point and 250
    // after it.
    EXPECT_TRUE(Same(through[1], tagPOINT{150, 200}));
    EXPECT_TRUE(Same(through[2], tagPOINT{250, 200}));
}

TEST(ManualPlace, HitTestSelectsAndDelPointFallsBackToTheLast) {
    PPManualSeams seams;
    LoadOne(seams);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 100}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 200}), 1);
    // A point is hit within 4 pixels in x and y: (196, 104) hits, and 195 below is 5 away and
    // misses. The last argument makes the hit point active, and the one before it leaves the
    // active point out of the search.
    EXPECT_TRUE(seams.hitTest(tagPOINT{196, 104}, 0, false, true));
    EXPECT_EQ(seams.line(0)->nActivePoints(), 0);
    EXPECT_FALSE(seams.hitTest(tagPOINT{195, 100}, 0, false, false));
    EXPECT_FALSE(seams.hitTest(tagPOINT{200, 100}, 0, true, false));  // the active one skipped
    // An overlap index outside the list is a miss, not an error.
    EXPECT_FALSE(seams.hitTest(tagPOINT{200, 100}, 7, false, false));
    // Removing the last point leaves the one before it active.
    EXPECT_TRUE(seams.delPoint(tagPOINT{200, 200}));
    EXPECT_EQ(seams.line(0)->nActivePoints(), 0);
    EXPECT_TRUE(seams.delPoint(tagPOINT{200, 100}));
    // With no point left, the active index goes to -1.
    EXPECT_EQ(seams.line(0)->nActivePoints(), -1);
    EXPECT_FALSE(seams.delPoint(tagPOINT{200, 100}));
}

TEST(ManualPlace, MovingTheActivePointAndTakingItBack) {
    PPManualSeams seams;
    LoadOne(seams);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 100}), 1);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 200}), 1);
    // The point added last is the active one, so this moves (200, 200), and its neighbour is (200,
    // 100).
    EXPECT_TRUE(seams.moveActivePoint(tagPOINT{220, 250}, false));
    EXPECT_TRUE(Same(seams.controlPoints(0)[1], tagPOINT{220, 250}));
    // Not past its neighbour, not onto it, not at 45 degrees.
    EXPECT_FALSE(seams.moveActivePoint(tagPOINT{200, 90}, false));
    EXPECT_FALSE(seams.moveActivePoint(tagPOINT{202, 102}, false));
    EXPECT_FALSE(seams.moveActivePoint(tagPOINT{300, 200}, false));
    // With true the given point is not used; the active one returns to (200, 200), where it stood
    // before the one accepted move. The refused moves must not have changed that place.
    EXPECT_TRUE(seams.moveActivePoint(tagPOINT{0, 0}, true));
    EXPECT_TRUE(Same(seams.controlPoints(0)[1], tagPOINT{200, 200}));
}

TEST(ManualPlace, AnActiveIndexOutsideTheListMovesNothing) {
    PPManualSeams seams;
    LoadOne(seams);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 100}), 1);
    // The list holds one point, so 0 is the single valid index: -1 means none, 1 is just past the
    // end and 5 far past it. The place (210, 150) itself is fine, so the refusals come from the
    // index.
    for (int active : {-1, 1, 5}) {
        seams.line(0)->setNActivePoints(active);
        EXPECT_FALSE(seams.moveActivePoint(tagPOINT{210, 150}, false)) << active;
        EXPECT_FALSE(seams.moveActivePoint(tagPOINT{210, 150}, true)) << active;
        tagPOINT through[3];
        EXPECT_FALSE(seams.get3Point(through, false)) << active;
        EXPECT_FALSE(seams.isPtInValidArea(tagPOINT{210, 150}, 0, false)) << active;
    }
    EXPECT_TRUE(Same(seams.controlPoints(0)[0], tagPOINT{200, 100}));
    // A current overlap outside the list adds nothing.
    seams.setNCurRect(3);
    EXPECT_EQ(seams.addPoint(tagPOINT{200, 200}), 0);
}

TEST(ManualPlace, PairPickingModeHasNoValidPlace) {
    PPManualSeams seams;
    LoadOne(seams);
    // The same place is asked for before and after the switch, so the mode alone makes the
    // difference.
    EXPECT_TRUE(seams.isPtInValidArea(tagPOINT{200, 200}, 0, true));
    seams.setIsFineTunePoint(true);
    EXPECT_FALSE(seams.isPtInValidArea(tagPOINT{200, 200}, 0, true));
}

TEST(ManualPlace, ReplacingAPathKeepsThePoints) {
    PPManualSeams seams;
    LoadOne(seams);
    ASSERT_EQ(seams.addPoint(tagPOINT{200, 100}), 1);
    // Four words give two points. The first is at x = 100 + 100 = 200 and y = 350 - 299 = 51.
    uint16_t path[] = {4, 299, 100, 101};
    EXPECT_TRUE(seams.replacePath(path, 0));
    EXPECT_EQ(seams.line(0)->nPts(), 2);
    EXPECT_TRUE(Same(seams.line(0)->pts()[0], tagPOINT{200, 51}));
    // A new path changes the drawn line only; the control points and the active index stay as they
    // were.
    EXPECT_EQ(seams.controlPoints(0).size(), 1u);
    EXPECT_EQ(seams.line(0)->nActivePoints(), 0);
    EXPECT_FALSE(seams.replacePath(path, 1));
}

TEST(ManualPointer, AreasInTheView) {
    PPManualSeams seams;
    LoadOne(seams);
    // The canvas shows image pixels at half size, shifted by (10, 20).
    const PP_Matrix m{0.5f, 0.0f, 10.0f, 0.0f, 0.5f, 20.0f};
    // A control point at image (180, 60), drawn at view (100, 50): its square is the area on
    // the point; right beside it on the same row is no place for another.
    ASSERT_EQ(seams.addPoint(tagPOINT{180, 60}), 1);  // view (100, 50)
    struct AreaCase {
        QPointF p;
        int area;
    };
    // In the view the overlap runs from (60, 45) to (160, 195). The square on the point reaches
    // from 97.5 up to, but not including, 102.5. View (102.5, 50) is image (185, 60), level with
    // the point and thus too flat, while (100, 52.5) is image (180, 65), 5 straight below, and
    // valid. View 61 is image x = 102, too close to the left edge; 59.9 is already outside.
    const AreaCase cases[] = {
        {{100, 50}, kManualAreaOnPoint},     {{97.5, 47.5}, kManualAreaOnPoint},
        {{102.4, 52.4}, kManualAreaOnPoint}, {{102.5, 50}, kManualAreaInvalid},
        {{100, 52.5}, kManualAreaValid},     {{100, 120}, kManualAreaValid},
        {{61, 120}, kManualAreaInvalid},     {{59.9, 120}, kManualAreaOutside},
        {{100, -1}, kManualAreaAbove},       {{400, 120}, kManualAreaOutside},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(seams.findAreaForPosition(c.p, m, false), c.area) << c.p.x() << "," << c.p.y();
    }
    EXPECT_EQ(seams.pointUnderView(0, QPointF(99, 49), m), 0);
    // The left and top edges belong to the overlap and the right edge does not, so x = 60 selects
    // it and x = 160 gives -1.
    EXPECT_EQ(seams.whichRectSel(QPointF(60, 45), m), 0);
    EXPECT_EQ(seams.whichRectSel(QPointF(160, 45), m), -1);
    seams.setIsFineTunePoint(true);
    // While picking pairs, even a position on a control point reports the pair area.
    EXPECT_EQ(seams.findAreaForPosition(QPointF(100, 50), m, false), kManualAreaPairPick);
}

TEST(ManualPointer, CursorTable) {
    using C = PPManualCursor;
    struct CursorCase {
        bool pairPicking;
        int area;
        bool dragging, clicking;
        double zoom;
        C cursor;
    };
    // A zoom of 0.5 in the table means fitted, and 1.0 means larger than the fit.
    const double fit = 0.5;
    // In pair picking the hand over area 0 appears only above the fit, where there is something to
    // scroll, and it closes while the button is down. Outside pair picking, a drag over areas 0
    // and 3 shows the invalid form and over 2 and 4 the normal one. Areas 1 and 6 keep the plain
    // arrow there.
    const CursorCase cases[] = {
        {true, 0, false, false, 0.5, C::Arrow},      {true, 0, false, false, 1.0, C::OpenHand},
        {true, 0, false, true, 1.0, C::ClosedHand},  {true, 0, false, true, 0.5, C::Arrow},
        {true, 1, false, false, 1.0, C::SelectRect}, {true, 6, false, false, 1.0, C::Arrow},
        {false, 0, false, false, 1.0, C::OpenHand},  {false, 0, true, true, 1.0, C::ArrorInvalid},
        {false, 2, false, false, 1.0, C::Valid},     {false, 2, true, true, 1.0, C::Arror},
        {false, 3, false, false, 1.0, C::Invalid},   {false, 3, true, true, 1.0, C::ArrorInvalid},
        {false, 4, false, false, 1.0, C::Arror},     {false, 4, true, true, 1.0, C::Arror},
        {false, 1, false, false, 1.0, C::Arrow},     {false, 6, true, true, 1.0, C::Arrow},
    };
    for (const CursorCase& c : cases) {
        EXPECT_EQ(
            PPManualSeams::cursorFor(c.pairPicking, c.area, c.dragging, c.clicking, c.zoom, fit),
            c.cursor)
            << c.pairPicking << " area " << c.area << " drag " << c.dragging;
    }
}

struct PairCase {
    const char* name;
    int style;
    int64_t cols, rows, photos, index;
    bool vert;
    bool valid;
    tagPOINT id;
    int64_t first, second;
};

class ManualPairs : public ::testing::TestWithParam<PairCase> {};

// In a grid the seams side by side come first, row by row, then those across. In the 3 x 3 grid,
// index 3 is column 1 of row 1, so its photos are 1 * 3 + 1 = 4 and 5. Index 6 is the first one
// across and joins photo 3 with photo 0 below it. In a ring the last overlap leads back to photo
// 0.
TEST_P(ManualPairs, PairOfAnOverlap) {
    const PairCase& c = GetParam();
    const PPManualPair pair =
        PPManualSeams::pairForOverlap(c.style, c.index, c.vert, c.cols, c.rows, c.photos);
    ASSERT_EQ(pair.valid, c.valid);
    // The zeros in the table's invalid rows are not compared; the flag alone counts there.
    if (!c.valid) return;
    EXPECT_TRUE(Same(pair.imageIDPt, c.id)) << pair.imageIDPt.x << "," << pair.imageIDPt.y;
    EXPECT_EQ(pair.first, c.first);
    EXPECT_EQ(pair.second, c.second);
    EXPECT_EQ(pair.vertical, c.vert);
}

// A 3 x 3 grid: rows count from the bottom photo, photos row x 3 + col.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualPairs,
    ::testing::Values(
        PairCase{"row_second", APEngineHorizontal, 3, 1, 3, 1, false, true, {1, 0}, 1, 2},
        PairCase{"ring_last", APEngine360, 6, 1, 6, 5, false, true, {5, 0}, 5, 0},
        PairCase{"column_first", APEngineVertical, 1, 3, 3, 0, true, true, {0, 0}, 1, 0},
        PairCase{"column_second", APEngineVertical, 1, 3, 3, 1, true, true, {0, 1}, 2, 1},
        PairCase{"column_past", APEngineVertical, 1, 3, 3, 2, true, false, {0, 0}, 0, 0},
        PairCase{"grid3x2_across", APEngineTile, 3, 2, 6, 4, true, true, {0, 0}, 3, 0},
        PairCase{"grid3x2_side", APEngineTile, 3, 2, 6, 3, false, true, {1, 1}, 4, 5},
        PairCase{"grid3x3_0", APEngineTile, 3, 3, 9, 0, false, true, {0, 0}, 0, 1},
        PairCase{"grid3x3_1", APEngineTile, 3, 3, 9, 1, false, true, {1, 0}, 1, 2},
        PairCase{"grid3x3_2", APEngineTile, 3, 3, 9, 2, false, true, {0, 1}, 3, 4},
        PairCase{"grid3x3_3", APEngineTile, 3, 3, 9, 3, false, true, {1, 1}, 4, 5},
        PairCase{"grid3x3_4", APEngineTile, 3, 3, 9, 4, false, true, {0, 2}, 6, 7},
        PairCase{"grid3x3_5", APEngineTile, 3, 3, 9, 5, false, true, {1, 2}, 7, 8},
        PairCase{"grid3x3_6", APEngineTile, 3, 3, 9, 6, true, true, {0, 0}, 3, 0},
        PairCase{"grid3x3_7", APEngineTile, 3, 3, 9, 7, true, true, {0, 1}, 6, 3},
        PairCase{"grid3x3_8", APEngineTile, 3, 3, 9, 8, true, false, {0, 0}, 0, 0},
        PairCase{"grid_one_column", APEngineTile, 1, 3, 3, 0, false, false, {0, 0}, 0, 0},
        PairCase{"no_photos", APEngine360, 6, 1, 0, 5, false, false, {0, 0}, 0, 0},
        PairCase{"negative", APEngineHorizontal, 3, 1, 3, -1, false, false, {0, 0}, 0, 0}),
    ByName());

// --- the patch into the panorama ---

QImage Picture(int w, int h, uchar value, QImage::Format format = QImage::Format_RGB888) {
    QImage image(w, h, format);
    image.fill(QColor(value, value, value));
    return image;
}

TEST(ManualPatch, CopiesTheRectangleOnly) {
    // A row has 31 * 3 = 93 bytes, which QImage pads to a multiple of 4. With this width, code
    // that mixes up pixel bytes and row length shows itself.
    QImage target = Picture(31, 20, 10);  // 93 bytes of pixels, rows of 96
    const QImage src = Picture(31, 20, 200);
    const tagRECT rect{5, 4, 9, 7};
    // The start is the byte offset of the rectangle's corner, 5 * 3 + 4 * 96 = 399, and has to
    // agree with the rectangle.
    ASSERT_TRUE(PPManualTool::insertIntoBitmapRep(&target, src, rect, 5 * 3 + 4 * 96, 96, 24));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 31; ++x) {
            // The right and bottom edges are exclusive, so columns 5 to 8 and rows 4 to 6 change.
            const bool inside = x >= 5 && x < 9 && y >= 4 && y < 7;
            EXPECT_EQ(target.pixelColor(x, y).red(), inside ? 200 : 10) << x << "," << y;
        }
    }
}

TEST(ManualPatch, ClipsToBothBitmaps) {
    QImage target = Picture(31, 20, 10);
    const QImage src = Picture(31, 20, 200);
    // Reaches past the right and bottom edges of a 31 x 20 picture, which leaves columns 28 to 30
    // and rows 17 to 19 to copy.
    const tagRECT rect{28, 17, 40, 30};
    ASSERT_TRUE(PPManualTool::insertIntoBitmapRep(&target, src, rect, 28 * 3 + 17 * 96, 96, 24));
    EXPECT_EQ(target.pixelColor(30, 19).red(), 200);
    EXPECT_EQ(target.pixelColor(27, 19).red(), 10);
    const tagRECT before{-3, -2, 2, 1};
    // The offset belongs to the corner before clipping and is negative here, -9 - 192 = -201. What
    // remains of the rectangle is columns 0 and 1 of row 0.
    ASSERT_TRUE(PPManualTool::insertIntoBitmapRep(&target, src, before, -3 * 3 + -2 * 96, 96, 24));
    EXPECT_EQ(target.pixelColor(0, 0).red(), 200);
    EXPECT_EQ(target.pixelColor(2, 0).red(), 10);
    EXPECT_EQ(target.pixelColor(0, 1).red(), 10);
}

TEST(ManualPatch, RefusesAnotherLayout) {
    const tagRECT rect{0, 0, 4, 4};
    struct LayoutCase {
        const char* name;
        QImage target, src;
        int64_t lineBytes;
        int bits;
        int64_t start;
    };
    // Each case breaks one condition and keeps the others right, so a refusal can be traced to it.
    // An offset of 3 is one pixel away from the corner (0, 0), and a line length of 93 leaves out
    // the padding.
    const LayoutCase cases[] = {
        {"32_bit_target", Picture(31, 20, 10, QImage::Format_RGB32), Picture(31, 20, 200), 96, 24,
         0},
        {"32_bit_source", Picture(31, 20, 10), Picture(31, 20, 200, QImage::Format_RGB32), 96, 24,
         0},
        {"narrower_source", Picture(31, 20, 10), Picture(30, 20, 200), 96, 24, 0},
        {"shorter_source", Picture(31, 20, 10), Picture(31, 19, 200), 96, 24, 0},
        {"other_line_length", Picture(31, 20, 10), Picture(31, 20, 200), 93, 24, 0},
        {"other_bit_count", Picture(31, 20, 10), Picture(31, 20, 200), 96, 32, 0},
        {"offset_elsewhere", Picture(31, 20, 10), Picture(31, 20, 200), 96, 24, 3},
        {"no_source", Picture(31, 20, 10), QImage(), 96, 24, 0},
    };
    for (const LayoutCase& c : cases) {
        // QImage shares its pixels until one side writes, so c.target keeps the original for the
        // comparison below.
        QImage target = c.target;
        EXPECT_FALSE(
            PPManualTool::insertIntoBitmapRep(&target, c.src, rect, c.start, c.lineBytes, c.bits))
            << c.name;
        // A refusal must leave the target untouched, not partly copied.
        EXPECT_EQ(target, c.target) << c.name;
    }
    EXPECT_FALSE(PPManualTool::insertIntoBitmapRep(nullptr, Picture(31, 20, 1), rect, 0, 96, 24));
}

}  // namespace

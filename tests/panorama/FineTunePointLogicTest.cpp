// The control-point page's arithmetic: the two checks of Apply, the point conversions and
// clamps of Auto Match and the re-stitch, and which pane gets which photo's points.
#include <gtest/gtest.h>

#include "APFineTunePointViewController.h"

namespace {

using APFineTunePoints::Triangle;

bool Same(tagPOINT a, tagPOINT b) {
    return a.x == b.x && a.y == b.y;
}

TEST(FineTunePointChecks, CollinearPoints) {
    struct Case {
        Triangle points;
        bool onALine;
    } cases[] = {
        // Sides 100, 50.01 and 50.01: 200.02 against 200.
        {{{{0, 0}, {100, 0}, {50, 1}}}, true},    {{{{0, 0}, {0, 0}, {100, 100}}}, true},
        {{{{0, 0}, {50, 50}, {100, 100}}}, true}, {{{{0, 0}, {100, 0}, {50, 10}}}, false},
        {{{{0, 0}, {300, 0}, {0, 300}}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(APFineTunePoints::isCoLine(c.points), c.onALine)
            << c.points[2].x << "," << c.points[2].y;
}

TEST(FineTunePointChecks, TrianglesThatDifferTooMuch) {
    const Triangle p{{{0, 0}, {300, 0}, {0, 300}}};
    struct Case {
        Triangle q;
        bool tooFar;
    } cases[] = {
        {{{{0, 0}, {600, 0}, {0, 300}}}, true},   // the first sides differ by 300
        {{{{0, 0}, {500, 0}, {0, 300}}}, false},  // 200, 159 (583 against 424) and 0
        {{{{0, 0}, {501, 0}, {0, 300}}}, true},
        {{{{0, 0}, {300, 0}, {0, 501}}}, true},  // the third side alone
        {p, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(APFineTunePoints::isPositionOffsetTooFar(p, c.q), c.tooFar) << c.q[1].x;
}

TEST(FineTunePointConversions, FlipAndClamp) {
    EXPECT_TRUE(Same(APFineTunePoints::flipY({100, 50}, 800), {100, 750}));
    EXPECT_TRUE(Same(APFineTunePoints::flipY({100, 750}, 800), {100, 50}));
    struct Case {
        tagPOINT in;
        int64_t lo;
        tagPOINT out;
    } cases[] = {
        {{2, 500}, 4, {4, 500}},      {{998, 500}, 4, {995, 500}}, {{-3, -3}, 0, {0, 0}},
        {{1000, 800}, 0, {999, 799}}, {{500, 3}, 4, {500, 4}},     {{500, 796}, 4, {500, 795}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(APFineTunePoints::clampInto(c.in, 1000, 800, c.lo), c.out))
            << c.in.x << "," << c.in.y;
    // Sizes are truncated to whole pixels.
    EXPECT_EQ(APFineTunePoints::whole(799.9), 799);
}

TEST(FineTunePointConversions, AutoMatchClampsTheSourceAndShiftsTheAnswerBack) {
    const QSizeF photo(1000, 800);
    // Image coordinates: the source at x = 2, y = 300 from the top.
    const APFineTunePoints::AutoMatchQuery query =
        APFineTunePoints::autoMatchQuery({2, 300}, photo, {900, 310}, photo);
    EXPECT_TRUE(Same(query.source, {2, 500}));
    EXPECT_TRUE(Same(query.sentSource, {4, 500}));
    EXPECT_TRUE(Same(query.destination, {900, 490}));
    // The engine moved the destination to (905, 492): back by 2 in x, shown y from the top.
    const std::optional<tagPOINT> moved =
        APFineTunePoints::autoMatchAnswer(query, true, {905, 492}, photo);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(Same(*moved, {903, 308}));
    // Unchanged, refused or outside the photo: the marker stays.
    EXPECT_FALSE(APFineTunePoints::autoMatchAnswer(query, true, {900, 490}, photo));
    EXPECT_FALSE(APFineTunePoints::autoMatchAnswer(query, false, {905, 492}, photo));
    EXPECT_FALSE(APFineTunePoints::autoMatchAnswer(query, true, {1002, 492}, photo));
    // A destination on the far edge goes to the engine inside the photo.
    const APFineTunePoints::AutoMatchQuery edge =
        APFineTunePoints::autoMatchQuery({500, 0}, photo, {1000, 0}, photo);
    EXPECT_TRUE(Same(edge.sentSource, {500, 795}));
    EXPECT_TRUE(Same(edge.destination, {999, 799}));
}

TEST(FineTunePointLayouts, PanesAndReStitchValues) {
    // Engine points: element, neighbour, three times, y from the bottom.
    const std::array<tagPOINT, 6> engine{
        {{10, 20}, {110, 120}, {11, 21}, {111, 121}, {12, 22}, {112, 122}}};
    struct Case {
        bool horizontal;
        int64_t pane1x;  // the first point of pane 1
        int64_t firstValue;
    } cases[] = {{true, 10, 10}, {false, 110, 10}};
    const QSizeF photo(400, 300);
    for (const Case& c : cases) {
        const APFineTunePoints::PanePoints panes =
            APFineTunePoints::panePoints(engine, c.horizontal);
        EXPECT_EQ(panes.pane1[0].x, c.pane1x);
        // The panes' points in image coordinates, as their tools keep them.
        Triangle p, q;
        for (int k = 0; k < 3; ++k) {
            p[k] = APFineTunePoints::flipY(panes.pane1[k], 300);
            q[k] = APFineTunePoints::flipY(panes.pane2[k], 300);
        }
        const std::array<int64_t, 12> v =
            APFineTunePoints::restitchValues(p, q, photo, photo, c.horizontal);
        // Whatever the layout, the values go element first, in the engine's convention: the
        // six points come back as they were given.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v[4 * k], engine[2 * k].x);
            EXPECT_EQ(v[4 * k + 1], engine[2 * k].y);
            EXPECT_EQ(v[4 * k + 2], engine[2 * k + 1].x);
            EXPECT_EQ(v[4 * k + 3], engine[2 * k + 1].y);
        }
        EXPECT_EQ(v[0], c.firstValue);
    }
    // Side by side pane 1's points go first; above each other pane 2's.
    const Triangle p{{{1, 1}, {2, 2}, {3, 3}}}, q{{{7, 7}, {8, 8}, {9, 9}}};
    EXPECT_EQ(APFineTunePoints::restitchValues(p, q, photo, photo, true)[0], 1);
    EXPECT_EQ(APFineTunePoints::restitchValues(p, q, photo, photo, false)[0], 7);
    // A marker on the far edge (x = width, y = 0 from the top) goes to the engine inside.
    const Triangle edge{{{400, 0}, {0, 300}, {5, 5}}};
    const std::array<int64_t, 12> inside =
        APFineTunePoints::restitchValues(edge, edge, photo, photo, true);
    EXPECT_EQ(inside[0], 399);
    EXPECT_EQ(inside[1], 299);
    EXPECT_EQ(inside[4], 0);
    EXPECT_EQ(inside[5], 0);
}

TEST(FineTunePointLayouts, SeededPointsLieNearTheSharedEdgeAndPassTheChecks) {
    const QSizeF first(240, 180), second(240, 180);
    for (const bool horizontal : {true, false}) {
        const std::array<tagPOINT, 6> seeds =
            APFineTunePoints::seedPoints(horizontal, first, second);
        const APFineTunePoints::PanePoints panes = APFineTunePoints::panePoints(seeds, horizontal);
        Triangle p, q;
        for (int k = 0; k < 3; ++k) {
            p[k] = APFineTunePoints::flipY(panes.pane1[k], 180);
            q[k] = APFineTunePoints::flipY(panes.pane2[k], 180);
            // Pane 1 near its right (or bottom) edge, pane 2 near its left (or top) edge.
            const int64_t p1 = horizontal ? p[k].x : p[k].y;
            const int64_t q2 = horizontal ? q[k].x : q[k].y;
            const int64_t extent = horizontal ? 240 : 180;
            EXPECT_GT(p1, extent * 3 / 4) << horizontal << k;
            EXPECT_LT(q2, extent / 4) << horizontal << k;
        }
        EXPECT_FALSE(APFineTunePoints::isCoLine(p));
        EXPECT_FALSE(APFineTunePoints::isCoLine(q));
        EXPECT_FALSE(APFineTunePoints::isPositionOffsetTooFar(p, q));
    }
}

}  // namespace

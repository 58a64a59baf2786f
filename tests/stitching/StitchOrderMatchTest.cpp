// The arrangement's offset search: the window of admissible offsets per style and the
// exhaustive difference search over small bitmaps.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Photo.h"
#include "StitchOrder.h"

using namespace stitch;

namespace {

BgrView View(const testhost::Photo& p) {
    return BgrView{p.bgr.data(), p.width * 3, p.width, p.height};
}

tagRECT Window(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return tagRECT{left, top, right, bottom};
}

TEST(OffsetSearch, FindsTheShiftBetweenTwoViewsDespiteABrightnessDifference) {
    const testhost::Photo scene = testhost::MakeTexturedPhoto(120, 60, 5);
    struct Case {
        int64_t dx, dy;
    };
    for (const Case& c : {Case{12, -2}, Case{25, 3}, Case{0, 0}, Case{30, 5}}) {
        // Pixel (x, y) of a is scene (x + 10, y + 10); of b, scene (x + 10 + dx, y + 10 + dy).
        const testhost::Photo a = testhost::CropView(scene, 10, 10, 40, 30);
        testhost::Photo b = testhost::CropView(scene, 10 + c.dx, 10 + c.dy, 40, 30);
        testhost::AddNoiseAndBrightness(b, 0, 20, 1);
        const MATCH_DATA m = FindBestOffset(View(a), View(b), Window(0, -6, 35, 6));
        EXPECT_EQ(m.dx, c.dx);
        EXPECT_EQ(m.dy, c.dy);
        EXPECT_LT(m.score, 50.0);
    }
}

TEST(OffsetSearch, OverlapsUnderThreePixelsAreNeverScored) {
    testhost::Photo a(10, 10);
    testhost::Photo b(10, 10);
    struct Case {
        tagRECT window;
        bool scored;
        int64_t dx, dy;
    };
    const Case cases[] = {
        {Window(7, 0, 9, 1), true, 7, 0},    // 3 and 2 columns wide: only the first counts
        {Window(8, 0, 10, 1), false, 0, 0},  // 2 and 1 columns
        {Window(0, 8, 1, 10), false, 0, 0},  // 2 and 1 rows
        {Window(-7, -7, -6, -6), true, -7, -7},
    };
    for (const Case& c : cases) {
        const MATCH_DATA m = FindBestOffset(View(a), View(b), c.window);
        EXPECT_EQ(m.score == DBL_MAX, !c.scored);
        EXPECT_EQ(m.dx, c.dx);
        EXPECT_EQ(m.dy, c.dy);
    }
}

TEST(OffsetSearch, EqualScoresKeepTheFirstOffsetInScanOrder) {
    testhost::Photo a(20, 20);
    testhost::Photo b(20, 20);
    const MATCH_DATA m = FindBestOffset(View(a), View(b), Window(2, -3, 9, 3));
    EXPECT_EQ(m.dx, 2);
    EXPECT_EQ(m.dy, -3);
    EXPECT_EQ(m.score, 0.0);
}

TEST(OffsetSearch, ScoreIsSixteenTimesTheMeanDifferenceAfterMeanCompensation) {
    // a is 10 everywhere except one pixel of 70 in blue; b is 40 everywhere: the means differ
    // by 30 minus the rounding of a's mean, which the score compensates.
    testhost::Photo a(4, 4);
    testhost::Photo b(4, 4);
    for (auto& v : a.bgr) v = 10;
    for (auto& v : b.bgr) v = 40;
    a.At(1, 1)[0] = 70;
    // mA = (48 * 10 + 60) / 48 = 11, mB = 40, m = 29: |10 - 40 + 29| = 1 on 47 channels,
    // |70 - 40 + 29| = 59 on one.
    const MATCH_DATA m = FindBestOffset(View(a), View(b), Window(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(m.score, (47.0 + 59.0) * (16.0 / 16.0));
}

struct WindowCase {
    int32_t style;
    int64_t cols, rows;
    bool vertical;
    int64_t w, h;
    tagRECT expected;
};

TEST(SearchWindow, DependsOnStyleCellCountAndDirection) {
    const WindowCase cases[] = {
        {kStyleRow, 5, 1, false, 40, 30, {0, -6, 35, 6}},
        {kStyleRow, 10, 1, false, 40, 30, {0, -6, 35, 6}},
        // Above 10 photos a row must share a quarter of the width, as a ring does.
        {kStyleRow, 11, 1, false, 40, 30, {0, -4, 30, 4}},
        {kStyleRing, 8, 1, false, 40, 30, {0, -4, 30, 4}},
        {kStyleColumn, 1, 4, false, 40, 30, {-6, 0, 6, 25}},
        {kStyleGrid, 6, 1, false, 40, 30, {0, -6, 35, 6}},
        {kStyleGrid, 16, 1, false, 40, 30, {0, -4, 30, 4}},
        {kStyleGrid, 16, 1, true, 40, 30, {-6, 0, 6, 25}},
        // From 64 pixels on, w - 8 (w - 12, h - 8) is the larger end.
        {kStyleRow, 5, 1, false, 200, 150, {0, -15, 192, 15}},
        {kStyleRing, 8, 1, false, 200, 150, {0, -15, 188, 15}},
        {kStyleColumn, 1, 4, false, 200, 150, {-20, 0, 20, 142}},
        {kStyleRow, 5, 1, false, 60, 40, {0, -6, 52, 6}},
        {kStyleRing, 8, 1, false, 44, 30, {0, -4, 33, 4}},
        {kStyleColumn, 1, 4, false, 40, 40, {-6, 0, 6, 33}},
    };
    for (const WindowCase& c : cases) {
        CStitchOptions opts;
        opts.grid.style = c.style;
        opts.grid.cols = c.cols;
        opts.grid.rows = c.rows;
        opts.grid.count = c.cols * c.rows;
        const CStitchOrder order(&opts, 0);
        const tagRECT r = order.SearchWindow(c.w, c.h, c.vertical);
        EXPECT_EQ(r.left, c.expected.left) << c.style << " " << c.cols << " " << c.w;
        EXPECT_EQ(r.top, c.expected.top) << c.style << " " << c.cols << " " << c.w;
        EXPECT_EQ(r.right, c.expected.right) << c.style << " " << c.cols << " " << c.w;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.style << " " << c.cols << " " << c.w;
    }
}

}  // namespace

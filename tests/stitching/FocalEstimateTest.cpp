#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "EngineState.h"
#include "FocalEstimate.h"
#include "RecordGrid.h"
#include "StitchEngine.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

constexpr double kPi = std::numbers::pi;

// Records with the photo size also set as the largest loaded.
struct Layout : testhost::RecordGrid {
    Layout(int32_t style, int64_t cols, int64_t rows, int64_t w, int64_t h)
        : RecordGrid(style, cols, rows, w, h) {
        Engine().largestWidth = w;
        Engine().largestHeight = h;
    }
};

// Matches between a photo and its neighbour turned by `angle` about the vertical axis.
void FillTurnMatches(CStitchElement& e, double f, double angle, int64_t w, int64_t h) {
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    const double c = std::cos(angle), s = std::sin(angle);
    e.matchRight.count = 0;
    for (int i = 0; i < 6 && e.matchRight.count < kMaxMatches; ++i) {
        for (int j = 0; j < 5 && e.matchRight.count < kMaxMatches; ++j) {
            const double x = w * 0.65 + i * w * 0.05, y = h * 0.1 + j * h * 0.2;
            const double d[3] = {x - cx, y - cy, -f};
            // The neighbour's frame is this one turned by angle about y.
            const double b[3] = {c * d[0] - s * d[2], d[1], s * d[0] + c * d[2]};
            const double xb = cx - f * b[0] / b[2], yb = cy - f * b[1] / b[2];
            e.matchRight.pairs[e.matchRight.count++] = {std::lround(x), std::lround(y),
                                                        std::lround(xb), std::lround(yb)};
        }
    }
}

TEST(FocalEstimate, RingCircumference) {
    Layout l(kStyleRing, 8, 1, 1200, 900);
    // Each photo adds (mean x1 of its right pair) - (mean x2 of its predecessor's right pair).
    for (int i = 0; i < 8; ++i) {
        l.cells[i].matchRight.count = 1;
        l.cells[i].matchRight.pairs[0] = {400, 10, 8, 10};
    }
    l.cells[3].matchRight.pairs[0].x1 = 406;  // 8 x 392 + 6 = 3142
    CFocalEstimate est(&l.opts);
    EXPECT_NEAR(est.EstimateRing(1), 2.0 * 3142 / (2 * kPi), 1e-9);
    FocalResult r;
    ASSERT_EQ(est.Estimate(1, &r), 0);
    EXPECT_NEAR(r.focal, 1000.1, 0.1);
}

TEST(FocalEstimate, SearchRecoversTheFocalLength) {
    for (double truth : {700.0, 1000.0, 1900.0}) {
        Layout l(kStyleRow, 3, 1, 800, 600);
        for (int i = 0; i < 2; ++i) FillTurnMatches(l.cells[i], truth, 0.3, 800, 600);
        CFocalEstimate est(&l.opts);
        FocalResult r;
        ASSERT_EQ(est.Estimate(0, &r), 0);
        EXPECT_NEAR(r.focal, truth, truth * 0.03) << truth;
    }
}

TEST(FocalEstimate, ResultStaysWithinAQuarterAndFiveTimesTheLargestSide) {
    Layout l(kStyleRow, 2, 1, 4000, 3000);
    CFocalEstimate est(&l.opts);
    FocalResult r;
    // No matches: ties move the search up to the top of the range.
    ASSERT_EQ(est.Estimate(2, &r), 0);
    EXPECT_NEAR(r.focal, 20000.0, 1.0);
    EXPECT_LE(r.focal, 20000.0);
    // An ultra-wide lens: found below half the largest side, never below a quarter.
    FillTurnMatches(l.cells[0], 1100.0, 0.8, 4000, 3000);
    ASSERT_EQ(est.Estimate(0, &r), 0);
    EXPECT_GE(r.focal, 1000.0);
    EXPECT_NEAR(r.focal, 1100.0, 33.0);
    // A ring's own circumference is still held to half the largest side.
    Layout ring(kStyleRing, 6, 1, 4000, 3000);
    CFocalEstimate ringEst(&ring.opts);
    ASSERT_EQ(ringEst.Estimate(0, &r), 0);
    EXPECT_DOUBLE_EQ(r.focal, 2000.0);
}

TEST(FocalEstimate, AMinimumAtTheLowerEndSearchesWiderLensesThenFails) {
    Layout l(kStyleRow, 2, 1, 800, 600);
    CFocalEstimate est(&l.opts);
    FocalResult r;
    // Below half the largest side (800): an ultra-wide lens, found.
    FillTurnMatches(l.cells[0], 250.0, 0.5, 800, 600);
    ASSERT_EQ(est.Estimate(0, &r), 0);
    EXPECT_NEAR(r.focal, 250.0, 250.0 * 0.03);
    // Below a quarter: at the finest level the camera cannot be estimated; a coarser level
    // answers the widest lens and leaves the decision to the finer ones.
    FillTurnMatches(l.cells[0], 150.0, 0.5, 800, 600);
    EXPECT_DOUBLE_EQ(est.Search(0, 800.0), 0.0);
    l.opts.finestLevel = -1;
    ASSERT_EQ(est.Estimate(0, &r), 0);
    EXPECT_DOUBLE_EQ(r.focal, 200.0);
    l.opts.finestLevel = 0;
    r.focal = -1.0;
    EXPECT_EQ(est.Estimate(0, &r), kStitchInternal);
    EXPECT_DOUBLE_EQ(r.focal, -1.0);
}

TEST(FocalEstimate, AngleErrorIsZeroForEqualAnglesAndNeverNaN) {
    const double p1[2] = {10, 0}, p2[2] = {-10, 0}, q1[2] = {0, 10}, q2[2] = {0, -10};
    EXPECT_DOUBLE_EQ(AngleError(500, p1, q1, p2, q2), 0.0);
    // Identical rays: the cosine rounds to just above 1.
    const double a[2] = {123.456, 789.012};
    EXPECT_FALSE(std::isnan(AngleError(1e-3, a, a, a, a)));
    Layout l(kStyleRow, 2, 1, 800, 600);
    l.cells[0].matchRight.count = 1;
    CFocalEstimate est(&l.opts);
    EXPECT_EQ(est.PairError(&l.cells[0], &l.cells[1], 1, true, 900), 0.0);
}

}  // namespace

/*
 * Checks how pair transforms are chained into one rotation per photo, levelled, and closed into a
 * ring. Each test fills a small grid of records with known transforms or matches, runs
 * CGlobalRotation on its options and reads the rotations back from the cells. Matrices are row by
 * row, so planar shifts sit at indices 2 and 5. The ring test also needs pair transforms estimated
 * from its matches before the loop can be closed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "GlobalRotation.h"
#include "Mat3.h"
#include "PairTransform.h"
#include "RecordGrid.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

constexpr double kPi = std::numbers::pi;

void RotY(double a, double out[9]) {
    const double axis[3] = {0, 1, 0};
    AxisAngleToMat3(out, axis, a);
}

// Records of one layout with identity pair transforms and a focal length of 350.
struct Layout : testhost::RecordGrid {
    // Identity transforms make every link a valid rotation, so a test sets only the links it is
    // about.
    Layout(int32_t style, int64_t cols, int64_t rows) : RecordGrid(style, cols, rows) {
        opts.focal = 350.0;
        for (CStitchElement& e : cells) {
            Mat3Identity(e.transformRight);
            Mat3Identity(e.transformDown);
        }
    }
};

TEST(RotationToAxisAngle, AxisAngleAndRefusals) {
    double m[9], axis[3], angle = -1;
    Mat3Identity(m);
    ASSERT_TRUE(RotationToAxisAngle(m, axis, &angle));
    EXPECT_EQ(angle, 0.0);
    // No turn has no axis of its own, so the x axis is reported.
    EXPECT_EQ(axis[0], 1.0);

    RotY(0.5, m);
    ASSERT_TRUE(RotationToAxisAngle(m, axis, &angle));
    EXPECT_NEAR(angle, 0.5, 1e-12);
    EXPECT_NEAR(axis[1], 1.0, 1e-12);

    RotY(50.0 * kPi / 180.0, m);  // beyond 45 degrees: reported as no turn
    ASSERT_TRUE(RotationToAxisAngle(m, axis, &angle));
    EXPECT_EQ(angle, 0.0);
    EXPECT_NEAR(axis[1], 1.0, 1e-12);

    const double scaled[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    // A value other than 0 shows that the failing call really writes the angle.
    angle = 7;
    EXPECT_FALSE(RotationToAxisAngle(scaled, axis, &angle));
    EXPECT_EQ(angle, 0.0);  // defined even on failure
}

TEST(GlobalRotation, RowTurningAboutTheVerticalIsLevelledAndLooksAtTheFirstEdge) {
    Layout l(kStyleRow, 4, 1);
    for (int i = 0; i < 4; ++i) RotY(-0.35, l.cells[i].transformRight);
    ASSERT_EQ(CGlobalRotation(&l.opts).Straighten(), 0);
    for (int i = 0; i < 4; ++i) {
        const double* r = l.cells[i].rotation;
        // These three entries are the middle column, the image of the vertical axis; (0, 1, 0)
        // means that it stays upright.
        EXPECT_NEAR(r[4], 1.0, 1e-9) << i;  // a turn about y only
        EXPECT_NEAR(r[1], 0.0, 1e-9) << i;
        EXPECT_NEAR(r[7], 0.0, 1e-9) << i;
    }
    // Rays through the two left corners of a 400 x 300 photo at the focal length of 350. An x of 0
    // after rotation puts that edge straight ahead, a turn of about 29.7 degrees, and the negative
    // z rules out an edge behind the camera.
    const double pUp[3] = {-199.5, 149.5, -350.0}, pDown[3] = {-199.5, -149.5, -350.0};
    double a[3], b[3];
    Mat3MulVec(l.cells[0].rotation, pUp, a);
    Mat3MulVec(l.cells[0].rotation, pDown, b);
    EXPECT_NEAR(a[0], 0.0, 1e-9);
    EXPECT_NEAR(b[0], 0.0, 1e-9);
    EXPECT_LT(a[2], 0.0);
}

TEST(GlobalRotation, PlanarRowIsThePlainChain) {
    Layout l(kStyleRow, 3, 1);
    l.opts.focalMode = kFocalPlanar;
    const double t[9] = {1, 0, 80, 0, 1, -3, 0, 0, 1};
    for (int i = 0; i < 3; ++i) Mat3Copy(t, l.cells[i].transformRight);
    ASSERT_EQ(CGlobalRotation(&l.opts).Straighten(), 0);
    EXPECT_EQ(l.cells[0].rotation[2], 0.0);
    EXPECT_EQ(l.cells[1].rotation[2], 80.0);
    // Photo 2 collects the links of photos 0 and 1, 80 + 80; its own right transform plays no
    // part. Small whole numbers are exact in a double, so plain equality works.
    EXPECT_EQ(l.cells[2].rotation[2], 160.0);
    EXPECT_EQ(l.cells[2].rotation[5], -6.0);
}

TEST(GlobalRotation, GridCellsChainFromTheLeftThenFromAbove) {
    Layout l(kStyleGrid, 2, 2);
    l.opts.focalMode = kFocalPlanar;  // chaining only
    const double right[9] = {1, 0, 100, 0, 1, 0, 0, 0, 1};
    const double down[9] = {1, 0, 0, 0, 1, 70, 0, 0, 1};
    const double downRight[9] = {1, 0, 0, 0, 1, 71, 0, 0, 1};
    for (CStitchElement& e : l.cells) {
        Mat3Copy(right, e.transformRight);
        Mat3Copy(down, e.transformDown);
    }
    // This link differs by one from the other down links so that the two routes to (1, 1) can be
    // told apart: through the left cell the shift is 70, from above it would be 71.
    Mat3Copy(downRight, l.cells[1].transformDown);
    ASSERT_EQ(CGlobalRotation(&l.opts).Straighten(), 0);
    // (0, 1) has no left neighbour and chains from above; (1, 1) chains from its left.
    EXPECT_EQ(l.cells[2].rotation[5], 70.0);
    EXPECT_EQ(l.cells[3].rotation[2], 100.0);
    EXPECT_EQ(l.cells[3].rotation[5], 70.0);
}

TEST(GlobalRotation, DisconnectedGridCellsStayFinite) {
    Layout l(kStyleGrid, 3, 2);
    for (CStitchElement& e : l.cells) RotY(-0.3, e.transformRight);
    l.cells[1].present = 0;  // (1, 0) missing cuts (2, 0) off from its row
    // With (1, 1) missing as well, no chain of neighbours reaches the right column from the left
    // one.
    l.cells[4].present = 0;
    ASSERT_EQ(CGlobalRotation(&l.opts).Straighten(), 0);
    for (const CStitchElement& e : l.cells) {
        for (double v : e.rotation) EXPECT_TRUE(std::isfinite(v));
    }
}

// Matches of photo i with photo i + 1 for cameras panned by `step` each, through the true
// pair rotation, at level 0.
void FillRingMatches(Layout& l, double focal, double step) {
    const int64_t n = l.opts.grid.cols;
    const double cx = 199.5, cy = 149.5;
    double t[9], tt[9];
    RotY(-step, t);  // maps the neighbour's rays into this photo's frame
    // The transpose undoes the rotation, taking this photo's rays into the neighbour's frame.
    Mat3Transpose(t, tt);
    for (int64_t i = 0; i < n; ++i) {
        MatchList& list = l.cells[i].matchRight;
        list.count = 0;
        for (int gx = 0; gx < 5; ++gx) {
            for (int gy = 0; gy < 6; ++gy) {
                const double x = 290 + gx * 25, y = 20 + gy * 50;
                const double ra[3] = {x - cx, y - cy, -focal};
                double rb[3];
                Mat3MulVec(tt, ra, rb);
                // Stretches the ray until it meets the neighbour's image plane at z = -focal.
                const double k = -focal / rb[2];
                const double xb = cx + k * rb[0], yb = cy + k * rb[1];
                // Drops points that fall outside the 400-pixel-wide neighbour. With a 45-degree
                // step and focal length 350, the column x = 290 lands near -6.7 and goes, leaving
                // 24 of 30 matches.
                if (xb < 0 || xb > 399) continue;
                list.pairs[list.count++] = {std::lround(x), std::lround(y), std::lround(xb),
                                            std::lround(yb)};
            }
        }
    }
}

TEST(GlobalRotation, RingClosureFindsTheFocalLengthThatClosesTheLoop) {
    for (double start : {330.0, 372.0}) {  // a few percent off either way
        Layout l(kStyleRing, 8, 1);
        // The matches are built for 350 whatever the start value, so they alone carry the true
        // focal length.
        FillRingMatches(l, 350.0, 2 * kPi / 8);
        l.opts.focal = start;
        // Must follow the change of focal length and come before CloseRing; otherwise the ring
        // would be chained from the identity transforms set by Layout.
        CPairTransform(&l.opts).Estimate(0);
        double axis[3], angle = 1;
        ASSERT_EQ(CGlobalRotation(&l.opts).CloseRing(axis, &angle, 0), 0);
        // Allows one percent, since the matches are rounded to whole pixels.
        EXPECT_NEAR(l.opts.focal, 350.0, 3.5) << start;
        EXPECT_LT(std::fabs(angle), 0.01) << start;
        for (const CStitchElement& e : l.cells) {
            EXPECT_NEAR(e.rotation[4], 1.0, 1e-3);  // levelled: turns about the vertical
        }
    }
}

}  // namespace

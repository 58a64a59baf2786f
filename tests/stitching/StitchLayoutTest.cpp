#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "LayoutRig.h"
#include "Projection.h"
#include "StitchLayout.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using layoutrig::Camera;
using layoutrig::kPi;
using layoutrig::LayoutRig;

// The spans of lines [first, end) lie within [low, high) and together reach both ends.
void ExpectSpansWithin(const CanvasIndexed<OutlineSpan>& spans, int64_t first, int64_t end,
                       int64_t low, int64_t high) {
    int64_t reachLow = INT64_MAX, reachHigh = INT64_MIN;
    for (int64_t i = first; i < end; ++i) {
        const OutlineSpan s = spans[i];
        ASSERT_FALSE(s.Empty()) << "line " << i;
        ASSERT_GE(s.min, low) << "line " << i;
        ASSERT_LT(s.max, high) << "line " << i;
        reachLow = std::min(reachLow, s.min);
        reachHigh = std::max(reachHigh, s.max);
    }
    EXPECT_EQ(reachLow, low);
    EXPECT_EQ(reachHigh, high - 1);
}

// Every span lies inside the outline's bounds and every bound is reached by a span.
void ExpectSpansInsideBounds(const ImageOutline& o) {
    const tagRECT& b = o.bounds;
    ASSERT_LT(b.left, b.right);
    ASSERT_LT(b.top, b.bottom);
    ExpectSpansWithin(o.colSpans, b.left, b.right, b.top, b.bottom);
    ExpectSpansWithin(o.rowSpans, b.top, b.bottom, b.left, b.right);
}

// Interior pixels of the photo land inside the spans of their canvas column and row.
void ExpectPixelsInsideSpans(LayoutRig& rig, int64_t i, int64_t level) {
    const CStitchElement& e = rig.At(i);
    const ImageOutline& o = rig.Outline(i);
    const int64_t s = int64_t{1} << level;
    const double f = rig.opts.focal / static_cast<double>(s);
    const int64_t w = e.pyramid.width / s, h = e.pyramid.height / s;
    const CProjection p(rig.opts.grid.style, rig.opts.outputType);
    const bool column = rig.opts.grid.style == kStyleColumn;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(1.0, static_cast<double>(w - 2)),
        uy(1.0, static_cast<double>(h - 2));
    for (int trial = 0; trial < 300; ++trial) {
        const double cx = static_cast<double>(e.pyramid.width - 1) * 0.5 / static_cast<double>(s);
        const double cy = static_cast<double>(e.pyramid.height - 1) * 0.5 / static_cast<double>(s);
        Point3 pano{0, 0, rig.radius};
        p.ImageToPano({ux(rng) - cx, uy(rng) - cy, f}, e.rotation, &pano);
        int64_t x = std::lrint(pano.x), y = std::lrint(pano.y);
        // Bring the angular coordinate into the outline's turn.
        int64_t& a = column ? y : x;
        const int64_t low = column ? o.bounds.top : o.bounds.left;
        while (a < low) a += rig.perimeter;
        while (a >= low + rig.perimeter) a -= rig.perimeter;
        ASSERT_GE(x, o.bounds.left);
        ASSERT_LT(x, o.bounds.right);
        ASSERT_GE(y, o.bounds.top);
        ASSERT_LT(y, o.bounds.bottom);
        EXPECT_GE(y, o.colSpans[x].min - 1);
        EXPECT_LE(y, o.colSpans[x].max + 1);
        EXPECT_GE(x, o.rowSpans[y].min - 1);
        EXPECT_LE(x, o.rowSpans[y].max + 1);
    }
}

TEST(StitchLayout, CircumferenceAndHeightBandFollowTheFocalLength) {
    LayoutRig rig(kStyleRow, kOutputCylindrical, 1, 1, 1000.0, 1000, 800);
    ASSERT_EQ(rig.Run(1), kStitchOk);
    EXPECT_EQ(rig.perimeter, 3142);
    EXPECT_NEAR(rig.radius, 500.0648, 1e-4);
    CStitchLayout layout(&rig.output, rig.outlines.get(), &rig.opts, 1);
    ASSERT_EQ(layout.Layout(), kStitchOk);
    EXPECT_EQ(layout.MinHeight(), -2500);
    EXPECT_EQ(layout.MaxHeight(), 2500);
}

TEST(StitchLayout, PhotoAcrossAngleZeroIsPlacedAsOnePieceAroundTheCircumference) {
    // Level 1 of a 1000-pixel-wide photo: its centre is 249.75, the full-size centre scaled.
    LayoutRig rig(kStyleRow, kOutputCylindrical, 1, 1, 1000.0, 1000, 800);
    ASSERT_EQ(rig.Run(1), kStitchOk);
    const tagRECT& b = rig.Outline(0).bounds;
    const double f = 500.0, R = rig.radius;
    const int64_t P = rig.perimeter;
    EXPECT_EQ(b.left, std::lrint(R * (2 * kPi - std::atan(249.75 / f))));
    EXPECT_EQ(b.right, P + std::lrint(R * std::atan(249.25 / f)) + 1);
    EXPECT_EQ(b.top, std::lrint(-199.75 * R / f));
    EXPECT_EQ(b.bottom, std::lrint(199.25 * R / f) + 1);
    EXPECT_LT(b.right - b.left, P / 2);
    EXPECT_EQ(rig.At(0).placement.left, b.left);
    EXPECT_EQ(rig.output.right, b.right);
    ExpectSpansInsideBounds(rig.Outline(0));
    ExpectPixelsInsideSpans(rig, 0, 1);
}

TEST(StitchLayout, RowAndColumnContinueAcrossAngleZero) {
    // Three photos turning across angle 0: the row from small angles to angles near P, the
    // column either way. Photos are moved by one turn where needed, so the strip stays
    // contiguous (into negative canvas coordinates).
    struct Case {
        int32_t style;
        double step;
    } cases[] = {{kStyleRow, 0.6}, {kStyleColumn, -0.6}, {kStyleColumn, 0.6}};
    for (const Case& c : cases) {
        const bool column = c.style == kStyleColumn;
        LayoutRig rig(c.style, kOutputCylindrical, column ? 1 : 3, column ? 3 : 1, 400.0, 400, 300);
        for (int i = 0; i < 3; ++i) {
            const double a = c.step * (1 - i);
            Camera(column ? 0 : a, column ? a : 0, rig.At(i).rotation);
        }
        ASSERT_EQ(rig.Run(0), kStitchOk);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message()
                         << "style " << c.style << " step " << c.step << " i " << i);
            const tagRECT& b = rig.Outline(i).bounds;
            const int64_t lo = column ? b.top : b.left, hi = column ? b.bottom : b.right;
            EXPECT_LT(hi - lo, rig.perimeter / 2);
            if (i > 0) {
                const tagRECT& p = rig.Outline(i - 1).bounds;
                const int64_t plo = column ? p.top : p.left, phi = column ? p.bottom : p.right;
                EXPECT_GT(std::min(hi, phi) - std::max(lo, plo), 20) << "neighbours overlap";
            }
            ExpectSpansInsideBounds(rig.Outline(i));
            ExpectPixelsInsideSpans(rig, i, 0);
        }
        const int64_t width =
            column ? rig.output.bottom - rig.output.top : rig.output.right - rig.output.left;
        EXPECT_LT(width, rig.perimeter / 2);
    }
}

TEST(StitchLayout, GridOnTheSphereStaysInsideTheHeightBand) {
    LayoutRig rig(kStyleGrid, kOutputSpherical, 2, 2, 300.0, 400, 300);
    const double tilts[2] = {0.3, 0.9};  // the upper row ends below the zenith
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) Camera(0.4 + 0.6 * c, tilts[r], rig.At(2 * r + c).rotation);
    }
    ASSERT_EQ(rig.Run(0), kStitchOk);
    for (int i = 0; i < 4; ++i) {
        const tagRECT& b = rig.Outline(i).bounds;
        EXPECT_LE(b.bottom, std::lrint(rig.radius * kPi / 2) + 1);
        EXPECT_GE(b.top, -std::lrint(rig.radius * kPi / 2));
        ExpectSpansInsideBounds(rig.Outline(i));
        ExpectPixelsInsideSpans(rig, i, 0);
    }
}

TEST(StitchLayout, RingIsOneCircumferenceWideAndSpreadsItsDrift) {
    const int n = 8;
    LayoutRig flat(kStyleRing, kOutputCylindrical, n, 1, 300.0, 400, 300);
    LayoutRig drift(kStyleRing, kOutputCylindrical, n, 1, 300.0, 400, 300);
    for (int i = 0; i < n; ++i) {
        Camera(2 * kPi * i / n, 0, flat.At(i).rotation);
        Camera(2 * kPi * i / n, 0, drift.At(i).rotation);
    }
    const double axis[3] = {1, 0, 0};
    const double angle = 0.05;
    ASSERT_EQ(flat.Run(0, axis, 0.0), kStitchOk);
    ASSERT_EQ(drift.Run(0, axis, angle), kStitchOk);
    const int64_t P = flat.perimeter;
    EXPECT_EQ(flat.output.left, 0);
    EXPECT_EQ(flat.output.right, P);
    // Photo 0 looks along angle 0: it stays in one piece beyond the circumference.
    EXPECT_LT(flat.Outline(0).bounds.left, P);
    EXPECT_GT(flat.Outline(0).bounds.right, P);
    for (int i = 0; i < n; ++i) {
        ExpectSpansInsideBounds(flat.Outline(i));
        ExpectSpansInsideBounds(drift.Outline(i));
    }
    // Photo 4 faces +z, half way round: the turn about x by angle / 2 lifts it by about
    // R * angle / 2 (downwards on the canvas, as it looks backwards).
    const tagRECT& a = flat.Outline(4).bounds;
    const tagRECT& b = drift.Outline(4).bounds;
    const double centreA = 0.5 * static_cast<double>(a.top + a.bottom);
    const double centreB = 0.5 * static_cast<double>(b.top + b.bottom);
    EXPECT_NEAR(std::fabs(centreB - centreA), flat.radius * angle / 2, 2.0);
    // The column angles follow the drift's linear growth around the ring.
    const ImageOutline& o = drift.Outline(4);
    for (int64_t x = o.bounds.left; x < o.bounds.right; x += 7) {
        const double expected = angle * static_cast<double>(x) / static_cast<double>(P);
        EXPECT_NEAR(o.colAngles[x].atMin, expected, 0.002) << x;
        EXPECT_NEAR(o.colAngles[x].atMax, expected, 0.002) << x;
    }
}

TEST(StitchLayout, PlanarPointsRoundXAfterAHalfPixelShift) {
    LayoutRig rig(kStyleRow, kOutputPlanar, 1, 1, 0.0, 8, 6);
    double* m = rig.At(0).rotation;
    const double placement[9] = {1, 0, 10, 0, 1, 20, 0, 0, 1};
    for (int i = 0; i < 9; ++i) m[i] = placement[i];
    ASSERT_EQ(rig.Run(0), kStitchOk);
    // X = 10 rounds from 9.5 to 10, X = 17 from 16.5 to 16 (ties to even); Y is not shifted.
    const tagRECT& b = rig.Outline(0).bounds;
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.right, 17);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.bottom, 26);
    EXPECT_EQ(rig.output.left, 10);
    EXPECT_EQ(rig.output.bottom, 26);
    EXPECT_EQ(rig.perimeter, 0);  // no circumference on the plane
}

TEST(StitchLayout, EdgeStepsFillOnlyTheInnerBound) {
    ImageOutline o;
    ASSERT_TRUE(o.Init({0, 0, 6, 4}));
    CStitchLayout::ResetSpans(o);
    // A step of one pixel adds nothing.
    CStitchLayout::FillEdgeSpans(o, 0, 0, 1, 1);
    for (int64_t x = 0; x < 6; ++x) EXPECT_TRUE(o.colSpans[x].Empty());
    for (int64_t y = 0; y < 4; ++y) EXPECT_TRUE(o.rowSpans[y].Empty());
    // From (0, 0) to (4, 3): columns 1..3 get rows down to 3 and up to 0, rows 1..2 columns.
    CStitchLayout::FillEdgeSpans360(o, 0, 0, 4, 3, 0.1, 0.2);
    for (int64_t x = 1; x <= 3; ++x) {
        EXPECT_EQ(o.colSpans[x].min, 3);
        EXPECT_EQ(o.colSpans[x].max, 0);
        EXPECT_DOUBLE_EQ(o.colAngles[x].atMin, 0.2);  // the end with the larger y
        EXPECT_DOUBLE_EQ(o.colAngles[x].atMax, 0.1);
    }
    EXPECT_TRUE(o.colSpans[0].Empty());
    EXPECT_TRUE(o.colSpans[4].Empty());
    for (int64_t y = 1; y <= 2; ++y) {
        EXPECT_EQ(o.rowSpans[y].min, 4);
        EXPECT_EQ(o.rowSpans[y].max, 0);
    }
}

TEST(StitchLayout, LevelWithoutPixelsGivesAnEmptyOutline) {
    // Photo 1 is a single pixel column: nothing of it survives at level 1.
    LayoutRig rig(kStyleRow, kOutputCylindrical, 2, 1, 400.0, 400, 300);
    rig.At(1).pyramid.width = 1;
    Camera(0.8, 0, rig.At(0).rotation);
    ASSERT_EQ(rig.Run(1), kStitchOk);
    const tagRECT& empty = rig.Outline(1).bounds;
    EXPECT_EQ(empty.right - empty.left, 0);
    EXPECT_EQ(rig.At(1).placement.right, 0);
    EXPECT_EQ(rig.output.left, rig.Outline(0).bounds.left);
    EXPECT_EQ(rig.output.right, rig.Outline(0).bounds.right);
    // Nothing at all: an empty canvas, which the driver refuses as too small.
    LayoutRig none(kStyleRow, kOutputCylindrical, 1, 1, 400.0, 1, 1);
    ASSERT_EQ(none.Run(1), kStitchOk);
    EXPECT_EQ(none.output.right - none.output.left, 0);
}

TEST(StitchLayout, FailuresAreReported) {
    // No circumference.
    LayoutRig flat(kStyleRow, kOutputCylindrical, 1, 1, 0.0, 400, 300);
    EXPECT_EQ(flat.Run(0), kStitchInternal);
    // A placement so wide that the outline stores cannot be had.
    LayoutRig wide(kStyleRow, kOutputPlanar, 1, 1, 0.0, 8, 6);
    const double huge[9] = {1e15, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) wide.At(0).rotation[i] = huge[i];
    EXPECT_EQ(wide.Run(0), kStitchNoMemory);
}

}  // namespace

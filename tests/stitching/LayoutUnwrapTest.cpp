// The layout moves a photo by whole turns to sit next to its neighbours: a photo whose border
// reaches just below angle 0, or that lies past a gap, never lands a full turn away.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "LayoutRig.h"
#include "StitchLayout.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using layoutrig::Camera;
using layoutrig::LayoutRig;

struct View {
    double pan, tilt;
};

struct UnwrapCase {
    const char* name;
    int32_t style;
    int32_t outputType;
    int64_t cols, rows;
    std::vector<View> views;  // row-major cells
};

void PrintTo(const UnwrapCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr double kFocal = 300.0;
constexpr int64_t kW = 400, kH = 300;  // half a view: atan(199.5 / 300) = 0.587 across

const UnwrapCase kCases[] = {
    // The lower photo of column 0 reaches a few pixels left of angle 0, its upper neighbour
    // does not: on its own it would be laid out around the circumference.
    {"grid_corner_below_zero",
     kStyleGrid,
     kOutputSpherical,
     2,
     2,
     {{0.59, -0.25}, {1.19, -0.25}, {0.58, 0.3}, {1.18, 0.3}}},
    // The first photo straddles angle 0 and goes around P; its right neighbour lies at small
    // angles and must follow it there.
    {"row_first_around_zero", kStyleRow, kOutputCylindrical, 3, 1, {{0.0, 0}, {0.6, 0}, {1.2, 0}}},
    // A gap between two photos of a row (or column): the second stays beyond the first, not
    // a turn below it.
    {"row_with_gap", kStyleRow, kOutputCylindrical, 2, 1, {{0.6, 0}, {2.0, 0}}},
    {"column_with_gap", kStyleColumn, kOutputCylindrical, 1, 2, {{0, 0.6}, {0, 2.0}}},
    // A photo whose neighbours are missing follows the photos placed so far.
    {"grid_lone_photo", kStyleGrid, kOutputSpherical, 3, 1, {{0.7, 0}, {-1, 0}, {-0.62, 0}}},
};

class LayoutUnwrap : public ::testing::TestWithParam<UnwrapCase> {};

TEST_P(LayoutUnwrap, EveryPhotoSitsAtItsNeighboursTurn) {
    const UnwrapCase& c = GetParam();
    LayoutRig rig(c.style, c.outputType, c.cols, c.rows, kFocal, kW, kH);
    const bool column = c.style == kStyleColumn;
    for (size_t i = 0; i < c.views.size(); ++i) {
        const View& v = c.views[i];
        // A pan of -1 marks an empty cell.
        if (v.pan == -1) {
            rig.At(static_cast<int64_t>(i)).present = 0;
            continue;
        }
        Camera(v.pan, v.tilt, rig.At(static_cast<int64_t>(i)).rotation);
    }
    ASSERT_EQ(rig.Run(0), kStitchOk);
    const auto angular = [&](const tagRECT& r, double* lo, double* hi) {
        *lo = static_cast<double>(column ? r.top : r.left);
        *hi = static_cast<double>(column ? r.bottom : r.right);
    };
    double outLo, outHi;
    angular(rig.output, &outLo, &outHi);
    EXPECT_LT(outHi - outLo, static_cast<double>(rig.perimeter) / 2) << "canvas spans a turn";

    // Each photo's centre lies where its view's angle says, measured from the first photo.
    int64_t first = -1;
    for (size_t i = 0; i < c.views.size(); ++i) {
        const int64_t k = static_cast<int64_t>(i);
        if (!rig.At(k).present) continue;
        double lo, hi;
        angular(rig.Outline(k).bounds, &lo, &hi);
        const double at = column ? c.views[i].tilt : c.views[i].pan;
        if (first < 0) {
            first = k;
            continue;
        }
        double flo, fhi;
        angular(rig.Outline(first).bounds, &flo, &fhi);
        const double firstAt = column ? c.views[first].tilt : c.views[first].pan;
        EXPECT_NEAR((lo + hi) / 2 - (flo + fhi) / 2, rig.radius * (at - firstAt), 3.0)
            << "photo " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutUnwrap, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// The straightened grid puts the left edge of column 0 at angle 0 or right of it, whatever
// the sizes of its photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "GlobalRotation.h"
#include "Mat3.h"
#include "RecordGrid.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

void Rot(const double axis[3], double a, double out[9]) {
    AxisAngleToMat3(out, axis, a);
}

// The x of a photo's own left corner rays in the world frame, the smaller of the two.
double LeftEdgeX(const CStitchElement& e, double focal) {
    const double w = static_cast<double>(e.pyramid.width),
                 h = static_cast<double>(e.pyramid.height);
    const double up[3] = {-(w - 1) / 2, (h - 1) / 2, -focal};
    const double down[3] = {-(w - 1) / 2, -(h - 1) / 2, -focal};
    double a[3], b[3];
    Mat3MulVec(e.rotation, up, a);
    Mat3MulVec(e.rotation, down, b);
    return std::min(a[0], b[0]);
}

struct SizeCase {
    int64_t w00, h00, w01, h01;  // photos (0, 0) and (0, 1)
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.w00 << "x" << c.h00 << " over " << c.w01 << "x" << c.h01;
}

class GridLeveling : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GridLeveling, LeftEdgeOfColumnZeroStartsAtAngleZero) {
    const SizeCase& c = GetParam();
    testhost::RecordGrid l(kStyleGrid, 1, 2);
    l.opts.focal = 350.0;
    l.At(0, 0).pyramid.width = c.w00;
    l.At(0, 0).pyramid.height = c.h00;
    l.At(0, 1).pyramid.width = c.w01;
    l.At(0, 1).pyramid.height = c.h01;
    // Two photos tilted apart by 0.3 lie on either side of the levelled horizon, so that
    // their left corners meet at one angle when they are of one size.
    const double ax[3] = {1, 0, 0};
    for (CStitchElement& e : l.cells) {
        Mat3Identity(e.transformRight);
        Rot(ax, 0.3, e.transformDown);
    }
    ASSERT_EQ(CGlobalRotation(&l.opts).Straighten(), 0);

    const double e00 = LeftEdgeX(l.At(0, 0), 350.0), e01 = LeftEdgeX(l.At(0, 1), 350.0);
    EXPECT_GE(e00, -1e-9);
    EXPECT_GE(e01, -1e-9);
    EXPECT_NEAR(std::min(e00, e01), 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GridLeveling,
                         ::testing::Values(SizeCase{400, 300, 400, 300},
                                           SizeCase{400, 300, 403, 302},
                                           SizeCase{403, 302, 400, 300},
                                           SizeCase{400, 300, 401, 299}));

}  // namespace

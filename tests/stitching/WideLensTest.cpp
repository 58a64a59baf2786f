// Rows shot with wide and ultra-wide lenses (a field across of 80 to 140 degrees): each either
// stitches with every photo where its camera puts it, on a canvas of the row's width, or
// fails with a code; never a success with photos far off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Rect.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::SceneCamera;

struct LensCase {
    const char* name;
    double lens;  // focal length in view widths
    bool mustStitch;
    double stepShare = 0.5;  // each view turned by this share of its field from the one before
};

void PrintTo(const LensCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int64_t kW = 320, kH = 240;
constexpr int kViews = 4;

double FieldAcross(double lens) {
    return 2.0 * std::atan(0.5 / lens);
}

std::vector<SceneCamera> Cameras(double lens, double stepShare) {
    SceneCamera base;
    base.focal = lens * static_cast<double>(kW);
    base.width = kW;
    base.height = kH;
    std::vector<SceneCamera> cameras;
    for (int i = 0; i < kViews; ++i)
        cameras.push_back(testhost::TurnedRight(base, stepShare * FieldAcross(lens) * i));
    return cameras;
}

double AngleBetween(const Matrix3& a, const Matrix3& b) {
    const Matrix3 m = testhost::Multiply3(testhost::Transpose3(a), b);
    return std::acos(std::clamp((m[0] + m[4] + m[8] - 1.0) / 2.0, -1.0, 1.0));
}

Matrix3 RotationOf(const CStitchElement& e) {
    Matrix3 m;
    std::copy(e.rotation, e.rotation + 9, m.begin());
    return m;
}

struct LensRow : testhost::StitchRig {
    explicit LensRow(const LensCase& c)
        : StitchRig(testhost::RenderViews(
                        testhost::SyntheticScene(testhost::SceneShape::Cylinder, 11, c.lens * kW),
                        Cameras(c.lens, c.stepShare)),
                    testhost::RigSetup(kStyleRow).Prefix("/lens/").Unloaded().CropOnly()),
          cameras(Cameras(c.lens, c.stepShare)) {}

    // The camera of the photo in a cell, found by its name.
    const SceneCamera& CameraOf(const CStitchElement& e) const {
        for (int i = 0; i < kViews; ++i) {
            if (Name(i) == e.pyramid.sourcePath) return cameras[static_cast<size_t>(i)];
        }
        ADD_FAILURE() << "no camera for " << e.pyramid.sourcePath;
        return cameras[0];
    }

    std::vector<SceneCamera> cameras;
};

class WideLens : public ::testing::TestWithParam<LensCase> {};

TEST_P(WideLens, EveryPhotoInPlaceOrAFailureCode) {
    const LensCase& c = GetParam();
    LensRow row(c);
    ASSERT_NE(row.handle, nullptr);
    int64_t code = row.Arrange(kViews, 1);
    if (code == kStitchOk) code = row.Run(row.cols, row.rows, testhost::kBackground);
    if (!c.mustStitch && code != kStitchOk) {
        // A clear failure, not a stage that broke on the way.
        EXPECT_TRUE(code == kStitchInternal || code == kStitchNoOverlap) << code;
        return;
    }
    ASSERT_EQ(code, kStitchOk);
    ASSERT_EQ(row.cols * row.rows, kViews);
    ASSERT_NE(row.result, nullptr);
    const CStitchOptions& opts = *row.handle;
    const double focal = c.lens * static_cast<double>(kW);
    EXPECT_NEAR(opts.focal, focal, 0.03 * focal);

    // Every photo turned as its camera to a few pixels, in the frame of the first.
    const CStitchElement* first = GetElement(&row.handle->grid, 0, 0);
    ASSERT_NE(first, nullptr);
    const Matrix3 toScene = testhost::Multiply3(row.CameraOf(*first).rotation,
                                                testhost::Transpose3(RotationOf(*first)));
    for (int64_t i = 0; i < row.cols; ++i) {
        const CStitchElement* e = GetElement(&row.handle->grid, i, 0);
        ASSERT_NE(e, nullptr);
        const double error =
            AngleBetween(testhost::Multiply3(toScene, RotationOf(*e)), row.CameraOf(*e).rotation);
        EXPECT_LT(error * focal, 4.0) << e->pyramid.sourcePath;
    }

    // On the cylinder the row spans its turns and one field, focal pixels a radian.
    const double field = FieldAcross(c.lens);
    const double width = ((kViews - 1) * c.stepShare * field + field) * focal /
                         static_cast<double>(1 << opts.finestLevel);
    DibInfoHeader h;
    std::memcpy(&h, row.result, sizeof h);
    EXPECT_NEAR(static_cast<double>(h.width), width, 0.03 * width);
    ASSERT_FALSE(IsRectEmpty(&row.crop));
    EXPECT_EQ(testhost::BackgroundShare(row.result, row.crop), 0.0);
}

const LensCase kCases[] = {
    {"field_80_degrees", 0.6, true},
    {"field_96_degrees", 0.45, false},
    {"field_110_degrees", 0.35, false},
    // Texture stretched nearly four times at the edges, where a few matches lie pixels off.
    {"field_118_degrees", 0.3, false},
    // Wider than the focal search reaches: the overlaps are stretched past matching, or the
    // matches agree best at the search's widest lens.
    {"field_136_degrees", 0.2, false},
    {"field_140_degrees_turned_by_four_tenths", 0.18, false, 0.4},
};

INSTANTIATE_TEST_SUITE_P(Rows, WideLens, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

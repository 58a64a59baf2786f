// A tile grid whose photos differ in size by a pixel or two, as a phone's crop or a shot
// turned by 90 degrees and back leaves them: every photo must come back in place, on a
// canvas of the grid's size, with no background inside the crop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EngineState.h"
#include "Mat3.h"
#include "Projection.h"
#include "Rect.h"
#include "StitchBlend.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::SceneCamera;

constexpr double kPi = std::numbers::pi;
constexpr double kLens = 260.0;
constexpr int64_t kCols = 3, kRows = 2;

struct Size {
    int64_t w, h;
};

// A grid of views turned by 0.6 of a view across and tilted by 0.6 of a view between rows,
// the rows on either side of the horizon: the left corners of column 0 then lie at one
// angle, and a photo a pixel wider reaches a pixel past it.
struct GridStitch : testhost::StitchRig {
    explicit GridStitch(const std::vector<Size>& photoSizes) : GridStitch(Cameras(photoSizes)) {}
    explicit GridStitch(std::vector<SceneCamera> views)
        : StitchRig(testhost::RenderViews(Scene(), views),
                    testhost::RigSetup(3).Prefix("/grid/").Unloaded().CropOnly()),
          scene(Scene()),
          cameras(std::move(views)) {}

    static testhost::SyntheticScene Scene() {
        return testhost::SyntheticScene(testhost::SceneShape::Cylinder, 5, kLens);
    }
    static std::vector<SceneCamera> Cameras(const std::vector<Size>& photoSizes) {
        const double fov = 2.0 * std::atan(240.0 / 2.0 / kLens);
        const double tilt = 2.0 * std::atan(180.0 / 2.0 / kLens) * 0.6;
        std::vector<SceneCamera> views;
        for (int64_t r = 0; r < kRows; ++r) {
            for (int64_t c = 0; c < kCols; ++c) {
                const Size& s = photoSizes[static_cast<size_t>(kCols * r + c)];
                SceneCamera cam;
                cam.focal = kLens;
                cam.width = s.w;
                cam.height = s.h;
                cam = testhost::TurnedRight(cam, fov * 0.6 * static_cast<double>(c));
                cam.rotation = testhost::Multiply3(
                    cam.rotation, testhost::RotationAboutX(tilt * (static_cast<double>(r) - 0.5)));
                views.push_back(cam);
            }
        }
        return views;
    }

    int64_t Run() {
        const int64_t code = Arrange(names.Count(), 1);
        return code != kStitchOk ? code
                                 : StitchRig::Run(cols, rows, testhost::kBackground, names.Data());
    }

    // The camera of the photo an element holds ("/grid/<cell>.jpg").
    const SceneCamera& CameraOf(const CStitchElement& e) const {
        const size_t cell = std::stoul(std::string(e.pyramid.sourcePath).substr(6));
        EXPECT_LT(cell, cameras.size());
        return cameras[std::min(cell, cameras.size() - 1)];
    }

    testhost::SyntheticScene scene;
    std::vector<SceneCamera> cameras;
};

struct ResultPixels {
    explicit ResultPixels(const DIB* result) {
        std::memcpy(&header, result, sizeof header);
        bits = reinterpret_cast<const uint8_t*>(result) + 80;
        stride = ((24 * header.width + 31) / 32) * 4;
    }
    const uint8_t* At(int64_t x, int64_t y) const { return bits + y * stride + 3 * x; }
    DibInfoHeader header;
    const uint8_t* bits;
    int64_t stride;
};

// The azimuth and elevation span of every photo's border in a frame whose vertical is the
// mean of the cameras' up axes, as a straightened grid sees them; radians.
void TrueAngularSpan(const std::vector<SceneCamera>& cameras, double* across, double* up) {
    double v[3] = {0, 0, 0};
    for (const SceneCamera& c : cameras) {
        for (int i = 0; i < 3; ++i) v[i] += c.rotation[3 * i + 1];
    }
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& x : v) x /= len;
    // Rows of a rotation that takes the mean vertical onto y.
    double a[3] = {v[1], -v[0], 0.0};  // v x (0, 0, 1)
    const double la = std::hypot(a[0], a[1]);
    a[0] /= la, a[1] /= la;
    const double b[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2],
                         a[0] * v[1] - a[1] * v[0]};
    const Matrix3 level = {a[0], a[1], a[2], v[0], v[1], v[2], b[0], b[1], b[2]};
    double azLo = 1e9, azHi = -1e9, elLo = 1e9, elHi = -1e9;
    for (const SceneCamera& c : cameras) {
        const Matrix3 m = testhost::Multiply3(level, c.rotation);
        const double cx = (static_cast<double>(c.width) - 1) / 2,
                     cy = (static_cast<double>(c.height) - 1) / 2;
        auto visit = [&](double x, double y) {
            const double p[3] = {x - cx, y - cy, -c.focal};
            double q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = m[3 * i] * p[0] + m[3 * i + 1] * p[1] + m[3 * i + 2] * p[2];
            const double az = std::atan2(q[0], -q[2]);
            const double el = std::atan2(q[1], std::hypot(q[0], q[2]));
            azLo = std::min(azLo, az), azHi = std::max(azHi, az);
            elLo = std::min(elLo, el), elHi = std::max(elHi, el);
        };
        const double right = static_cast<double>(c.width - 1),
                     top = static_cast<double>(c.height - 1);
        for (int64_t x = 0; x < c.width; ++x) {
            visit(static_cast<double>(x), 0);
            visit(static_cast<double>(x), top);
        }
        for (int64_t y = 0; y < c.height; ++y) {
            visit(0, static_cast<double>(y));
            visit(right, static_cast<double>(y));
        }
    }
    *across = azHi - azLo;
    *up = elHi - elLo;
}

struct SizeCase {
    const char* name;
    std::vector<Size> sizes;  // row-major cells of the 3 x 2 grid
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class GridPhotoSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GridPhotoSizes, EveryPhotoInPlaceOnAGridSizedCanvasWithoutBackgroundInTheCrop) {
    GridStitch s(GetParam().sizes);
    ASSERT_NE(s.handle, nullptr);
    ASSERT_EQ(s.Run(), kStitchOk);
    ASSERT_NE(s.result, nullptr);
    EXPECT_EQ(s.cols * s.rows, kCols * kRows);
    const ResultPixels px(s.result);
    const CStitchOptions& opts = *s.handle;

    // The canvas spans the grid's angles, not a turn more.
    double across = 0, up = 0;
    TrueAngularSpan(s.cameras, &across, &up);
    const int64_t level = opts.finestLevel;
    const double scale = static_cast<double>(int64_t{1} << level);
    const int64_t perimeter = static_cast<int64_t>(2 * kPi * opts.focal / scale + 0.5);
    const double radius = static_cast<double>(perimeter) * 0.5 / kPi;
    EXPECT_NEAR(static_cast<double>(px.header.width), across * radius, 0.05 * across * radius);
    EXPECT_NEAR(static_cast<double>(px.header.height), up * radius, 0.08 * up * radius);

    // The crop holds no background and most of the grid.
    ASSERT_FALSE(IsRectEmpty(&s.crop));
    EXPECT_EQ(testhost::BackgroundPixels(s.result, s.crop), 0);
    EXPECT_GT(RectWidth(s.crop), px.header.width / 2);
    EXPECT_GT(RectHeight(s.crop), px.header.height / 2);

    // Every photo in place: the canvas shows the scene where the engine put each photo's
    // centre, seen through the engine's frame turned onto the scene's by photo (0, 0).
    const CStitchElement* first = GetElement(&s.handle->grid, 0, 0);
    ASSERT_NE(first, nullptr);
    const SceneCamera& firstCam = s.CameraOf(*first);
    Matrix3 engineFirst;
    std::copy(first->rotation, first->rotation + 9, engineFirst.begin());
    const Matrix3 toScene =
        testhost::Multiply3(firstCam.rotation, testhost::Transpose3(engineFirst));
    const CProjection projection(kStyleGrid, kOutputSpherical);
    for (int64_t r = 0; r < s.rows; ++r) {
        for (int64_t c = 0; c < s.cols; ++c) {
            const CStitchElement* e = GetElement(&s.handle->grid, c, r);
            ASSERT_NE(e, nullptr) << c << "," << r;
            SCOPED_TRACE(testing::Message() << "photo " << e->pyramid.sourcePath);
            const tagRECT& b = e->placement;
            EXPECT_GE(b.left, opts.outputRect.left);
            EXPECT_LE(b.right, opts.outputRect.right);
            EXPECT_LT(RectWidth(b), px.header.width);
            // Compare a patch around the photo's centre with the scene.
            const double f = opts.focal / scale;
            Point3 pano{0, 0, radius};
            projection.ImageToPano({0, 0, f}, e->rotation, &pano);
            // Into the turn of the photo's outline.
            while (pano.x < static_cast<double>(b.left)) pano.x += static_cast<double>(perimeter);
            while (pano.x >= static_cast<double>(b.right)) pano.x -= static_cast<double>(perimeter);
            double sum = 0;
            int64_t count = 0;
            for (int64_t dy = -6; dy <= 6; ++dy) {
                for (int64_t dx = -6; dx <= 6; ++dx) {
                    const int64_t X = std::lrint(pano.x) + dx, Y = std::lrint(pano.y) + dy;
                    const int64_t x = X - opts.outputRect.left, y = Y - opts.outputRect.top;
                    ASSERT_GE(x, 0);
                    ASSERT_LT(x, px.header.width);
                    ASSERT_GE(y, 0);
                    ASSERT_LT(y, px.header.height);
                    Point3 ray{};
                    projection.PanoToXYZ({static_cast<double>(X), static_cast<double>(Y), radius},
                                         &ray);
                    const double v[3] = {ray.x, ray.y, ray.z};
                    double w[3];
                    for (int i = 0; i < 3; ++i) {
                        w[i] = toScene[3 * i] * v[0] + toScene[3 * i + 1] * v[1] +
                               toScene[3 * i + 2] * v[2];
                    }
                    uint8_t want[3];
                    s.scene.Colour(w, firstCam, want);
                    const uint8_t* got = px.At(x, y);
                    for (int ch = 0; ch < 3; ++ch) sum += std::abs(int{got[ch]} - int{want[ch]});
                    count += 3;
                }
            }
            // Exposure balance and resampling leave a few levels; a photo misplaced by a few
            // pixels differs by 30 and more.
            EXPECT_LT(sum / static_cast<double>(count), 15.0);
        }
    }
}

const SizeCase kSizeCases[] = {
    {"equal", {{240, 180}, {240, 180}, {240, 180}, {240, 180}, {240, 180}, {240, 180}}},
    // The lower photo of column 0 is wider than the first: its left corners lie left of the
    // first photo's.
    {"lower_left_wider", {{240, 180}, {242, 181}, {239, 183}, {243, 182}, {241, 178}, {238, 179}}},
    {"first_wider", {{243, 182}, {240, 180}, {241, 179}, {240, 181}, {242, 183}, {239, 180}}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, GridPhotoSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GridPhotoSizes, APhotoTheLayoutCannotPlaceFailsTheComposition) {
    GridStitch s(kSizeCases[1].sizes);
    ASSERT_EQ(s.Run(), kStitchOk);
    CStitchOptions& opts = *s.handle;
    const tagRECT crop = opts.cropRect;
    const DIB* result = opts.result;
    // Turn the last photo half round through both of its pairs: it then shows the scene
    // behind the others, with no photo next to it.
    CStitchElement* left = GetElement(&opts.grid, 1, 1);
    CStitchElement* above = GetElement(&opts.grid, 2, 0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(above, nullptr);
    double turn[9], t[9];
    const double axis[3] = {0, 1, 0};
    AxisAngleToMat3(turn, axis, 2.6);
    Mat3Mul(t, left->transformRight, turn);
    Mat3Copy(t, left->transformRight);
    Mat3Mul(t, above->transformDown, turn);
    Mat3Copy(t, above->transformDown);

    ProgressRun run;
    EXPECT_EQ(CStitchBlend(s.handle, opts.finestLevel).Run(false, run.Root()), kStitchNoOverlap);
    EXPECT_EQ(opts.failedPhoto[0], opts.grid.cols * 1 + 2);
    EXPECT_EQ(opts.failedPhoto[1], -1);
    StitchName first, second;
    ASSERT_EQ(StitchGetFailedPhotos(s.handle, &first, &second), kStitchOk);
    EXPECT_STREQ(first, GetElement(&opts.grid, 2, 1)->pyramid.sourcePath);
    EXPECT_STREQ(second, "");
    // The previous result stays as it was.
    EXPECT_EQ(opts.result, result);
    EXPECT_TRUE(EqualRect(&opts.cropRect, &crop));
}

}  // namespace

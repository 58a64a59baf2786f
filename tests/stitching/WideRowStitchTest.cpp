#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Rect.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::kBackground;
using testhost::Photo;
using testhost::SceneCamera;

// A cylinder around the cameras: a fine sawtooth (each tooth rises slowly and drops at
// once, so all its edges face one way) over small random cells, and a bright wall whose
// hard vertical edge stands at `edgeAngle`. At the coarse level the fine texture washes
// out to an even grey and only the wall's edge is left.
// A cylinder around the cameras: a fine sawtooth (each tooth rises slowly and drops at
// once, so all its edges face one way) over small random cells and faint large blocks, and
// a bright wall between two angles whose hard right edge stands at `edgeAngle`. At the
// coarse level the fine texture washes out to a nearly even grey: the coarse correlation
// of most pairs is negative everywhere.
struct WideScene {
    double texelsPerRadian;
    double wallFrom, edgeAngle;

    void Colour(const double ray[3], uint8_t bgr[3]) const {
        const double across = std::hypot(ray[0], ray[2]);
        const double u = std::atan2(ray[0], -ray[2]) * texelsPerRadian + 100000.0;
        const double v = ray[1] / across * texelsPerRadian + 100000.0;
        const double tooth = u / 7.0 - std::floor(u / 7.0);
        const double row = v / 9.0 - std::floor(v / 9.0);
        for (int c = 0; c < 3; ++c) {
            const double cell =
                testhost::LatticeHash(static_cast<int64_t>(std::floor(u / 5.0)),
                                      static_cast<int64_t>(std::floor(v / 5.0)), 7 + c);
            const double block =
                testhost::LatticeHash(static_cast<int64_t>(std::floor(u / 48.0)),
                                      static_cast<int64_t>(std::floor(v / 48.0)), 3);
            double value = 60.0 + 70.0 * tooth + 30.0 * row + 30.0 * cell + 20.0 * block;
            const double angle = std::atan2(ray[0], -ray[2]);
            if (angle >= wallFrom && angle < edgeAngle) value = 0.35 * value + 150.0;
            bgr[c] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
        }
    }

    Photo Render(const SceneCamera& camera) const {
        return testhost::RenderRays(
            camera, [this](const double ray[3], uint8_t bgr[3]) { Colour(ray, bgr); });
    }
};

// A row of four wide-angle views shaped like 12-megapixel photos, at a quarter of their
// side so that the coarsest level is 1/16 of a photo instead of 1/64; the texture is four
// times finer to stay as washed out there.
struct WideRow : testhost::StitchRig {
    static constexpr int64_t kW = 1024, kH = 768;
    static constexpr double kFocal = 0.7 * kW;

    WideRow() : StitchRig(Views(), testhost::RigSetup(0).Prefix("/wide/").Unloaded().CropOnly()) {}

    static double Step() {
        const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
        return 0.7 * fov;
    }
    static std::vector<Photo> Views() {
        const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
        // The wall starts inside photo 1 alone and ends in the overlap of photos 1 and 2.
        const WideScene scene{kFocal, 0.75 * fov, 1.05 * fov};
        SceneCamera base;
        base.focal = kFocal;
        base.width = kW;
        base.height = kH;
        std::vector<Photo> views;
        for (int i = 0; i < 4; ++i)
            views.push_back(scene.Render(testhost::TurnedRight(base, Step() * i)));
        return views;
    }

    double step = Step();
};

TEST(WideRowStitch, EveryPhotoStaysInPlace) {
    WideRow row;
    ASSERT_NE(row.handle, nullptr);
    ASSERT_EQ(row.Load(), 0);
    int64_t cols = 4, rows = 1;
    ASSERT_EQ(StitchArrange(row.handle, row.names.Data(), &cols, &rows, true, 4, 4), 0);
    ASSERT_EQ(row.Run(cols, rows, kBackground, row.names.Data()), 0);
    const DIB* result = row.result;
    const tagRECT& crop = row.crop;
    cols = row.cols;
    rows = row.rows;
    // No photo dropped as a duplicate: all four, in the order they were taken.
    ASSERT_EQ(cols, 4);
    ASSERT_EQ(rows, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row.names.At(i), "/wide/" + std::to_string(i) + ".jpg");
    ASSERT_NE(result, nullptr);
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    // On the cylinder the row spans three steps and one field of view, focal pixels a radian.
    const double fov = 2.0 * std::atan(WideRow::kW / 2.0 / WideRow::kFocal);
    const double width = (3.0 * row.step + fov) * WideRow::kFocal;
    EXPECT_NEAR(static_cast<double>(h.width), width, 0.04 * width);
    EXPECT_GE(h.height, WideRow::kH * 95 / 100);
    EXPECT_LE(h.height, WideRow::kH * 115 / 100);
    ASSERT_FALSE(IsRectEmpty(&crop));
    EXPECT_GT(static_cast<double>(RectWidth(crop)), 0.8 * width);
    EXPECT_GT(RectHeight(crop), WideRow::kH / 2);
    EXPECT_LT(testhost::BackgroundShare(result, crop), 0.001);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Rect.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::Photo;
using testhost::SceneCamera;

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kBackground = 0xFF00FF;

double Hash(int64_t i, int64_t j, uint64_t salt) {
    uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4FULL + salt * 0x165667B19E3779F9ULL;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFFFFULL) / 4294967296.0;
}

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
            const double cell = Hash(static_cast<int64_t>(std::floor(u / 5.0)),
                                     static_cast<int64_t>(std::floor(v / 5.0)), 7 + c);
            const double block = Hash(static_cast<int64_t>(std::floor(u / 48.0)),
                                      static_cast<int64_t>(std::floor(v / 48.0)), 3);
            double value = 60.0 + 70.0 * tooth + 30.0 * row + 30.0 * cell + 20.0 * block;
            const double angle = std::atan2(ray[0], -ray[2]);
            if (angle >= wallFrom && angle < edgeAngle) value = 0.35 * value + 150.0;
            bgr[c] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
        }
    }

    Photo Render(const SceneCamera& camera) const {
        Photo photo(camera.width, camera.height);
        const double cx = (camera.width - 1) * 0.5, cy = (camera.height - 1) * 0.5;
        const Matrix3& r = camera.rotation;
        for (int64_t row = 0; row < camera.height; ++row) {
            const int64_t stored = camera.height - 1 - row;
            for (int64_t x = 0; x < camera.width; ++x) {
                int sum[3] = {0, 0, 0};
                for (const double oy : {-0.25, 0.25}) {
                    for (const double ox : {-0.25, 0.25}) {
                        const double d[3] = {x + ox - cx, stored + oy - cy, -camera.focal};
                        const double w[3] = {r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                                             r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                                             r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
                        uint8_t bgr[3];
                        Colour(w, bgr);
                        for (int c = 0; c < 3; ++c) sum[c] += bgr[c];
                    }
                }
                uint8_t* p = photo.At(x, row);
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((sum[c] + 2) / 4);
            }
        }
        return photo;
    }
};

// A row of four wide-angle views shaped like 12-megapixel photos, at a quarter of their
// side so that the coarsest level is 1/16 of a photo instead of 1/64; the texture is four
// times finer to stay as washed out there.
struct WideRow {
    static constexpr int64_t kW = 1024, kH = 768;
    static constexpr double kFocal = 0.7 * kW;

    WideRow() {
        const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
        step = 0.7 * fov;
        // The wall starts inside photo 1 alone and ends in the overlap of photos 1 and 2.
        const WideScene scene{kFocal, 0.75 * fov, 1.05 * fov};
        SceneCamera base;
        base.focal = kFocal;
        base.width = kW;
        base.height = kH;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "/wide/" + std::to_string(i) + ".jpg";
            host.AddPhoto(name, scene.Render(testhost::TurnedRight(base, step * i)));
            names.Add(name);
            sizes.push_back({kW, kH});
        }
        StitchCallbacks table = host.Table();
        handle = StitchCreate(0, 0, 0, &table);
    }
    ~WideRow() { StitchDestroy(handle); }

    double step = 0.0;
    testhost::EngineHost host;
    testhost::NameTable names;
    std::vector<tagPOINT> sizes;
    StitchHandle handle = nullptr;
};

// Share of the crop's pixels that show the background colour.
double BackgroundShare(const DIB* result, const tagRECT& crop) {
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    const auto* bits = reinterpret_cast<const uint8_t*>(result) + 80;
    const int64_t stride = ((24 * h.width + 31) / 32) * 4;
    int64_t background = 0;
    for (int64_t y = crop.top; y < crop.bottom; ++y) {
        for (int64_t x = crop.left; x < crop.right; ++x) {
            const uint8_t* p = bits + y * stride + 3 * x;
            if (p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF) ++background;
        }
    }
    return static_cast<double>(background) /
           static_cast<double>(std::max<int64_t>(RectWidth(crop) * RectHeight(crop), 1));
}

TEST(WideRowStitch, EveryPhotoStaysInPlace) {
    WideRow row;
    ASSERT_NE(row.handle, nullptr);
    ASSERT_EQ(StitchSetImages(row.handle, 4, row.names.Data(), row.sizes.data()), 0);
    int64_t cols = 4, rows = 1;
    ASSERT_EQ(StitchArrange(row.handle, row.names.Data(), &cols, &rows, true, 4, 4), 0);
    DIB* result = nullptr;
    tagRECT crop{};
    ASSERT_EQ(StitchRun(row.handle, kBackground, &cols, &rows, row.names.Data(), &result, nullptr,
                        nullptr, nullptr, nullptr, &crop),
              0);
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
    EXPECT_LT(BackgroundShare(result, crop), 0.001);
}

}  // namespace

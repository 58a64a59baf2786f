#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Rect.h"
#include "SeamBlender.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::SceneCamera;

constexpr double kPi = std::numbers::pi;
constexpr double kFocal = 260.0;
constexpr int64_t kW = 240, kH = 180;

struct Layout {
    const char* name;
    int style;      // engine style
    int64_t focal;  // focal mode for StitchCreate
    int64_t cols, rows;
    bool plane;
    double lens = kFocal;  // focal length of the views, pixels
};

void PrintTo(const Layout& l, std::ostream* out) {
    *out << l.name << " (style " << l.style << ", focal mode " << l.focal << ", " << l.cols << " x "
         << l.rows << (l.plane ? ", plane" : "") << ", lens " << l.lens << ")";
}

// The views of a layout, in row-major cell order.
std::vector<testhost::Photo> RenderLayout(const Layout& l) {
    const testhost::SyntheticScene scene(
        l.plane ? testhost::SceneShape::Plane : testhost::SceneShape::Cylinder, 5, l.lens);
    SceneCamera base;
    base.focal = l.lens;
    base.width = kW;
    base.height = kH;
    std::vector<testhost::Photo> views;
    const double fov = 2.0 * std::atan(kW / 2.0 / l.lens);
    for (int64_t r = 0; r < l.rows; ++r) {
        for (int64_t c = 0; c < l.cols; ++c) {
            SceneCamera cam = base;
            if (l.plane) {
                cam.shiftX = c * kW * 0.6;
                cam.shiftY = r * kH * 0.6;
            } else if (l.style == 2) {
                cam = testhost::TurnedRight(base, 2.0 * kPi * c / l.cols);
            } else {
                const double tilt = 2.0 * std::atan(kH / 2.0 / l.lens) * 0.6;
                cam = testhost::TurnedRight(base, fov * 0.6 * c);
                cam.rotation =
                    testhost::Multiply3(cam.rotation, testhost::RotationAboutX(tilt * r));
            }
            views.push_back(scene.Render(cam));
        }
    }
    return views;
}

// The photo indices 0 .. n - 1 in a fixed shuffled order.
std::vector<int64_t> Shuffled(size_t n) {
    std::vector<int64_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int64_t>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(17));
    return order;
}

// A host with the views of a layout under shuffled names, and a handle for them.
struct Stitch : testhost::StitchRig {
    explicit Stitch(const Layout& l) : Stitch(l, RenderLayout(l)) {}
    Stitch(const Layout& l, const std::vector<testhost::Photo>& views)
        : StitchRig(
              views,
              testhost::RigSetup(l.style).Focal(l.focal).Order(Shuffled(views.size())).Unloaded()),
          layout(l) {}

    // Load, arrange and stitch as the program's bridge does; the engine's code.
    int64_t Run() {
        const int64_t code = Arrange();
        return code != 0 ? code : RunArranged();
    }
    // Load and arrange the photos, keeping the layout in cols and rows.
    int64_t Arrange() {
        const int64_t n = names.Count();
        return StitchRig::Arrange(layout.style == 1 ? 1 : n, layout.style == 1 ? n : 1);
    }
    // StitchRun on the arranged layout.
    int64_t RunArranged() {
        return StitchRig::Run(cols, rows, testhost::kBackground, names.Data());
    }

    std::vector<uint8_t> ResultBytes() const {
        DibInfoHeader h;
        std::memcpy(&h, result, sizeof h);
        const auto* bytes = reinterpret_cast<const uint8_t*>(result);
        return std::vector<uint8_t>(bytes, bytes + 80 + h.imageSize);
    }

    Layout layout;
};

const Layout kLayouts[] = {
    {"row_of_5", 0, 0, 5, 1, false},         {"column_of_4", 1, 0, 1, 4, false},
    {"ring_of_8", 2, 0, 8, 1, false, 150.0}, {"grid_3x2", 3, 0, 3, 2, false},
    {"planar_2x2", 3, 1, 2, 2, true},
};

class StitchRunLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(StitchRunLayouts, CropHoldsNoBackgroundAndExportsFitTheOutput) {
    const Layout& l = GetParam();
    Stitch s(l);
    ASSERT_NE(s.handle, nullptr);
    ASSERT_EQ(s.Run(), 0);
    ASSERT_NE(s.result, nullptr);
    DibInfoHeader h;
    std::memcpy(&h, s.result, sizeof h);
    EXPECT_EQ(h.bitCount, 24);
    ASSERT_FALSE(IsRectEmpty(&s.crop));
    EXPECT_GE(s.crop.left, 0);
    EXPECT_GE(s.crop.top, 0);
    EXPECT_LE(s.crop.right, h.width);
    EXPECT_LE(s.crop.bottom, h.height);
    // The crop should cover most of a photo's height, and hold (almost) no background.
    EXPECT_GT(RectHeight(s.crop), kH / 2);
    EXPECT_LT(testhost::BackgroundShare(s.result, s.crop), 0.001);
    EXPECT_EQ(s.cols * s.rows, l.cols * l.rows);

    if (l.focal == 1) {
        EXPECT_EQ(s.overlaps, nullptr);
        EXPECT_EQ(s.seams, nullptr);
        return;
    }
    ASSERT_GT(s.overlapCount, 0);
    const tagRECT output{0, 0, h.width, h.height};
    for (int64_t i = 0; i < s.overlapCount; ++i) {
        const tagRECT& r = s.overlaps[i];
        if (IsRectEmpty(&r)) continue;
        tagRECT inside{};
        IntersectRect(&inside, &r, &output);
        EXPECT_TRUE(EqualRect(&inside, &r)) << i;
    }
    int64_t withSeam = 0;
    for (int64_t i = 0; i < s.seamCount; ++i) {
        const uint16_t* path = s.seams[i];
        if (!path) continue;
        ++withSeam;
        ASSERT_GE(path[0], 3);
        // Rows descend from the highest one, columns step at most one where both are set.
        for (int64_t v = 3; v < path[0]; ++v) {
            if (path[v] == kSeamNoPoint || path[v - 1] == kSeamNoPoint) continue;
            EXPECT_LE(std::abs(int{path[v]} - int{path[v - 1]}), 1) << i;
        }
    }
    EXPECT_GT(withSeam, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StitchRunLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StitchRun, PlanarResultMatchesTheSceneOnTheSameCanvas) {
    const Layout& l = kLayouts[4];
    Stitch s(l);
    ASSERT_EQ(s.Run(), 0);
    DibInfoHeader h;
    std::memcpy(&h, s.result, sizeof h);
    // Photo (0, 0) sits at the canvas origin unturned, so the canvas is the plane seen by one
    // camera as large as the result, centred so that its pixels fall on the same texels.
    int64_t w = h.width + (h.width - kW) % 2, ht = h.height + (h.height - kH) % 2;
    SceneCamera big;
    big.focal = l.lens;
    big.width = w;
    big.height = ht;
    big.shiftX = static_cast<double>(s.handle->outputRect.left) + (w - kW) / 2.0;
    big.shiftY = static_cast<double>(s.handle->outputRect.top) + (ht - kH) / 2.0;
    const testhost::Photo truth =
        testhost::SyntheticScene(testhost::SceneShape::Plane, 5, l.lens).Render(big);
    const auto* bits = reinterpret_cast<const uint8_t*>(s.result) + 80;
    const int64_t stride = DibStride(h.width, 24);
    int64_t compared = 0, far = 0;
    double sum = 0.0;
    for (int64_t y = s.crop.top + 2; y < s.crop.bottom - 2; ++y) {
        for (int64_t x = s.crop.left + 2; x < s.crop.right - 2; ++x) {
            const uint8_t* got = bits + y * stride + 3 * x;
            const uint8_t* want = truth.At(x, ht - 1 - y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int{got[c]} - int{want[c]});
                sum += d;
                far += d > 8;
                ++compared;
            }
        }
    }
    ASSERT_GT(compared, 0);
    EXPECT_LT(sum / static_cast<double>(compared), 0.25);
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(compared), 0.001);
}

TEST(StitchRun, TwoRunsGiveIdenticalBytes) {
    Stitch a(kLayouts[0]), b(kLayouts[0]);
    ASSERT_EQ(a.Run(), 0);
    ASSERT_EQ(b.Run(), 0);
    EXPECT_EQ(a.ResultBytes(), b.ResultBytes());
    EXPECT_TRUE(EqualRect(&a.crop, &b.crop));
}

TEST(StitchRun, CancellingAnywhereLeaksNothingAndTheNextRunSucceeds) {
    const Layout row3{"row_of_3", 0, 0, 3, 1, false};
    // The reports of StitchRun alone: loading and arranging report before it starts.
    int64_t reports = 0;
    {
        Stitch probe(row3);
        ASSERT_EQ(probe.Arrange(), 0);
        probe.host.ClearReports();
        ASSERT_EQ(probe.RunArranged(), 0);
        reports = static_cast<int64_t>(probe.host.Reports().size());
    }
    ASSERT_GT(reports, 8);
    // A sample of StitchRun's own reports, its first among them, keeps the test quick; a
    // cancel at any of them must stop the run, so every sampled run counts as cancelled.
    int64_t tried = 0, cancelled = 0;
    for (int64_t k = 1; k < reports; k += std::max<int64_t>(1, reports / 7)) {
        Stitch s(row3);
        ASSERT_EQ(s.Arrange(), 0);
        s.host.ClearReports();
        s.host.CancelAtReport(k);
        ++tried;
        const int64_t code = s.RunArranged();
        EXPECT_EQ(code, kStitchCancelled) << k;
        if (code != kStitchCancelled) continue;
        ++cancelled;
        EXPECT_EQ(s.host.Reports().back(), 100) << k;
        s.host.NeverCancel();
        EXPECT_EQ(s.RunArranged(), 0) << k;
        s.Destroy();
        EXPECT_EQ(s.host.LiveBlocks(), 0) << k;
        EXPECT_EQ(s.host.LiveLoadedImages(), 0) << k;
    }
    EXPECT_GE(tried, 7);
    EXPECT_EQ(cancelled, tried);
}

}  // namespace

// The 360-degree view's maths without a window: how a panorama goes into textures, the ring it
// is drawn on and the camera's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "PanoramicCamera.h"
#include "PanoramicCylinder.h"
#include "PanoramicTexturePlan.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct PlanCase {
    int width, height, maxTexture;
    std::int64_t budget;
    int columns, rows;
    bool scaled;
};

class TexturePlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TexturePlanTest, TilesFitTheLargestTextureAndCoverThePictureOnce) {
    const PlanCase& c = GetParam();
    const auto plan = PanoramicTexturePlan::make(c.width, c.height, c.maxTexture, c.budget);
    ASSERT_FALSE(plan.isEmpty());
    EXPECT_EQ(plan.columns, c.columns);
    EXPECT_EQ(plan.rows, c.rows);
    EXPECT_EQ(plan.scale < 1.0, c.scaled);
    if (!c.scaled) {
        EXPECT_EQ(plan.scaledWidth, c.width);
        EXPECT_EQ(plan.scaledHeight, c.height);
    } else {
        EXPECT_LE(std::int64_t{plan.scaledWidth} * plan.scaledHeight, c.budget);
        // Scaled, the picture keeps its shape.
        EXPECT_NEAR(static_cast<double>(plan.scaledWidth) / plan.scaledHeight,
                    static_cast<double>(c.width) / c.height, 0.01);
    }
    ASSERT_EQ(plan.tiles.size(), static_cast<std::size_t>(c.columns * c.rows));
    for (int r = 0; r < plan.rows; ++r) {
        int x = 0;
        for (int col = 0; col < plan.columns; ++col) {
            const PanoramicTile& t = plan.tiles[static_cast<std::size_t>(r * plan.columns + col)];
            EXPECT_EQ(t.x, x) << "no gap, no overlap between columns";
            EXPECT_GT(t.width, 0);
            EXPECT_LE(t.textureWidth(), c.maxTexture);
            EXPECT_LE(t.textureHeight(), c.maxTexture);
            // Always a margin left and right: the ring closes there.
            EXPECT_EQ(t.padLeft, plan.margin);
            EXPECT_EQ(t.padRight, plan.margin);
            EXPECT_EQ(t.padTop, r > 0 ? plan.margin : 0);
            EXPECT_EQ(t.padBottom, r + 1 < plan.rows ? plan.margin : 0);
            x += t.width;
        }
        EXPECT_EQ(x, plan.scaledWidth);
    }
    int y = 0;
    for (int r = 0; r < plan.rows; ++r) {
        EXPECT_EQ(plan.tiles[static_cast<std::size_t>(r * plan.columns)].y, y);
        y += plan.tiles[static_cast<std::size_t>(r * plan.columns)].height;
    }
    EXPECT_EQ(y, plan.scaledHeight);
}

constexpr std::int64_t kBudget = PanoramicTexturePlan::kDefaultTexelBudget;

INSTANTIATE_TEST_SUITE_P(Sizes, TexturePlanTest,
                         ::testing::Values(
                             // The big ring of the full-screen viewer against both common limits.
                             PlanCase{20000, 2500, 16384, kBudget, 2, 1, false},
                             PlanCase{20000, 2500, 8192, kBudget, 3, 1, false},
                             // Small enough for one texture with its two margins...
                             PlanCase{4000, 500, 16384, kBudget, 1, 1, false},
                             // ...and just too wide for one once the margins are added.
                             PlanCase{16384, 1000, 16384, kBudget, 2, 1, false},
                             // Taller than a texture: rows too.
                             PlanCase{6000, 3000, 1024, kBudget, 7, 4, false},
                             // More than the budget: scaled down, never refused.
                             PlanCase{60000, 8000, 16384, kBudget, 2, 1, true},
                             PlanCase{20000, 2500, 16384, 10'000'000, 1, 1, true}));

TEST(TexturePlan, TheFirstSplitsFallOnMarginMultiplesSoMipmapsLineUp) {
    const auto plan = PanoramicTexturePlan::make(20000, 2500, 8192);
    ASSERT_EQ(plan.tiles.size(), 3u);
    EXPECT_EQ(plan.tiles[0].width % PanoramicTexturePlan::kMargin, 0);
    EXPECT_EQ(plan.tiles[1].width % PanoramicTexturePlan::kMargin, 0);
    EXPECT_EQ(plan.texelCount(), std::int64_t{20000 + 3 * 64} * 2500);
}

TEST(TexturePlan, NothingToShowGivesAnEmptyPlan) {
    EXPECT_TRUE(PanoramicTexturePlan::make(0, 2500, 16384).isEmpty());
    EXPECT_TRUE(PanoramicTexturePlan::make(2000, -1, 16384).isEmpty());
    EXPECT_TRUE(PanoramicTexturePlan::make(2000, 200, 0).isEmpty());
}

TEST(TexturePlan, ATinyLargestTextureStillTakesThePicture) {
    const auto plan = PanoramicTexturePlan::make(300, 100, 64);
    ASSERT_FALSE(plan.isEmpty());
    for (const auto& t : plan.tiles) {
        EXPECT_LE(t.textureWidth(), 64);
        EXPECT_LE(t.textureHeight(), 64);
    }
}

// --- the ring --------------------------------------------------------------------------

TEST(Cylinder, HeightComesFromThePicturesAspectSoNothingIsStretched) {
    const auto plan = PanoramicTexturePlan::make(20000, 2500, 8192);
    const auto ring = PanoramicCylinder::make(plan);
    EXPECT_NEAR(ring.halfHeight, kPi * 2500.0 / 20000.0, 1e-6);
    // A pixel's width on the ring equals its height.
    EXPECT_NEAR(2.0 * kPi / 20000.0, 2.0 * ring.halfHeight / 2500.0, 1e-9);
    float top = -1e9f, bottom = 1e9f;
    for (const auto& v : ring.vertices) {
        EXPECT_NEAR(std::hypot(v.x, v.z), 1.0, 1e-5);
        top = std::max(top, v.y);
        bottom = std::min(bottom, v.y);
    }
    EXPECT_FLOAT_EQ(top, ring.halfHeight);
    EXPECT_FLOAT_EQ(bottom, -ring.halfHeight);
}

TEST(Cylinder, NeighbourTilesShareTheirEdgeAndSampleInsideTheirMargins) {
    const auto plan = PanoramicTexturePlan::make(6000, 3000, 1024);
    const auto ring = PanoramicCylinder::make(plan);
    ASSERT_EQ(ring.strips.size(), plan.tiles.size());
    for (std::size_t i = 0; i < ring.strips.size(); ++i) {
        const auto& strip = ring.strips[i];
        const auto& tile = plan.tiles[static_cast<std::size_t>(strip.tile)];
        const auto& first = ring.vertices[static_cast<std::size_t>(strip.first)];
        const auto& last = ring.vertices[static_cast<std::size_t>(strip.first + strip.count - 1)];
        // The picture's part of the texture, not its margins.
        EXPECT_NEAR(first.s, static_cast<double>(tile.padLeft) / tile.textureWidth(), 1e-6);
        EXPECT_NEAR(last.s, static_cast<double>(tile.padLeft + tile.width) / tile.textureWidth(),
                    1e-6);
        EXPECT_NEAR(first.t, static_cast<double>(tile.padTop) / tile.textureHeight(), 1e-6);
        EXPECT_NEAR(last.t, static_cast<double>(tile.padTop + tile.height) / tile.textureHeight(),
                    1e-6);
        if (tile.column + 1 < plan.columns) {
            // The right edge of this strip is the left edge of the next one, bit for bit.
            const auto& next = ring.strips[i + 1];
            const auto& a = ring.vertices[static_cast<std::size_t>(strip.first + strip.count - 2)];
            const auto& b = ring.vertices[static_cast<std::size_t>(next.first)];
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.z, b.z);
        }
        if (tile.row + 1 < plan.rows) {
            const auto& below = ring.strips[i + static_cast<std::size_t>(plan.columns)];
            EXPECT_EQ(ring.vertices[static_cast<std::size_t>(strip.first + 1)].y,
                      ring.vertices[static_cast<std::size_t>(below.first)].y);
        }
    }
}

TEST(Cylinder, StaysFewTrianglesWhateverThePictureSize) {
    for (const int maxTexture : {16384, 8192, 1024}) {
        const auto plan = PanoramicTexturePlan::make(20000, 2500, maxTexture);
        const auto ring = PanoramicCylinder::make(plan);
        // Each row of tiles once round, a column more or less per tile for the rounding.
        const int segments = PanoramicCylinder::kDefaultSegments;
        EXPECT_LE(ring.triangleCount(), plan.rows * 2 * (segments + plan.columns)) << maxTexture;
        EXPECT_GE(ring.triangleCount(), plan.rows * 2 * (segments - plan.columns)) << maxTexture;
    }
}

// --- the camera ------------------------------------------------------------------------

PanoramicCamera BigRingCamera() {
    PanoramicCamera camera;
    camera.setViewport(1280, 720);
    camera.setRing(kPi * 2500.0 / 20000.0);
    return camera;
}

double Degrees(double radians) {
    return radians * 180.0 / kPi;
}

TEST(Camera, OpensLevelOnThePicturesMiddleShowingItsWholeHeight) {
    const PanoramicCamera camera = BigRingCamera();
    EXPECT_DOUBLE_EQ(camera.yaw(), 180.0);
    EXPECT_DOUBLE_EQ(camera.pitch(), 0.0);
    EXPECT_NEAR(camera.fov(), 2.0 * Degrees(std::atan(kPi / 8.0)), 1e-9);
    EXPECT_NEAR(camera.fov(), 42.88, 0.01);
    EXPECT_NEAR(camera.centre().x(), 0.5, 1e-12);
    EXPECT_NEAR(camera.centre().y(), 0.5, 1e-12);
}

struct ClampCase {
    double halfHeight;
    int viewW, viewH;
    double askFov, askPitch;
    double fov, pitch;  // what the camera takes
};

class CameraClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(CameraClampTest, FovAndPitchStayWhereThePictureFillsTheView) {
    const ClampCase& c = GetParam();
    PanoramicCamera camera;
    camera.setViewport(c.viewW, c.viewH);
    camera.setRing(c.halfHeight);
    camera.setFov(c.askFov);
    camera.setPitch(c.askPitch);
    EXPECT_NEAR(camera.fov(), c.fov, 1e-6);
    EXPECT_NEAR(camera.pitch(), c.pitch, 1e-6);
    // The view's top and bottom edge stay on the ring where the ring is high enough.
    if (2.0 * Degrees(std::atan(c.halfHeight)) >= camera.fov()) {
        EXPECT_LE(camera.pitch() + camera.fov() / 2.0, Degrees(std::atan(c.halfHeight)) + 1e-9);
        EXPECT_GE(camera.pitch() - camera.fov() / 2.0, -Degrees(std::atan(c.halfHeight)) - 1e-9);
    }
}

const double kBig = kPi / 8.0;                     // 20,000 x 2,500: 42.9 degrees high
const double kBigHalf = Degrees(std::atan(kBig));  // 21.44 degrees above and below

INSTANTIATE_TEST_SUITE_P(
    Limits, CameraClampTest,
    ::testing::Values(
        // Zoomed out past the ring's height: back to it, and then level.
        ClampCase{kBig, 1280, 720, 90.0, 10.0, 2.0 * kBigHalf, 0.0},
        // Zoomed in past the closest: the closest; tilted up as far as the edge allows.
        ClampCase{kBig, 1280, 720, 1.0, 80.0, 10.0, kBigHalf - 5.0},
        ClampCase{kBig, 1280, 720, 20.0, -80.0, 20.0, -(kBigHalf - 10.0)},
        // A tall ring: no wider than the lens allows.
        ClampCase{2.0, 1000, 900, 170.0, 0.0, PanoramicCamera::kMaxFov, 0.0},
        // A very thin ring: the closest view is still 10 degrees, and level.
        ClampCase{0.05, 1280, 720, 30.0, 5.0, 10.0, 0.0},
        // A narrow view of a tall ring: the horizontal angle is the limit.
        ClampCase{2.0, 1920, 400, 170.0, 0.0,
                  2.0 * Degrees(std::atan(std::tan(kPi * 50.0 / 180.0) / 4.8)), 0.0}));

TEST(Camera, TheSamePictureAgainKeepsTheViewANewOneOpensAfresh) {
    PanoramicCamera camera = BigRingCamera();
    camera.setYaw(40.0);
    camera.setFov(15.0);
    camera.setPitch(4.0);
    camera.setRing(kPi / 8.0, true);
    EXPECT_DOUBLE_EQ(camera.yaw(), 40.0);
    EXPECT_DOUBLE_EQ(camera.fov(), 15.0);
    EXPECT_DOUBLE_EQ(camera.pitch(), 4.0);
    // Kept, but within the new ring's limits.
    camera.setRing(0.2, true);
    EXPECT_DOUBLE_EQ(camera.yaw(), 40.0);
    EXPECT_DOUBLE_EQ(camera.pitch(), camera.maxPitch());
    camera.setRing(kPi / 8.0);
    EXPECT_DOUBLE_EQ(camera.yaw(), 180.0);
    EXPECT_DOUBLE_EQ(camera.pitch(), 0.0);
    EXPECT_DOUBLE_EQ(camera.fov(), camera.maxFov());
}

TEST(Camera, TurnsSlowlyByTheTimePassedAndWrapsRound) {
    PanoramicCamera camera = BigRingCamera();
    camera.setYaw(359.9);
    camera.advance(0.05);
    EXPECT_NEAR(camera.yaw(), 359.9 + PanoramicCamera::kTurnSpeed * 0.05 - 360.0, 1e-9);
    camera.setYaw(10.0);
    camera.advance(0.05);
    EXPECT_NEAR(camera.yaw(), 10.25, 1e-9);
    // A stalled frame does not jump; no time or time running back does nothing.
    camera.advance(30.0);
    EXPECT_NEAR(camera.yaw(), 10.25 + 0.5, 1e-9);
    camera.advance(-1.0);
    camera.advance(0.0);
    EXPECT_NEAR(camera.yaw(), 10.75, 1e-9);
}

TEST(Camera, DragsLetThePictureFollowThePointer) {
    PanoramicCamera camera = BigRingCamera();
    camera.setFov(20.0);
    const double perPixel = 20.0 / 720.0;
    camera.drag(72.0, 0.0);  // to the right: the view turns left
    EXPECT_NEAR(camera.yaw(), 180.0 - 72.0 * perPixel, 1e-9);
    camera.drag(0.0, 36.0);  // down: the view looks up
    EXPECT_NEAR(camera.pitch(), 36.0 * perPixel, 1e-9);
    camera.drag(0.0, 10000.0);
    EXPECT_NEAR(camera.pitch(), camera.maxPitch(), 1e-9);
}

TEST(Camera, TheWheelZoomsWithinTheLimits) {
    PanoramicCamera camera = BigRingCamera();
    const double widest = camera.fov();
    camera.zoomSteps(1.0);
    EXPECT_NEAR(camera.fov(), widest / PanoramicCamera::kZoomStep, 1e-9);
    camera.zoomSteps(-5.0);
    EXPECT_DOUBLE_EQ(camera.fov(), widest);
    camera.zoomSteps(100.0);
    EXPECT_DOUBLE_EQ(camera.fov(), PanoramicCamera::kMinFov);
}

TEST(Camera, TheViewsCentreLooksAtTheRingPointItNames) {
    PanoramicCamera camera = BigRingCamera();
    for (const double yaw : {0.0, 45.0, 180.0, 300.0}) {
        camera.setYaw(yaw);
        camera.setFov(12.0);
        camera.setPitch(5.0);
        const QPointF c = camera.centre();
        const double angle = 2.0 * kPi * c.x();
        const double halfHeight = kPi / 8.0;
        const QVector3D onRing(static_cast<float>(std::sin(angle)),
                               static_cast<float>(halfHeight - 2.0 * halfHeight * c.y()),
                               static_cast<float>(-std::cos(angle)));
        const QVector3D clip = camera.viewProjection().map(onRing);
        EXPECT_NEAR(clip.x(), 0.0, 1e-5) << yaw;
        EXPECT_NEAR(clip.y(), 0.0, 1e-5) << yaw;
    }
}

}  // namespace

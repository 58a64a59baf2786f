#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "AlignDataBuffer.h"
#include "CoarseAlign.h"
#include "EngineState.h"
#include "Image.h"
#include "PeakGrid.h"
#include "Photo.h"
#include "PlanarMode.h"

using namespace stitch;

namespace {

using testhost::Photo;

constexpr double kDegree = std::numbers::pi / 180.0;

// Bilinear sample of one channel; points outside read the nearest border pixel.
double Sample(const Photo& p, double x, double y, int c) {
    x = std::clamp(x, 0.0, static_cast<double>(p.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(p.height - 1));
    const int64_t ix = std::min<int64_t>(static_cast<int64_t>(x), p.width - 2);
    const int64_t iy = std::min<int64_t>(static_cast<int64_t>(y), p.height - 2);
    const double fx = x - ix, fy = y - iy;
    return (p.At(ix, iy)[c] * (1 - fx) + p.At(ix + 1, iy)[c] * fx) * (1 - fy) +
           (p.At(ix, iy + 1)[c] * (1 - fx) + p.At(ix + 1, iy + 1)[c] * fx) * fy;
}

// A w x h view of the scene (rows taken as stored rows) whose pixel q shows the scene point
// origin + centre + Rot(-theta)(q - centre): the view at origin turned by theta.
Photo TurnedView(const Photo& scene, double ox, double oy, int64_t w, int64_t h, double theta) {
    Photo v(w, h);
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    const double cs = std::cos(theta), sn = std::sin(theta);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const double u = x - cx, t = y - cy;
            const double sx = ox + cx + u * cs + t * sn, sy = oy + cy - u * sn + t * cs;
            for (int c = 0; c < 3; ++c) {
                v.At(x, y)[c] = static_cast<uint8_t>(std::lround(Sample(scene, sx, sy, c)));
            }
        }
    }
    return v;
}

// Sharp-edged discs and squares of random colours on grey: the high-pass values of a coarse
// level are large and keep their sign under sub-pixel shifts.
Photo Shapes(int64_t w, int64_t h, uint32_t seed, int count, double rmin, double rmax) {
    Photo p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (uint8_t& v : p.bgr) v = 128;
    for (int i = 0; i < count; ++i) {
        const double cx = u(rng) * w, cy = u(rng) * h, r = rmin + u(rng) * (rmax - rmin);
        const uint8_t col[3] = {uint8_t(u(rng) * 255), uint8_t(u(rng) * 255),
                                uint8_t(u(rng) * 255)};
        const bool disc = u(rng) < 0.5;
        for (int64_t y = std::max<int64_t>(0, int64_t(cy - r));
             y < std::min<int64_t>(h, int64_t(cy + r + 1)); ++y)
            for (int64_t x = std::max<int64_t>(0, int64_t(cx - r));
                 x < std::min<int64_t>(w, int64_t(cx + r + 1)); ++x) {
                if (disc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
                for (int c = 0; c < 3; ++c) p.At(x, y)[c] = col[c];
            }
    }
    return p;
}
std::unique_ptr<CAlignDataBuffer> Buffer(const Photo& p) {
    return std::make_unique<CAlignDataBuffer>(
        p.bgr.data(), p.width * 3, static_cast<int32_t>(p.width), static_cast<int32_t>(p.height));
}

struct Result {
    int64_t dx = -999, dy = -999;
    double angle = -9.0, score = 0.0;
    int64_t code = 0;
};

Result AlignPair(const Photo& a, const Photo& b, const tagRECT& window) {
    CCoarseAlign align(Buffer(a), Buffer(b));
    Result r;
    r.code = align.Align(&r.dx, &r.dy, &r.angle, window, &r.score);
    return r;
}

// The window the alignment driver gives a horizontal pair of a w x h level.
tagRECT HorizontalWindow(int64_t w, int64_t h) {
    const int64_t side = std::max<int64_t>(h / 10, 10);
    return tagRECT{0, -side, std::max<int64_t>(9 * w / 10, w - 8), side};
}

class CoarseAlignScene : public ::testing::Test {
  protected:
    // A coarsest level: fewer than 3,600 pixels.
    static constexpr int64_t kW = 63, kH = 55;
    const testhost::PlanarModeScope m_rotational{false};
    const Photo m_scene = Shapes(200, 120, 5, 300, 3.0, 7.5);
    Photo View(double x, double y, double theta = 0.0) const {
        return TurnedView(m_scene, x, y, kW, kH, theta);
    }
};

TEST_F(CoarseAlignScene, ShiftOnlyIsRecoveredWithoutTurn) {
    struct Case {
        int64_t dx, dy;
    };
    for (const Case c : {Case{38, 4}, Case{30, -6}, Case{45, 0}, Case{24, 9}}) {
        const Result r =
            AlignPair(View(20, 30), View(20 + c.dx, 30 + c.dy), HorizontalWindow(kW, kH));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.dx, c.dx);
        EXPECT_EQ(r.dy, c.dy);
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_GT(r.score, 1.0);
    }
}

TEST_F(CoarseAlignScene, LevelBitmapsCountRowsFromTheBottom) {
    // Photos handed over top-down: a neighbour 5 rows further down the picture lies 5 stored
    // rows further up.
    const Photo a = View(20, 30), b = View(20 + 33, 30 + 5);
    DIB* blockA = testhost::PhotoToDib(a);
    DIB* blockB = testhost::PhotoToDib(b);
    {
        CImage imageA(blockA), imageB(blockB);
        CCoarseAlign align(&imageA, &imageB);
        Result r;
        ASSERT_EQ(align.Align(&r.dx, &r.dy, &r.angle, HorizontalWindow(kW, kH), &r.score), 0);
        EXPECT_EQ(r.dx, 33);
        EXPECT_EQ(r.dy, -5);
        EXPECT_EQ(r.angle, 0.0);
    }
    std::free(blockA);
    std::free(blockB);
}

TEST(CoarseAlign, UnreadableImagesAreShortOfMemory) {
    CImage empty;
    CCoarseAlign align(&empty, &empty);
    Result r;
    EXPECT_EQ(align.Align(&r.dx, &r.dy, &r.angle, tagRECT{0, 0, 4, 4}, &r.score), -2);
    EXPECT_EQ(r.dx, -999);
}

TEST_F(CoarseAlignScene, TurnOfThreeDegreesKeepsItsSign) {
    for (const double degrees : {3.0, -3.0}) {
        const Result r = AlignPair(View(20, 30), View(20 + 30, 30 + 2, degrees * kDegree),
                                   HorizontalWindow(kW, kH));
        ASSERT_EQ(r.code, 0);
        EXPECT_NEAR(r.dx, 30, 1) << degrees;
        EXPECT_NEAR(r.dy, 2, 1) << degrees;
        EXPECT_GT(r.angle * degrees, 0.0) << degrees;
        // Whole degrees only, 1 to 5 either way.
        EXPECT_NEAR(r.angle, degrees * kDegree, 1.01 * kDegree) << degrees;
    }
}

TEST_F(CoarseAlignScene, WindowWithoutCellsScoresNothing) {
    for (const tagRECT w : {tagRECT{5, 0, 4, 3}, tagRECT{0, 3, 4, 2}}) {
        Result r;
        r.dx = 11;
        r.dy = 12;
        CCoarseAlign align(Buffer(View(0, 0)), Buffer(View(10, 0)));
        ASSERT_EQ(align.Align(&r.dx, &r.dy, &r.angle, w, &r.score), 0);
        EXPECT_EQ(r.score, -1024.0);
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_EQ(r.dx, 11);
        EXPECT_EQ(r.dy, 12);
    }
}

TEST_F(CoarseAlignScene, BestOffsetOnTheWindowBorderIsNeverTheResult) {
    const Photo a = View(20, 30), b = View(20 + 36, 30 + 3);
    CCoarseAlign align(Buffer(a), Buffer(b));
    int32_t strong = 0;
    const double truth = align.Score(36, 3, &strong);
    // The true offset is the best cell of this window, but lies on its left edge.
    const tagRECT window{36, -2, 44, 8};
    for (int64_t dx = window.left; dx <= window.right; ++dx) {
        for (int64_t dy = window.top; dy <= window.bottom; ++dy) {
            if (dx == 36 && dy == 3) continue;
            ASSERT_LT(align.Score(dx, dy, &strong), truth);
        }
    }
    Result r;
    ASSERT_EQ(align.Align(&r.dx, &r.dy, &r.angle, window, &r.score), 0);
    EXPECT_GT(r.dx, window.left);
    EXPECT_LT(r.dx, window.right);
    EXPECT_GT(r.dy, window.top);
    EXPECT_LT(r.dy, window.bottom);
}

TEST(CoarseAlign, PairWithoutEdgesEndsOnTheFirstInteriorCell) {
    Photo flat(40, 30);
    for (uint8_t& v : flat.bgr) v = 90;
    const tagRECT window{0, -5, 30, 5};
    const Result r = AlignPair(flat, flat, window);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.dx, 1);
    EXPECT_EQ(r.dy, -4);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.angle, 0.0);
}

TEST(CoarseAlign, EdgesOfOnePhotoOnlyCostOneEach) {
    const Photo textured = testhost::MakeTexturedPhoto(40, 30, 5);
    Photo flat(40, 30);
    for (uint8_t& v : flat.bgr) v = 90;
    CCoarseAlign align(Buffer(textured), Buffer(flat));
    int32_t strong = 7;
    EXPECT_EQ(align.Score(3, 2, &strong), -1.0);
    EXPECT_EQ(strong, 0);
    // No overlap left inside the borders: nothing compared.
    EXPECT_EQ(align.Score(38, 0, &strong), 0.0);
}

TEST(CoarseAlign, IdenticalPhotosAgreeBestAtZeroOffset) {
    const Photo p = testhost::MakeTexturedPhoto(50, 40, 9);
    CCoarseAlign align(Buffer(p), Buffer(p));
    int32_t strong = 0;
    const double same = align.Score(0, 0, &strong);
    EXPECT_GT(same, 1.0);
    EXPECT_LE(same, 3.0);
    EXPECT_GT(strong, 0);
    EXPECT_LT(align.Score(1, 0, &strong), same);
    EXPECT_LT(align.Score(0, -1, &strong), same);
}

TEST(CoarseAlign, TenTurnedCopiesAlternateInSign) {
    const Photo p = testhost::MakeTexturedPhoto(30, 20, 2);
    CCoarseAlign align(Buffer(p), Buffer(p));
    const double expected[] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    for (int i = 0; i < CCoarseAlign::kRotations; ++i) {
        EXPECT_DOUBLE_EQ(align.Rotation(i).angle, expected[i] * kDegree);
    }
}

TEST(RotateAlignData, BoundingBoxAndMissingPixels) {
    const Photo p = testhost::MakeTexturedPhoto(31, 21, 4);
    const auto source = Buffer(p);
    RotatedAlignData r;
    ASSERT_TRUE(RotateAlignData(*source, 0.0, &r));
    // Unturned: the box is +-(w - 1) / 2, and every pixel of the source is met exactly.
    EXPECT_EQ(r.minX, -15.0);
    EXPECT_EQ(r.maxY, 10.0);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 22);
    EXPECT_EQ(r.edge[0], source->Edge(0, 0));
    EXPECT_EQ(r.highPass[(5 * 32 + 7) * 3 + 1], source->HighPass(7, 5)[1]);
    EXPECT_EQ(r.edge[31], 255);  // the extra column lies outside the source
    EXPECT_EQ(r.highPass[31 * 3], 0);

    ASSERT_TRUE(RotateAlignData(*source, 5 * kDegree, &r));
    EXPECT_GT(r.width, 32);
    EXPECT_EQ(r.edge[0], 255);  // a corner of the box is outside the turned photo
    const double half = 15.0 * std::cos(5 * kDegree) + 10.0 * std::sin(5 * kDegree);
    EXPECT_DOUBLE_EQ(r.maxX, half);
    FreeRotatedAlignData(&r);
    EXPECT_EQ(r.edge, nullptr);
}

using Grid = testhost::PeakGrid;

TEST(CoarseAlignPeaks, FinalPickWeighsStrongSamples) {
    Grid g(9, 7, 0.1);
    g.Set(2, 2, 2.0, 10, 0.5);   // the best score, few strong samples
    g.Set(6, 4, 1.0, 40, -0.5);  // half as good, four times the strong samples
    struct Case {
        bool planar;
        int64_t i, j;
        double score, angle;
    };
    // Without planar mode the second peak passes 0.3 x best and weighs more; planar mode
    // keeps only peaks above 0.9 x best.
    for (const Case c : {Case{false, 6, 4, 1.0, -0.5}, Case{true, 2, 2, 2.0, 0.5}}) {
        const Grid::Pick p = g.Run(2.0, c.planar);
        EXPECT_EQ(p.i, c.i) << c.planar;
        EXPECT_EQ(p.j, c.j) << c.planar;
        EXPECT_EQ(p.score, c.score) << c.planar;
        EXPECT_EQ(p.angle, c.angle) << c.planar;
    }
}

TEST(CoarseAlignPeaks, NegativeAndZeroBest) {
    Grid negative(7, 7, -2.0);
    negative.Set(2, 2, -0.5, 10);  // weight -5
    negative.Set(4, 4, -0.8, 20);  // weight -16, but a worse score
    // With negative scores the best-scoring peak is kept, whatever the weights.
    Grid::Pick p = negative.Run(-0.5, false);
    EXPECT_EQ(p.i, 2);
    EXPECT_EQ(p.score, -0.5);
    // Planar mode: only peaks above 1.1 x best (-0.55) count.
    p = negative.Run(-0.5, true);
    EXPECT_EQ(p.i, 2);
    EXPECT_EQ(p.score, -0.5);

    Grid zero(6, 6, 0.0);
    zero.Set(3, 3, 0.0, 50);
    p = zero.Run(0.0, false);
    EXPECT_EQ(p.i, -1);
    EXPECT_EQ(p.score, 0.0);
}

TEST(CoarseAlignPeaks, TiesAndTheWindowBorder) {
    Grid g(8, 6, 0.0);
    // A plateau of two equal cells: both qualify (no neighbour is higher); the later one
    // needs a strictly larger weight.
    g.Set(2, 2, 1.0, 5);
    g.Set(2, 3, 1.0, 5);
    // A higher value on the border is never picked but stops its neighbour from qualifying.
    g.Set(0, 4, 3.0, 100);
    g.Set(1, 4, 1.0, 50);
    const Grid::Pick p = g.Run(1.0, false);
    EXPECT_EQ(p.i, 2);
    EXPECT_EQ(p.j, 2);
    // Nothing qualifies: the best is reported and no cell is written.
    const Grid::Pick none = g.Run(5.0, false);
    EXPECT_EQ(none.i, -1);
    EXPECT_EQ(none.score, 5.0);
}

TEST(CoarseAlignPeaks, MarksAroundStrictMaximaOnly) {
    Grid g(9, 7, 0.0);
    g.Set(4, 3, 1.0, 0);
    std::vector<uint8_t> marks(static_cast<size_t>(9 * 7), 0);
    // Every cell of a flat grid ties with its neighbours, so only (4, 3) is a maximum.
    CCoarseAlign::MarkPeaks(g.scores.data(), 9, 7, marks.data());
    for (int64_t j = 0; j < 7; ++j) {
        for (int64_t i = 0; i < 9; ++i) {
            const bool expected = std::abs(i - 4) <= 2 && std::abs(j - 3) <= 1;
            EXPECT_EQ(marks[static_cast<size_t>(j * 9 + i)], expected ? 1 : 0) << i << ", " << j;
        }
    }
    // A maximum at a corner marks its clipped block.
    std::fill(marks.begin(), marks.end(), 0);
    g.Set(0, 0, 2.0, 0);
    g.Set(4, 3, 1.0, 0);
    CCoarseAlign::MarkPeaks(g.scores.data(), 9, 7, marks.data());
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[2 + 9], 1);
    EXPECT_EQ(marks[3], 0);
    EXPECT_EQ(marks[2 * 9], 0);
}

TEST_F(CoarseAlignScene, PlanarModeNarrowsTheFinalPick) {
    // The same pair under both modes: planar mode keeps the best peak itself.
    const Photo a = View(20, 30), b = View(20 + 34, 30 - 3);
    const Result normal = AlignPair(a, b, HorizontalWindow(kW, kH));
    Result planar;
    {
        const testhost::PlanarModeScope planarMode(true);
        planar = AlignPair(a, b, HorizontalWindow(kW, kH));
    }
    EXPECT_EQ(normal.dx, 34);
    EXPECT_EQ(planar.dx, 34);
    EXPECT_EQ(planar.dy, -3);
    EXPECT_GE(planar.score, normal.score);
}

}  // namespace

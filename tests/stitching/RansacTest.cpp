/*
 * Checks the random sample consensus loop, first with a one-number model whose behaviour is easy
 * to predict, then with point pairs between two cameras. The loop draws samples, fits each, counts
 * the data whose residual lies under the threshold and finally refits on the inliers, so counting
 * the fits reveals how many iterations ran. Sampling depends on the engine's seeded generator,
 * hence the reseeding before runs whose outcome must repeat. The camera tests also choose between
 * a rotational and a planar fit through a mode object that has to outlive the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "EngineRandom.h"
#include "EngineState.h"
#include "PairTransform.h"
#include "PlanarMode.h"
#include "Ransac.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

// Data are numbers and the model one number; every fit is counted.
class ValueRansac : public CRansac<double> {
  public:
    // With a fixed model every sample explains the same data.
    explicit ValueRansac(bool fixedModel = false) : m_fixed(fixedModel) {}
    // Counts sample fits and the closing refit on the inliers alike, so a successful run of N
    // iterations leaves N + 1.
    int fits = 0;
    int lastFitSize = 0;
    double model = 0.0;

  protected:
    double Residual(const double& datum) override { return std::fabs(datum - model); }
    // Counts the call even when the model is fixed. Otherwise the model becomes the mean of the
    // sample, which is exact when all the data are equal.
    bool FitModel(int n, double* sample) override {
        ++fits;
        lastFitSize = n;
        if (m_fixed) return true;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += sample[i];
        model = sum / n;
        return true;
    }

  private:
    bool m_fixed;
};

// With 20 of 40 inliers the formula gives log(0.01) / log(0.875) + 1 = 35.49, cut to 35. With 30
// it gives 9.4, cut to 9, and with 36 it gives 4.5, cut to 4.
TEST(CRansac, IterationLimitFollowsTheInlierShare) {
    struct Case {
        int inliers, iterations;
    };
    // 500 -> log(0.01) / log(1 - (k / 40)^3) + 1, truncated.
    for (const Case c : {Case{20, 35}, Case{30, 9}, Case{36, 4}}) {
        std::vector<double> data(40);
        for (int i = 0; i < 40; ++i) data[i] = i < c.inliers ? 0.0 : 100.0 + i;
        // The fixed model stays at 0, so the first iteration already finds the full inlier set and
        // the limit no longer depends on which samples are drawn.
        ValueRansac r(true);
        r.SetData(40, 3, data.data());
        EngineSrand(2008);
        ASSERT_TRUE(r.RansacRun(1.0, 0.99, 500));
        // The extra fit is the final one over all inliers, which is why the last fit size equals
        // the inlier count and not the sample size of 3.
        EXPECT_EQ(r.fits, c.iterations + 1) << c.inliers << " inliers";
        EXPECT_EQ(r.lastFitSize, c.inliers);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(r.IsInlier(i), i < c.inliers);
    }
}

TEST(CRansac, ExactDataStopAtOnceAndFitAll) {
    std::vector<double> data = {2.0, 2.0, 2.0};
    ValueRansac r;
    r.SetData(3, 3, data.data());
    ASSERT_TRUE(r.RansacRun(1.0, 0.99, 500));
    // One sample fit explains all the data, which ends the loop, and one refit follows.
    EXPECT_EQ(r.fits, 2);
    EXPECT_EQ(r.lastFitSize, 3);
}

// Each refused setup must fail before any sample is drawn: fewer data than the sample size, no
// data at all, a sample size of zero, and an object that never received data. The fit count of 0
// proves it.
TEST(CRansac, TooFewDataAnswerNoFit) {
    std::vector<double> two = {1.0, 1.0};
    ValueRansac r;
    r.SetData(2, 3, two.data());
    EXPECT_FALSE(r.RansacRun(1.0, 0.99, 500));
    r.SetData(0, 3, nullptr);
    EXPECT_FALSE(r.RansacRun(1.0, 0.99, 500));
    r.SetData(2, 0, two.data());
    EXPECT_FALSE(r.RansacRun(1.0, 0.99, 500));
    EXPECT_EQ(r.fits, 0);
    ValueRansac never;
    EXPECT_FALSE(never.RansacRun(1.0, 0.99, 500));
    EXPECT_EQ(never.InlierMask(), nullptr);
}

// An inlier needs a residual strictly below the threshold, so 1.0 against 1.0 is out. A NaN
// residual fails every ordered comparison and is out as well, while 0.5 is in.
TEST(CRansac, ResidualAtTheThresholdOrNaNIsNoInlier) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> data = {0.0, 0.0, 0.0, 1.0, nan, 0.5};
    ValueRansac r(true);
    r.SetData(6, 3, data.data());
    ASSERT_TRUE(r.RansacRun(1.0, 0.99, 50));
    const bool expected[] = {true, true, true, false, false, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.IsInlier(i), expected[i]) << i;
}

TEST(EngineRandom, SameSeedSameDraws) {
    // Seeds afresh on every call, so two calls with the same seed match only if seeding resets the
    // whole generator state.
    auto draws = [](uint32_t seed) {
        EngineSrand(seed);
        std::vector<int32_t> v;
        for (int i = 0; i < 1000; ++i) v.push_back(EngineRand());
        return v;
    };
    const std::vector<int32_t> first = draws(2008);
    EXPECT_EQ(draws(2008), first);
    EXPECT_NE(draws(2009), first);
    for (int32_t d : first) {
        EXPECT_GE(d, 0);
        EXPECT_LE(d, kEngineRandMax);
    }
    // Pinned: stitches must come out the same in every build and process.
    EXPECT_EQ(first[0], 1676612198);
    EXPECT_EQ(first[1], 46717582);
    EXPECT_EQ(first[2], 1178468855);
}

// A sample is usable as soon as some three of its points span a real triangle. In the last case
// four points lie on a diagonal, but (0, 12) is about 8.5 pixels away from it, which is enough.
TEST(IsDegenerateSample, OneRealTriangleSuffices) {
    struct Case {
        const char* name;
        std::vector<tagPOINT> points;
        bool degenerate;
    };
    const Case cases[] = {
        {"two points", {{0, 0}, {10, 10}}, true},
        {"on a line", {{0, 0}, {10, 0}, {20, 0}}, true},
        {"within a pixel of a line", {{0, 0}, {10, 0}, {20, 1}}, true},
        {"repeated point", {{3, 3}, {3, 3}, {3, 3}}, true},
        {"triangle", {{0, 0}, {10, 0}, {5, 5}}, false},
        {"collinear but the last", {{0, 0}, {5, 5}, {10, 10}, {15, 15}, {0, 12}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDegenerateSample(static_cast<int>(c.points.size()), c.points.data()),
                  c.degenerate)
            << c.name;
    }
}

// CMatchRansac with its fit and residual open to the test, and its fits counted.
class OpenMatchRansac : public CMatchRansac {
  public:
    using CMatchRansac::CMatchRansac;
    using CMatchRansac::Residual;
    // Raised before the base fit runs, so samples that the base class rejects are counted too.
    int fits = 0;

    bool FitModel(int n, tagPOINT** sample) override {
        ++fits;
        return CMatchRansac::FitModel(n, sample);
    }
};

// Point pairs {A point, B point} between two scene cameras.
struct PairSet {
    // The pointers in data refer into this vector, and adding a pair may move its storage, so they
    // are valid only until the next Add.
    std::vector<tagPOINT> points;  // two per pair
    std::vector<tagPOINT*> data;
    std::vector<bool> inlier;

    void Add(tagPOINT a, tagPOINT b, bool good) {
        points.push_back(a);
        points.push_back(b);
        inlier.push_back(good);
    }
    // Rebuilds the pointer list from scratch and returns the number of pairs. Call it after the
    // last Add and before using data. Each pointer addresses the A point, with its B point
    // directly behind it.
    int Count() {
        data.clear();
        for (size_t i = 0; i < points.size(); i += 2) data.push_back(&points[i]);
        return static_cast<int>(data.size());
    }
};

// Draws whole-pixel points in the left 40 percent of B, the side that overlaps A when B is turned
// right, and projects them into A. The first good pairs keep that position up to rounding, and the
// bad ones that follow are displaced.
PairSet TurnPairs(const testhost::SceneCamera& a, const testhost::SceneCamera& b, int good,
                  int bad) {
    PairSet s;
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> ux(5.0, b.width * 0.4), uy(5.0, b.height - 5.0);
    std::uniform_int_distribution<int> off(12, 40);
    for (int i = 0; i < good + bad; ++i) {
        const double x = std::floor(ux(rng)), y = std::floor(uy(rng));
        double ax, ay;
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a PairSet.
        EXPECT_TRUE(testhost::ProjectBetween(b, a, x, y, &ax, &ay));
        tagPOINT pa = {std::lround(ax), std::lround(ay)};
        // Outliers move by 12 to 40 pixels on both axes, so at least about 17 pixels in total,
        // with the sign of the x shift alternating.
        if (i >= good) pa.x += (i % 2 ? 1 : -1) * off(rng), pa.y += off(rng);
        s.Add(pa, {static_cast<int64_t>(x), static_cast<int64_t>(y)}, i < good);
    }
    return s;
}

TEST(CMatchRansac, FindsTheTurnAndItsInliersRepeatably) {
    const testhost::PlanarModeScope rotational(false);
    testhost::SceneCamera a;
    a.width = 400, a.height = 300, a.focal = 500.0;
    const testhost::SceneCamera b = testhost::TurnedRight(a, 0.3);
    PairSet s = TurnPairs(a, b, 28, 12);
    const int n = s.Count();
    // The centre of a 400 x 300 image in pixel coordinates is (400 - 1) / 2 and (300 - 1) / 2.
    const double cx = 199.5, cy = 149.5;
    std::vector<uint8_t> firstMask;
    std::vector<double> firstModel;
    for (int run = 0; run < 2; ++run) {
        CMatchRansac r(cx, cy, cx, cy, 500.0);
        r.SetData(n, 3, s.data.data());
        EngineSrand(2008);
        ASSERT_TRUE(r.RansacRun(16.0, 0.99, 500));
        for (int i = 0; i < n; ++i) EXPECT_EQ(r.IsInlier(i), s.inlier[i]) << i;
        const testhost::Matrix3 truth = testhost::PairRotation(a, b);
        // The points in A are rounded to whole pixels, an error of up to half a pixel or 0.5 / 500
        // = 0.001 in relation to the focal length, so the rotation cannot be matched much more
        // closely.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.Model()[i], truth[i], 2e-3);
        std::vector<uint8_t> mask(r.InlierMask(), r.InlierMask() + n);
        std::vector<double> model(r.Model(), r.Model() + 9);
        if (run == 0) {
            firstMask = mask;
            firstModel = model;
        } else {
            EXPECT_EQ(mask, firstMask);
            // Compared for exact equality: the same seed and data must repeat the arithmetic bit
            // for bit.
            EXPECT_EQ(model, firstModel);
        }
    }
}

TEST(CMatchRansac, CollinearSamplesAreRejectedButCount) {
    const testhost::PlanarModeScope rotational(false);
    PairSet s;
    for (int i = 0; i < 10; ++i) s.Add({100 + 7 * i, 50}, {10 + 7 * i, 50}, true);
    const int n = s.Count();
    OpenMatchRansac r(100, 100, 100, 100, 500.0);
    r.SetData(n, 3, s.data.data());
    EngineSrand(2008);
    EXPECT_FALSE(r.RansacRun(16.0, 0.99, 500));
    // All points share y = 50, so every sample is rejected. Each rejection still uses up an
    // iteration, which guarantees that the loop ends at the limit of 500, and no refit follows
    // because no model was found.
    EXPECT_EQ(r.fits, 500);
}

TEST(CMatchRansac, PointsThatMissTheOtherCameraHaveInfiniteResidual) {
    const testhost::PlanarModeScope rotational(false);
    // A wide camera and a neighbour turned by 100 degrees: B's right edge lies behind A.
    testhost::SceneCamera a;
    a.width = 400, a.height = 300, a.focal = 100.0;
    // Each camera sees about 63 degrees to either side of its axis. B's left edge is therefore
    // about 37 degrees from A's axis and visible to A, while its right edge is about 163 degrees
    // away.
    const testhost::SceneCamera b = testhost::TurnedRight(a, 100.0 * 3.14159265358979 / 180.0);
    PairSet s;
    for (const auto& p : {tagPOINT{0, 50}, tagPOINT{10, 250}, tagPOINT{30, 150}}) {
        double ax, ay;
        ASSERT_TRUE(testhost::ProjectBetween(b, a, static_cast<double>(p.x),
                                             static_cast<double>(p.y), &ax, &ay));
        s.Add({std::lround(ax), std::lround(ay)}, p, true);
    }
    // Left out of the three-pair fit below. Its A point is arbitrary, since the residual must be
    // infinite whatever the distance to it.
    s.Add({200, 150}, {399, 150}, false);
    s.Count();
    OpenMatchRansac r(199.5, 149.5, 199.5, 149.5, 100.0);
    ASSERT_TRUE(r.FitModel(3, s.data.data()));
    EXPECT_LT(r.Residual(s.data[0]), 4.0);
    EXPECT_EQ(r.Residual(s.data[3]), std::numeric_limits<double>::infinity());
}

TEST(CMatchRansac, PlanarModeFitsTheRigidShift) {
    const testhost::PlanarModeScope planar(true);
    PairSet s;
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> u(0, 300);
    for (int i = 0; i < 20; ++i) {
        const tagPOINT b = {u(rng), u(rng)};
        const bool good = i % 5 != 4;
        // The four outliers share one shift of (35, -34), a consistent rival model that loses only
        // because 16 pairs agree on (10, -4).
        s.Add({b.x + 10 + (good ? 0 : 25), b.y - 4 + (good ? 0 : -30)}, b, good);
    }
    const int n = s.Count();
    CMatchRansac r(0, 0, 0, 0, 0);
    r.SetData(n, 3, s.data.data());
    EngineSrand(2008);
    ASSERT_TRUE(r.RansacRun(16.0, 0.99, 500));
    for (int i = 0; i < n; ++i) EXPECT_EQ(r.IsInlier(i), s.inlier[i]) << i;
    EXPECT_NEAR(r.Model()[0], 1.0, 1e-12);
    // The model is a 3 x 3 matrix in row order that maps B to A, so entries 2 and 5 hold the x and
    // y shift.
    EXPECT_NEAR(r.Model()[2], 10.0, 1e-9);
    EXPECT_NEAR(r.Model()[5], -4.0, 1e-9);
}

}  // namespace

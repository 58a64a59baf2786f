/*
 * Checks how the turn or shift between two neighbouring photos is recovered from matched points.
 * The first tests build rays with a known rotation and compare the fitted matrix; others pin down
 * projection, its rounding and its refusals. Pair tests fill the match lists of stitch cells, run
 * the estimate and read the result back from the same cells. The last test joins the chain: scene
 * cameras give matches, RANSAC marks the wrong ones, and the rest are packed together before the
 * estimate. Rotations are row-major and carry B's rays into A, looking along -z.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "EngineRandom.h"
#include "EngineState.h"
#include "MathTools.h"
#include "PairTransform.h"
#include "PlanarMode.h"
#include "Ransac.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::RotationAboutX;
using testhost::RotationAboutY;

constexpr double kPi = std::numbers::pi;

// Axis-angle formula with a random unit axis. The angle takes either sign, so a limit of 0.6 gives
// -0.6 to 0.6 radians. Each call uses up four numbers from rng, so an added call changes the data
// that follows in the same test.
Matrix3 RandomRotation(std::mt19937& rng, double maxAngle) {
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    double axis[3] = {uni(rng), uni(rng), uni(rng)};
    Normalize3(axis);
    const double angle = maxAngle * uni(rng);
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
            t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
            t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

// n rays of B inside a cone of half-width `spread` around -z, and A's rays R rB.
struct RaySet {
    std::vector<double> a, b;
    int64_t n = 0;
};

// B's ray is a point on the plane z = -1 scaled to unit length, and A's is the row-major product r
// b, both stored as flat x, y, z triples. Turning keeps length, so both are unit rays.
RaySet MakeRays(const Matrix3& r, int64_t n, double spread, std::mt19937& rng) {
    std::uniform_real_distribution<double> uni(-spread, spread);
    RaySet s;
    s.n = n;
    for (int64_t i = 0; i < n; ++i) {
        double b[3] = {uni(rng), uni(rng), -1.0};
        Normalize3(b);
        for (int k = 0; k < 3; ++k) {
            s.b.push_back(b[k]);
            s.a.push_back(r[k * 3] * b[0] + r[k * 3 + 1] * b[1] + r[k * 3 + 2] * b[2]);
        }
    }
    return s;
}

// Makes pair i an outlier by moving only A's ray. Scaling it back to unit length leaves just the
// direction wrong.
void Corrupt(RaySet& s, int64_t i, double dx) {
    s.a[3 * i] += dx;
    Normalize3(&s.a[3 * i]);
}

double MaxDeviation(const double* r, const Matrix3& truth) {
    double worst = 0.0;
    for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(r[i] - truth[i]));
    return worst;
}

// A matrix times its transpose being the identity (i % 4 == 0 picks the diagonal, entries 0, 4 and
// 8) also holds for reflections, so the determinant must be +1 as well.
void ExpectProperRotation(const double* r) {
    double rt[9], rrt[9];
    TransposeMatrix(r, rt, 3, 3);
    MultiplyMatrices(r, rt, rrt, 3, 3, 3);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(rrt[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
    EXPECT_NEAR(Determinant3(r), 1.0, 1e-12);
}

// Sizes run from the minimum of two pairs to sets from which pairs can be left out. On exact data
// two distinct rays already fix the rotation, so the result must match whichever pairs are used.
TEST(FitRotation, RecoversExactRotations) {
    std::mt19937 rng(11);
    for (int64_t n : {2, 3, 4, 5, 6, 12, 40}) {
        for (int trial = 0; trial < 4; ++trial) {
            const Matrix3 truth = RandomRotation(rng, 0.6);
            const RaySet s = MakeRays(truth, n, 0.4, rng);
            double r[9];
            ASSERT_TRUE(FitRotation(s.a.data(), s.b.data(), n, r));
            EXPECT_LT(MaxDeviation(r, truth), 1e-9) << "n " << n;
            ExpectProperRotation(r);
        }
    }
}

TEST(FitRotation, NeverAReflection) {
    std::mt19937 rng(3);
    // Mirror-image data: the best orthogonal map would be a reflection.
    RaySet mirrored = MakeRays(RotationAboutY(-0.2), 10, 0.3, rng);
    // Negating A's y flips handedness, so no true turn exists to compare with; only the validity
    // of the result is checked.
    for (int64_t i = 0; i < mirrored.n; ++i) mirrored.a[3 * i + 1] = -mirrored.a[3 * i + 1];
    double r[9];
    ASSERT_TRUE(FitRotation(mirrored.a.data(), mirrored.b.data(), mirrored.n, r));
    ExpectProperRotation(r);

    // Rays of one image row all lie in a plane: the turn is still found, not its mirror.
    const Matrix3 turn = RotationAboutY(-0.25);
    // With y = 0 in all eight rays the data have rank two: a rotation and its mirror across that
    // plane fit equally well, so the error alone cannot choose between them.
    RaySet row;
    row.n = 8;
    for (int i = 0; i < 8; ++i) {
        double b[3] = {-0.3 + 0.08 * i, 0.0, -1.0};
        Normalize3(b);
        for (int k = 0; k < 3; ++k) {
            row.b.push_back(b[k]);
            row.a.push_back(turn[k * 3] * b[0] + turn[k * 3 + 1] * b[1] + turn[k * 3 + 2] * b[2]);
        }
    }
    ASSERT_TRUE(FitRotation(row.a.data(), row.b.data(), row.n, r));
    EXPECT_LT(MaxDeviation(r, turn), 1e-9);
}

TEST(FitRotation, NarrowConeWithNoiseStaysARotation) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1e-4);
    const Matrix3 truth = RotationAboutY(-0.05);
    for (int trial = 0; trial < 10; ++trial) {
        // The noise of 1e-4 is a twentieth of the cone's half-width, so the turn about the viewing
        // direction is poorly fixed. Only a valid rotation is required, not closeness to truth.
        RaySet s = MakeRays(truth, 8, 0.002, rng);
        for (double& v : s.a) v += noise(rng);
        double r[9];
        ASSERT_TRUE(FitRotation(s.a.data(), s.b.data(), s.n, r));
        ExpectProperRotation(r);
    }
}

TEST(FitRotation, LeaveOutSearchesDropOutliers) {
    std::mt19937 rng(21);
    const Matrix3 truth = RandomRotation(rng, 0.4);
    double all[9], r[9];

    // Six pairs with one outlier: a fit without it wins.
    RaySet six = MakeRays(truth, 6, 0.4, rng);
    Corrupt(six, 2, 0.05);
    ASSERT_TRUE(SolveRotation(six.a.data(), six.b.data(), 6, all));
    EXPECT_GT(MaxDeviation(all, truth), 1e-3);
    ASSERT_TRUE(FitRotation(six.a.data(), six.b.data(), 6, r));
    EXPECT_LT(MaxDeviation(r, truth), 1e-9);

    // Four pairs: only the fit over all four, outlier and all.
    RaySet four = MakeRays(truth, 4, 0.4, rng);
    Corrupt(four, 1, 0.05);
    ASSERT_TRUE(SolveRotation(four.a.data(), four.b.data(), 4, all));
    ASSERT_TRUE(FitRotation(four.a.data(), four.b.data(), 4, r));
    // Exact equality, not closeness: with four pairs the plain solve is the answer, unchanged.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i], all[i]);

    // Two outliers need the leave-two-out search, which starts at six pairs.
    RaySet five = MakeRays(truth, 5, 0.4, rng);
    Corrupt(five, 0, 0.05);
    Corrupt(five, 3, -0.04);
    ASSERT_TRUE(FitRotation(five.a.data(), five.b.data(), 5, r));
    // Whichever single pair is dropped from five, an outlier remains. Seven less both outliers
    // leaves five exact pairs.
    EXPECT_GT(MaxDeviation(r, truth), 1e-6);
    RaySet seven = MakeRays(truth, 7, 0.4, rng);
    Corrupt(seven, 0, 0.05);
    Corrupt(seven, 5, -0.04);
    ASSERT_TRUE(FitRotation(seven.a.data(), seven.b.data(), 7, r));
    EXPECT_LT(MaxDeviation(r, truth), 1e-9);
}

TEST(FitRotation, RefusesFewerThanTwoPairs) {
    const double a[3] = {0, 0, -1}, b[3] = {0.1, 0, -1};
    double r[9];
    EXPECT_FALSE(FitRotation(a, b, 1, r));
    EXPECT_FALSE(FitRotation(a, b, 0, r));
}

TEST(RotationError, IsTheThirdSmallestSquaredDistance) {
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<double> d = {0.5, 0.1, 0.3, 0.2, 0.9};
    std::vector<double> a(3 * d.size(), 0.0), b(3 * d.size(), 0.0);
    // A is zero and the rotation is the identity, so each squared distance is d squared. The five
    // values start 0.1, 0.2, 0.3 when sorted, giving 0.09; the first three are 0.5, 0.1, 0.3,
    // giving 0.25. Two have no third, hence the huge value, worse than any ordinary error.
    for (size_t i = 0; i < d.size(); ++i) b[3 * i] = d[i];
    EXPECT_NEAR(RotationError(a.data(), b.data(), 5, id), 0.09, 1e-15);
    EXPECT_NEAR(RotationError(a.data(), b.data(), 3, id), 0.25, 1e-15);
    EXPECT_EQ(RotationError(a.data(), b.data(), 2, id), 9.99e99);
}

TEST(IsPlausibleRotation, SideAndAngle) {
    struct Case {
        const char* name;
        Matrix3 r;
        bool horizontal, expected;
    };
    // The sign decides the side: negative about y for a right neighbour, positive about x for a
    // lower one. Identity and exactly 90 degrees still count as plausible for a horizontal pair;
    // the latter matrix is written out because a computed cosine would not be exactly 0. The last
    // angle, 1.8 radians, is about 103 degrees.
    const Case cases[] = {
        {"right neighbour to the right", RotationAboutY(-0.3), true, true},
        {"right neighbour to the left", RotationAboutY(0.3), true, false},
        {"lower neighbour below", RotationAboutX(0.3), false, true},
        {"lower neighbour above", RotationAboutX(-0.3), false, false},
        {"identity", testhost::Identity3(), true, true},
        {"exactly 90 degrees", {0, 0, -1, 0, 1, 0, 1, 0, 0}, true, true},
        {"beyond 90 degrees", RotationAboutY(-1.8), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleRotation(c.r.data(), c.horizontal), c.expected) << c.name;
}

TEST(ProjectWithRotation, RoundsAndScalesByLevel) {
    const Matrix3 id = testhost::Identity3();
    // Identity with equal centres: x + 0.5 truncated toward zero.
    tagPOINT p = ProjectWithRotation(id.data(), 0, 10.4, 20.5, 500, 100, 80, 100, 80);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 21);
    p = ProjectWithRotation(id.data(), 0, -3.7, 5.0, 500, 100, 80, 100, 80);
    // -3.7 + 0.5 = -3.2 becomes -3, where rounding down would give -4.
    EXPECT_EQ(p.x, -3);
    // A turn by 0.2 to the right carries B's centre f tan(0.2) to the right of A's.
    const Matrix3 turn = RotationAboutY(-0.2);
    p = ProjectWithRotation(turn.data(), 0, 199.5, 149.5, 500, 199.5, 149.5, 199.5, 149.5);
    // 500 tan(0.2) is about 101.36, so the sum is 301.36, cut to 301.
    EXPECT_EQ(p.x, static_cast<int64_t>(500 * std::tan(0.2) + 199.5 + 0.5));
    EXPECT_EQ(p.y, 150);
    // At level 1 the focal length halves.
    p = ProjectWithRotation(turn.data(), 1, 99.75, 74.75, 500, 99.75, 74.75, 99.75, 74.75);
    // Points and centres come in already scaled to the level; only the focal length is halved
    // inside: 50.68 + 100.25 = 150.93, cut to 150.
    EXPECT_EQ(p.x, static_cast<int64_t>(250 * std::tan(0.2) + 99.75 + 0.5));
}

TEST(ProjectWithRotation, NoProjectionAtOrBehindTheCamera) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix3 behind = RotationAboutY(kPi);
    const Matrix3 sideways = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // exactly 90 degrees
    // The cosine here is about 6e-17, so the depth is tiny but not zero, and a test for exact zero
    // would miss it.
    const Matrix3 nearly = RotationAboutY(-kPi / 2);        // 90 degrees up to rounding
    const Matrix3 broken = {nan, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Matrix3* r : {&behind, &sideways, &nearly, &broken}) {
        const tagPOINT p = ProjectWithRotation(r->data(), 0, 100, 80, 500, 100, 80, 100, 80);
        EXPECT_TRUE(IsNoProjection(p));
    }
    const Matrix3 id = testhost::Identity3();
    EXPECT_TRUE(IsNoProjection(ProjectWithRotation(id.data(), 0, 100, 80, 0.0, 0, 0, 0, 0)));
    EXPECT_FALSE(IsNoProjection(ProjectWithRotation(id.data(), 0, 100, 80, 500, 0, 0, 0, 0)));
}

TEST(FitRigid, RecoversShiftsAndTurns) {
    struct Case {
        const char* name;
        double theta, tx, ty;
    };
    const Case cases[] = {
        {"identity", 0.0, 0.0, 0.0},
        {"shift", 0.0, 10.0, -4.0},
        {"turn and shift", 0.1, 5.0, 7.0},
        {"larger turn", -0.4, -30.0, 12.5},
    };
    const double pts[][2] = {{10, 20}, {200, 35}, {120, 180}, {40, 150}, {170, 90}};
    for (const Case& c : cases) {
        std::vector<double> a, b;
        for (const auto& p : pts) {
            b.insert(b.end(), {p[0], p[1], 1.0});
            a.insert(a.end(), {std::cos(c.theta) * p[0] - std::sin(c.theta) * p[1] + c.tx,
                               std::sin(c.theta) * p[0] + std::cos(c.theta) * p[1] + c.ty, 1.0});
        }
        double t[9], error = -1.0;
        ASSERT_TRUE(FitRigid(a.data(), b.data(), 5, t, &error)) << c.name;
        // t is row-major and maps B onto A: t[0] and t[3] are the cosine and sine, t[2] and t[5]
        // the shift.
        EXPECT_NEAR(t[0], std::cos(c.theta), 1e-12) << c.name;
        EXPECT_NEAR(t[3], std::sin(c.theta), 1e-12) << c.name;
        EXPECT_NEAR(t[2], c.tx, 1e-9) << c.name;
        EXPECT_NEAR(t[5], c.ty, 1e-9) << c.name;
        EXPECT_EQ(t[6], 0.0);
        EXPECT_EQ(t[8], 1.0);
        EXPECT_NEAR(error, 0.0, 1e-15) << c.name;
    }
}

TEST(FitRigid, ASingularSystemStopsAtTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All B points equal, a NaN point, no points at all: no step can be solved.
    const std::vector<std::vector<double>> bs = {
        {5, 5, 1, 5, 5, 1, 5, 5, 1}, {5, nan, 1, 6, 5, 1, 9, 2, 1}, {}};
    const std::vector<double> a = {15, 1, 1, 16, 1, 1, 19, -2, 1};
    for (const auto& b : bs) {
        const int64_t n = static_cast<int64_t>(b.size() / 3);
        double t[9], error = -1.0;
        // On failure t must still hold the identity. The error pointer is optional: the sets with
        // points pass null, the empty set a real one, where 0 must replace the -1.
        EXPECT_FALSE(FitRigid(a.data(), b.data(), n, t, n == 0 ? &error : nullptr));
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(t[i], identity[i]);
        if (n == 0) {
            EXPECT_EQ(error, 0.0);
        }
    }
}

// A handle over two or more records owned by the test, in one row.
struct PairLayout {
    // Cells lie row by row: in a grid of two columns cell 1 is right of cell 0 and cell 2 below
    // it. The options only borrow the vector's storage, so cells must not grow afterwards.
    PairLayout(int32_t style, int64_t cols, int64_t rows, int64_t w, int64_t h, double focal)
        : cells(static_cast<size_t>(cols * rows)) {
        opts.grid = {cells.data(), style, cols, rows, cols * rows};
        opts.focal = focal;
        for (CStitchElement& e : cells) {
            e.pyramid.width = w;
            e.pyramid.height = h;
        }
    }
    // The vector owns the records; clearing the pointer before opts is destroyed keeps the options
    // from touching them.
    ~PairLayout() { opts.grid.elements = nullptr; }
    std::vector<CStitchElement> cells;
    CStitchOptions opts;
};

// Matches at `level` between a photo and a neighbour seen through `pair` (B's rays into A).
void FillMatches(MatchList& list, const Matrix3& pair, int64_t w, int64_t h, double focal,
                 int level) {
    // All in pixels of the given level: a width of 800 at level 1 gives s = 2, a centre of 199.75
    // and B's x from 20 to 160, the left part that a right neighbour shares with A.
    const double s = static_cast<double>(int64_t{1} << level);
    const double cx = (w - 1) * 0.5 / s, cy = (h - 1) * 0.5 / s;
    list.count = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x = (0.05 + 0.05 * i) * w / s, y = (0.1 + 0.2 * j) * h / s;
            const tagPOINT p = ProjectWithRotation(pair.data(), level, x, y, focal, cx, cy, cx, cy);
            // A's point is rounded and B's truncated, so matches are off by up to about a pixel
            // and the estimates need a tolerance.
            list.pairs[list.count++] = {p.x, p.y, static_cast<int64_t>(x), static_cast<int64_t>(y)};
        }
    }
}

TEST(CPairTransform, EstimatesTheTurnOfARowPair) {
    PairLayout l(kStyleRow, 2, 1, 800, 600, 700.0);
    const Matrix3 truth = RotationAboutY(-0.35);
    FillMatches(l.cells[0].matchRight, truth, 800, 600, 700.0, 1);
    CPairTransform(&l.opts).Estimate(1);
    // At level 1 the focal length is 350, so a pixel is about 2.9e-3 radians.
    EXPECT_LT(MaxDeviation(l.cells[0].transformRight, truth), 3e-3);
    ExpectProperRotation(l.cells[0].transformRight);
}

TEST(CPairTransform, ImplausibleFitsGetTheDefaultTurn) {
    struct Case {
        double width, focal, angle;
    };
    // Half a photo over at most 30 degrees: 1000 / 2 / 1500 = 1/3, and pi/6 for 500.
    for (const Case c : {Case{1000, 1500, 1.0 / 3.0}, Case{1000, 500, kPi / 6}}) {
        PairLayout l(kStyleRow, 2, 1, static_cast<int64_t>(c.width), 700, c.focal);
        // Matches of a neighbour that lies to the left.
        FillMatches(l.cells[0].matchRight, RotationAboutY(0.1), 1000, 700, c.focal, 0);
        // The matches agree on a turn to the left, implausible for a right neighbour, so the
        // default turn is written instead.
        CPairTransform(&l.opts).Estimate(0);
        const Matrix3 expected = RotationAboutY(-c.angle);
        EXPECT_LT(MaxDeviation(l.cells[0].transformRight, expected), 1e-15);
    }
    // Vertical: the turn about x uses the heights.
    PairLayout v(kStyleColumn, 1, 2, 900, 600, 1500.0);
    double r[9];
    // Half the height gives 300 / 1500 = 0.2; half the width would give 0.3.
    CPairTransform(&v.opts).DefaultPairRotation(r, 0, 0, 0, 1, false);
    EXPECT_LT(MaxDeviation(r, RotationAboutX(0.2)), 1e-15);
    // No matches at all fall back too.
    CPairTransform(&v.opts).Estimate(0);
    EXPECT_LT(MaxDeviation(v.cells[0].transformDown, RotationAboutX(0.2)), 1e-15);
}

TEST(CPairTransform, GridSkipsEmptyPairsAndRingClosesTheLoop) {
    PairLayout g(kStyleGrid, 2, 2, 400, 300, 500.0);
    FillMatches(g.cells[0].matchRight, RotationAboutY(-0.2), 400, 300, 500.0, 0);
    CPairTransform(&g.opts).Estimate(0);
    EXPECT_LT(MaxDeviation(g.cells[0].transformRight, RotationAboutY(-0.2)), 3e-3);
    // The pairs without matches keep what they had.
    for (const double* untouched :
         {g.cells[0].transformDown, g.cells[1].transformDown, g.cells[2].transformRight}) {
        // Zero is the starting value: unlike a column, a grid leaves a pair without matches alone.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(untouched[i], 0.0);
    }

    PairLayout ring(kStyleRing, 3, 1, 400, 300, 500.0);
    CPairTransform(&ring.opts).Estimate(0);
    // The last cell's right neighbour is cell 0, so three cells make three pairs. An unwritten
    // matrix would hold 0 here.
    for (const CStitchElement& e : ring.cells) EXPECT_NE(e.transformRight[0], 0.0);
}

TEST(CPairTransform, PlanarPairsFitRigidTransforms) {
    PairLayout l(kStyleRow, 3, 1, 400, 300, 500.0);
    l.opts.focalMode = kFocalPlanar;
    // Each pair is solved by itself, and the shift stays in the pixels of the matches: Estimate(2)
    // does not scale it by the level.
    const int64_t shifts[2][2] = {{0, 0}, {10, -4}};
    for (int k = 0; k < 2; ++k) {
        MatchList& m = l.cells[k].matchRight;
        m.count = 4;
        const int64_t pts[4][2] = {{10, 10}, {60, 15}, {30, 80}, {70, 70}};
        for (int i = 0; i < 4; ++i)
            m.pairs[i] = {pts[i][0] + shifts[k][0], pts[i][1] + shifts[k][1], pts[i][0], pts[i][1]};
    }
    EXPECT_EQ(CPairTransform(&l.opts).Estimate(2), 0);
    for (int k = 0; k < 2; ++k) {
        const double expected[9] = {1, 0, static_cast<double>(shifts[k][0]),
                                    0, 1, static_cast<double>(shifts[k][1]),
                                    0, 0, 1};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(l.cells[k].transformRight[i], expected[i], 1e-12);
    }

    PairLayout ring(kStyleRing, 3, 1, 400, 300, 500.0);
    ring.opts.focalMode = kFocalPlanar;
    ring.cells[0].matchRight = l.cells[1].matchRight;
    CPairTransform(&ring.opts).Estimate(0);
    // A planar ring gets no transforms, not even cell 0 with its four usable matches.
    for (const CStitchElement& e : ring.cells) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(e.transformRight[i], 0.0);
    }
}

}  // namespace

namespace {

// The views show the same colours where the scene's truth says they overlap: sampled pixels
// of B's columns from..to, engine rows counted from the bottom.
void ExpectViewsAgree(const testhost::SyntheticScene& scene, const testhost::SceneCamera& a,
                      const testhost::SceneCamera& b, int64_t from, int64_t to) {
    const testhost::Photo viewA = scene.Render(a), viewB = scene.Render(b);
    int64_t compared = 0, differing = 0;
    for (int64_t y = 10; y < b.height - 10; y += 7) {
        for (int64_t x = from; x < to; x += 5) {
            double ax, ay;
            if (!scene.Project(b, a, static_cast<double>(x), static_cast<double>(y), &ax, &ay))
                continue;
            const int64_t ix = std::lround(ax), iy = std::lround(ay);
            if (ix < 0 || ix >= a.width || iy < 0 || iy >= a.height) continue;
            // Engine rows count from the bottom and At counts from the top, hence height - 1 - y
            // for both photos.
            const uint8_t* pa = viewA.At(ix, a.height - 1 - iy);
            const uint8_t* pb = viewB.At(x, b.height - 1 - y);
            ++compared;
            differing += std::abs(pa[1] - pb[1]) > 40 ? 1 : 0;
        }
    }
    ASSERT_GT(compared, 200);
    // Under 5 percent may differ, as rounding to whole pixels can cross a colour edge: of 600
    // samples, 29 differing pass and 30 fail.
    EXPECT_LT(differing * 20, compared) << differing << " of " << compared;
}

TEST(SyntheticScene, ShiftedPlaneViewsAgree) {
    const testhost::SyntheticScene scene(testhost::SceneShape::Plane, 4);
    testhost::SceneCamera a;
    testhost::SceneCamera b = a;
    b.shiftX = 150.0;
    b.shiftY = -6.0;
    // Focal length and plane distance are equal: the shift is in pixels too.
    double x, y;
    ASSERT_TRUE(scene.Project(b, a, 10.0, 20.0, &x, &y));
    EXPECT_NEAR(x, 160.0, 1e-9);
    EXPECT_NEAR(y, 14.0, 1e-9);
    ExpectViewsAgree(scene, a, b, 0, 160);
}

// Corners of a rendered view, carried into its neighbour by the scene's truth and mixed with
// wrong matches, come back through RANSAC and the pair estimate as the cameras' turn.
TEST(CPairTransform, RenderedNeighboursGiveTheirTurn) {
    // Named, so it lasts for the whole test; a temporary would be gone before RANSAC runs.
    const testhost::PlanarModeScope rotational(false);
    testhost::SceneCamera a;
    a.width = 360, a.height = 240, a.focal = 420.0;
    testhost::SceneCamera b = testhost::TurnedRight(a, 0.3);
    b.rotation = testhost::Multiply3(b.rotation, testhost::RotationAboutX(0.02));
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 12);

    ExpectViewsAgree(scene, a, b, 5, 120);

    PairLayout l(kStyleRow, 2, 1, a.width, a.height, a.focal);
    MatchList& list = l.cells[0].matchRight;
    list.count = 0;
    const double cx = (a.width - 1) * 0.5, cy = (a.height - 1) * 0.5;
    for (int i = 0; i < 40; ++i) {
        // Well spread points of B's left part, every fifth one matched wrongly.
        const int64_t x = 8 + (i * 37) % 110, y = 8 + (i * 53) % 224;
        double ax, ay;
        ASSERT_TRUE(testhost::ProjectBetween(b, a, static_cast<double>(x), static_cast<double>(y),
                                             &ax, &ay));
        // 8 of the 40 matches are moved 25 pixels in both x and y, about 35 in all.
        const int64_t wrong = i % 5 == 4 ? 25 : 0;
        list.pairs[list.count++] = {std::lround(ax) + wrong, std::lround(ay) - wrong, x, y};
    }
    // Each match takes two slots, A's point then B's, and data points at the first. The vector is
    // sized up front, since growing it would leave those pointers dangling.
    std::vector<tagPOINT> points(2 * static_cast<size_t>(list.count));
    std::vector<tagPOINT*> data;
    for (int64_t i = 0; i < list.count; ++i) {
        points[2 * i] = {list.pairs[i].x1, list.pairs[i].y1};
        points[2 * i + 1] = {list.pairs[i].x2, list.pairs[i].y2};
        data.push_back(&points[2 * i]);
    }
    CMatchRansac ransac(cx, cy, cx, cy, a.focal);
    ransac.SetData(static_cast<int>(list.count), 3, data.data());
    // Must come before the run, so that its random draws repeat.
    EngineSrand(2008);
    ASSERT_TRUE(ransac.RansacRun(16.0, 0.99, 500));
    int64_t kept = 0;
    for (int64_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(ransac.IsInlier(static_cast<int>(i)), i % 5 != 4) << i;
        // Packs the inliers in place: kept never passes i, so nothing is overwritten before it is
        // read. The count changes after the loop, as the inlier flags go by the old positions.
        if (ransac.IsInlier(static_cast<int>(i))) list.pairs[kept++] = list.pairs[i];
    }
    list.count = kept;

    CPairTransform(&l.opts).Estimate(0);
    const testhost::Matrix3 truth = testhost::PairRotation(a, b);
    EXPECT_LT(MaxDeviation(l.cells[0].transformRight, truth), 2e-3);
    // Reprojection through the estimate stays within a pixel of the truth.
    for (int64_t i = 0; i < list.count; ++i) {
        const MatchPair& p = list.pairs[i];
        const tagPOINT q =
            ProjectWithRotation(l.cells[0].transformRight, 0, static_cast<double>(p.x2),
                                static_cast<double>(p.y2), a.focal, cx, cy, cx, cy);
        double ax, ay;
        testhost::ProjectBetween(b, a, static_cast<double>(p.x2), static_cast<double>(p.y2), &ax,
                                 &ay);
        // Rounding alone takes up to half a pixel, leaving the rest for the estimate's error.
        EXPECT_LE(std::fabs(static_cast<double>(q.x) - ax), 1.0);
        EXPECT_LE(std::fabs(static_cast<double>(q.y) - ay), 1.0);
    }
}

}  // namespace

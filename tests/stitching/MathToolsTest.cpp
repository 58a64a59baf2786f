/*
 * Checks the small dense matrix routines, mostly by multiplying results back together rather than
 * by comparing them with stored factors. Matrices are flat row-major arrays with the dimensions
 * passed separately. The decomposition tests keep the original matrix aside, because SvdDecompose
 * replaces its input with U. The Cholesky tests use the multiply and transpose routines to build
 * their systems and verify the factor, so a fault there can show up in both groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MathTools.h"

using namespace stitch;

namespace {

// One m x n input with m >= n; a holds its m * n entries row by row.
struct SvdCase {
    std::string name;
    int64_t m, n;
    std::vector<double> a;
};

// Checks a = U diag(w) V^T, U^T U = I, V^T V = I and w >= 0.
void ExpectDecomposition(const SvdCase& c, const std::vector<double>& u,
                         const std::vector<double>& v, const std::vector<double>& w) {
    const int64_t m = c.m, n = c.n;
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            double s = 0.0;
            // Column k of U and of V belong to w[k]; v is indexed [j * n + k] because the product
            // needs V transposed.
            for (int64_t k = 0; k < n; ++k) s += u[i * n + k] * w[k] * v[j * n + k];
            EXPECT_NEAR(s, c.a[i * n + j], 1e-12) << c.name << " entry " << i << "," << j;
        }
    }
    // U has only n columns even for a tall matrix, so both products are n x n. Full orthonormality
    // is demanded for rank-deficient input too: the zero matrix must still yield unit columns in
    // U, not zero ones.
    for (int64_t i = 0; i < n; ++i) {
        EXPECT_GE(w[i], 0.0) << c.name;
        for (int64_t j = 0; j < n; ++j) {
            double uu = 0.0, vv = 0.0;
            for (int64_t k = 0; k < m; ++k) uu += u[k * n + i] * u[k * n + j];
            for (int64_t k = 0; k < n; ++k) vv += v[k * n + i] * v[k * n + j];
            EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, 1e-12) << c.name;
            EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12) << c.name;
        }
    }
}

TEST(SvdDecompose, ReconstructsKnownAndDegenerateMatrices) {
    // The tolerance of 1e-12 is absolute, a thousandth of t, so a result that dropped the tiny
    // entries beside 5.0 would still fail.
    const double t = 1e-9;
    std::vector<SvdCase> cases = {
        {"identity", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"negative diagonal", 3, 3, {-2, 0, 0, 0, 3, 0, 0, 0, -0.5}},
        {"zero", 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rank one", 3, 3, {1, 2, 3, 2, 4, 6, -1, -2, -3}},
        {"rank two", 3, 3, {1, 0, 1, 0, 1, 1, 1, 1, 2}},
        // Correlation of rays inside a narrow cone: one large and two tiny singular values.
        {"narrow cone", 3, 3, {t, 0, t * 0.5, 0, t, -t, t * 0.3, -t, 5.0}},
        {"tall", 5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10, -1, 0, 1, 2, -2, 0.5}},
        {"single column", 4, 1, {3, 0, 4, 0}},
    };
    // The fixed seed repeats the same matrices on each run, so a failing "random" case can be
    // reproduced by name.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    for (int r = 0; r < 20; ++r) {
        SvdCase c{"random " + std::to_string(r), 3, 3, std::vector<double>(9)};
        for (double& x : c.a) x = uni(rng);
        cases.push_back(c);
    }
    for (const SvdCase& c : cases) {
        // u starts as a copy of the input because it is decomposed in place; c.a stays intact for
        // the comparison.
        std::vector<double> u = c.a, v(static_cast<size_t>(c.n * c.n)), w(static_cast<size_t>(c.n));
        ASSERT_TRUE(SvdDecompose(u.data(), c.m, c.n, v.data(), w.data())) << c.name;
        ExpectDecomposition(c, u, v, w);
    }
}

TEST(SvdDecompose, SingularValuesOfKnownMatrices) {
    // diag(-2, 3, -0.5) has the singular values 2, 3, 0.5 in some order.
    double a[9] = {-2, 0, 0, 0, 3, 0, 0, 0, -0.5}, v[9], w[3];
    ASSERT_TRUE(SvdDecompose(a, 3, 3, v, w));
    std::vector<double> sorted(w, w + 3);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 0.5, 1e-15);
    EXPECT_NEAR(sorted[1], 2.0, 1e-15);
    EXPECT_NEAR(sorted[2], 3.0, 1e-15);
}

TEST(SvdDecompose, RefusesWideMatricesAndNaN) {
    double wide[6] = {1, 2, 3, 4, 5, 6}, v[9], w[3];
    // Fewer rows than columns is refused; v and w are nevertheless sized for n = 3.
    EXPECT_FALSE(SvdDecompose(wide, 2, 3, v, w));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double bad[9] = {1, nan, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(SvdDecompose(bad, 3, 3, v, w));
}

TEST(Cholesky, SolvesPositiveDefiniteSystems) {
    const double a[9] = {4, 2, -2, 2, 10, 4, -2, 4, 9};
    const double x0[3] = {1, -2, 0.5};
    double b[3];
    // Builds b from a known solution, giving (-1, -16, -5.5), so the solver must return x0.
    MultiplyMatrices(a, x0, b, 3, 3, 1);
    double x[3], l[9], y[3];
    ASSERT_TRUE(SolveCholesky(a, b, x, 3, l, y));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], x0[i], 1e-14);
    // L is lower triangular and L L^T = A.
    double lt[9], llt[9];
    TransposeMatrix(l, lt, 3, 3);
    MultiplyMatrices(l, lt, llt, 3, 3, 3);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(llt[i], a[i], 1e-14);
    // l was never initialised here, so the zeros above the diagonal have to be written by the
    // solver.
    EXPECT_EQ(l[1], 0.0);
    EXPECT_EQ(l[2], 0.0);
    EXPECT_EQ(l[5], 0.0);
}

TEST(Cholesky, RefusesMatricesThatAreNotPositiveDefinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> refused = {
        {1, 1, 0, 1, 1, 0, 0, 0, 1},   // singular: second pivot 0
        {1, 2, 0, 2, 1, 0, 0, 0, 1},   // indefinite
        {0, 0, 0, 0, 0, 0, 0, 0, 0},   // zero
        {nan, 0, 0, 0, 1, 0, 0, 0, 1}  // not a number
    };
    for (const auto& a : refused) {
        // The sevens are a marker: a refused solve must leave x as the caller had it.
        double l[9], y[3], x[3] = {7, 7, 7};
        const double b[3] = {1, 1, 1};
        EXPECT_FALSE(CholeskyDecompose(a.data(), 3, l));
        EXPECT_FALSE(SolveCholesky(a.data(), b, x, 3, l, y));
        EXPECT_EQ(x[0], 7.0);
        EXPECT_EQ(x[2], 7.0);
    }
}

TEST(MatrixTools, TransposeAndMultiplyAlsoInPlace) {
    const double a[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
    double t[6];
    TransposeMatrix(a, t, 2, 3);
    const double expected[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], expected[i]);

    double product[4];
    // The dimensions are rows of A, the shared size, then columns of the result. The first entry
    // is 1 + 4 + 9 = 14 and the last 16 + 25 + 36 = 77.
    MultiplyMatrices(a, t, product, 2, 3, 2);  // A A^T
    EXPECT_EQ(product[0], 14.0);
    EXPECT_EQ(product[1], 32.0);
    EXPECT_EQ(product[2], 32.0);
    EXPECT_EQ(product[3], 77.0);

    double m[9] = {1, 2, 0, 0, 1, 0, 0, 0, 2};
    TransposeMatrix(m, m, 3, 3);
    EXPECT_EQ(m[3], 2.0);
    EXPECT_EQ(m[1], 0.0);
    // All three arguments alias, so operands must be read before they are overwritten. Entry (1,
    // 0) of the square is 2 * 1 + 1 * 2 = 4.
    MultiplyMatrices(m, m, m, 3, 3, 3);  // squared in place
    EXPECT_EQ(m[3], 4.0);
    EXPECT_EQ(m[8], 4.0);
}

TEST(MatrixTools, NormalizeAndDeterminant) {
    double v[3] = {3, 0, -4};
    Normalize3(v);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[2], -0.8);
    double zero[3] = {0, 0, 0};
    // A zero vector has no direction; it must stay zero instead of turning into NaN through 0 / 0.
    Normalize3(zero);
    EXPECT_EQ(zero[0], 0.0);
    // Lower triangular, so the determinant is the diagonal product 2 * 3 * -1; the 1 below it adds
    // nothing.
    const double m[9] = {2, 0, 0, 0, 3, 0, 1, 0, -1};
    EXPECT_DOUBLE_EQ(Determinant3(m), -6.0);
}

}  // namespace

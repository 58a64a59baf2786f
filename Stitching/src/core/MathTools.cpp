#include "MathTools.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace stitch {

void TransposeMatrix(const double* src, double* dst, int64_t r, int64_t c) {
    const std::vector<double> copy(src, src + r * c);
    for (int64_t i = 0; i < r; ++i) {
        for (int64_t j = 0; j < c; ++j) dst[j * r + i] = copy[static_cast<size_t>(i * c + j)];
    }
}

void MultiplyMatrices(const double* a, const double* b, double* out, int64_t r, int64_t k,
                      int64_t c) {
    std::vector<double> result(static_cast<size_t>(r * c));
    for (int64_t i = 0; i < r; ++i) {
        for (int64_t j = 0; j < c; ++j) {
            double sum = 0.0;
            for (int64_t t = 0; t < k; ++t) sum += a[i * k + t] * b[t * c + j];
            result[static_cast<size_t>(i * c + j)] = sum;
        }
    }
    for (size_t i = 0; i < result.size(); ++i) out[i] = result[i];
}

bool CholeskyDecompose(const double* a, int64_t n, double* l) {
    for (int64_t i = 0; i < n * n; ++i) l[i] = 0.0;
    for (int64_t j = 0; j < n; ++j) {
        double pivot = a[j * n + j];
        for (int64_t k = 0; k < j; ++k) pivot -= l[j * n + k] * l[j * n + k];
        // Also refuses a NaN pivot.
        if (!(pivot > 0.0)) return false;
        const double diag = std::sqrt(pivot);
        l[j * n + j] = diag;
        for (int64_t i = j + 1; i < n; ++i) {
            double sum = a[i * n + j];
            for (int64_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = sum / diag;
        }
    }
    return true;
}

bool SolveCholesky(const double* a, const double* b, double* x, int64_t n, double* l, double* y) {
    if (!CholeskyDecompose(a, n, l)) return false;
    for (int64_t i = 0; i < n; ++i) {
        double sum = b[i];
        for (int64_t k = 0; k < i; ++k) sum -= l[i * n + k] * y[k];
        y[i] = sum / l[i * n + i];
    }
    for (int64_t i = n - 1; i >= 0; --i) {
        double sum = y[i];
        for (int64_t k = i + 1; k < n; ++k) sum -= l[k * n + i] * x[k];
        x[i] = sum / l[i * n + i];
    }
    return true;
}

namespace {

// A vector inside a row-major matrix: len entries, stride apart.
struct Strided {
    double* p;
    int64_t len;
    int64_t stride;
    double& operator[](int64_t i) const { return p[i * stride]; }
};

// Turns x into the vector v of a reflection H = I - tau v v^T with H x = (alpha, 0, ...).
// Returns tau; tau 0 means x is already in that form and H is the identity.
double MakeReflector(Strided x, double* alpha) {
    double tail = 0.0;
    for (int64_t i = 1; i < x.len; ++i) tail += x[i] * x[i];
    if (tail == 0.0) {
        *alpha = x[0];
        return 0.0;
    }
    const double head = x[0];
    const double norm = std::sqrt(head * head + tail);
    // The sign opposite to x[0] keeps v[0] = x[0] - alpha free of cancellation.
    *alpha = head >= 0.0 ? -norm : norm;
    x[0] = head - *alpha;
    // 2 / (v^T v), with v^T v = 2 norm (norm + |x[0]|).
    return 1.0 / (norm * (norm + std::fabs(head)));
}

void ApplyReflector(Strided v, double tau, Strided y) {
    if (tau == 0.0) return;
    double dot = 0.0;
    for (int64_t i = 0; i < v.len; ++i) dot += v[i] * y[i];
    const double f = tau * dot;
    for (int64_t i = 0; i < v.len; ++i) y[i] -= f * v[i];
}

// Rotation (c, s) with c * p + s * q = r and -s * p + c * q = 0.
void Givens(double p, double q, double* c, double* s, double* r) {
    const double h = std::hypot(p, q);
    if (h == 0.0) {
        *c = 1.0;
        *s = 0.0;
        *r = 0.0;
        return;
    }
    *c = p / h;
    *s = q / h;
    *r = h;
}

// Columns i and j of a (rows x cols): col_i = c col_i + s col_j, col_j = -s col_i + c col_j.
void RotateColumns(double* a, int64_t rows, int64_t cols, int64_t i, int64_t j, double c,
                   double s) {
    for (int64_t r = 0; r < rows; ++r) {
        const double x = a[r * cols + i];
        const double y = a[r * cols + j];
        a[r * cols + i] = c * x + s * y;
        a[r * cols + j] = -s * x + c * y;
    }
}

}  // namespace

bool SvdDecompose(double* a, int64_t m, int64_t n, double* v, double* w) {
    if (n < 1 || m < n) return false;
    // Householder reduction to upper bidiagonal form B = Q^T A P: d on the diagonal, e[i]
    // above d[i] (e[0] is always 0). The reflector vectors stay in the work copy.
    std::vector<double> work(a, a + m * n), d(static_cast<size_t>(n)), e(static_cast<size_t>(n)),
        tauLeft(static_cast<size_t>(n)), tauRight(static_cast<size_t>(n), 0.0);
    double* wk = work.data();
    auto column = [&](int64_t row, int64_t col) { return Strided{wk + row * n + col, m - row, n}; };
    auto row = [&](int64_t r, int64_t col) { return Strided{wk + r * n + col, n - col, 1}; };
    for (int64_t k = 0; k < n; ++k) {
        tauLeft[k] = MakeReflector(column(k, k), &d[k]);
        for (int64_t j = k + 1; j < n; ++j) ApplyReflector(column(k, k), tauLeft[k], column(k, j));
        if (k + 1 < n) {
            tauRight[k] = MakeReflector(row(k, k + 1), &e[k + 1]);
            for (int64_t i = k + 1; i < m; ++i)
                ApplyReflector(row(k, k + 1), tauRight[k], row(i, k + 1));
        }
    }
    // V = P_0 P_1 ... and U = Q_0 Q_1 ... (first n columns), accumulated from the back.
    for (int64_t i = 0; i < n * n; ++i) v[i] = (i / n == i % n) ? 1.0 : 0.0;
    for (int64_t k = n - 2; k >= 0; --k) {
        for (int64_t j = k + 1; j < n; ++j)
            ApplyReflector(row(k, k + 1), tauRight[k], Strided{v + (k + 1) * n + j, n - k - 1, n});
    }
    for (int64_t i = 0; i < m * n; ++i) a[i] = (i / n == i % n) ? 1.0 : 0.0;
    for (int64_t k = n - 1; k >= 0; --k) {
        for (int64_t j = k; j < n; ++j)
            ApplyReflector(column(k, k), tauLeft[k], Strided{a + k * n + j, m - k, n});
    }

    // Implicit-shift QR sweeps on B, from the last singular value up.
    double scale = 0.0;
    for (int64_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(d[i]) + std::fabs(e[i]));
    const double tiny = DBL_EPSILON * scale;
    for (int64_t k = n - 1; k >= 0; --k) {
        for (int sweeps = 0;; ++sweeps) {
            // The unreduced block l..k: e[l] is negligible, or d[l - 1] is and is rotated away.
            int64_t l = k;
            bool zeroDiagonal = false;
            for (; l > 0; --l) {
                if (std::fabs(e[l]) <= tiny) break;
                if (std::fabs(d[l - 1]) <= tiny) {
                    zeroDiagonal = true;
                    break;
                }
            }
            if (zeroDiagonal) {
                // Row l - 1 holds only f = e[l]; chase it along the row with left rotations
                // against the rows l..k until it vanishes.
                const int64_t p = l - 1;
                double f = e[l];
                e[l] = 0.0;
                for (int64_t i = l; i <= k && std::fabs(f) > tiny; ++i) {
                    double c, s;
                    Givens(d[i], f, &c, &s, &d[i]);
                    if (i < k) {
                        f = -s * e[i + 1];
                        e[i + 1] = c * e[i + 1];
                    }
                    RotateColumns(a, m, n, i, p, c, s);
                }
            }
            if (l == k) {
                if (d[k] < 0.0) {
                    d[k] = -d[k];
                    for (int64_t r = 0; r < n; ++r) v[r * n + k] = -v[r * n + k];
                }
                break;
            }
            if (sweeps == 30) return false;

            // Wilkinson shift: the eigenvalue of the trailing 2 x 2 of B^T B nearer its
            // last entry.
            const double dk = d[k], dk1 = d[k - 1], ek = e[k];
            const double ek1 = k - 1 > l ? e[k - 1] : 0.0;
            const double t11 = dk1 * dk1 + ek1 * ek1, t22 = dk * dk + ek * ek, t12 = dk1 * ek;
            const double delta = (t11 - t22) * 0.5;
            const double root = std::hypot(delta, t12);
            const double denom = delta + (delta >= 0.0 ? root : -root);
            const double shift = denom != 0.0 ? t22 - t12 * t12 / denom : t22;

            double y = d[l] * d[l] - shift;
            double z = d[l] * e[l + 1];
            for (int64_t i = l; i < k; ++i) {
                double c, s, r;
                // Right rotation of columns i, i + 1: zeroes z, makes a bulge below d[i].
                Givens(y, z, &c, &s, &r);
                if (i > l) e[i] = r;
                double p = d[i], q = e[i + 1];
                d[i] = c * p + s * q;
                e[i + 1] = -s * p + c * q;
                const double bulge = s * d[i + 1];
                d[i + 1] = c * d[i + 1];
                RotateColumns(v, n, n, i, i + 1, c, s);
                // Left rotation of rows i, i + 1: zeroes the bulge, makes one right of e[i+1].
                Givens(d[i], bulge, &c, &s, &d[i]);
                p = e[i + 1];
                q = d[i + 1];
                e[i + 1] = c * p + s * q;
                d[i + 1] = -s * p + c * q;
                RotateColumns(a, m, n, i, i + 1, c, s);
                if (i + 1 < k) {
                    y = e[i + 1];
                    z = s * e[i + 2];
                    e[i + 2] = c * e[i + 2];
                }
            }
        }
    }
    for (int64_t i = 0; i < n; ++i) w[i] = d[i];
    return true;
}

void Normalize3(double v[3]) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0.0) return;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

double Determinant3(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace stitch

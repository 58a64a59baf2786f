/*
 * Small matrix and vector arithmetic on values stored row by row, where entry (i, j) sits at index
 * 3 x i + j. Results are returned as new values; only the inversion writes through a pointer and
 * reports success separately.
 */
#include "Matrix3.h"

#include <algorithm>
#include <cmath>

namespace lomo {

Matrix3 SetMatrix(double a00, double a01, double a02, double a10, double a11, double a12,
                  double a20, double a21, double a22) {
    return {a00, a01, a02, a10, a11, a12, a20, a21, a22};
}

Matrix3 IdentityMatrix() {
    return SetMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

Matrix3 MulMatrix(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row i of a times column j of b, so applying the product to a vector applies b first,
            // then a.
            out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    return out;
}

Vector3 MulMatrixVector(const Matrix3& a, const Vector3& v) {
    Vector3 out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = a[3 * i] * v[0] + a[3 * i + 1] * v[1] + a[3 * i + 2] * v[2];
    }
    return out;
}

bool InvertMatrix(const Matrix3& a, Matrix3* inverse) {
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // The limit is absolute, so small scales count as singular: 0.0001 times the identity has
    // determinant 1e-12 and is refused. NaN passes the first comparison, hence the finite test.
    if (std::fabs(det) < 1e-10 || !std::isfinite(det)) {
        *inverse = IdentityMatrix();
        return false;
    }
    const double c10 = a[2] * a[7] - a[1] * a[8];
    const double c11 = a[0] * a[8] - a[2] * a[6];
    const double c12 = a[1] * a[6] - a[0] * a[7];
    const double c20 = a[1] * a[5] - a[2] * a[4];
    const double c21 = a[2] * a[3] - a[0] * a[5];
    const double c22 = a[0] * a[4] - a[1] * a[3];
    // The inverse is the transposed cofactor matrix over the determinant.
    *inverse = SetMatrix(c00 / det, c10 / det, c20 / det, c01 / det, c11 / det, c21 / det,
                         c02 / det, c12 / det, c22 / det);
    return true;
}

Matrix3 ScaleMatrix(const Matrix3& a, double factor) {
    Matrix3 out = a;
    for (double& v : out) v *= factor;
    return out;
}

double MaxVectorEntry(const Vector3& v) {
    return std::max(v[0], std::max(v[1], v[2]));
}

double MaxMatrixEntry(const Matrix3& a) {
    // The largest signed entry, not the largest magnitude.
    return *std::max_element(a.begin(), a.end());
}

Matrix3 ReverseMatrix(const Matrix3& a) {
    Matrix3 out{};
    // Index 8 - k flips row and column together: entry (0, 1) at 1 takes (2, 1) at 7.
    for (int k = 0; k < 9; ++k) out[k] = a[8 - k];
    return out;
}

Matrix3 CopyMatrix(const Matrix3& a) {
    return a;
}

Matrix3 NormalizeMatrixRows(const Matrix3& a) {
    Matrix3 out = a;
    for (int i = 0; i < 3; ++i) {
        const double sum = a[3 * i] + a[3 * i + 1] + a[3 * i + 2];
        // Rows with a zero, tiny or negative sum are kept unchanged.
        if (sum > 1e-8) {
            for (int j = 0; j < 3; ++j) out[3 * i + j] /= sum;
        }
    }
    return out;
}

Matrix3 BlendMatrix(const Matrix3& first, const Matrix3& second, double t) {
    Matrix3 out{};
    // t = 1 gives first and t = 0 gives second; t is not clamped, so values outside 0..1
    // extrapolate.
    for (int k = 0; k < 9; ++k) out[k] = second[k] * (1.0 - t) + first[k] * t;
    return out;
}

}  // namespace lomo

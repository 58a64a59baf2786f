/*
 * Supplies the matrix and vector arithmetic for rotations, with results written to arrays the
 * caller owns. The transpose, matrix-vector and cross products build their result in a local
 * first, so the output may be one of the inputs. Mat3Orthonormalize combines Cross3, Normalize3
 * and Mat3FromColumns to turn a nearly orthogonal matrix into a rotation.
 */
#include "Mat3.h"

#include <cmath>
#include <cstring>

#include "MathTools.h"

namespace stitch {

void Mat3Zero(double m[9]) {
    for (int i = 0; i < 9; ++i) m[i] = 0.0;
}

void Mat3Identity(double m[9]) {
    Mat3Zero(m);
    m[0] = m[4] = m[8] = 1.0;
}

void Mat3Copy(const double src[9], double dst[9]) {
    // memmove keeps this valid when src and dst are the same or overlap.
    std::memmove(dst, src, 9 * sizeof(double));
}

void Mat3Transpose(const double src[9], double dst[9]) {
    double t[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[3 * c + r] = src[3 * r + c];
    Mat3Copy(t, dst);
}

void Mat3TransposeFrom(double dst[9], const double src[9]) {
    Mat3Transpose(src, dst);
}

double* Mat3Mul(double out[9], const double a[9], const double b[9]) {
    // The products are summed straight into out, so it must start at zero; an input sharing its
    // storage would be wiped here.
    Mat3Zero(out);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return out;
}

double* Mat3Add(double out[9], const double a[9], const double b[9]) {
    for (int i = 0; i < 9; ++i) out[i] = a[i] + b[i];
    return out;
}

void Mat3MulVec(const double m[9], const double v[3], double out[3]) {
    double t[3];
    for (int r = 0; r < 3; ++r) t[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
}

void Cross3(const double a[3], const double b[3], double out[3]) {
    const double t[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
}

double Dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void NegateVec3(double v[3]) {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
}

void Mat3FromColumns(double out[9], const double c0[3], const double c1[3], const double c2[3]) {
    for (int r = 0; r < 3; ++r) {
        out[3 * r] = c0[r];
        out[3 * r + 1] = c1[r];
        out[3 * r + 2] = c2[r];
    }
}

void Mat3Orthonormalize(double m[9]) {
    double c[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) c[k][r] = m[3 * r + k];
        Normalize3(c[k]);
    }
    // A right-handed orthonormal set gives x[k] = c[k] and stays put. All three cross products are
    // taken before any column is blended, so each uses the columns of the same pass.
    for (int pass = 0; pass < 20; ++pass) {
        double x[3][3];
        for (int k = 0; k < 3; ++k) {
            Cross3(c[(k + 1) % 3], c[(k + 2) % 3], x[k]);
            Normalize3(x[k]);
        }
        for (int k = 0; k < 3; ++k) {
            for (int r = 0; r < 3; ++r) c[k][r] = 0.8 * c[k][r] + 0.2 * x[k][r];
            Normalize3(c[k]);
        }
    }
    // Rebuilding two columns from c[0] fixes the handedness: a mirrored set passes through the
    // blending unchanged, since 0.8 c - 0.2 c normalises back to c, and has its third column
    // flipped here.
    Cross3(c[0], c[1], c[2]);
    Cross3(c[2], c[0], c[1]);
    Mat3FromColumns(m, c[0], c[1], c[2]);
}

// Sums cos * I, (1 - cos) * a * a^T and sin times the cross-product matrix of a. Axis (0, 0, 1) at
// 90 degrees gives out[1] = -1 and out[3] = 1, turning x into y.
void AxisAngleToMat3(double out[9], const double a[3], double angle) {
    const double co = std::cos(angle), si = std::sin(angle), t = 1.0 - co;
    out[0] = co + t * a[0] * a[0];
    out[1] = t * a[0] * a[1] - si * a[2];
    out[2] = t * a[0] * a[2] + si * a[1];
    out[3] = t * a[1] * a[0] + si * a[2];
    out[4] = co + t * a[1] * a[1];
    out[5] = t * a[1] * a[2] - si * a[0];
    out[6] = t * a[2] * a[0] - si * a[1];
    out[7] = t * a[2] * a[1] + si * a[0];
    out[8] = co + t * a[2] * a[2];
}

}  // namespace stitch

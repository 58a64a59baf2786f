// Small dense linear algebra for the registration stages. Matrices are row-major arrays of
// doubles; the engine uses them on 3 x 3 systems, but nothing here is limited to that size.
#pragma once

#include <cstdint>

namespace stitch {

// dst (c x r) = transpose of src (r x c). dst may be src.
void TransposeMatrix(const double* src, double* dst, int64_t r, int64_t c);
// C (r x c) = A (r x k) * B (k x c). C may be A or B.
void MultiplyMatrices(const double* a, const double* b, double* out, int64_t r, int64_t k,
                      int64_t c);

// L lower triangular with A = L * L^T (the upper part of L is cleared); false as soon as a
// pivot is 0 or less, i.e. A is not positive definite.
bool CholeskyDecompose(const double* a, int64_t n, double* l);
// Solves A x = b through the factorisation; l (n x n) and y (n) are work arrays. When the
// factorisation fails x is not written.
bool SolveCholesky(const double* a, const double* b, double* x, int64_t n, double* l, double* y);

// Singular value decomposition a = U * diag(w) * V^T of a (m x n, m >= n): a is replaced by
// U (m x n, orthonormal columns), w (n) receives the singular values, not sorted and never
// negative, v (n x n) receives V. False when m < n, n < 1, or when a singular value does not
// settle within 30 QR sweeps.
bool SvdDecompose(double* a, int64_t m, int64_t n, double* v, double* w);

// Divides v by its length; a zero vector is left as it is.
void Normalize3(double v[3]);
// Determinant of a 3 x 3 matrix.
double Determinant3(const double m[9]);

}  // namespace stitch

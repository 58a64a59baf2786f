#pragma once

#include <array>

// 3 x 3 matrices of doubles stored row by row, and three-vectors.
namespace lomo {

using Matrix3 = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

Matrix3 SetMatrix(double a00, double a01, double a02, double a10, double a11, double a12,
                  double a20, double a21, double a22);
Matrix3 IdentityMatrix();
Matrix3 MulMatrix(const Matrix3& a, const Matrix3& b);
Vector3 MulMatrixVector(const Matrix3& a, const Vector3& v);
// The inverse by cofactors. A matrix whose determinant is below 1e-10 in magnitude has none:
// the output becomes the identity and the result is false.
bool InvertMatrix(const Matrix3& a, Matrix3* inverse);
Matrix3 ScaleMatrix(const Matrix3& a, double factor);
double MaxVectorEntry(const Vector3& v);
double MaxMatrixEntry(const Matrix3& a);
// Entry (i, j) becomes (2 - i, 2 - j): the same transform for the reversed channel order.
Matrix3 ReverseMatrix(const Matrix3& a);
Matrix3 CopyMatrix(const Matrix3& a);
// Each row divided by its sum when the sum exceeds 1e-8.
Matrix3 NormalizeMatrixRows(const Matrix3& a);
// second x (1 - t) + first x t.
Matrix3 BlendMatrix(const Matrix3& first, const Matrix3& second, double t);

}  // namespace lomo

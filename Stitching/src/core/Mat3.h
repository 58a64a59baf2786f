// 3 x 3 matrices as nine doubles in row-major order (M[r][c] is entry 3r + c), and 3-vectors.
#pragma once

namespace stitch {

void Mat3Zero(double m[9]);
void Mat3Identity(double m[9]);
void Mat3Copy(const double src[9], double dst[9]);
void Mat3Transpose(const double src[9], double dst[9]);
void Mat3TransposeFrom(double dst[9], const double src[9]);
// out = a * b; out must be neither a nor b.
double* Mat3Mul(double out[9], const double a[9], const double b[9]);
double* Mat3Add(double out[9], const double a[9], const double b[9]);
void Mat3MulVec(const double m[9], const double v[3], double out[3]);
// Nearest rotation by repeated blending of each column with the cross product of the others.
void Mat3Orthonormalize(double m[9]);
void Mat3FromColumns(double out[9], const double c0[3], const double c1[3], const double c2[3]);
// Rotation by angle about the unit axis.
void AxisAngleToMat3(double out[9], const double axis[3], double angle);
void Cross3(const double a[3], const double b[3], double out[3]);
void NegateVec3(double v[3]);
double Dot3(const double a[3], const double b[3]);

}  // namespace stitch

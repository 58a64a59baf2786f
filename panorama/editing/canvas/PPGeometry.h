// Value types and free functions the canvas and its tools share: runs of pixel rows, 2 by 3
// affine matrices, the EXIF orientation matrices and the clear colour. No state; any thread,
// except the two GL calls, which need a current OpenGL context.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <array>
#include <cstdint>

// A run of pixel rows: start to start + length - 1. Length 0 is empty.
struct PP_Span {
    int32_t start = 0;
    int32_t length = 0;

    friend bool operator==(const PP_Span&, const PP_Span&) = default;
};

// Maps (x, y) to (a*x + b*y + tx, c*x + d*y + ty); the third row (0, 0, 1) is implied.
struct PP_Matrix {
    float a = 1, b = 0, tx = 0;
    float c = 0, d = 1, ty = 0;

    friend bool operator==(const PP_Matrix&, const PP_Matrix&) = default;
};

// The rows in both; spans that only touch give length 0 at the later start.
PP_Span PP_SpanIntersection(PP_Span a, PP_Span b);

// The rows of wanted that are not yet in covered, as one span (wanted is never empty). When
// covered lies strictly inside wanted the answer is the smallest span over both.
PP_Span PP_SpanSubtract(PP_Span covered, PP_Span wanted);

// A*B: applies B first, then A.
PP_Matrix PP_MatrixConcat(const PP_Matrix& A, const PP_Matrix& B);

// The inverse mapping; the determinant is not checked.
PP_Matrix PP_MatrixInvert(const PP_Matrix& M);

// Writes into matrix the mapping of from onto to (y runs the same way in both) and returns
// true. A rectangle of zero, negative or non-finite size would give a matrix with no inverse:
// that is reported, matrix keeps its old value and the answer is false.
[[nodiscard]] bool PP_MatrixFromRectToRect(const QRectF& from, const QRectF& to, PP_Matrix& matrix);

// M applied to p, in double precision.
QPointF PP_TransformPoint(const PP_Matrix& M, QPointF p);

// The rectangle spanned by the images of r's top-left and bottom-right corners: exact for
// scalings, translations, mirrorings and quarter turns, not a bounding box for other matrices.
QRectF PP_TransformRect(const PP_Matrix& M, const QRectF& r);

// The column-major 4 by 4 matrix of M, as glMultMatrixf and glLoadMatrixf take it.
std::array<float, 16> PP_GLMatrix(const PP_Matrix& M);

// Multiplies the current fixed-function OpenGL matrix by M. Needs a current compatibility
// context; without one it does nothing.
void PP_GLMultMatrix(const PP_Matrix& M);

// An EXIF orientation as the canvas uses it: 1 to 8 stay, anything else (0 for none recorded,
// 9 and above) counts as 1, upright.
uint32_t PP_NormalizedOrientation(uint32_t orientation);

// True for the orientations 5 to 8, whose upright image is height by width.
bool PP_OrientationSwapsSize(uint32_t orientation);

// Stored pixel coordinates (row 0 at the top, pixel edges) to upright coordinates for an
// image stored width by height: the stored rectangle maps exactly onto the upright one.
PP_Matrix PP_OrientationMatrix(uint32_t orientation, float width, float height);

// The colour as OpenGL clear colour components (red, green, blue, alpha) in sRGB; an invalid
// colour gives (0, 0, 0, 0).
std::array<float, 4> PP_GLClearComponents(const QColor& colour);

// Makes the colour the clear colour of the current OpenGL context; without one it does nothing.
void glSetForClear(const QColor& colour);

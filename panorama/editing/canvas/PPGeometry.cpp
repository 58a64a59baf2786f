/*
 * Computes which pixel rows overlap or are still needed, builds and applies the affine matrices
 * between stored pixels, upright image and view, and passes a matrix or clear colour to OpenGL.
 * Matrices hold floats, while points are transformed in double. Both orientation functions go
 * through PP_NormalizedOrientation(), so the size exchange and the matrix agree for values outside
 * 1 to 8.
 */
#include "PPGeometry.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

// The end is exclusive: start 5, length 3 gives 8. The sum is made in 64 bits because overflow of
// a signed 32-bit addition is undefined.
int32_t spanEnd(PP_Span s) {
    return static_cast<int32_t>(int64_t{s.start} + s.length);
}

// Infinity would pass the > 0 tests, so finiteness is checked separately; the origin counts too,
// since it enters the translation.
bool usableSize(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height()) && r.width() > 0 && r.height() > 0;
}

}  // namespace

PP_Span PP_SpanIntersection(PP_Span a, PP_Span b) {
    const int32_t start = std::max(a.start, b.start);
    const int32_t end = std::min(spanEnd(a), spanEnd(b));
    // For separate spans end lies before start: 0 to 9 and 20 to 24 give start 20, end 10, hence
    // length 0.
    return {start, end < start ? 0 : end - start};
}

PP_Span PP_SpanSubtract(PP_Span covered, PP_Span wanted) {
    const int32_t coveredEnd = spanEnd(covered);
    const int32_t wantedEnd = spanEnd(wanted);
    const int32_t last = wantedEnd - 1;
    // Wanted lies wholly inside covered, so nothing is left.
    if (covered.start <= wanted.start && covered.start <= last && last < coveredEnd) return {0, 0};
    // Covered holds only the tail of wanted: covered {5, 10} and wanted {0, 10} leave {0, 5}.
    if (wanted.start < covered.start && covered.start <= last && last < coveredEnd)
        return {wanted.start, covered.start - wanted.start};
    // Covered holds only the head of wanted: covered {0, 10} and wanted {5, 10} leave {10, 5}.
    if (covered.start <= wanted.start && wanted.start < coveredEnd)
        return {coveredEnd, wantedEnd - coveredEnd};
    // One span cannot express two separate remainders, so rows already covered may be included:
    // covered {5, 5} and wanted {0, 20} give {0, 20}.
    const int32_t start = std::min(covered.start, wanted.start);
    return {start, std::max(coveredEnd, wantedEnd) - start};
}

// B's translation passes through A's linear part: A scaling x by 2 and B shifting x by 3 give tx =
// 6. Swapping the arguments would give 3.
PP_Matrix PP_MatrixConcat(const PP_Matrix& A, const PP_Matrix& B) {
    return {A.a * B.a + A.b * B.c, A.a * B.b + A.b * B.d, A.a * B.tx + A.b * B.ty + A.tx,
            A.c * B.a + A.d * B.c, A.c * B.b + A.d * B.d, A.c * B.tx + A.d * B.ty + A.ty};
}

// The translation is undone in the scaled space: x' = 2x + 6 inverts to a = 0.5, tx = -3.
PP_Matrix PP_MatrixInvert(const PP_Matrix& M) {
    const float det = M.a * M.d - M.b * M.c;
    return {M.d / det,  -M.b / det, (M.b * M.ty - M.d * M.tx) / det,
            -M.c / det, M.a / det,  (M.c * M.tx - M.a * M.ty) / det};
}

bool PP_MatrixFromRectToRect(const QRectF& from, const QRectF& to, PP_Matrix& matrix) {
    if (!usableSize(from) || !usableSize(to)) {
        qWarning("PP_MatrixFromRectToRect: cannot map %gx%g onto %gx%g; the old mapping stays",
                 from.width(), from.height(), to.width(), to.height());
        return false;
    }
    const auto sx = static_cast<float>(to.width() / from.width());
    const auto sy = static_cast<float>(to.height() / from.height());
    // The source origin is scaled before it is subtracted: from (100, 50, 800, 600) onto (0, 0,
    // 4000, 3000) gives scale 5, tx -500 and ty -250.
    matrix = {sx, 0,  static_cast<float>(to.x() - sx * from.x()),
              0,  sy, static_cast<float>(to.y() - sy * from.y())};
    return true;
}

QPointF PP_TransformPoint(const PP_Matrix& M, QPointF p) {
    const double x = p.x();
    const double y = p.y();
    return {double{M.tx} + double{M.b} * y + double{M.a} * x,
            double{M.ty} + double{M.d} * y + double{M.c} * x};
}

QRectF PP_TransformRect(const PP_Matrix& M, const QRectF& r) {
    const QPointF p1 = PP_TransformPoint(M, r.topLeft());
    const QPointF p2 = PP_TransformPoint(M, QPointF(r.x() + r.width(), r.y() + r.height()));
    // A mirroring swaps the corners: x from 10 to 30 mirrored in width 100 becomes 90 and 70, so
    // the result starts at 70 with width 20.
    const auto x1 = static_cast<float>(p1.x());
    const auto y1 = static_cast<float>(p1.y());
    const auto x2 = static_cast<float>(p2.x());
    const auto y2 = static_cast<float>(p2.y());
    // fmin takes the other value when one is not a number.
    return {std::fmin(x1, x2), std::fmin(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1)};
}

std::array<float, 16> PP_GLMatrix(const PP_Matrix& M) {
    return {M.a, M.c, 0, 0, M.b, M.d, 0, 0, 0, 0, 1, 0, M.tx, M.ty, 0, 1};
}

void PP_GLMultMatrix(const PP_Matrix& M) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return;
    using MultMatrix = void (*)(const float*);
    // Fixed-function only: core profiles have no such entry point.
    const auto mult = reinterpret_cast<MultMatrix>(context->getProcAddress("glMultMatrixf"));
    if (!mult) return;
    const std::array<float, 16> m = PP_GLMatrix(M);
    mult(m.data());
}

uint32_t PP_NormalizedOrientation(uint32_t orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool PP_OrientationSwapsSize(uint32_t orientation) {
    return PP_NormalizedOrientation(orientation) >= 5;
}

// Translations use the full width or height because coordinates are pixel edges. For orientation 6
// and a stored 400 by 300 image, x' = 300 - y and y' = x: the stored top left lands at (300, 0),
// the top right of the 300 by 400 upright image.
PP_Matrix PP_OrientationMatrix(uint32_t orientation, float width, float height) {
    switch (PP_NormalizedOrientation(orientation)) {
        case 2:
            return {-1, 0, width, 0, 1, 0};
        case 3:
            return {-1, 0, width, 0, -1, height};
        case 4:
            return {1, 0, 0, 0, -1, height};
        case 5:
            return {0, 1, 0, 1, 0, 0};
        case 6:
            return {0, -1, height, 1, 0, 0};
        case 7:
            return {0, -1, height, -1, 0, width};
        case 8:
            return {0, 1, 0, -1, 0, width};
        default:
            return {};
    }
}

std::array<float, 4> PP_GLClearComponents(const QColor& colour) {
    if (!colour.isValid()) return {0, 0, 0, 0};
    const QColor rgb = colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

void glSetForClear(const QColor& colour) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return;
    const std::array<float, 4> c = PP_GLClearComponents(colour);
    context->functions()->glClearColor(c[0], c[1], c[2], c[3]);
}

/*
 * Supplies the two hooks that the sampling loop in CRansac calls: a fit of the pair model to
 * matched points, and the squared pixel error of one match under that model. FitModel writes
 * m_dModel and Residual reads it, so a residual has meaning only after a successful fit. Both ask
 * the engine for planar mode, which must therefore stay the same for a whole run.
 */
#include "Ransac.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "EngineState.h"
#include "MathTools.h"
#include "PairTransform.h"

namespace stitch {

namespace {

double SquaredDistance(const tagPOINT& p, double x, double y) {
    const double dx = x - static_cast<double>(p.x), dy = y - static_cast<double>(p.y);
    return dx * dx + dy * dy;
}

double Distance(const tagPOINT& p, const tagPOINT& q) {
    const double dx = static_cast<double>(p.x - q.x), dy = static_cast<double>(p.y - q.y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The result is a squared distance, so the threshold handed to RansacRun is in squared pixels as
// well.
double CMatchRansac::Residual(tagPOINT* const& datum) {
    const tagPOINT& a = datum[0];
    const tagPOINT& b = datum[1];
    const double* m = m_dModel;
    const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
    if (Engine().planarMode) {
        // Whole pixels as the rotation model gives them; a NaN model yields a NaN residual.
        return SquaredDistance(a, std::trunc(m[0] * bx + m[1] * by + m[2]),
                               std::trunc(m[3] * bx + m[4] * by + m[5]));
    }
    const tagPOINT forward =
        ProjectWithRotation(m, 0, bx, by, m_dFocal, m_dCxA, m_dCyA, m_dCxB, m_dCyB);
    double back[9];
    // A rotation's transpose is its inverse, so the same projection carries A's point into B once
    // the centres are swapped.
    TransposeMatrix(m, back, 3, 3);
    const tagPOINT backward =
        ProjectWithRotation(back, 0, static_cast<double>(a.x), static_cast<double>(a.y), m_dFocal,
                            m_dCxB, m_dCyB, m_dCxA, m_dCyA);
    // A point that does not reach the other camera is explained by nothing.
    if (IsNoProjection(forward) || IsNoProjection(backward))
        return std::numeric_limits<double>::infinity();
    const double errorForward =
        SquaredDistance(a, static_cast<double>(forward.x), static_cast<double>(forward.y));
    const double errorBackward =
        SquaredDistance(b, static_cast<double>(backward.x), static_cast<double>(backward.y));
    // A match has to fit in both directions: squared errors of 4 and 9 give 9.
    return std::max(errorForward, errorBackward);
}

bool CMatchRansac::FitModel(int n, tagPOINT** sample) {
    if (n < 1) return false;
    std::vector<tagPOINT> pointsA(static_cast<size_t>(n)), pointsB(static_cast<size_t>(n));
    std::vector<double> rowsA(static_cast<size_t>(3 * n)), rowsB(static_cast<size_t>(3 * n));
    const bool planar = Engine().planarMode;
    for (int i = 0; i < n; ++i) {
        const tagPOINT& a = sample[i][0];
        const tagPOINT& b = sample[i][1];
        pointsA[static_cast<size_t>(i)] = a;
        pointsB[static_cast<size_t>(i)] = b;
        double* ra = &rowsA[static_cast<size_t>(3 * i)];
        double* rb = &rowsB[static_cast<size_t>(3 * i)];
        if (planar) {
            ra[0] = static_cast<double>(a.x), ra[1] = static_cast<double>(a.y), ra[2] = 1.0;
            rb[0] = static_cast<double>(b.x), rb[1] = static_cast<double>(b.y), rb[2] = 1.0;
        } else {
            // The camera looks along negative z, hence the negated focal length. FitRotation
            // expects unit rays.
            ra[0] = static_cast<double>(a.x) - m_dCxA, ra[1] = static_cast<double>(a.y) - m_dCyA;
            ra[2] = -m_dFocal;
            rb[0] = static_cast<double>(b.x) - m_dCxB, rb[1] = static_cast<double>(b.y) - m_dCyB;
            rb[2] = -m_dFocal;
            Normalize3(ra);
            Normalize3(rb);
        }
    }
    // Points nearly on a line in either photo reject the sample. m_dModel then keeps its previous
    // values, and RansacRun skips the scoring.
    if (IsDegenerateSample(n, pointsA.data()) || IsDegenerateSample(n, pointsB.data()))
        return false;
    if (planar) return FitRigid(rowsA.data(), rowsB.data(), n, m_dModel, nullptr);
    return FitRotation(rowsA.data(), rowsB.data(), n, m_dModel);
}

bool IsDegenerateSample(int n, const tagPOINT* points) {
    if (n < 3) return true;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double d1 = Distance(points[i], points[j]);
            for (int k = j + 1; k < n; ++k) {
                const double d2 = Distance(points[j], points[k]);
                const double d3 = Distance(points[i], points[k]);
                const double longest = std::max(d1, std::max(d2, d3));
                // This is the sum of the two shorter sides minus the longest. Points (0,0),
                // (10,0), (5,1) give about 0.2 and count as a line; moving the last to (5,3) gives
                // about 1.7, and one such triple is enough.
                if (std::fabs(d1 + d2 + d3 - 2.0 * longest) >= 1.0) return false;
            }
        }
    }
    return true;
}

}  // namespace stitch

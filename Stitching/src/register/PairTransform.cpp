/*
 * Turns the matched points of neighbouring photos A and B into one 3 x 3 row-major transform per
 * pair, which takes B's points into A's frame and is stored on A. Estimate walks the neighbour
 * pairs of the layout and reads match lists that must already be filled in pixels of the level
 * passed in. With a planar focal mode the pixels go straight to FitRigid, a turn plus a shift.
 * Otherwise they become unit rays, FitRotation looks for the rotation that fits them best, and a
 * default turn replaces a failed or implausible fit. ProjectWithRotation applies such a rotation
 * to a single pixel.
 */
#include "PairTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "EngineState.h"
#include "ImagePyramid.h"
#include "MathTools.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

// Image centre and focal length, both in pixels of one pyramid level.
struct LevelCamera {
    double cx, cy, focal;
};

// The centre is the middle between the first and last pixel, scaled down afterwards: a width of
// 4000 at a scale of 4 gives 3999 / 2 / 4 = 499.875.
LevelCamera CameraAt(const CStitchElement* e, double focal, int64_t level) {
    const double s = static_cast<double>(LevelScale(static_cast<int>(level)));
    return {(static_cast<double>(e->pyramid.width) - 1.0) * 0.5 / s,
            (static_cast<double>(e->pyramid.height) - 1.0) * 0.5 / s, focal / s};
}

// The camera looks along -z while x and y keep their pixel directions. Unit length gives each
// match the same weight in SolveRotation's sum, wherever it lies in the photo.
void UnitRay(double x, double y, const LevelCamera& cam, double* ray) {
    ray[0] = x - cam.cx;
    ray[1] = y - cam.cy;
    ray[2] = -cam.focal;
    Normalize3(ray);
}

// The rays (or points) without the entries skip1 and skip2 (-1: none).
void CopyWithout(const double* src, int64_t n, int64_t skip1, int64_t skip2, double* dst) {
    for (int64_t i = 0; i < n; ++i) {
        if (i == skip1 || i == skip2) continue;
        dst[0] = src[3 * i];
        dst[1] = src[3 * i + 1];
        dst[2] = src[3 * i + 2];
        dst += 3;
    }
}

// Turns by theta first and then shifts, for column vectors (x, y, 1).
void RigidMatrix(double theta, double tx, double ty, double t[9]) {
    const double c = std::cos(theta), s = std::sin(theta);
    const double m[9] = {c, -s, tx, s, c, ty, 0.0, 0.0, 1.0};
    std::copy(m, m + 9, t);
}

}  // namespace

// The level matters only to the rotation branch, which has to scale centre and focal length to the
// matches; planar transforms stay in the pixels of the matches themselves. The result is 0 even
// when pairs fell back to a default.
int64_t CPairTransform::Estimate(int64_t level) {
    if (m_pOptions->focalMode == kFocalPlanar) {
        EstimatePlanarPairs();
    } else {
        EstimateRotationPairs(level);
    }
    return 0;
}

void CPairTransform::EstimateRotationPairs(int64_t level) {
    ElementGrid& g = m_pOptions->grid;
    switch (g.style) {
        case kStyleRow:
            for (int64_t i = 0; i + 1 < g.cols; ++i)
                EstimatePairRotation(i, 0, i + 1, 0, level, true);
            break;
        case kStyleColumn:
            for (int64_t i = 0; i + 1 < g.rows; ++i)
                EstimatePairRotation(0, i, 0, i + 1, level, false);
            break;
        case kStyleRing:
            // The modulo closes the ring: with 5 photos, photo 4 is paired with photo 0, and that
            // transform is stored on photo 4.
            for (int64_t i = 0; i < g.cols; ++i)
                EstimatePairRotation(i, 0, (i + 1) % g.cols, 0, level, true);
            break;
        case kStyleGrid:
            for (int64_t row = 0; row < g.rows; ++row) {
                for (int64_t col = 0; col + 1 < g.cols; ++col) {
                    const CStitchElement* a = GetElement(&g, col, row);
                    // A grid pair without matches is passed over and keeps the transform it had.
                    // In the other layouts such a pair goes on to EstimatePairRotation, where
                    // FitRotation refuses it and the default rotation is written.
                    if (a && GetElement(&g, col + 1, row) && a->matchRight.count > 0)
                        EstimatePairRotation(col, row, col + 1, row, level, true);
                }
            }
            for (int64_t col = 0; col < g.cols; ++col) {
                for (int64_t row = 0; row + 1 < g.rows; ++row) {
                    const CStitchElement* a = GetElement(&g, col, row);
                    if (a && GetElement(&g, col, row + 1) && a->matchDown.count > 0)
                        EstimatePairRotation(col, row, col, row + 1, level, false);
                }
            }
            break;
        default:
            break;
    }
}

void CPairTransform::EstimatePlanarPairs() {
    ElementGrid& g = m_pOptions->grid;
    switch (g.style) {
        case kStyleRow:
            for (int64_t i = 0; i + 1 < g.cols; ++i) EstimatePairPlanar(i, 0, true);
            break;
        case kStyleColumn:
            for (int64_t i = 0; i + 1 < g.rows; ++i) EstimatePairPlanar(0, i, false);
            break;
        case kStyleGrid:
            for (int64_t row = 0; row < g.rows; ++row) {
                for (int64_t col = 0; col + 1 < g.cols; ++col) {
                    // Unlike the rotation case there is no test for matches here: an empty list
                    // makes FitRigid write the identity.
                    if (GetElement(&g, col, row) && GetElement(&g, col + 1, row))
                        EstimatePairPlanar(col, row, true);
                }
            }
            for (int64_t col = 0; col < g.cols; ++col) {
                for (int64_t row = 0; row + 1 < g.rows; ++row) {
                    if (GetElement(&g, col, row) && GetElement(&g, col, row + 1))
                        EstimatePairPlanar(col, row, false);
                }
            }
            break;
        default:  // a planar ring has no pair transforms
            break;
    }
}

void CPairTransform::EstimatePairRotation(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                                          int64_t level, bool horizontal) {
    CStitchElement* a = m_pOptions->Element(colA, rowA);
    const CStitchElement* b = m_pOptions->Element(colB, rowB);
    if (!a || !b) return;
    const MatchList& list = horizontal ? a->matchRight : a->matchDown;
    double* transform = horizontal ? a->transformRight : a->transformDown;
    // The ray arrays below have a fixed size on the stack, so the count must not exceed
    // kMaxMatches.
    const int64_t n = std::clamp<int64_t>(list.count, 0, kMaxMatches);
    const LevelCamera camA = CameraAt(a, m_pOptions->focal, level);
    const LevelCamera camB = CameraAt(b, m_pOptions->focal, level);
    double raysA[3 * kMaxMatches], raysB[3 * kMaxMatches];
    for (int64_t i = 0; i < n; ++i) {
        const MatchPair& p = list.pairs[i];
        UnitRay(static_cast<double>(p.x1), static_cast<double>(p.y1), camA, &raysA[3 * i]);
        UnitRay(static_cast<double>(p.x2), static_cast<double>(p.y2), camB, &raysB[3 * i]);
    }
    double r[9];
    // The order matters: r is filled only when FitRotation succeeds, so the plausibility test may
    // run only after that.
    if (!FitRotation(raysA, raysB, n, r) || !IsPlausibleRotation(r, horizontal))
        DefaultPairRotation(r, colA, rowA, colB, rowB, horizontal);
    std::copy(r, r + 9, transform);
}

void CPairTransform::EstimatePairPlanar(int64_t col, int64_t row, bool horizontal) {
    CStitchElement* a = m_pOptions->Element(col, row);
    if (!a) return;
    const MatchList& list = horizontal ? a->matchRight : a->matchDown;
    const int64_t n = std::clamp<int64_t>(list.count, 0, kMaxMatches);
    double rowsA[3 * kMaxMatches], rowsB[3 * kMaxMatches];
    for (int64_t i = 0; i < n; ++i) {
        const MatchPair& p = list.pairs[i];
        const double pa[3] = {static_cast<double>(p.x1), static_cast<double>(p.y1), 1.0};
        const double pb[3] = {static_cast<double>(p.x2), static_cast<double>(p.y2), 1.0};
        std::copy(pa, pa + 3, &rowsA[3 * i]);
        std::copy(pb, pb + 3, &rowsB[3 * i]);
    }
    // The result can be ignored because FitRigid writes the transform either way: the last state
    // reached, or the identity if no step was taken.
    FitRigid(rowsA, rowsB, n, horizontal ? a->transformRight : a->transformDown, nullptr);
}

// Assumes a turn of about half the smaller photo's extent, at most 30 degrees. An extent of 4000
// with focal 4000 gives 2000 / 4000 = 0.5 rad; an extent of 6000 gives 0.75, cut to 0.524. Extent
// and focal are both at full resolution, so the angle is the same on every level.
void CPairTransform::DefaultPairRotation(double r[9], int64_t colA, int64_t rowA, int64_t colB,
                                         int64_t rowB, bool horizontal) {
    const CStitchElement* a = m_pOptions->Element(colA, rowA);
    const CStitchElement* b = m_pOptions->Element(colB, rowB);
    int64_t extent = INT64_MAX;
    for (const CStitchElement* e : {a, b}) {
        if (e) extent = std::min(extent, horizontal ? e->pyramid.width : e->pyramid.height);
    }
    const double half = extent == INT64_MAX ? 0.0 : static_cast<double>(extent) * 0.5;
    const double alpha = std::min(std::numbers::pi / 6.0, half / m_pOptions->focal);
    const double c = std::cos(alpha), s = std::sin(alpha);
    // The sign of s turns B to the right of A, or below it in the other branch, as
    // IsPlausibleRotation demands.
    if (horizontal) {
        const double m[9] = {c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c};
        std::copy(m, m + 9, r);
    } else {
        const double m[9] = {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
        std::copy(m, m + 9, r);
    }
}

// Least-squares rotation with a = R b: sums the products a b^T into m, decomposes that, and
// multiplies U by V^T. False when the decomposition fails or the result is not finite.
bool SolveRotation(const double* raysA, const double* raysB, int64_t n, double r[9]) {
    double m[9] = {};
    for (int64_t i = 0; i < n; ++i) {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                m[row * 3 + col] += raysA[3 * i + row] * raysB[3 * i + col];
        }
    }
    double v[9], w[3];
    // The decomposition overwrites m with U, which is why m is used as a factor from here on.
    if (!SvdDecompose(m, 3, 3, v, w)) return false;
    // U V^T may be a reflection when the rays barely span space (noise in the two small
    // singular directions); the nearest rotation flips the direction of the smallest one.
    double vt[9];
    TransposeMatrix(v, vt, 3, 3);
    MultiplyMatrices(m, vt, r, 3, 3, 3);
    if (Determinant3(r) < 0.0) {
        int smallest = 0;
        for (int i = 1; i < 3; ++i) {
            if (w[i] < w[smallest]) smallest = i;
        }
        for (int row = 0; row < 3; ++row) m[row * 3 + smallest] = -m[row * 3 + smallest];
        MultiplyMatrices(m, vt, r, 3, 3, 3);
    }
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(r[i])) return false;
    }
    return true;
}

// Returns the third smallest squared distance between a and R b, so up to n - 3 wrong matches
// cannot raise it. Errors 4, 1, 9, 2 leave 1, 2, 4 and give 4. With fewer than three pairs the
// huge start value comes back.
double RotationError(const double* raysA, const double* raysB, int64_t n, const double r[9]) {
    double smallest[3] = {9.99e99, 9.99e99, 9.99e99};
    for (int64_t i = 0; i < n; ++i) {
        const double* a = &raysA[3 * i];
        const double* b = &raysB[3 * i];
        double e = 0.0;
        for (int row = 0; row < 3; ++row) {
            const double d =
                r[row * 3] * b[0] + r[row * 3 + 1] * b[1] + r[row * 3 + 2] * b[2] - a[row];
            e += d * d;
        }
        // Keep the three smallest in order; a later equal value does not displace one.
        for (int k = 0; k < 3; ++k) {
            if (e < smallest[k]) {
                for (int j = 2; j > k; --j) smallest[j] = smallest[j - 1];
                smallest[k] = e;
                break;
            }
        }
    }
    return smallest[2];
}

// Fits all pairs, then again with each one and each two left out, and keeps the fit with the
// lowest RotationError. The cost grows with the square of n: 40 pairs take 1 + 40 + 780 = 821
// fits. On failure r is left untouched.
bool FitRotation(const double* raysA, const double* raysB, int64_t n, double r[9]) {
    // One pair leaves a turn about its ray free.
    if (n < 2) return false;
    double best[9];
    if (!SolveRotation(raysA, raysB, n, best)) return false;
    // Leaving pairs out must keep at least four, or the third smallest error would simply be the
    // largest. Hence five pairs for dropping one and six for dropping two.
    if (n >= 5) {
        double bestError = RotationError(raysA, raysB, n, best);
        std::vector<double> subA(static_cast<size_t>(3 * n)), subB(static_cast<size_t>(3 * n));
        auto tryWithout = [&](int64_t i, int64_t j) {
            const int64_t m = n - (j < 0 ? 1 : 2);
            CopyWithout(raysA, n, i, j, subA.data());
            CopyWithout(raysB, n, i, j, subB.data());
            double candidate[9];
            if (!SolveRotation(subA.data(), subB.data(), m, candidate)) return;
            const double error = RotationError(subA.data(), subB.data(), m, candidate);
            // The strict comparison lets the earlier fit, which uses at least as many pairs, win a
            // tie.
            if (error < bestError) {
                bestError = error;
                std::copy(candidate, candidate + 9, best);
            }
        };
        for (int64_t i = 0; i < n; ++i) tryWithout(i, -1);
        if (n >= 6) {
            for (int64_t i = 0; i < n; ++i) {
                for (int64_t j = i + 1; j < n; ++j) tryWithout(i, j);
            }
        }
    }
    std::copy(best, best + 9, r);
    return true;
}

// Gauss-Newton iteration from the identity over theta, tx and ty. Points have a stride of three,
// but only x and y are read. Returns whether the last step could be solved; t is written in any
// case, and is the identity for n = 0.
bool FitRigid(const double* rowsA, const double* rowsB, int64_t n, double t[9], double* meanError) {
    double theta = 0.0, tx = 0.0, ty = 0.0;
    bool solved = false;
    if (n > 0) {
        const int64_t rows = 2 * n;
        std::vector<double> jac(static_cast<size_t>(rows * 3)), jacT(static_cast<size_t>(rows * 3)),
            res(static_cast<size_t>(rows));
        // There is no convergence test: all 51 rounds run unless a solve fails.
        for (int iteration = 0; iteration < 51; ++iteration) {
            const double c = std::cos(theta), s = std::sin(theta);
            for (int64_t i = 0; i < n; ++i) {
                const double bx = rowsB[3 * i], by = rowsB[3 * i + 1];
                const double x = bx * c - by * s + tx;
                const double y = bx * s + by * c + ty;
                // Each pair fills two rows of three, the x equation and then the y equation,
                // matching the two residuals below.
                double* jx = &jac[static_cast<size_t>(6 * i)];
                jx[0] = -y, jx[1] = 1.0, jx[2] = 0.0;
                jx[3] = x, jx[4] = 0.0, jx[5] = 1.0;
                res[static_cast<size_t>(2 * i)] = rowsA[3 * i] - x;
                res[static_cast<size_t>(2 * i + 1)] = rowsA[3 * i + 1] - y;
            }
            TransposeMatrix(jac.data(), jacT.data(), rows, 3);
            double normal[9], grad[3], step[3], l[9], y[3];
            MultiplyMatrices(jacT.data(), jac.data(), normal, 3, rows, 3);
            MultiplyMatrices(jacT.data(), res.data(), grad, 3, rows, 1);
            // A singular system has no step to take: stop with what has been reached.
            solved = SolveCholesky(normal, grad, step, 3, l, y);
            if (!solved) break;
            theta += step[0];
            tx += step[1];
            ty += step[2];
        }
    }
    RigidMatrix(theta, tx, ty, t);
    // This is the mean of the squared distances, in square pixels, without a root.
    if (meanError) {
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            const double bx = rowsB[3 * i], by = rowsB[3 * i + 1];
            const double dx = t[0] * bx + t[1] * by + t[2] - rowsA[3 * i];
            const double dy = t[3] * bx + t[4] * by + t[5] - rowsA[3 * i + 1];
            sum += dx * dx + dy * dy;
        }
        *meanError = n > 0 ? sum / static_cast<double>(n) : 0.0;
    }
    return solved;
}

// Maps pixel (x, y) of the source to the destination image: ray through the pixel, rotation,
// division by depth. The focal length is given at full resolution and scaled here, whereas the
// point and both centres must already be in pixels of the level.
tagPOINT ProjectWithRotation(const double r[9], int64_t level, double x, double y, double focal,
                             double cxDst, double cyDst, double cxSrc, double cySrc) {
    ENGINE_ASSERT(level >= 0 && level < 62);
    const double fl = -focal / static_cast<double>(LevelScale(static_cast<int>(level)));
    const double u = x - cxSrc, v = y - cySrc;
    const double px = r[0] * u + r[1] * v + r[2] * fl;
    const double py = r[3] * u + r[4] * v + r[5] * fl;
    const double pz = r[6] * u + r[7] * v + r[8] * fl;
    // In front of the camera the ray keeps the sign of the focal axis.
    if (!(pz * fl > 0.0)) return kNoProjection;
    // The added half makes the truncating conversion round to nearest for coordinates from zero
    // up: 12.7 becomes 13.2 and then 13.
    const double xd = px / pz * fl + cxDst + 0.5;
    const double yd = py / pz * fl + cyDst + 0.5;
    // Beyond 2^52 no pixel is meant, and the integer conversion would not be defined.
    constexpr double kLimit = 4503599627370496.0;
    if (!(std::fabs(xd) < kLimit && std::fabs(yd) < kLimit)) return kNoProjection;
    return {static_cast<int64_t>(xd), static_cast<int64_t>(yd)};
}

// B's viewing axis (0, 0, -1) lands on (-r[2], -r[5], -r[8]) in A's frame, so a positive r[2] or
// r[5] would put B to the left of A or above it.
bool IsPlausibleRotation(const double r[9], bool horizontal) {
    if ((horizontal ? r[2] : r[5]) > 0.0) return false;
    // The trace of a rotation is 1 + 2 cos(angle), so this accepts turns up to 90 degrees. The
    // default turn of 0.5 rad has trace 2.755 and gives 0.878.
    return (r[0] + r[4] + r[8] - 1.0) / 2.0 >= 0.0;
}

}  // namespace stitch

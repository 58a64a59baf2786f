// Pair transforms: how a photo's right or lower neighbour maps into the photo. Normally the
// rotation between the two cameras fitted to the matched rays; in planar stitching a rigid
// transform of the image plane.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

class CStitchOptions;

class CPairTransform {
  public:
    // The fitting operations below need no handle; a null one is fine for them.
    explicit CPairTransform(CStitchOptions* opts) : m_pOptions(opts) {}

    // Estimates every neighbour pair of the layout from its match list at this level.
    // Always 0: a pair that cannot be fitted gets the fallback.
    int64_t Estimate(int64_t level);
    void EstimateRotationPairs(int64_t level);
    void EstimatePlanarPairs();
    void EstimatePairRotation(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, int64_t level,
                              bool horizontal);
    void EstimatePairPlanar(int64_t col, int64_t row, bool horizontal);
    // The neighbour about half a photo over, turned by at most 30 degrees.
    void DefaultPairRotation(double r[9], int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                             bool horizontal);

  private:
    CStitchOptions* m_pOptions;
};

// Rays are n unit 3-vectors, one after another. R maps the rays of B onto those of A.
// Least squares over all pairs, then the best of the fits that leave one (n >= 5) or two
// (n >= 6) pairs out, judged by RotationError. R is always a proper rotation.
bool FitRotation(const double* raysA, const double* raysB, int64_t n, double r[9]);
// The proper rotation that best maps raysB onto raysA in the least-squares sense.
bool SolveRotation(const double* raysA, const double* raysB, int64_t n, double r[9]);
// The third smallest of the squared distances |R rB - rA|^2 (9.99e99 below three pairs).
double RotationError(const double* raysA, const double* raysB, int64_t n, const double r[9]);

// Rows are (x, y, 1) triples of A and of B; T maps B's points onto A's. Gauss-Newton on the
// angle and the translation. meanError (optional) gets the mean squared distance.
bool FitRigid(const double* rowsA, const double* rowsB, int64_t n, double t[9], double* meanError);

// Far outside any image, with room for the arithmetic of callers around it.
constexpr int64_t kNoProjectionCoord = INT64_MIN / 2;
constexpr tagPOINT kNoProjection = {kNoProjectionCoord, kNoProjectionCoord};
inline bool IsNoProjection(const tagPOINT& p) {
    return p.x == kNoProjectionCoord;
}

// The pixel (x, y) of the source photo carried through R into the destination photo at
// this level (focal length full-resolution, centres at the level), rounded to whole pixels.
// kNoProjection when the ray lands at or behind the destination camera or off every
// representable position.
tagPOINT ProjectWithRotation(const double r[9], int64_t level, double x, double y, double focal,
                             double cxDst, double cyDst, double cxSrc, double cySrc);

// The neighbour lies on the expected side and the turn is at most 90 degrees.
bool IsPlausibleRotation(const double r[9], bool horizontal);

}  // namespace stitch

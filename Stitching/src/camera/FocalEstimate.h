// Focal length estimation: from the ring's circumference, or the length at which the angles
// between matched features agree best in both photos of every pair.
#pragma once

#include <cstdint>

namespace stitch {

class CStitchOptions;
struct CStitchElement;
struct MatchPair;

struct FocalResult {
    int32_t focalMode = 0;
    double focal = 0.0;  // full-resolution pixels
};

class CFocalEstimate {
  public:
    explicit CFocalEstimate(CStitchOptions* opts) : m_pOptions(opts) {}

    // 0, or kStitchInternal when the angles agree best at a lens wider than the search
    // reaches (the camera cannot be estimated; the stitch fails instead of placing the
    // photos far off).
    int64_t Estimate(int64_t level, FocalResult* result);
    double EstimateRing(int64_t level);
    // Full-resolution pixels, or 0 when the best focal length lies at the widest end.
    double Search(int64_t level, double largest);
    // Golden-section search of the error's minimum between a and b (pixels of the level).
    double SearchBetween(int64_t level, double a, double b);
    double Error(int64_t level, double f);
    double PairError(const CStitchElement* a, const CStitchElement* b, int64_t scale,
                     bool horizontal, double f);

  private:
    CStitchOptions* m_pOptions;
    double m_robustScale = 0.0;  // 0: every term counts in full
};

// Disagreement of the angle between two rays in photo A (p1, p2) and in photo B (q1, q2).
double AngleError(double f, const double p1[2], const double q1[2], const double p2[2],
                  const double q2[2]);

}  // namespace stitch

// One rotation per photo from the pair transforms, levelled so that the horizon is straight;
// for a 360-degree ring the focal length at which the chain of pair rotations closes.
#pragma once

#include <cstdint>

namespace stitch {

class CStitchOptions;
struct CStitchElement;

class CGlobalRotation {
  public:
    explicit CGlobalRotation(CStitchOptions* opts) : m_pOptions(opts) {}

    int64_t Straighten();
    int64_t CloseRing(double axis[3], double* angle, int64_t level);

    void StraightenRow();
    void StraightenColumn();
    void StraightenGrid();
    double RingClosureSine();
    void LevelingRotation(const double u[3], double out[9]);
    void LevelingRotationColumn(const double u[3], double out[9]);
    void ColumnTilt(double out[9]);
    void RelaxGrid();
    void GridLevelingRotation(const double up[3], double out[9]);

  private:
    // The photos of a row, ring or column in chain order.
    int64_t ChainLength() const;
    CStitchElement* ChainElement(int64_t i);
    // R_0 = I, R_j = T_0 ... T_{j-1} along the chain (transformRight, or transformDown).
    void Chain(bool down);
    void CornerRays(const CStitchElement* e, double up[3], double down[3]) const;
    void ApplyToAll(const double w[9], bool gridCells);

    CStitchOptions* m_pOptions;
};

// The frame with columns a = p x u, u and b = a x u (a and b normalised).
void FrameFromUpAndRay(const double u[3], const double p[3], double out[9]);
// The frame with columns u, v x u and v, v pointing between p and q across u.
void FrameFromUpAndTwoRays(const double u[3], double p[3], double q[3], double out[9]);
// False when m is no rotation; turns beyond 45 degrees come back as angle 0.
bool RotationToAxisAngle(const double m[9], double axis[3], double* angle);
void ClampRotationEntries(double m[9], int32_t focalMode);

}  // namespace stitch

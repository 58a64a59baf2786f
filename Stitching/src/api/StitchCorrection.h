// The helpers of the correction calls that follow a stitch: the state a fine-tune re-stitch
// can put back, the checks of the user's points, and the copy of a re-blended overlap into
// the result.
#pragma once

#include <cstdint>
#include <memory>

#include "StitchEngine.h"
#include "StitchOptions.h"

namespace stitch {

class CImage;
class CMask;

// What a fine-tune re-stitch changes before it composes: the pair's matches, the focal
// values and the pair transforms of the whole layout (nine doubles each, in layout order).
struct PairBackup {
    MatchList matches;
    int32_t focalMode = kFocalEstimated;
    double focal = 0.0;
    bool focalSet = false;
    std::unique_ptr<double[]> transforms;
    int64_t transformCount = 0;
};

// The transform of the layout's i-th pair, or none when its photo is absent. Row and ring:
// the right transforms from column 0 on; column: the lower ones from row 0 on; grid: row by
// row the right transforms, then column by column the lower ones.
double* LayoutPairTransform(ElementGrid& grid, int64_t i);

// 0, or -2 when the transform array cannot be had (nothing saved then).
int64_t GetPairData(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                    PairBackup* backup);
// Puts back the match list and the focal values, and the transforms unless keepTransforms;
// frees the backup's array.
void SetPairData(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                 bool keepTransforms, PairBackup* backup);

// Three point pairs {x1, y1, x2, y2}: true (refuse) when a side of the triangle in the photo
// and the same side in the neighbour differ by more than 300 pixels. Coordinates must lie
// within +-2^30 so that the squared distances cannot overflow.
bool CheckFineTunePoints(const int64_t points[12]);
// True when the three points lie (nearly) on one line.
bool IsFlatTriangle(double x1, double y1, double x2, double y2, double x3, double y3);

// Copies src's pixels whose mask bit is set, for every (x, y) of area, from
// (x - srcPlace.left, y - srcPlace.top) to (x - dstPlace.left, y - dstPlace.top) of dst,
// setting the bit in dstMask when given. Both images 24-bit and locked; what lies outside
// either bitmap or the mask is left alone.
void CopyMaskedPixels(const tagRECT* area, const tagRECT* srcPlace, const tagRECT* dstPlace,
                      const CImage* src, const CMask* mask, CImage* dst, CMask* dstMask);

}  // namespace stitch

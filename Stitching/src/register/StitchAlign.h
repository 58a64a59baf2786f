// The alignment driver: coarse pass over every neighbour pair, grid loop repair, then the
// levels from coarse to fine with fine alignment, focal estimate and pair transforms, and
// last the colour correction.
#pragma once

#include <cstdint>

namespace stitch {

class CImage;
class CStitchOptions;
struct CStitchElement;
class CProgress;

class CStitchAlign {
  public:
    explicit CStitchAlign(CStitchOptions* opts) : m_pOptions(opts) {}

    int64_t Run(const CProgress& progress);
    int64_t CoarseAlignAll(int64_t level, bool* startFiner, const CProgress& progress);
    int64_t CoarseAlignPair(CImage* first, CImage* second, bool horizontal, CStitchElement* element,
                            bool* startFiner);
    void RepairGridLoops();
    // kStitchNoOverlap, naming the two photos in failedPhoto, for a pair that showed no sign
    // of overlapping at any level between photos that did not register otherwise either.
    int64_t CheckOverlapEvidence();

  private:
    CStitchOptions* m_pOptions;
};

}  // namespace stitch

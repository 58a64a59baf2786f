// Fine alignment: per pyramid level, up to 40 matched point pairs for every neighbour pair,
// from corners of the neighbour searched as 8 x 8 patches around a prediction; on finer
// levels also the removal of a photo that nearly repeats its predecessor. The same patch
// search refines a control point the user placed.
#pragma once

#include <cstdint>

#include "EngineState.h"
#include "StitchEngine.h"

namespace stitch {

class CImage;
class CStitchOptions;
struct CStitchElement;
struct MatchList;

// Bits of CStitchElement::pairEvidence: what showed, at some level, that a pair overlaps.
enum PairEvidence : uint8_t {
    kEvidenceCoarsePeak = 1,  // a clear peak of the coarse correlation
    kEvidenceMatches = 2,     // most corners matched under one model at a level
    // Not evidence but its opposite: at the finest level the overlap showed many corners and
    // its matches explained few of them, so no weak texture excuses the missing evidence.
    kEvidenceRefuted = 4,
};
// The bits that show a pair overlaps.
constexpr uint8_t kEvidenceOfOverlap = kEvidenceCoarsePeak | kEvidenceMatches;
// A coarse correlation score that chance agreement of unrelated photos stays below.
constexpr double kClearCoarseScore = 0.3;

class CFineAlign {
  public:
    static constexpr int kPatch = 8;
    static constexpr int kPatchBytes = kPatch * kPatch * 3;

    explicit CFineAlign(CStitchOptions* opts) : m_pOpts(opts) {}
    ~CFineAlign() = default;

    // Reports from..to on the series of `progress` (-1 when the host cancels).
    int64_t AlignLevel(int64_t level, bool first, int64_t progressFrom, int64_t progressTo,
                       const CProgress& progress);

    // 0, -2 or -3.
    int64_t AlignPair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, int64_t level,
                      bool horizontal);
    int64_t RefinePair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, int64_t level,
                       bool horizontal);

    // Moves dst (in the photo (col, row)) onto the neighbour's patch at src, searching within
    // radius pixels at full resolution. 0, -2, -3, or -6 for a missing point or a point
    // outside its photo; an element or neighbour that is not present gives -3.
    int64_t AutoMatch(int64_t col, int64_t row, bool horizontal, int64_t radius,
                      const tagPOINT* src, tagPOINT* dst);
    // The search radius for a display scale: min(trunc(32 / scale), 100); false for a scale
    // that is not a positive number.
    static bool AutoMatchRadius(double viewScale, int64_t* radius);

    // Searches the patch in the window of a locked 24-bit image; point holds the expected
    // position and receives the found one. The patch's standard deviation (>= 8) on success,
    // -1.0 for no match, 0.0 for a window too small to search.
    double MatchPatch(CImage* image, const uint8_t* patch, const tagRECT* window,
                      tagPOINT* point) const;

    // Keeps the pairs whose neighbour point lies on the expected side and not a quarter of
    // the photo sideways.
    static void FilterMatches(MatchList* list, int64_t w, int64_t h, bool horizontal);
    // Three pairs from the middle of rectangle r (B points), shifted by (dx, dy).
    static void DefaultPairsShift(MatchList* list, const tagRECT& r, bool horizontal, int64_t dx,
                                  int64_t dy);

    // Element i of a row, column or ring (its place along the stitch direction).
    CStitchElement* Along(int64_t i);
    // Drops the photo of a duplicate found on pair (i, i + 1): 1 when a photo before the
    // end moved out and the pair at i is to be processed again, 0 when nothing moved, or
    // the code of the re-alignment that followed a removal.
    int64_t DropDuplicate(int64_t i, int64_t level);

  private:
    struct Pair;

    int64_t AlignAllPairs(int64_t level, bool first, int64_t p0, int64_t p1,
                          const CProgress& progress);
    Pair MakePair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, bool horizontal);
    void ComputePairOverlap(Pair& pair, int64_t dx, int64_t dy) const;
    void UpdatePairOverlap(Pair& pair, int64_t level);
    // Marks the pair as matched when its list holds most of the corners searched.
    void NoteMatchEvidence(Pair& pair, int64_t corners) const;
    // At the finest level: withdraws the coarse peak's evidence, and marks the pair refuted,
    // when the overlap's corners are many and its matches (kept) explain few of them.
    void NoteFinestMatches(Pair& pair, int64_t kept, int64_t corners) const;
    // Whether the pair's step (dx, dy at full resolution, level scale s) may drop a photo as
    // a duplicate: real matches at this level, a positive coarse score, a step that agrees
    // with the coarser level's.
    bool RegisteredReliably(const Pair& pair, int64_t dx, int64_t dy, int64_t s) const;
    bool RansacMatches(Pair& pair, int64_t level);
    void DefaultPairsCoarse(Pair& pair, const tagRECT& r, int64_t wA, int64_t hA, int64_t dx,
                            int64_t dy) const;
    void DefaultPairsModel(Pair& pair, const tagRECT& r, int64_t level) const;
    bool PredictWithModel(const Pair& pair, int64_t level, int64_t x, int64_t y,
                          tagPOINT* out) const;
    // Gives P's pair with B the summed offset of P -> A -> B; returns it at the level.
    tagPOINT MergeOverlap(Pair& pb, const Pair& pa, const Pair& ab, int64_t level) const;
    int64_t RealignMergedPair(Pair& pair, int64_t level, int64_t dx, int64_t dy);
    // B's patch at (x, y) searched in A within `around`; -1.0 when it cannot be copied.
    double SearchCorner(CImage& imageA, CImage& imageB, int64_t x, int64_t y, const tagRECT& around,
                        tagPOINT* p) const;
    bool Planar() const;

    CStitchOptions* m_pOpts;
};

}  // namespace stitch

// CSeamBlender: the seam of least difference through the overlap of two warped photos,
// and the multi-band blend across it that leaves the joined pair in image B.
#pragma once

#include <cstdint>
#include <memory>

#include "EngineState.h"
#include "StitchEngine.h"

namespace stitch {

class CImage;
class CMask;
class CStitchOptions;
struct CStitchElement;

// A seam path: [0] the count of values (this one included), [1] the highest seam row E,
// then the column of rows E, E - 1, ... down to the first seam row; 65535 marks a row
// without a point. Allocated with new[], so the element records can delete[] it.
using SeamPathPtr = std::unique_ptr<uint16_t[]>;

constexpr uint16_t kSeamNoPoint = 65535;
// Difference map value where either photo is missing.
constexpr uint16_t kUncovered = 65535;
// Difference map values below this count as "the photos agree" for the transition band.
constexpr uint16_t kSimilarLimit = 46;
// Seams of this many values or fewer are too short to keep.
constexpr int64_t kShortestSeam = 33;

// Values the engine allocates for the seam path of a map of `mapRows` rows.
int64_t SeamPathRoom(int64_t mapRows);
// True when the path is well formed for a map of this size: at least one row, rows inside
// the map, columns inside the map or 65535. The empty path {0} is not a seam.
bool SeamPathFitsMap(const uint16_t* path, int64_t mapWidth, int64_t mapHeight);
// Lowest map row of a well-formed path.
inline int64_t SeamFirstRow(const uint16_t* path) {
    return int64_t{path[1]} - (int64_t{path[0]} - 3);
}
// Column of the path at a map row, or -1 when the row is outside it or has no point.
int64_t SeamColumnAt(const uint16_t* path, int64_t row);

// Difference of two photos over their overlap: width * height values, rows packed.
struct DifferenceMap {
    std::unique_ptr<uint16_t[]> values;
    int64_t width = 0;
    int64_t height = 0;

    uint16_t At(int64_t x, int64_t y) const { return values[y * width + x]; }
    uint16_t* Row(int64_t y) const { return values.get() + y * width; }
    // Room for (width rounded up to 4) * height values; false when it cannot be had.
    bool Allocate(int64_t w, int64_t h);
    void Free() {
        values.reset();
        width = height = 0;
    }
};

// The three points of a seam edit in the overlap's pixels; (-1, -1) is no point.
// through: the point the seam must pass; start and end: where the re-routed part begins
// (lower row) and ends (upper row), joining the old seam.
struct SeamEditPoints {
    tagPOINT through;
    tagPOINT start;
    tagPOINT end;
};

class CSeamBlender {
  public:
    CSeamBlender(CImage* imageA, CMask* maskA, CImage* imageB, CMask* maskB, CStitchOptions* opts);
    CSeamBlender(CStitchOptions* opts, CImage* imageA, CMask* maskA, CImage* imageB, CMask* maskB);
    ~CSeamBlender();
    CSeamBlender(const CSeamBlender&) = delete;
    CSeamBlender& operator=(const CSeamBlender&) = delete;

    // Seams the overlap (panorama pixels) of A, placed at originA's left and top, and B,
    // placed at originB's: stores the seam and its records with `owner` and writes the
    // blended overlap into B and its mask. Overlaps under 8 x 8 are left alone.
    // 0, -1 cancelled, -2 out of memory, -3 a seam record could not be saved.
    int64_t Blend(const tagRECT& overlap, const tagRECT& originA, const tagRECT& originB,
                  CStitchElement* owner, bool horizontal, int64_t from, int64_t to,
                  const CProgress& progress);

    // Re-routes the seam of the pair owned by element (col, row) through the user's
    // points, reblends the overlap (rcA, rcB: the overlap in A's and B's pixels) and
    // copies the new path into `path`, which holds `pathRoom` values. Pass
    // kPathRoomOfElement when `path` is the element's own seam path. *valid is cleared
    // (and nothing written) when the points cannot be honoured.
    // 0, -2, -3 (records missing or not fitting the overlap), or a blending code.
    static constexpr int64_t kPathRoomOfElement = -1;
    int64_t ReblendWithSeam(int64_t col, int64_t row, bool horizontal, const SeamEditPoints& points,
                            bool onlyJudge, const tagRECT& rcA, const tagRECT& rcB, uint8_t* valid,
                            uint16_t* path, int64_t pathRoom, const CProgress& progress);

    // Steps of the search, public so they can be driven on their own.
    int64_t FindSeam(int64_t from, int64_t to, const CProgress& progress);
    int64_t BuildDifferenceMap();
    int64_t TransposeDifferenceMap();
    // The cheapest seam from the map's first to its last well-covered row; {0} when the
    // map has none. 0 or -2.
    static int64_t ComputeSeam(const DifferenceMap& map, SeamPathPtr* path);
    // The seam through the edit's points (map coordinates derived with `horizontal`),
    // keeping the old seam outside the re-routed part. Sets *valid to 0 when they cannot
    // be honoured; leaves *path empty when nothing was computed. 0 or -2.
    static int64_t SeamThroughPoints(const DifferenceMap& map, const uint16_t* oldSeam,
                                     bool horizontal, const SeamEditPoints& points, bool onlyJudge,
                                     uint8_t* valid, SeamPathPtr* path);
    int64_t SaveSeamRecords();
    int64_t BuildTransitionBand();
    // Replaces every map value by its Sobel gradient magnitude / 8 where no uncovered value
    // is near. 0 or -2.
    static int64_t GradientOfDifference(DifferenceMap* map);

    // Multi-band blending over the transition band (MultiBandBlend.cpp).
    int64_t MultiBandBlend(int64_t from, int64_t to, const CProgress& progress);
    void SetKernels();
    // Pyramid kernels. Reduce: a w x h level into (w / 2) x (h / 2). Expand: the
    // (w / 2) x (h / 2) level src added to (or subtracted from) the even part of the
    // w x h level dst. 0, -2 without row buffers, -4 without level buffers.
    int64_t Reduce16(const int16_t* src, int64_t w, int64_t h, int16_t* dst) const;
    int64_t Reduce64(const int64_t* src, int64_t w, int64_t h, int64_t* dst) const;
    int64_t Expand16(const int16_t* src, int64_t w, int64_t h, int16_t* dst, bool add) const;
    int64_t Expand64(const int64_t* src, int64_t w, int64_t h, int64_t* dst, bool add) const;

    // State after the steps, for the composers and for inspection.
    const uint16_t* SeamPath() const { return m_pSeam; }
    const DifferenceMap& Map() const { return m_map; }
    int64_t HalfWidth() const { return m_lHalfWidth; }
    const tagRECT& OverlapInA() const { return m_rcA; }
    const tagRECT& OverlapInB() const { return m_rcB; }

    // The half-width of the transition band for a map `mapWidth` wide at `finestLevel`.
    static int64_t HalfWidthFor(int64_t mapWidth, int64_t finestLevel);

  private:
    static constexpr int64_t kDepth = 3;

    // Map position (x, y) -> pixel of the photo whose overlap rectangle is `rc`.
    void MapToPixel(const tagRECT& rc, int64_t x, int64_t y, int64_t* px, int64_t* py) const;
    bool OverlapFits(const tagRECT& rc, CImage* image, const CMask* mask) const;
    // Takes a finished seam as the one this blender works with.
    void AdoptSeam(SeamPathPtr path);
    void DropSeam();
    int64_t SaveGridPairRecords();
    int64_t SaveDifferenceMap(int64_t* id) const;
    void ReplaceSeam(uint16_t** slot, int64_t* mapId, int64_t newId);

    // Blending steps (MultiBandBlend.cpp).
    int64_t AllocPyramids();
    void FreePyramids();
    int64_t AllocChannelPyramid(std::unique_ptr<int16_t[]> levels[kDepth]);
    int64_t AllocWeightPyramid();
    void BuildWeights();
    int64_t ReduceWeights();
    void ExtractChannel(int c);
    // One row of the band for ExtractChannel.
    void ExtractBandRow(int c, int64_t i, int64_t background);
    int64_t ReduceChannels();
    int64_t LaplacianChannels(double from, double to, const CProgress& progress);
    void MixLevels();
    int64_t CollapseMixed(double from, double to, const CProgress& progress);
    void WriteChannel(int c);
    void RestoreWeights();
    void CopySideA();
    int64_t LevelWidth(int k) const { return m_lBandWidth >> k; }
    int64_t LevelRows(int k) const { return m_lSeamRows >> k; }
    int64_t LevelSize(int k) const { return LevelWidth(k) * LevelRows(k); }
    // Seam column of band row i, or -1 for a row without a point.
    int64_t BandColumn(int64_t i) const;

    template <class T>
    int64_t ReduceLevel(const T* src, int64_t w, int64_t h, T* dst) const;
    template <class T>
    int64_t ExpandLevel(const T* src, int64_t w, int64_t h, T* dst, bool add) const;

    CImage* m_pImageA;
    CMask* m_pMaskA;
    CImage* m_pImageB;
    CMask* m_pMaskB;
    CStitchOptions* m_pOpts;
    CStitchElement* m_pElement = nullptr;

    // The seam being worked with: owned until an element takes it, then borrowed.
    SeamPathPtr m_seamOwned;
    const uint16_t* m_pSeam = nullptr;

    tagRECT m_rcA{};
    tagRECT m_rcB{};
    DifferenceMap m_map;

    std::unique_ptr<int16_t[]> m_pyrA[kDepth];
    std::unique_ptr<int16_t[]> m_pyrB[kDepth];
    std::unique_ptr<int64_t[]> m_pyrW[kDepth];

    std::unique_ptr<uint8_t[]> m_bandMask;     // seam rows x band width
    std::unique_ptr<int64_t[]> m_bandExtents;  // per seam row: left, right

    // Size of the difference map (transposed for a vertical pair); kept after the map
    // itself is freed.
    int64_t m_lMapWidth = 0;
    int64_t m_lMapHeight = 0;
    int64_t m_lHalfWidth = 0;
    int64_t m_reduceWeights[3] = {};
    int64_t m_lReduceTaps = 0;
    int64_t m_expandWeights[5] = {};
    int64_t m_lExpandTaps = 0;
    bool m_bHorizontal = true;
    int64_t m_lBandWidth = 0;
    int64_t m_lSeamRows = 0;
    int64_t m_lFirstSeamRow = 0;
    int64_t m_lChannel = 0;
};

}  // namespace stitch

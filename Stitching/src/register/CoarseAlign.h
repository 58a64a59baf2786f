// Coarse alignment of one neighbour pair at the coarsest level: the offset and a small turn
// (none, or 1 to 5 whole degrees either way) that best lay the second photo over the first,
// found by block correlation of their high-pass colours where both show edges.
#pragma once

#include <cstdint>
#include <memory>

#include "AlignDataBuffer.h"
#include "Correlation.h"
#include "StitchEngine.h"

namespace stitch {

class CImage;

// A turned copy of an align buffer; edge 255 marks pixels that fall outside the source.
struct RotatedAlignData {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;  // relative to the source centre
    double angle = 0.0;                                     // radians
    int32_t width = 0, height = 0;
    int32_t edgeThreshold = 0;
    std::unique_ptr<uint8_t[]> edge;      // width x height
    std::unique_ptr<int16_t[]> highPass;  // three per pixel
};

// False when the arrays cannot be allocated.
bool RotateAlignData(const CAlignDataBuffer& source, double angle, RotatedAlignData* out);
void FreeRotatedAlignData(RotatedAlignData* data);

class CStitchOptions;

class CCoarseAlign {
  public:
    static constexpr int kRotations = 10;

    // Both 24-bit images of one pyramid level.
    CCoarseAlign(CImage* first, CImage* second);
    // From buffers already read.
    CCoarseAlign(std::unique_ptr<CAlignDataBuffer> first, std::unique_ptr<CAlignDataBuffer> second);
    ~CCoarseAlign();
    CCoarseAlign(const CCoarseAlign&) = delete;
    CCoarseAlign& operator=(const CCoarseAlign&) = delete;

    // Window: left/right the smallest/largest dx, top/bottom the smallest/largest dy, all
    // inclusive. 0, or -2 when memory is short (then nothing is written).
    int64_t Align(int64_t* dx, int64_t* dy, double* angle, const tagRECT& window, double* score);
    // Scores the window's cells on the handle's threads (none: the calling thread alone).
    void UseThreadsOf(CStitchOptions* opts) { m_pThreads = opts; }

    // Rebuilds the ten turned copies of the second buffer; false when memory is short.
    bool BuildRotations();
    void ReleaseRotations();

    // Correlation at offset (dx, dy): pixel (x, y) of the first lies on (x - dx, y - dy) of
    // the second. Strong counts samples above 384 (1.5 of 3 channels in agreement).
    double Score(int64_t dx, int64_t dy, int32_t* strong) const;
    double ScoreRotated(int64_t dx, int64_t dy, const RotatedAlignData& rotated,
                        int32_t* strong) const;

    const RotatedAlignData& Rotation(int i) const { return m_ppRotated[i]; }

    // Over a window's score cells (index j * ndx + i, i along dx): marks the 5 x 3 cells
    // around every cell that beats all others within 2 cells.
    static void MarkPeaks(const double* scores, int64_t ndx, int64_t ndy, uint8_t* marks);
    // The final choice among the interior peaks above a share of the best score; answers the
    // pick's score (best when nothing is picked) and writes the cell and angle of a pick.
    static double PickPeak(const double* scores, const double* angles, const int32_t* strongs,
                           int64_t ndx, int64_t ndy, double best, bool planar, int64_t* pickI,
                           int64_t* pickJ, double* pickAngle);

  private:
    bool Ready() const;

    std::unique_ptr<CAlignDataBuffer> m_pFirst;
    std::unique_ptr<CAlignDataBuffer> m_pSecond;
    std::unique_ptr<CCorrelation> m_pCorrelation;
    RotatedAlignData m_ppRotated[kRotations];
    bool m_bRotationsBuilt = false;
    CStitchOptions* m_pThreads = nullptr;
};

}  // namespace stitch

// Corner detection for fine alignment: the Kitchen-Rosenfeld response on a grey, smoothed
// copy of one rectangle of a 24-bit image, its strongest local maxima, spread apart.
#pragma once

#include <cstdint>
#include <vector>

#include "StitchEngine.h"

namespace stitch {

class CImage;

// Inclusive bounds in pixels of the image; top and bottom are stored rows (row 0 is the
// bottom row of the picture).
struct CornerRegion {
    int32_t left, right, top, bottom;
};

// One local maximum of the response, relative to the region's left and top.
struct CornerCandidate {
    int64_t x, y;
    int16_t strength;
};

class CCornerDetector {
  public:
    // The image must be 24-bit and stay locked while the detector runs.
    CCornerDetector(CImage* image, const CornerRegion* r) : m_pImage(image), m_region(*r) {}
    virtual ~CCornerDetector() = default;
    CCornerDetector(const CCornerDetector&) = delete;
    CCornerDetector& operator=(const CCornerDetector&) = delete;

    // Up to maxCount corner positions in image pixels, strongest first; returns how many.
    virtual int Detect(int maxCount, tagPOINT* out) = 0;
    // Builds the sorted candidate list; false when there is none.
    virtual bool ComputeResponse() = 0;

  protected:
    CImage* m_pImage;
    CornerRegion m_region;
};

class CRosenfeldCorner : public CCornerDetector {
  public:
    // thresholdTenths: candidates must reach this many tenths of the strongest response.
    CRosenfeldCorner(CImage* image, const CornerRegion* r, int32_t initialSpacing,
                     int32_t thresholdTenths)
        : CCornerDetector(image, r), m_nMinSpacing(initialSpacing), m_nThreshold(thresholdTenths) {}

    int Detect(int maxCount, tagPOINT* out) override;
    bool ComputeResponse() override;

    int32_t MinSpacing() const { return m_nMinSpacing; }
    const CornerCandidate* Candidates() const { return m_pCandidates.data(); }
    int32_t CandidateCount() const { return m_nCandidates; }

  private:
    int32_t m_nMinSpacing;
    int32_t m_nThreshold;
    std::vector<CornerCandidate> m_pCandidates;
    int32_t m_nCandidates = 0;
};

// The region as grey values smoothed by [1 2 1] / 4 in both directions, (right - left + 1)
// bytes per row without gaps, rows in stored order from top to bottom.
void GreyRegion(CImage* image, uint8_t* out, const CornerRegion* r);
// (117 blue + 601 green + 306 red) / 1024 per pixel of a blue-green-red row.
void GreyRow(const uint8_t* bgr, uint8_t* out, int n);
// [1 2 1] / 4 with the edge pixels repeated.
void SmoothRow121(const uint8_t* in, uint8_t* out, int n);

// The corner response of every interior pixel of a w x h grey picture into map (the border
// is 0); returns the largest response, at least 0.
int32_t CornerResponseMap(const uint8_t* grey, int64_t w, int64_t h, int16_t* map);
// The local maxima at or above threshold of the map (largest value maxValue), strongest
// first, equal strengths in row order; beyond 80 the weakest strengths are cut, keeping ties.
// The map entries of maxima are raised by maxValue. False when there is none.
bool CollectCornerCandidates(int16_t* map, int64_t w, int64_t h, int32_t maxValue,
                             int32_t threshold, std::vector<CornerCandidate>* out);
// The candidates in order, each kept unless a kept one lies within spacing in both
// directions, up to maxCount; returns how many were written.
int SelectSpacedCorners(const CornerCandidate* candidates, int64_t n, int32_t spacing, int maxCount,
                        tagPOINT* out);

}  // namespace stitch

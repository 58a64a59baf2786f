// Warping: one photo resampled from its pyramid level onto the canvas pixels its outline
// covers, by inverse mapping and a bilinear sample with 8-bit weights, through the photo's
// colour tables and, for some styles, shifted by its brightness offset.
#pragma once

#include <cstdint>

#include "EngineState.h"
#include "StitchEngine.h"

namespace stitch {

class CImage;
class CMask;
class CStitchOptions;
class ImageOutline;
struct CStitchElement;

// A locked 24-bit source bitmap, rows in storage order.
struct WarpSource {
    const uint8_t* bits = nullptr;
    int64_t stride = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// The bilinear sample at photo position (u, v) (u along a stored row, v across the rows, in
// pixels from the first one); false, and nothing written, where the position has no 2 x 2
// neighbourhood in the photo or is not a number. tables: blue, green, red (none: identity);
// offset: added to every channel before clamping.
bool SampleBilinear(const WarpSource& source, double u, double v, const uint8_t (*tables)[256],
                    int64_t offset, uint8_t out[3]);

// The rectangles of the planar feather (canvas pixels).
struct PlanarFeatherRects {
    tagRECT rect;   // in: the photo's outline bounds; out: clipped to the outer rectangle
    tagRECT outer;  // where the photo may write
    tagRECT inner;  // where it writes without fading in
};

// What the warpers read of the compositing job.
struct WarpJob {
    int64_t level = 0;
    double radius = 0.0;                     // R of the cylinder or sphere, canvas pixels
    const ImageOutline* outlines = nullptr;  // one per grid cell, row-major
    const double* ringAxis = nullptr;        // the ring's closing axis (ring only)
    tagRECT output{0, 0, 0, 0};              // the canvas rectangle
    CStitchOptions* options = nullptr;
};

class CImageWarp {
  public:
    explicit CImageWarp(const WarpJob& job) : m_job(job) {}

    // The projective warpers: source is the element's level bitmap, attached and locked by
    // the caller; k its cell index. They create warped (24-bit, the outline's bounds, filled
    // with the background colour, left locked, locked set to true once locked) and mask (the
    // coverage, same size), both the caller's on every path. Progress reports run over
    // [progress.From(), progress.To()] of the series. 0, -1 cancelled, -2 image or mask not
    // created, -3 source or outline unusable.
    int64_t WarpCylindrical(CImage& source, const CStitchElement& element, int64_t k,
                            CImage& warped, CMask& mask, bool& locked,
                            const CProgress& progress) const;
    int64_t WarpColumn(CImage& source, const CStitchElement& element, int64_t k, CImage& warped,
                       CMask& mask, bool& locked, const CProgress& progress) const;
    int64_t WarpGrid(CImage& source, const CStitchElement& element, int64_t k, CImage& warped,
                     CMask& mask, bool& locked, const CProgress& progress) const;

    // The feather rectangles of element (column, row) for the planar warper; rects.rect
    // starts as the element's outline bounds.
    void PlanarFeather(const CStitchElement& element, int64_t column, int64_t row,
                       PlanarFeatherRects* rects) const;
    // Warps the element straight into the locked canvas (origin job.output), fading in over
    // the photos already there inside the feather bands. 0, -1, -2 (bitmap not attachable),
    // -3 (level not obtained). The level is released on every path.
    int64_t WarpBlendPlanar(CStitchElement& element, int64_t column, int64_t row,
                            const PlanarFeatherRects& rects, CImage& canvas, CMask& canvasMask,
                            const CProgress& progress) const;

  private:
    enum class Mapping { kCylinder, kRing, kColumn, kSphere };
    int64_t WarpProjective(Mapping mapping, CImage& source, const CStitchElement& element,
                           int64_t k, CImage& warped, CMask& mask, bool& locked,
                           const CProgress& progress) const;

    WarpJob m_job;
};

}  // namespace stitch

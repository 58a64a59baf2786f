// Warping: one photo resampled from its pyramid level onto the canvas pixels its outline
// covers, by inverse mapping and a bilinear sample with 8-bit weights, through the photo's
// colour tables and, for some styles, shifted by its brightness offset.
#pragma once

#include <algorithm>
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
inline bool SampleBilinear(const WarpSource& source, double u, double v,
                           const uint8_t (*tables)[256], int64_t offset, uint8_t out[3]) {
    // Also refuses NaN, and keeps the rounding below within range.
    if (!(u >= 0.0 && v >= 0.0)) return false;
    if (!(u < static_cast<double>(source.width) && v < static_cast<double>(source.height))) {
        return false;
    }
    const int64_t ix = RoundHalfEven(u - 0.5), iy = RoundHalfEven(v - 0.5);
    // The last column and row are never the top-left sample.
    if (ix < 0 || ix > source.width - 2 || iy < 0 || iy > source.height - 2) return false;
    const int64_t fx = RoundHalfEven((u - static_cast<double>(ix)) * 256.0 - 0.5);
    const int64_t fy = RoundHalfEven((v - static_cast<double>(iy)) * 256.0 - 0.5);
    // 8-bit weights: every sum below fits 32 bits.
    const int32_t ifx = static_cast<int32_t>(fx), ify = static_cast<int32_t>(fy);
    const int32_t w00 = (256 - ifx) * (256 - ify), w10 = ifx * (256 - ify);
    const int32_t w01 = (256 - ifx) * ify, w11 = ifx * ify;
    const uint8_t* p00 = source.bits + iy * source.stride + ix * 3;
    const uint8_t* p01 = p00 + source.stride;
    const int32_t shift = static_cast<int32_t>(std::clamp<int64_t>(offset, -256, 256));
    for (int ch = 0; ch < 3; ++ch) {
        int32_t a = p00[ch], b = p00[3 + ch], c = p01[ch], d = p01[3 + ch];
        if (tables) {
            a = tables[ch][a];
            b = tables[ch][b];
            c = tables[ch][c];
            d = tables[ch][d];
        }
        const int32_t value = ((a * w00 + b * w10 + c * w01 + d * w11) >> 16) + shift;
        out[ch] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
    return true;
}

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

/*
 * Fills canvas pixels by inverse mapping: for a canvas position inside a photo's outline it works
 * out the matching point in the photo and samples there bilinearly. The cylinder, ring, column and
 * sphere mappings share WarpProjective, which fills a bitmap the size of the photo's bounds and a
 * mask of the pixels hit, in parallel lines. The planar path takes two steps: PlanarFeather
 * derives cut and fade rectangles from the neighbours, then WarpBlendPlanar mixes the photo
 * straight into the shared canvas. Both paths read the outlines and level in m_job, so the layout
 * must be finished first.
 */
#include "Warp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Image.h"
#include "ImagePyramid.h"
#include "Mask.h"
#include "Mat3.h"
#include "Projection.h"
#include "StitchLayout.h"
#include "StitchOptions.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

// Reports at the start of line i of n over [from, to]; true when cancelled.
bool ReportLine(const CProgress& progress, int64_t i, int64_t n) {
    return progress.ReportAbsolute(progress.From() + (i * (progress.To() - progress.From())) / n);
}

// The level bitmap of a photo, attached and locked for one planar warp; given back on every
// path.
class LevelHold {
  public:
    LevelHold(CImagePyramid& pyramid, int level) : m_pyramid(pyramid), m_level(level) {}
    ~LevelHold() {
        // The order matters: the lock goes first, then the image lets go of the block, and only
        // then does the pyramid get the level back.
        if (m_locked) m_image.Unlock();
        m_image.Detach();
        m_pyramid.ReleaseLevel(m_level);
    }
    // A copy would release the same level a second time.
    LevelHold(const LevelHold&) = delete;
    LevelHold& operator=(const LevelHold&) = delete;

    // kStitchOk, -3 when the level is not obtained, -2 when it cannot be attached or locked.
    int64_t Open() {
        DIB* block = m_pyramid.GetLevel(m_level);
        if (!block) return kStitchUnobtainable;
        if (m_image.Attach(block) != kImageOk) return kStitchNoMemory;
        if (m_image.Lock() != kImageOk) return kStitchNoMemory;
        // Set before the depth check, so that a level refused for its bit depth is still unlocked
        // by the destructor.
        m_locked = true;
        return m_image.Header()->bitCount == 24 ? kStitchOk : kStitchNoMemory;
    }
    CImage& Image() { return m_image; }

  private:
    CImagePyramid& m_pyramid;
    int m_level;
    CImage m_image;
    bool m_locked = false;
};

}  // namespace

int64_t CImageWarp::WarpCylindrical(CImage& source, const CStitchElement& element, int64_t k,
                                    CImage& warped, CMask& mask, bool& locked,
                                    const CProgress& progress) const {
    // Only the ring mapping reads the outline's colAngles and m_job.ringAxis; every other style
    // coming through here is warped as a plain cylinder.
    const Mapping mapping =
        m_job.options->grid.style == kStyleRing ? Mapping::kRing : Mapping::kCylinder;
    return WarpProjective(mapping, source, element, k, warped, mask, locked, progress);
}

int64_t CImageWarp::WarpColumn(CImage& source, const CStitchElement& element, int64_t k,
                               CImage& warped, CMask& mask, bool& locked,
                               const CProgress& progress) const {
    return WarpProjective(Mapping::kColumn, source, element, k, warped, mask, locked, progress);
}

int64_t CImageWarp::WarpGrid(CImage& source, const CStitchElement& element, int64_t k,
                             CImage& warped, CMask& mask, bool& locked,
                             const CProgress& progress) const {
    return WarpProjective(Mapping::kSphere, source, element, k, warped, mask, locked, progress);
}

// Walks the outline's spans, turns each canvas point's ray into the photo's frame and samples the
// photo there. The source must already be locked. locked becomes true as soon as warped is locked
// and stays so on later failure or cancel, which tells the caller that warped still has to be
// unlocked.
int64_t CImageWarp::WarpProjective(Mapping mapping, CImage& source, const CStitchElement& element,
                                   int64_t k, CImage& warped, CMask& mask, bool& locked,
                                   const CProgress& progress) const {
    if (progress.ReportAbsolute(progress.From())) return kStitchCancelled;
    const CStitchOptions& opts = *m_job.options;
    const ImageOutline& outline = m_job.outlines[k];
    const tagRECT b = outline.bounds;
    const int64_t bw = b.right - b.left, bh = b.bottom - b.top;
    if (bw <= 0 || bh <= 0 || !source.Bits() || source.Header()->bitCount != 24) {
        return kStitchUnobtainable;
    }
    const WarpSource src{source.Bits(), source.Stride(), source.Header()->width,
                         source.Header()->height};

    if (warped.Create(bw, bh, 24) != kImageOk) return kStitchNoMemory;
    if (warped.Lock() != kImageOk) {
        warped.Destroy();
        return kStitchNoMemory;
    }
    locked = true;
    // Pixels outside the spans, behind the camera or off the photo are never written below, so
    // they keep this colour and a clear mask bit.
    warped.FillColor(opts.backgroundColor);
    try {
        mask.Create(bw, bh);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }

    const CProjection projection(opts.grid.style, opts.outputType);
    // The focal length is in full-size pixels, so it shrinks with the level: 1000 at a scale of 4
    // becomes 250.
    const double f = opts.focal / static_cast<double>(LevelScale(static_cast<int>(m_job.level)));
    const double radius = m_job.radius;
    const double* m = element.rotation;
    const bool vertical = mapping == Mapping::kColumn;
    // Only the ring gets the exposure offset on the cylinder (the grid never comes here).
    const bool withOffset = (mapping == Mapping::kRing || mapping == Mapping::kCylinder) &&
                            (opts.grid.style == kStyleRing || opts.grid.style == kStyleGrid);
    const int64_t offset = withOffset ? element.brightnessOffset : 0;
    // Projected photo coordinates are relative to the image centre, and these halves move them to
    // pixel indices: a width of 101 has its centre at 50, a width of 100 at 49.5.
    const double halfW = static_cast<double>(src.width - 1) * 0.5;
    const double halfH = static_cast<double>(src.height - 1) * 0.5;
    if (mapping == Mapping::kRing) ENGINE_ASSERT(m_job.ringAxis != nullptr);

    // Outer lines are columns (rows for the vertical column), inner the outline's span.
    const int64_t first = vertical ? b.top : b.left;
    const int64_t n = vertical ? bh : bw;
    const int64_t innerLow = vertical ? b.left : b.top;
    // Made inclusive, because the bounds exclude their right and bottom edges while spans include
    // their max.
    const int64_t innerHigh = (vertical ? b.right : b.bottom) - 1;
    // Lines are warped in parallel blocks, each block after its lines' reports, so the host
    // sees the same reports and a cancel stops at the same one. Lines of a block start at a
    // multiple of 8: no two threads write the same byte of the mask.
    const auto warpLine = [&](int64_t i) {
        const int64_t line = first + i;
        const OutlineSpan span = vertical ? outline.rowSpans[line] : outline.colSpans[line];
        if (span.Empty()) return;
        // The clamp keeps every written pixel inside warped, whose size comes from the bounds and
        // not from the spans.
        const int64_t from = std::max(span.min, innerLow), to = std::min(span.max, innerHigh);
        const double theta = static_cast<double>(line) / radius;
        const double side = radius * std::sin(theta), forward = -radius * std::cos(theta);
        // Ring: the drift angle runs linearly along the column between its end angles; the
        // turn is advanced by one step per row (turns about one axis add up).
        double step = 0.0;
        double turn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, stepTurn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (mapping == Mapping::kRing) {
            const ColumnAngles angles = outline.colAngles[line];
            const double d = angles.atMax - angles.atMin;
            // A difference under 0.01 leaves step at 0 and the whole column uses the atMin turn.
            // The second test avoids dividing by zero on a one-row span.
            if (std::fabs(d) >= 0.01 && span.max != span.min) {
                step = d / static_cast<double>(span.max - span.min);
            }
            // Starts at the clamped row, not at the span's top: angles 0.10 to 0.30 over rows 100
            // to 300 give a step of 0.001, so a column clamped to row 150 begins at 0.15.
            AxisAngleToMat3(turn, m_job.ringAxis,
                            angles.atMin + static_cast<double>(from - span.min) * step);
            AxisAngleToMat3(stepTurn, m_job.ringAxis, step);
        }
        // The cylinder's and the column's rays turned into the photo's frame (m^T ray) differ
        // along the line in one coordinate only: the other two products are the line's, summed
        // in the order the projection sums them, so every value comes out the same.
        const double* along = vertical ? m : m + 3;
        double fixedPart[3], farPart[3];
        for (int c = 0; c < 3; ++c) {
            fixedPart[c] = (vertical ? m[3 + c] : m[c]) * side;
            farPart[c] = m[6 + c] * forward;
        }
        const auto turnedRay = [&](double t, Point3* photo) {
            double q[3];
            for (int c = 0; c < 3; ++c) {
                q[c] = (vertical ? along[c] * t + fixedPart[c] : fixedPart[c] + along[c] * t) +
                       farPart[c];
            }
            // In front of the camera only, as the projection has it.
            if (!(q[2] < 0.0)) return false;
            // Perspective division with the camera looking along negative z: q = (100, 50, -1000)
            // and f = 800 give x = 80, y = 40.
            photo->x = -f * q[0] / q[2];
            photo->y = -f * q[1] / q[2];
            return std::isfinite(photo->x) && std::isfinite(photo->y);
        };
        for (int64_t j = from; j <= to; ++j) {
            const double t = static_cast<double>(j);
            Point3 photo{0.0, 0.0, f};
            bool inFront = false;
            switch (mapping) {
                case Mapping::kCylinder:
                    inFront = turnedRay(t, &photo);
                    break;
                case Mapping::kRing:
                    inFront = CProjection::ProjectTurnedBack({side, t, forward}, m, turn, &photo);
                    // Advanced after the row is projected and before the skip below, so that rows
                    // without a hit still move the turn on and later rows keep their own angle.
                    if (step != 0.0) {
                        double next[9];
                        Mat3Copy(Mat3Mul(next, turn, stepTurn), turn);
                    }
                    break;
                case Mapping::kColumn:
                    inFront = turnedRay(t, &photo);
                    break;
                case Mapping::kSphere:
                    inFront =
                        projection.PanoToImage({static_cast<double>(line), t, radius}, m, &photo);
                    break;
            }
            if (!inFront) continue;
            // The column mapping runs its lines along rows, so the two loop variables swap roles
            // here.
            const int64_t x = vertical ? j : line, y = vertical ? line : j;
            uint8_t* px = warped.Row(y - b.top) + (x - b.left) * 3;
            if (SampleBilinear(src, photo.x + halfW, photo.y + halfH, element.colourTables, offset,
                               px)) {
                mask.SetBit(y - b.top, x - b.left, true);
            }
        }
    };
    // A true result means a report was cancelled; warped and mask may then be only partly filled.
    if (ParallelAfterReports(
            m_job.options, n, 8, [&](int64_t i) { return ReportLine(progress, i, n); },
            [&](int64_t from, int64_t to) {
                for (int64_t i = from; i < to; ++i) warpLine(i);
            })) {
        return kStitchCancelled;
    }
    if (progress.ReportAbsolute(progress.To())) return kStitchCancelled;
    return kStitchOk;
}

// On entry rects->rect must hold the photo's own canvas rectangle; on return it is clipped to
// outer. outer is the cut including the fade band, and inner is outer less one band on each side.
void CImageWarp::PlanarFeather(const CStitchElement& element, int64_t column, int64_t row,
                               PlanarFeatherRects* rects) const {
    CStitchOptions& opts = *m_job.options;
    const int64_t s = LevelScale(static_cast<int>(m_job.level));
    const int64_t w = element.pyramid.width / s, h = element.pyramid.height / s;
    const bool grid = opts.grid.style == kStyleGrid;
    auto bounds = [&](int64_t c, int64_t r) -> const tagRECT& {
        return m_job.outlines[opts.grid.cols * r + c].bounds;
    };
    tagRECT& k = rects->rect;
    tagRECT& o = rects->outer;
    // Stands for a side without a neighbour: far enough out that clipping has no effect, yet with
    // room to add a band or 1 within 32 bits.
    constexpr int64_t kFar = 1073741823;
    int64_t bl = 1, br = 1, bt = 1, bb = 1;
    // Each photo is cut half-way into its overlaps and fades in over about 1/20 of the
    // smaller photo's extent.
    if (const CStitchElement* left = opts.Element(column - 1, row)) {
        // The band is centred on the middle of the overlap. With both photos 400 wide, q = 10 and
        // bl = 21; a left neighbour ending at 500 and this photo starting at 300 meet at 400, so
        // outer starts at 390 and inner at 411.
        const int64_t q = std::min(w, left->pyramid.width / s) / 40;
        bl = 2 * q + 1;
        o.left = (bounds(column - 1, row).right + k.left) / 2 - q;
    } else {
        o.left = -kFar;
    }
    if (const CStitchElement* right = opts.Element(column + 1, row)) {
        br = 2 * (std::min(w, right->pyramid.width / s) / 40) + 1;
        // Outside the grid style this ends on the last column of the right neighbour's fade band:
        // a middle of 600 and br = 21 give 610, while that neighbour's outer starts at 590. The
        // grid reaches further, to 642.
        o.right = (bounds(column + 1, row).left + k.right) / 2 + (grid ? 2 * br : br / 2);
    } else {
        o.right = kFar;
    }
    if (const CStitchElement* up = opts.Element(column, row - 1)) {
        const int64_t hl = std::min(h, up->pyramid.height / s);
        bt = 2 * (hl / 40) + 1;
        o.top = (bounds(column, row - 1).bottom + k.top) / 2 - hl / 40;
    } else {
        o.top = -kFar;
    }
    if (const CStitchElement* down = opts.Element(column, row + 1)) {
        bb = 2 * (std::min(h, down->pyramid.height / s) / 40) + 1;
        o.bottom = (bounds(column, row + 1).top + k.bottom) / 2 + (grid ? 2 * bb : bb / 2);
    } else {
        o.bottom = kFar;
    }
    rects->inner = {o.left + bl, o.top + bt, o.right - br, o.bottom - bb};
    // Clipping comes last because the middles above need the unclipped edges. outer includes its
    // right and bottom edge and rect does not, hence the + 1.
    k.left = std::max(k.left, o.left);
    k.right = std::min(k.right, o.right + 1);
    k.top = std::max(k.top, o.top);
    k.bottom = std::min(k.bottom, o.bottom + 1);
}

// Blends one photo into the locked canvas. It fades only along its left and upper bands, so the
// left and upper neighbours must be blended before it.
int64_t CImageWarp::WarpBlendPlanar(CStitchElement& element, int64_t column, int64_t row,
                                    const PlanarFeatherRects& rects, CImage& canvas,
                                    CMask& canvasMask, const CProgress& progress) const {
    if (progress.ReportAbsolute(progress.From())) return kStitchCancelled;
    LevelHold level(element.pyramid, static_cast<int>(m_job.level));
    if (const int64_t code = level.Open(); code != kStitchOk) return code;
    if (!canvas.Bits()) return kStitchNoMemory;
    CImage& image = level.Image();
    const WarpSource src{image.Bits(), image.Stride(), image.Header()->width,
                         image.Header()->height};
    const int64_t canvasW = canvas.Header()->width, canvasH = canvas.Header()->height;
    const ImageOutline& outline = m_job.outlines[m_job.options->grid.cols * row + column];
    const tagRECT& k = rects.rect;
    const tagRECT& o = rects.outer;
    const tagRECT& in = rects.inner;

    const double* m = element.rotation;
    // Determinant of the 2 x 2 part of the photo-to-canvas transform, with m[2] and m[5] as the
    // shift. It must not be zero, since each pixel divides by it.
    const double det = m[0] * m[4] - m[1] * m[3];
    // Weight gained per pixel, with 256 as full: a band of 21 gives 12, so the weight climbs from
    // 0 to 240 across it and is 256 beyond.
    const int64_t gx = 256 / std::max<int64_t>(in.left - o.left, 1);
    const int64_t gy = 256 / std::max<int64_t>(in.top - o.top, 1);
    const int64_t n = k.right - k.left;
    for (int64_t i = 0; i < n; ++i) {
        if (ReportLine(progress, i, n)) return kStitchCancelled;
        const int64_t x = k.left + i;
        // The rectangle may reach columns for which the outline has no span, and indexing those
        // would trip the assertion.
        if (!outline.colSpans.Contains(x)) continue;
        const OutlineSpan span = outline.colSpans[x];
        const int64_t from = std::max(span.min, o.top), to = std::min(span.max, o.bottom);
        const int64_t cx = x - m_job.output.left;
        // An empty span has its min above its max and is dropped here as well.
        if (from > to || cx < 0 || cx >= canvasW) continue;
        const int64_t ax = (x - o.left) * gx;
        int64_t ay = (from - o.top) * gy;
        const double dx = static_cast<double>(x) - m[2];
        // ay advances in the loop header so that it stays in step with y when a row is skipped.
        for (int64_t y = from; y <= to; ++y, ay += gy) {
            const int64_t cy = y - m_job.output.top;
            if (cy < 0 || cy >= canvasH) continue;
            const double dy = static_cast<double>(y) - m[5];
            // Inverts the transform for this pixel: with scale 2 and shift (100, 50), canvas point
            // (120, 60) has dx = 20, dy = 10, det = 4 and comes from photo point (10, 5).
            const double u = (m[4] * dx - m[1] * dy) / det;
            const double v = (m[0] * dy - m[3] * dx) / det;
            uint8_t sample[3];
            if (!SampleBilinear(src, u, v, nullptr, element.brightnessOffset, sample)) continue;
            uint8_t* px = canvas.Row(cy) + cx * 3;
            // Where nothing lies underneath, the photo goes in at full weight even inside a band.
            // Where the two bands cross, the left one decides.
            const bool covered = canvasMask.GetBit(cy, cx);
            // Fade in over the photos already there inside the left and upper bands.
            const int64_t weight = covered && x < in.left ? ax : covered && y < in.top ? ay : 256;
            for (int ch = 0; ch < 3; ++ch) {
                // Fixed-point mix: weight 64 over an old value of 200 with a sample of 100 gives
                // (200 * 192 + 100 * 64) >> 8 = 175.
                px[ch] = static_cast<uint8_t>((px[ch] * (256 - weight) + sample[ch] * weight) >> 8);
            }
            // A smaller weight occurs only on covered pixels, whose bit is already set.
            if (weight == 256) canvasMask.SetBit(cy, cx, true);
        }
    }
    if (progress.ReportAbsolute(progress.To())) return kStitchCancelled;
    return kStitchOk;
}

}  // namespace stitch

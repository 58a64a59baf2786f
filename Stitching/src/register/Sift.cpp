/*
 * Finds keypoints that survive changes of scale and rotation, and describes each by a histogram of
 * gradients around it. SiftCreate makes the grey copy and picks the octaves; SiftDetect then
 * blurs, subtracts neighbouring levels, finds and refines extrema, and gives each survivor its
 * orientations and descriptors. The stages share the octave buffers and one gradient buffer that
 * holds a single octave at a time. The grey copy is released once the blurred levels exist, so
 * detection can get past that point once per object. A progress callback can cancel the work
 * between steps.
 */
#include "Sift.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "EngineState.h"

namespace stitch {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Has to equal 2 * kKernelRadius + 1. The length is the same for every sigma, so a wide Gaussian
// is cut off five samples from its centre.
constexpr int kKernelTaps = 11;
constexpr int kKernelRadius = 5;
// Grey values run from 0 to 1, so this is about 0.64 of one step in 255.
constexpr float kPeakThreshold = 0.0025f;
constexpr double kEdgeScoreLimit = 12.1;  // (r + 1)^2 / r for an edge ratio r of 10
constexpr int kBorder = 5;                // extrema are searched this far inside an octave
// Also the size of the angle array that Detect passes to Orientations.
constexpr int kMaxOrientations = 4;
// Larger pictures would overflow the doubled octave's sample count.
constexpr int64_t kMaxSide = int64_t{1} << 14;

// Stores a real angle as a float in [0, 2 pi); rounding may land on 2 pi itself.
float WrapAngle(double a) {
    // Adding one turn is enough for results of atan2, which start at -pi: -pi / 2 becomes 3 pi /
    // 2.
    if (a < 0.0) a += kTwoPi;
    return static_cast<float>(a);
}

// Index of a histogram bin for an angle in [0, 2 pi]; an angle that rounds up to 2 pi falls
// into the first bin.
int AngleBin(double angle, int bins) {
    // With 8 bins, pi gives bin 4, while 2 pi gives 8, which the remainder brings back to 0.
    int b = static_cast<int>(std::floor(bins * angle / kTwoPi));
    b %= bins;
    return b < 0 ? b + bins : b;
}

// Solves the 3 x 3 system a x = b by Gaussian elimination with partial pivoting; a pivot of
// magnitude below 1e-10 gives x = 0.
void Solve3(double a[3][3], double b[3], double x[3]) {
    // Elimination overwrites a and b, so callers must not need them afterwards.
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r) {
            // Dividing by the largest remaining entry of the column keeps rounding errors small.
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        if (std::fabs(a[pivot][col]) < 1e-10) {
            x[0] = x[1] = x[2] = 0.0;
            return;
        }
        if (pivot != col) {
            for (int c = 0; c < 3; ++c) std::swap(a[col][c], a[pivot][c]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < 3; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < 3; ++c) a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    // Back substitution from the last row reads just the diagonal and the entries above it.
    for (int r = 2; r >= 0; --r) {
        double v = b[r];
        for (int c = r + 1; c < 3; ++c) v -= a[r][c] * x[c];
        x[r] = v / a[r][r];
    }
}

// A keypoint's position in the samples of its octave and the nearest sample.
struct OctavePosition {
    // Refined positions are in source pixels, and ldexp by -o converts them: x = 100 lies at
    // sample 200 in octave -1 and at 50 in octave 1.
    double px, py;
    int xi, yi;
    explicit OctavePosition(const SiftCandidate& c)
        : px(std::ldexp(static_cast<double>(c.fx), -c.o)),
          py(std::ldexp(static_cast<double>(c.fy), -c.o)),
          xi(static_cast<int>(std::trunc(px + 0.5))),
          yi(static_cast<int>(std::trunc(py + 0.5))) {}
};

// Calls visit(offset x, offset y, sample index) for the samples within win of the nearest
// sample that lie inside the octave's interior, where gradients exist.
template <class Visit>
void ForEachWindowSample(const OctavePosition& at, int win, int w, int h, Visit visit) {
    for (int dy = -win; dy <= win; ++dy) {
        const int y = at.yi + dy;
        if (y < 1 || y > h - 2) continue;
        for (int dx = -win; dx <= win; ++dx) {
            const int x = at.xi + dx;
            if (x < 1 || x > w - 2) continue;
            // Offsets are measured from the unrounded position, so weights follow the subpixel
            // centre: with px = 10.3, sample 10 has offset -0.3.
            visit(x - at.px, y - at.py, static_cast<int64_t>(y) * w + x);
        }
    }
}

}  // namespace

// Both descriptors must have the same length. Differences are taken as signed values, and their
// squares are at most 255 * 255.
uint32_t Keypoint::distSquared(const Keypoint* k) const {
    ENGINE_ASSERT_MSG(itsOriFV.size() == k->itsOriFV.size(),
                      "itsOriFV.size() == k->itsOriFV.size()");
    uint32_t d = 0;
    for (size_t i = 0; i < itsOriFV.size(); ++i) {
        const int32_t diff = static_cast<int32_t>(itsOriFV[i]) - k->itsOriFV[i];
        d += static_cast<uint32_t>(diff * diff);
    }
    return d;
}

// Doubles the width and writes the result transposed, as 2w rows of h samples. A second call on
// that output doubles the other direction and restores the orientation. A row 1, 3 becomes 1, 2,
// 3, 3, since the last sample has no right neighbour to average with.
void UpsampleRows(float* dst, const float* src, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const float* row = src + static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float a = row[x];
            const float b = x + 1 < w ? row[x + 1] : a;
            dst[static_cast<int64_t>(2 * x) * h + y] = a;
            dst[static_cast<int64_t>(2 * x + 1) * h + y] = 0.5f * (a + b);
        }
    }
}

// Filters along rows and writes columns, so a second pass with swapped sizes filters the other
// direction. dst must not overlap src, because source samples are still read after the first
// writes.
void ConvolveRowsTransposed(float* dst, const float* src, int w, int h, const float* kernel) {
    for (int y = 0; y < h; ++y) {
        const float* row = src + static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int t = 0; t < kKernelTaps; ++t) {
                // Positions outside the row take the value of the edge sample.
                const int xs = std::clamp(x + t - kKernelRadius, 0, w - 1);
                acc += kernel[t] * row[xs];
            }
            dst[static_cast<int64_t>(x) * h + y] = acc;
        }
    }
}

// dst and src may be the same buffer: the first pass has written all of scratch before the second
// touches dst. scratch needs w * h samples.
void GaussianBlur(float* dst, const float* src, float* scratch, int w, int h, double sigma) {
    float kernel[kKernelTaps];
    double weights[kKernelTaps];
    double sum = 0.0;
    for (int i = 0; i < kKernelTaps; ++i) {
        const double d = i - kKernelRadius;
        weights[i] = std::exp(-d * d / (2.0 * sigma * sigma));
        sum += weights[i];
    }
    // Dividing by the sum makes up for the cut-off tails, so a flat area keeps its value.
    for (int i = 0; i < kKernelTaps; ++i) kernel[i] = static_cast<float>(weights[i] / sum);
    ConvolveRowsTransposed(scratch, src, w, h, kernel);
    ConvolveRowsTransposed(dst, scratch, h, w, kernel);
}

int64_t SIFTObject::SetImage(const SiftImage* image) {
    if (!image || !image->pixels) return kStitchNoMemory;
    if (image->flag != 0) return kStitchUnobtainable;
    // The size test comes before any narrowing or multiplication, so the casts and the sample
    // count below stay in range.
    if (image->width <= 0 || image->height <= 0 || image->width > kMaxSide ||
        image->height > kMaxSide || image->stride < 3 * image->width) {
        return kStitchUnobtainable;
    }
    width = static_cast<int32_t>(image->width);
    height = static_cast<int32_t>(image->height);
    try {
        grey.assign(static_cast<size_t>(image->width * image->height), 0.0f);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    for (int64_t y = 0; y < image->height; ++y) {
        const uint8_t* p = image->pixels + y * image->stride;
        float* out = grey.data() + y * image->width;
        for (int64_t x = 0; x < image->width; ++x, p += 3) {
            // Pixels are stored blue, green, red. The weights add up to 1, which gives a range of
            // 0 to 1, and the row padding of the source is dropped.
            out[x] = static_cast<float>((0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]) / 255.0);
        }
    }
    return kStitchOk;
}

// Needs the size stored by SetImage. A shorter side of 300 gives log2Floor 8 and three octaves, -1
// to 1; a shorter side of 16 gives octave -1 alone.
void SIFTObject::SetDefaultParams() {
    const int smallest = std::min(width, height);
    const int log2Floor = smallest > 0 ? static_cast<int>(std::floor(std::log2(smallest))) : 0;
    ssParam.O = std::clamp(log2Floor - 3, 1, 3);
    ssParam.S = 3;
    ssParam.omin = -1;
    ssParam.omax = ssParam.O - 2;
    // Levels -1 to 4 are six blurred pictures and five differences. The differences 0 to 2 have a
    // neighbour on both sides and are the ones searched for extrema.
    ssParam.smin = -1;
    ssParam.smax = 4;
    ssParam.sigma0 = 1.6f;
    ssParam.sigman = 0.5f;
}

int SIFTObject::GetOctaveWidth(int o) const {
    ENGINE_ASSERT_MSG(ssParam.omin <= o && o < ssParam.omin + ssParam.O,
                      "ssParam.omin <= o && o < ssParam.omin + ssParam.O");
    // A width of 301 is 602 samples in octave -1 and 150 in octave 1, where the odd column is
    // dropped.
    return o < 0 ? width << -o : width >> o;
}

int SIFTObject::GetOctaveHeight(int o) const {
    ENGINE_ASSERT_MSG(ssParam.omin <= o && o < ssParam.omin + ssParam.O,
                      "ssParam.omin <= o && o < ssParam.omin + ssParam.O");
    return o < 0 ? height << -o : height >> o;
}

float* SIFTObject::GetLevel(int o, int s) {
    ENGINE_ASSERT_MSG(ssParam.omin <= o && o < ssParam.omin + ssParam.O,
                      "ssParam.omin <= o && o < ssParam.omin + ssParam.O");
    ENGINE_ASSERT_MSG(ssParam.smin <= s && s <= ssParam.smax,
                      "ssParam.smin <= s && s <= ssParam.smax");
    const int64_t size = static_cast<int64_t>(GetOctaveWidth(o)) * GetOctaveHeight(o);
    // The levels of an octave lie back to back, starting with smin.
    return octaves[static_cast<size_t>(o - ssParam.omin)].data() + (s - ssParam.smin) * size;
}

// Difference s is level s + 1 minus level s, so smax itself is not a valid index here.
float* SIFTObject::GetDoG(int o, int s) {
    ENGINE_ASSERT_MSG(ssParam.omin <= o && o < ssParam.omin + ssParam.O,
                      "ssParam.omin <= o && o < ssParam.omin + ssParam.O");
    ENGINE_ASSERT_MSG(ssParam.smin <= s && s < ssParam.smax,
                      "ssParam.smin <= s && s < ssParam.smax");
    const int64_t size = static_cast<int64_t>(GetOctaveWidth(o)) * GetOctaveHeight(o);
    return differences[static_cast<size_t>(o - ssParam.omin)].data() + (s - ssParam.smin) * size;
}

// The buffer alternates a plane of magnitudes and a plane of angles per level, starting at smin +
// 1. Plane sizes follow m_gradientOctave, so the result is valid only after ComputeGradients for
// that octave.
float* SIFTObject::Magnitudes(int s) {
    const int64_t size =
        static_cast<int64_t>(GetOctaveWidth(m_gradientOctave)) * GetOctaveHeight(m_gradientOctave);
    return gradients.data() + 2 * (s - ssParam.smin - 1) * size;
}

float* SIFTObject::Angles(int s) {
    return Magnitudes(s) + static_cast<int64_t>(GetOctaveWidth(m_gradientOctave)) *
                               GetOctaveHeight(m_gradientOctave);
}

int64_t SIFTObject::AllocateScaleSpace() {
    const SiftScaleSpaceParams& p = ssParam;
    try {
        const int64_t w0 = GetOctaveWidth(p.omin);
        const int64_t h0 = GetOctaveHeight(p.omin);
        // With levels -1 to 4 this is six planes, magnitude and angle for three levels. They are
        // sized for the first octave, the largest, and the later ones reuse them.
        gradients.assign(static_cast<size_t>((2 * (p.smax - p.smin) - 4) * w0 * h0), 0.0f);
        octaves.resize(static_cast<size_t>(p.O));
        differences.resize(static_cast<size_t>(p.O));
        for (int o = p.omin; o <= p.omax; ++o) {
            const int64_t size = static_cast<int64_t>(GetOctaveWidth(o)) * GetOctaveHeight(o);
            octaves[static_cast<size_t>(o - p.omin)].assign(
                static_cast<size_t>((p.smax - p.smin + 1) * size), 0.0f);
            differences[static_cast<size_t>(o - p.omin)].assign(
                static_cast<size_t>((p.smax - p.smin) * size), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        FreeScaleSpace();
        return kStitchNoMemory;
    }
    return kStitchOk;
}

void SIFTObject::FreeScaleSpace() {
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<std::vector<float>>().swap(octaves);
    std::vector<std::vector<float>>().swap(differences);
    std::vector<float>().swap(gradients);
}

// The callback asks for a stop by setting m_cancel through the pointer. Without a callback nothing
// can cancel.
bool SIFTObject::Report(int64_t percent) {
    if (!progress) return false;
    progress(percent, &m_cancel, progressContext);
    return m_cancel != 0;
}

void SIFTObject::ComputeGradients(int o) {
    // Candidates arrive grouped by octave, so this cache avoids recomputing the planes for every
    // keypoint.
    if (m_gradientOctave == o) return;
    // Set before the planes are fetched, because Magnitudes and Angles take their size from it.
    m_gradientOctave = o;
    const int w = GetOctaveWidth(o);
    const int h = GetOctaveHeight(o);
    for (int s = ssParam.smin + 1; s <= ssParam.smax - 2; ++s) {
        const float* level = GetLevel(o, s);
        float* mag = Magnitudes(s);
        float* ang = Angles(s);
        // The outermost samples are not written and may hold leftovers of another octave.
        // ForEachWindowSample skips them.
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                const int64_t i = static_cast<int64_t>(y) * w + x;
                const float gx = 0.5f * (level[i + 1] - level[i - 1]);
                const float gy = 0.5f * (level[i + w] - level[i - w]);
                mag[i] = std::sqrt(gx * gx + gy * gy);
                ang[i] = WrapAngle(std::atan2(static_cast<double>(gy), static_cast<double>(gx)));
            }
        }
    }
}

int64_t SIFTObject::BuildScaleSpace(int64_t from, int64_t mid) {
    const SiftScaleSpaceParams& p = ssParam;
    // The ratio between the blurs of successive steps, about 1.26 for S = 3.
    const double k = std::pow(2.0, 1.0 / p.S);
    // Every octave repeats the first one's schedule in its own samples.
    const double sigmaB = p.omin == -1 ? p.sigma0 / k : p.sigma0;
    const int w0 = GetOctaveWidth(p.omin);
    const int h0 = GetOctaveHeight(p.omin);
    // Sized for the first octave, so it is large enough for all later ones.
    std::vector<float> scratch(static_cast<size_t>(static_cast<int64_t>(w0) * h0));
    float* first = GetLevel(p.omin, p.smin);
    if (p.omin == -1) {
        std::vector<float> half(static_cast<size_t>(2 * static_cast<int64_t>(width) * height));
        // After this call the picture is stored as 2 * width rows of height samples, which is why
        // the next call passes the sizes as height and 2 * width.
        UpsampleRows(half.data(), grey.data(), width, height);
        UpsampleRows(first, half.data(), height, 2 * width);
    } else {
        // A first octave of 0 or above takes every step-th pixel instead of enlarging.
        const int step = 1 << p.omin;
        for (int y = 0; y < h0; ++y) {
            for (int x = 0; x < w0; ++x) {
                first[static_cast<int64_t>(y) * w0 + x] =
                    grey[static_cast<size_t>(static_cast<int64_t>(y) * step * width + x * step)];
            }
        }
    }
    GaussianBlur(first, first, scratch.data(), w0, h0, sigmaB);
    const int64_t start = from + static_cast<int64_t>(0.2 * static_cast<double>(mid - from));
    if (Report(start)) return kStitchCancelled;

    const int64_t steps = static_cast<int64_t>(p.O) * (p.smax - p.smin);
    int64_t done = 0;
    for (int o = p.omin; o <= p.omax; ++o) {
        const int w = GetOctaveWidth(o);
        const int h = GetOctaveHeight(o);
        if (o > p.omin) {
            const int pw = GetOctaveWidth(o - 1);
            // Every second sample of an earlier octave's level starts the next one, so octaves
            // must be built in ascending order. With smin = -1 and S = 3 the source is level 2.
            const float* src = GetLevel(o - 1, std::min(p.smin + p.S, p.smax));
            float* dst = GetLevel(o, p.smin);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    dst[static_cast<int64_t>(y) * w + x] =
                        src[static_cast<int64_t>(2 * y) * pw + 2 * x];
                }
            }
        }
        for (int i = 1; i <= p.smax - p.smin; ++i) {
            // Each level is blurred from the one before it, so sigma is the amount added in this
            // step, not the total. With sigma0 = 1.6 and a first octave of -1, step 1 adds 1.6 and
            // step 4 adds 3.2.
            GaussianBlur(GetLevel(o, p.smin + i), GetLevel(o, p.smin + i - 1), scratch.data(), w, h,
                         sigmaB * std::pow(k, i));
            ++done;
            // Progress moves evenly from start to mid, one report per blurred level. On cancel the
            // buffers are left for Detect to free.
            if (Report(start + done * (mid - start) / steps)) return kStitchCancelled;
        }
    }
    return kStitchOk;
}

void SIFTObject::FindExtrema(int o) {
    const int w = GetOctaveWidth(o);
    const int h = GetOctaveHeight(o);
    for (int s = ssParam.smin + 1; s <= ssParam.smax - 2; ++s) {
        const float* levels[3] = {GetDoG(o, s - 1), GetDoG(o, s), GetDoG(o, s + 1)};
        // An octave 100 samples wide is searched from 5 to 94; one narrower than 11 yields
        // nothing.
        for (int y = kBorder; y <= h - 1 - kBorder; ++y) {
            for (int x = kBorder; x <= w - 1 - kBorder; ++x) {
                const int64_t at = static_cast<int64_t>(y) * w + x;
                const float v = levels[1][at];
                // Weak samples are dropped before any neighbour is read, which spares most of the
                // work in flat areas.
                const bool high = v >= kPeakThreshold;
                const bool low = v <= -kPeakThreshold;
                if (!high && !low) continue;
                bool extremum = true;
                for (int l = 0; l < 3 && extremum; ++l) {
                    for (int dy = -1; dy <= 1 && extremum; ++dy) {
                        for (int dx = -1; dx <= 1 && extremum; ++dx) {
                            if (l == 1 && dx == 0 && dy == 0) continue;
                            const float n = levels[l][at + static_cast<int64_t>(dy) * w + dx];
                            // A positive value must exceed all 26 neighbours and a negative one
                            // must lie below them. Equality rejects, so plateaus produce no
                            // candidates.
                            extremum = high ? v > n : v < n;
                        }
                    }
                }
                if (!extremum) continue;
                // Holds the sample position for now; Refine fills in the subpixel position and
                // sigma.
                SiftCandidate c;
                c.o = o;
                c.x = x;
                c.y = y;
                c.s = s;
                candidates.push_back(c);
            }
        }
    }
}

// Fits a quadratic to the differences around the sample and moves to its extremum in one step. x,
// y and s keep the original sample; the refined values go to fx, fy and fs. On false the candidate
// is left unchanged.
bool SIFTObject::Refine(SiftCandidate* c) {
    const int w = GetOctaveWidth(c->o);
    const int h = GetOctaveHeight(c->o);
    const float* below = GetDoG(c->o, c->s - 1);
    const float* here = GetDoG(c->o, c->s);
    const float* above = GetDoG(c->o, c->s + 1);
    const int64_t i = static_cast<int64_t>(c->y) * w + c->x;
    const double v = here[i];
    const double dx = 0.5 * (here[i + 1] - here[i - 1]);
    const double dy = 0.5 * (here[i + w] - here[i - w]);
    const double ds = 0.5 * (above[i] - below[i]);
    const double dxx = here[i + 1] + here[i - 1] - 2.0 * v;
    const double dyy = here[i + w] + here[i - w] - 2.0 * v;
    const double dss = above[i] + below[i] - 2.0 * v;
    const double dxy =
        0.25 * (here[i + w + 1] + here[i - w - 1] - here[i - w + 1] - here[i + w - 1]);
    const double dxs = 0.25 * (above[i + 1] + below[i - 1] - above[i - 1] - below[i + 1]);
    const double dys = 0.25 * (above[i + w] + below[i - w] - above[i - w] - below[i + w]);
    double hm[3][3] = {{dxx, dxy, dxs}, {dxy, dyy, dys}, {dxs, dys, dss}};
    double g[3] = {-dx, -dy, -ds};
    double b[3];
    // Solves for the offset at which the quadratic's gradient vanishes. hm and g are overwritten,
    // so the lines below use the separate derivatives. A singular system gives a zero offset.
    Solve3(hm, g, b);

    // The fitted value at the extremum. In one dimension, 0.010 between neighbours 0.004 and 0.008
    // has dx = 0.002, dxx = -0.008 and offset 0.25, giving 0.01025.
    const double contrast = v + 0.5 * (dx * b[0] + dy * b[1] + ds * b[2]);
    // Squared trace over determinant of the spatial curvature: 4 when both directions curve
    // equally, larger towards an edge. Opposite curvatures make it negative, and a zero
    // determinant gives infinity or NaN; the test below rejects all of these.
    const double score = (dxx + dyy) * (dxx + dyy) / (dxx * dyy - dxy * dxy);
    const double rx = c->x + b[0];
    const double ry = c->y + b[1];
    const double rs = c->s + b[2];
    const bool keep = std::fabs(contrast) > kPeakThreshold && score >= 0.0 &&
                      score < kEdgeScoreLimit && std::fabs(b[0]) < 1.5 && std::fabs(b[1]) < 1.5 &&
                      std::fabs(b[2]) < 1.5 && rx >= kBorder && rx <= w - kBorder &&
                      ry >= kBorder && ry <= h - kBorder && rs >= ssParam.smin &&
                      rs <= ssParam.smax;
    if (!keep) return false;
    // Back to source pixels: 200.5 in octave -1 becomes 100.25.
    c->fx = static_cast<float>(std::ldexp(rx, c->o));
    c->fy = static_cast<float>(std::ldexp(ry, c->o));
    c->fs = static_cast<float>(rs);
    // The level index enters as a real fraction of an octave.
    const double octaveIndex =
        (c->o - ssParam.omin) + (std::trunc(c->fs) - ssParam.smin) / static_cast<double>(ssParam.S);
    // For octave 0 with omin = -1 and fs = 1.4 the exponent is 1 + 2 / 3, so sigma is about 5.08
    // source pixels.
    c->sigma = static_cast<float>(ssParam.sigma0 * std::pow(2.0, octaveIndex));
    return true;
}

// Builds a histogram of gradient directions around the keypoint and returns the angle of each
// strong peak. The result may be 0, and then Detect creates no keypoint for the candidate.
int SIFTObject::Orientations(const SiftCandidate& c, float out[4]) {
    const int w = GetOctaveWidth(c.o);
    const int h = GetOctaveHeight(c.o);
    const OctavePosition at(c);
    // Gradient planes exist just for these levels; another s would index outside them.
    if (at.xi < 0 || at.xi >= w || at.yi < 0 || at.yi >= h || c.s < ssParam.smin + 1 ||
        c.s > ssParam.smax - 2) {
        return 0;
    }
    ComputeGradients(c.o);
    const float* mag = Magnitudes(c.s);
    const float* ang = Angles(c.s);

    double hist[kSiftOrientationBins] = {};
    // sigma is in source pixels and the window in octave samples. A sigma of 5.08 in octave 0
    // gives 7.62 and a window of 23.
    const double sigmaW = 1.5 * std::ldexp(static_cast<double>(c.sigma), -c.o);
    const int win = static_cast<int>(std::ceil(3.0 * sigmaW));
    ForEachWindowSample(at, win, w, h, [&](double ox, double oy, int64_t i) {
        const double r2 = ox * ox + oy * oy;
        // Cuts the square window down to a disc, so that corners do not favour diagonal
        // directions.
        if (r2 > static_cast<double>(win) * win + 0.5) return;
        hist[AngleBin(ang[i], kSiftOrientationBins)] +=
            mag[i] * std::exp(-r2 / (2.0 * sigmaW * sigmaW));
    });
    // Three rounds of [1 2 1] / 4 around the circle. prev and first keep the old values of bins
    // that have already been overwritten.
    for (int pass = 0; pass < 3; ++pass) {
        double prev = hist[kSiftOrientationBins - 1];
        const double first = hist[0];
        for (int i = 0; i < kSiftOrientationBins; ++i) {
            const double next = i + 1 < kSiftOrientationBins ? hist[i + 1] : first;
            const double cur = hist[i];
            hist[i] = (prev + 2.0 * cur + next) / 4.0;
            prev = cur;
        }
    }
    const double peak = *std::max_element(hist, hist + kSiftOrientationBins);
    int n = 0;
    for (int i = 0; i < kSiftOrientationBins && n < kMaxOrientations; ++i) {
        const double hl = hist[(i + kSiftOrientationBins - 1) % kSiftOrientationBins];
        const double hr = hist[(i + 1) % kSiftOrientationBins];
        const double hc = hist[i];
        // Every peak above 80 percent of the highest counts, so one place can yield several
        // keypoints. The strict tests also reject an empty histogram and keep the divisor below
        // from being zero.
        if (!(hc > 0.8 * peak && hc > hl && hc > hr)) continue;
        // Vertex of the parabola through three bins: 6, 10, 8 gives d = 1 / 6, towards the higher
        // neighbour. The 0.5 in the next line moves from the bin's start to its centre.
        const double d = -0.5 * (hr - hl) / (hr + hl - 2.0 * hc);
        out[n++] = static_cast<float>(kTwoPi * (i + d + 0.5) / kSiftOrientationBins);
    }
    return n;
}

// Collects gradients in a 4 x 4 grid of cells with 8 directions each, turned to the keypoint's
// orientation and scaled by its sigma. That makes the result comparable across rotated and resized
// pictures.
void SIFTObject::Describe(Keypoint* k) {
    constexpr int kSpatial = 4;
    constexpr int kAngular = 8;
    const int w = GetOctaveWidth(k->o);
    const int h = GetOctaveHeight(k->o);
    ComputeGradients(k->o);
    const float* mag = Magnitudes(k->s);
    const float* ang = Angles(k->s);
    const OctavePosition at(*k);
    const double theta = k->orientation;
    const double ct = std::cos(theta);
    const double st = std::sin(theta);
    const double bin = 3.0 * std::ldexp(static_cast<double>(k->sigma), -k->o);
    // Half the diagonal of a grid five cells wide: the four cells plus half a cell each side for
    // interpolation, at whatever angle it is turned. A cell of 10 samples gives 35.
    const int win = static_cast<int>(std::floor(std::sqrt(2.0) * bin * (kSpatial + 1) / 2.0 + 0.5));

    double hist[kSiftDescriptorSize] = {};
    ForEachWindowSample(at, win, w, h, [&](double ox, double oy, int64_t i) {
        // Turns the offset into the keypoint's own axes and measures it in cells.
        const double nx = (ct * ox + st * oy) / bin;
        const double ny = (-st * ox + ct * oy) / bin;
        // Direction relative to the keypoint, in eighths of a turn. fmod keeps the sign, so
        // negative results are lifted by a full turn.
        double nt = kAngular * (ang[i] - theta) / kTwoPi;
        nt = std::fmod(nt, static_cast<double>(kAngular));
        if (nt < 0.0) nt += kAngular;
        // A Gaussian with a sigma of two cells, so samples far from the centre count less.
        const double weight = mag[i] * std::exp(-(nx * nx + ny * ny) / 8.0);
        // Bin centres lie at -1.5 .. 1.5 bin sizes; contributions to bins outside the
        // 4 x 4 grid are dropped.
        const int bx0 = static_cast<int>(std::floor(nx - 0.5));
        const int by0 = static_cast<int>(std::floor(ny - 0.5));
        const int bt0 = static_cast<int>(std::floor(nt));
        // The share of the right-hand cell. For nx = 0.2, bx0 is -1 and rx is 0.7, so cell -1 gets
        // 0.3 of the weight and cell 0 gets 0.7.
        const double rx = nx - (bx0 + 0.5);
        const double ry = ny - (by0 + 0.5);
        const double rt = nt - bt0;
        for (int ddy = 0; ddy < 2; ++ddy) {
            const int by = by0 + ddy;
            if (by < -kSpatial / 2 || by >= kSpatial / 2) continue;
            const double wy = ddy ? ry : 1.0 - ry;
            for (int ddx = 0; ddx < 2; ++ddx) {
                const int bx = bx0 + ddx;
                if (bx < -kSpatial / 2 || bx >= kSpatial / 2) continue;
                const double wx = ddx ? rx : 1.0 - rx;
                for (int ddt = 0; ddt < 2; ++ddt) {
                    // Directions form a circle, so the bin after 7 is 0; this also covers an nt
                    // that rounds up to 8.
                    const int t = (bt0 + ddt) % kAngular;
                    const double wt = ddt ? rt : 1.0 - rt;
                    // Rows of cells are 32 entries apart, cells 8, and directions are adjacent.
                    // Descriptors are comparable only while this order stays fixed.
                    hist[32 * (by + 2) + 8 * (bx + 2) + t] += weight * wx * wy * wt;
                }
            }
        }
    });
    const auto normalise = [&hist]() {
        double sum = 0.0;
        for (double v : hist) sum += v * v;
        const double norm = std::sqrt(sum);
        // An area without gradients keeps an all-zero descriptor instead of dividing by zero.
        if (norm > 0.0) {
            for (double& v : hist) v /= norm;
        }
    };
    normalise();
    // Limits the pull of a few very strong gradients. Clipping shortens the vector, so it is
    // normalised again.
    for (double& v : hist) v = std::min(v, 0.2);
    normalise();
    k->itsOriFV.resize(kSiftDescriptorSize);
    for (int i = 0; i < kSiftDescriptorSize; ++i) {
        // Large values saturate rather than wrap in their byte.
        const double scaled = std::trunc(512.0 * hist[i]);
        k->itsOriFV[static_cast<size_t>(i)] = static_cast<uint8_t>(std::min(scaled, 255.0));
    }
}

// Runs the stages in order and spreads progress over from to to: the first fifth for the scale
// space, the rest for the keypoints. For 0 to 100, mid is 20.
int64_t SIFTObject::Detect(int64_t from, int64_t to) {
    m_cancel = 0;
    // Forgets the cached octave, since the gradient buffer is about to be allocated and cleared
    // again.
    m_gradientOctave = kNoOctave;
    candidates.clear();
    if (Report(from)) return kStitchCancelled;
    if (grey.empty()) return kStitchNoMemory;
    const int64_t mid =
        static_cast<int64_t>(std::trunc(from + 0.2 * static_cast<double>(to - from)));
    if (AllocateScaleSpace() != kStitchOk) return kStitchNoMemory;
    const auto cancelled = [this]() {
        FreeScaleSpace();
        return kStitchCancelled;
    };
    if (Report(from + static_cast<int64_t>(0.08 * static_cast<double>(mid - from)))) {
        return cancelled();
    }
    int64_t code;
    // The temporary pictures in BuildScaleSpace can run out of memory too. Turning that into a
    // code sends it through the same clean-up as a cancel.
    try {
        code = BuildScaleSpace(from, mid);
    } catch (const std::bad_alloc&) {
        code = kStitchNoMemory;
    }
    if (code != kStitchOk) {
        FreeScaleSpace();
        return code;
    }
    // The first octave has taken all it needs from the grey copy.
    std::vector<float>().swap(grey);

    const SiftScaleSpaceParams& p = ssParam;
    for (int o = p.omin; o <= p.omax; ++o) {
        const int64_t size = static_cast<int64_t>(GetOctaveWidth(o)) * GetOctaveHeight(o);
        // Needs all blurred levels finished; from here on they are only read.
        for (int s = p.smin; s < p.smax; ++s) {
            const float* lo = GetLevel(o, s);
            const float* hi = GetLevel(o, s + 1);
            float* d = GetDoG(o, s);
            for (int64_t i = 0; i < size; ++i) d[i] = hi[i] - lo[i];
        }
    }
    for (int o = p.omin; o <= p.omax; ++o) FindExtrema(o);
    // Compacts the list in place. kept never passes i, so no unread candidate is overwritten, and
    // the octave order that ComputeGradients profits from is preserved.
    size_t kept = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (Refine(&candidates[i])) candidates[kept++] = candidates[i];
    }
    candidates.resize(kept);
    // Extrema search and refinement were the last users of the differences. The blurred levels
    // stay, as the gradients are computed from them.
    std::vector<std::vector<float>>().swap(differences);

    const int64_t n = static_cast<int64_t>(candidates.size());
    for (int64_t i = 0; i < n; ++i) {
        if (Report(mid + i * (to - mid) / n)) return cancelled();
        const SiftCandidate& c = candidates[static_cast<size_t>(i)];
        float angles[kMaxOrientations];
        const int count = Orientations(c, angles);
        for (int a = 0; a < count; ++a) {
            Keypoint k;
            // Copies the candidate part, so keypoints from one place differ in orientation and
            // descriptor but share position and sigma.
            static_cast<SiftCandidate&>(k) = c;
            k.orientation = angles[a];
            Describe(&k);
            m_keypoints.push_back(std::move(k));
        }
    }
    FreeScaleSpace();
    return kStitchOk;
}

// The caller owns the result and releases it with SiftDestroy. Null covers every failure, whether
// the picture was refused or memory ran out.
SIFTObject* SiftCreate(const SiftImage* image) {
    if (!image) return nullptr;
    SIFTObject* object = new (std::nothrow) SIFTObject;
    if (!object) return nullptr;
    if (object->SetImage(image) != kStitchOk) {
        delete object;
        return nullptr;
    }
    // Has to follow SetImage, because the number of octaves depends on the picture's size.
    object->SetDefaultParams();
    return object;
}

// Clears the caller's pointer, so a second call through it does nothing.
void SiftDestroy(SIFTObject** object) {
    if (!object || !*object) return;
    delete *object;
    *object = nullptr;
}

int64_t SiftDetect(SIFTObject* object, int64_t from, int64_t to, void* context,
                   SiftProgress progress) {
    if (!object) return kStitchNoMemory;
    // Stored before Detect starts, since its first report already uses them.
    object->progressContext = context;
    object->progress = progress;
    try {
        return object->Detect(from, to);
    } catch (const std::bad_alloc&) {
        // Reached when the candidate or keypoint lists cannot grow. The large buffers are freed
        // here because Detect was left before its own clean-up.
        object->FreeScaleSpace();
        return kStitchNoMemory;
    }
}

}  // namespace stitch

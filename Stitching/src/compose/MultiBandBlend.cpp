// Multi-band blending of CSeamBlender: three-level integer pyramids laid over the
// transition band only, mixed with a Gaussian pyramid of the seam weights.
#include "MultiBandBlend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Image.h"
#include "Mask.h"
#include "SeamBlender.h"
#include "StitchOptions.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

constexpr int64_t kWeightOne = 4096;  // A only
constexpr int64_t kWeightHalf = 2048;
constexpr int64_t kKernelNorm = 400;  // 20 per axis

// Five row buffers of horizontally filtered samples, kept by row index. The rows one
// output row needs always lie within five consecutive indices, so no two share a slot.
class RowRing {
  public:
    // Marks each slot with row -1, which no caller asks for, so the first Get of a row fills its
    // buffer. On false there is no buffer and Get must not be called.
    bool Init(int64_t length) {
        m_lLength = length;
        m_samples.reset(new (std::nothrow)
                            int64_t[static_cast<size_t>(5 * std::max<int64_t>(length, 1))]);
        std::fill(std::begin(m_rows), std::end(m_rows), -1);
        return m_samples != nullptr;
    }
    template <class Fill>
    const int64_t* Get(int64_t row, Fill&& fill) {
        // row must not be negative; callers pass it through ReflectIndex. Rows still held are
        // reused: output row 3 of ReduceLevel needs input rows 4 to 8, row 4 needs 6 to 10, so
        // only 9 and 10 are filtered anew.
        const int64_t slot = row % 5;
        int64_t* buffer = m_samples.get() + slot * m_lLength;
        if (m_rows[slot] != row) {
            fill(row, buffer);
            m_rows[slot] = row;
        }
        return buffer;
    }

  private:
    std::unique_ptr<int64_t[]> m_samples;
    int64_t m_rows[5] = {};
    int64_t m_lLength = 0;
};

}  // namespace

int64_t ReflectIndex(int64_t j, int64_t n) {
    if (n <= 1) return 0;
    // The mirrored sequence repeats every 2(n - 1) steps; one sample would make this 0, hence the
    // early return. For n = 4 the period is 6: j = -1 becomes 5 and then 1, j = 4 becomes 2.
    const int64_t period = 2 * (n - 1);
    j %= period;
    if (j < 0) j += period;
    return j < n ? j : period - j;
}

void CSeamBlender::SetKernels() {
    // The taps applied to one output sum to 20: 8 + 2 * 5 + 2 * 1 for reducing and for even
    // expanded outputs, 2 * 8 + 2 * 2 for odd ones. Flat areas thus keep their value; other sums
    // would need another kKernelNorm.
    const int64_t reduce[3] = {8, 5, 1};
    const int64_t expand[5] = {8, 8, 5, 2, 1};
    std::copy(std::begin(reduce), std::end(reduce), m_reduceWeights);
    std::copy(std::begin(expand), std::end(expand), m_expandWeights);
    m_lReduceTaps = 3;
    m_lExpandTaps = 5;
}

// Halves a w x h level (sizes rounded down) with a separable filter centred on every second
// sample, first along rows, then over five buffered rows. A flat 100 gives 2000 after the row
// pass, 40000 after the column pass and 100 after the division. A level too small to halve writes
// nothing and counts as success.
template <class T>
int64_t CSeamBlender::ReduceLevel(const T* src, int64_t w, int64_t h, T* dst) const {
    if (!src || !dst) return kStitchInternal;
    const int64_t ow = w / 2, oh = h / 2;
    if (ow <= 0 || oh <= 0) return kStitchOk;
    const int64_t* k = m_reduceWeights;
    auto rowPass = [&](int64_t row, int64_t* out) {
        const T* x = src + row * w;
        auto at = [&](int64_t j) { return int64_t{x[ReflectIndex(j, w)]}; };
        for (int64_t i = 0; i < ow; ++i) {
            out[i] = k[0] * at(2 * i) + k[1] * (at(2 * i - 1) + at(2 * i + 1)) +
                     k[2] * (at(2 * i - 2) + at(2 * i + 2));
        }
    };
    // Blocks of output rows in parallel, each with its own row ring: a row's filtered
    // samples do not depend on the ring that holds them.
    std::atomic<bool> failed{false};
    ParallelRanges(m_pOpts, oh, 16, 1, [&](int64_t first, int64_t end) {
        RowRing ring;
        if (!ring.Init(ow)) {
            failed = true;
            return;
        }
        for (int64_t m = first; m < end; ++m) {
            const int64_t* r[5];
            for (int64_t t = 0; t < 5; ++t) {
                r[t] = ring.Get(ReflectIndex(2 * m + t - 2, h), rowPass);
            }
            T* out = dst + m * ow;
            for (int64_t i = 0; i < ow; ++i) {
                const int64_t sum =
                    k[0] * r[2][i] + k[1] * (r[1][i] + r[3][i]) + k[2] * (r[0][i] + r[4][i]);
                out[i] = static_cast<T>(sum / kKernelNorm);
            }
        }
    });
    return failed ? kStitchNoMemory : kStitchOk;
}

// w and h are the size of the finer dst; src is read as w / 2 x h / 2. The interpolated values
// change what dst already holds, so it must be filled beforehand. With an odd w or h the last
// column or row stays untouched, whether adding or subtracting.
template <class T>
int64_t CSeamBlender::ExpandLevel(const T* src, int64_t w, int64_t h, T* dst, bool add) const {
    if (!src || !dst) return kStitchInternal;
    const int64_t n = w / 2, m = h / 2;
    if (n <= 0 || m <= 0) return kStitchOk;
    const int64_t* k = m_expandWeights;
    // Even outputs sit on a coarse sample (taps at distances 0, 2, 4 of the finer grid),
    // odd ones between two (distances 1 and 3).
    auto rowPass = [&](int64_t row, int64_t* out) {
        const T* x = src + row * n;
        auto at = [&](int64_t j) { return int64_t{x[ReflectIndex(j, n)]}; };
        for (int64_t i = 0; i < n; ++i) {
            out[2 * i] =
                k[0] * at(i) + k[2] * (at(i - 1) + at(i + 1)) + k[4] * (at(i - 2) + at(i + 2));
            out[2 * i + 1] = k[1] * (at(i) + at(i + 1)) + k[3] * (at(i - 1) + at(i + 2));
        }
    };
    std::atomic<bool> failed{false};
    ParallelRanges(m_pOpts, m, 8, 1, [&](int64_t first, int64_t end) {
        RowRing ring;
        if (!ring.Init(2 * n)) {
            failed = true;
            return;
        }
        for (int64_t i = first; i < end; ++i) {
            const int64_t* r[5];
            for (int64_t t = 0; t < 5; ++t) r[t] = ring.Get(ReflectIndex(i + t - 2, m), rowPass);
            // Each coarse row owns two rows of dst, so parallel blocks never write the same one.
            T* even = dst + 2 * i * w;
            T* odd = even + w;
            for (int64_t x = 0; x < 2 * n; ++x) {
                const int64_t e =
                    (k[0] * r[2][x] + k[2] * (r[1][x] + r[3][x]) + k[4] * (r[0][x] + r[4][x])) /
                    kKernelNorm;
                const int64_t o =
                    (k[1] * (r[2][x] + r[3][x]) + k[3] * (r[1][x] + r[4][x])) / kKernelNorm;
                // The 16-bit levels wrap, as the differences of the Laplacian step may.
                even[x] = static_cast<T>(add ? even[x] + e : even[x] - e);
                odd[x] = static_cast<T>(add ? odd[x] + o : odd[x] - o);
            }
        }
    });
    return failed ? kStitchNoMemory : kStitchOk;
}

int64_t CSeamBlender::Reduce16(const int16_t* src, int64_t w, int64_t h, int16_t* dst) const {
    return ReduceLevel(src, w, h, dst);
}

// Weights live in 64-bit cells because MixLevels later replaces them with products such as 255 *
// 4096 = 1044480, beyond int16_t.
int64_t CSeamBlender::Reduce64(const int64_t* src, int64_t w, int64_t h, int64_t* dst) const {
    return ReduceLevel(src, w, h, dst);
}

int64_t CSeamBlender::Expand16(const int16_t* src, int64_t w, int64_t h, int16_t* dst,
                               bool add) const {
    return ExpandLevel(src, w, h, dst, add);
}

int64_t CSeamBlender::Expand64(const int64_t* src, int64_t w, int64_t h, int64_t* dst,
                               bool add) const {
    return ExpandLevel(src, w, h, dst, add);
}

int64_t CSeamBlender::AllocChannelPyramid(std::unique_ptr<int16_t[]> levels[kDepth]) {
    for (int k = 0; k < kDepth; ++k) {
        // Level 0 gets room for a width rounded up to a multiple of 4 (9 becomes 12), but the band
        // code still steps by m_lBandWidth, so the spare cells lie behind the last row.
        const int64_t room =
            k == 0 ? ((LevelWidth(0) + 3) & ~int64_t{3}) * LevelRows(0) : LevelSize(k);
        levels[k].reset(new (std::nothrow)
                            int16_t[static_cast<size_t>(std::max<int64_t>(room, 1))]());
        if (!levels[k]) return kStitchNoMemory;
    }
    return kStitchOk;
}

int64_t CSeamBlender::AllocWeightPyramid() {
    for (int k = 0; k < kDepth; ++k) {
        m_pyrW[k].reset(new (std::nothrow)
                            int64_t[static_cast<size_t>(std::max<int64_t>(LevelSize(k), 1))]());
        if (!m_pyrW[k]) return kStitchNoMemory;
    }
    return kStitchOk;
}

int64_t CSeamBlender::AllocPyramids() {
    // Level 0 is R x W: the band sizes come from the seam and are small enough to multiply.
    if (m_lBandWidth <= 0 || m_lSeamRows <= 0 || m_lSeamRows > INT64_MAX / (m_lBandWidth + 3)) {
        // The + 3 in the test allows for the padding of level 0, so its size cannot overflow. An
        // empty band gets the same answer.
        return kStitchNoMemory;
    }
    if (AllocChannelPyramid(m_pyrA) != kStitchOk || AllocChannelPyramid(m_pyrB) != kStitchOk ||
        AllocWeightPyramid() != kStitchOk) {
        FreePyramids();
        return kStitchNoMemory;
    }
    return kStitchOk;
}

void CSeamBlender::FreePyramids() {
    for (int k = 0; k < kDepth; ++k) {
        m_pyrA[k].reset();
        m_pyrB[k].reset();
        m_pyrW[k].reset();
    }
}

// Fills level 0 with A's share of each band cell, the seam lying in column h. It uses up
// m_bandMask and m_bandExtents: a second call would treat each row as a hard seam.
void CSeamBlender::BuildWeights() {
    const int64_t h = m_lHalfWidth, bw = m_lBandWidth;
    for (int64_t i = 0; i < m_lSeamRows; ++i) {
        int64_t* w = m_pyrW[0].get() + i * bw;
        const bool banded = m_bandMask && m_bandMask[i * bw + h];
        if (!banded) {
            // A hard seam just left of the seam point.
            for (int64_t j = 0; j < bw; ++j) w[j] = j < h ? kWeightOne : 0;
            continue;
        }
        const int64_t left = m_bandExtents[2 * i], right = m_bandExtents[2 * i + 1];
        // The divisor 2 * left + 1 keeps the ramp off both ends: with left = 2 the weights outward
        // from the seam are 2867 and 3686, with right = 2 they are 1228 and 409. left must not
        // exceed h, nor right bw - 1 - h, or the writes would leave the row.
        for (int64_t j = 0; j < h - left; ++j) w[j] = kWeightOne;
        w[h] = kWeightHalf;
        for (int64_t k = 1; k <= left; ++k) {
            const double ramp = 0.5 + static_cast<double>(k) / static_cast<double>(2 * left + 1);
            w[h - k] = static_cast<int64_t>(ramp * kWeightOne);
        }
        for (int64_t k = 1; k <= right; ++k) {
            const double ramp = 0.5 - static_cast<double>(k) / static_cast<double>(2 * right + 1);
            w[h + k] = static_cast<int64_t>(ramp * kWeightOne);
        }
        for (int64_t j = h + right + 1; j < bw; ++j) w[j] = 0;
    }
    m_bandMask.reset();
    m_bandExtents.reset();
}

// Runs once per blend, after BuildWeights; for later channels RestoreWeights brings the levels
// back.
int64_t CSeamBlender::ReduceWeights() {
    for (int k = 1; k < kDepth; ++k) {
        const int64_t code =
            Reduce64(m_pyrW[k - 1].get(), LevelWidth(k - 1), LevelRows(k - 1), m_pyrW[k].get());
        if (code != kStitchOk) return code;
    }
    return kStitchOk;
}

void CSeamBlender::ExtractChannel(int c) {
    // The clearing is needed because the previous channel left weights in A and differences in B,
    // and cells outside the map or in rows without a seam are not written afterwards.
    std::fill(m_pyrA[0].get(), m_pyrA[0].get() + LevelSize(0), int16_t{0});
    std::fill(m_pyrB[0].get(), m_pyrB[0].get() + LevelSize(0), int16_t{0});
    const int64_t background =
        static_cast<int64_t>((m_pOpts->backgroundColor >> (16 - 8 * c)) & 0xFF);
    // Across the map's rows, B's mask bits of one thread share no byte with another's only
    // when map rows are pixel rows.
    CStitchOptions* threads = m_bHorizontal || c != 2 ? m_pOpts : nullptr;
    ParallelRanges(threads, m_lSeamRows, 16, 1, [&](int64_t first, int64_t end) {
        for (int64_t i = first; i < end; ++i) ExtractBandRow(c, i, background);
    });
}

void CSeamBlender::ExtractBandRow(int c, int64_t i, int64_t background) {
    const int64_t h = m_lHalfWidth, bw = m_lBandWidth;
    {
        const int64_t x = BandColumn(i), y = m_lFirstSeamRow + i;
        if (x < 0) return;
        // The band is clipped to the map, but j still counts from x - h: with x = 3 and h = 8 the
        // loop starts at mx = 0 and j = 5, so the seam stays in column h.
        const int64_t lo = std::max<int64_t>(x - h, 0), hi = std::min(x + h, m_lMapWidth - 1);
        for (int64_t mx = lo; mx <= hi; ++mx) {
            int64_t ax = 0, ay = 0, bx = 0, by = 0;
            MapToPixel(m_rcA, mx, y, &ax, &ay);
            MapToPixel(m_rcB, mx, y, &bx, &by);
            const bool inA = m_pMaskA->GetBit(ay, ax), inB = m_pMaskB->GetBit(by, bx);
            const int64_t va = m_pImageA->Row(ay)[3 * ax + c];
            const int64_t vb = m_pImageB->Row(by)[3 * bx + c];
            // Where only one photo covers the pixel, both sides get its value, so the border of
            // the other's coverage adds no false edge to the pyramids.
            const int64_t a = inA ? va : inB ? vb : background;
            const int64_t b = inB ? vb : inA ? va : background;
            const int64_t j = mx - (x - h);
            m_pyrA[0][i * bw + j] = static_cast<int16_t>(a);
            m_pyrB[0][i * bw + j] = static_cast<int16_t>(b);
            // After the blend B covers the whole band that either photo covers.
            if (c == 2 && inA && !inB) m_pMaskB->SetBit(by, bx, true);
        }
    }
}

int64_t CSeamBlender::ReduceChannels() {
    for (int k = 1; k < kDepth; ++k) {
        for (auto* pyr : {m_pyrA, m_pyrB}) {
            const int64_t code =
                Reduce16(pyr[k - 1].get(), LevelWidth(k - 1), LevelRows(k - 1), pyr[k].get());
            if (code != kStitchOk) return code;
        }
    }
    return kStitchOk;
}

namespace {
bool ReportAt(const CProgress& progress, double p) {
    return progress.ReportAbsolute(static_cast<int64_t>(p + 0.5));
}
}  // namespace

// Turns the Gaussian levels into differences in place, subtracting the expanded level k from level
// k - 1. It must go from fine to coarse: level k is still Gaussian when it is expanded and becomes
// a difference only in the next turn. The coarsest level stays Gaussian and is the base for the
// collapse.
int64_t CSeamBlender::LaplacianChannels(double from, double to, const CProgress& progress) {
    if (ReportAt(progress, from)) return kStitchCancelled;
    for (int k = 1; k < kDepth; ++k) {
        for (auto* pyr : {m_pyrA, m_pyrB}) {
            const int64_t code = Expand16(pyr[k].get(), LevelWidth(k - 1), LevelRows(k - 1),
                                          pyr[k - 1].get(), false);
            if (code != kStitchOk) return code;
        }
        if (ReportAt(progress, from + (to - from) * k / (kDepth - 1))) return kStitchCancelled;
    }
    return ReportAt(progress, to) ? kStitchCancelled : kStitchOk;
}

// Swaps roles in place: the mix, still scaled by 4096, replaces the weight, and the weight moves
// into A's cell, where 4096 fits. With a = 200, b = 100 and weight 2867 the mix is 100 * 1229 +
// 200 * 2867 = 696300, or 169 after a shift by 12.
void CSeamBlender::MixLevels() {
    for (int k = 0; k < kDepth; ++k) {
        int64_t* w = m_pyrW[k].get();
        int16_t* a = m_pyrA[k].get();
        const int16_t* b = m_pyrB[k].get();
        ParallelRanges(m_pOpts, LevelSize(k), 4096, 1, [&](int64_t first, int64_t end) {
            for (int64_t e = first; e < end; ++e) {
                const int64_t weight = w[e];
                w[e] = int64_t{b[e]} * (kWeightOne - weight) + int64_t{a[e]} * weight;
                a[e] = static_cast<int16_t>(weight);  // kept for the next channel
            }
        });
    }
}

// Runs from coarse to fine, because level k + 1 must be complete before its expansion is added to
// level k. The finished channel ends up in m_pyrW[0], still scaled by 4096.
int64_t CSeamBlender::CollapseMixed(double from, double to, const CProgress& progress) {
    if (ReportAt(progress, from)) return kStitchCancelled;
    for (int k = kDepth - 2; k >= 0; --k) {
        const int64_t code =
            Expand64(m_pyrW[k + 1].get(), LevelWidth(k), LevelRows(k), m_pyrW[k].get(), true);
        if (code != kStitchOk) return code;
        const double done = static_cast<double>(kDepth - 1 - k) / (kDepth - 1);
        if (ReportAt(progress, from + (to - from) * done)) return kStitchCancelled;
    }
    return ReportAt(progress, to) ? kStitchCancelled : kStitchOk;
}

void CSeamBlender::WriteChannel(int c) {
    const int64_t h = m_lHalfWidth, bw = m_lBandWidth;
    // Every band position is its own pixel: rows of the band share no byte.
    ParallelRanges(m_pOpts, m_lSeamRows, 16, 1, [&](int64_t first, int64_t end) {
        for (int64_t i = first; i < end; ++i) {
            const int64_t x = BandColumn(i), y = m_lFirstSeamRow + i;
            if (x < 0) continue;
            // Clipping and column offset must match ExtractBandRow, so that each pixel gets back
            // the cell it was read into.
            const int64_t lo = std::max<int64_t>(x - h, 0), hi = std::min(x + h, m_lMapWidth - 1);
            for (int64_t mx = lo; mx <= hi; ++mx) {
                int64_t bx = 0, by = 0;
                MapToPixel(m_rcB, mx, y, &bx, &by);
                // The shift removes the factor 4096, rounding down. Recombined differences can
                // overshoot a byte near strong edges, hence the clamp.
                const int64_t v = m_pyrW[0][i * bw + mx - (x - h)] >> 12;
                m_pImageB->Row(by)[3 * bx + c] =
                    static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
            }
        }
    });
}

// Must run after WriteChannel, which needs the mixed level 0, and before the next ExtractChannel,
// which overwrites the weights kept in A.
void CSeamBlender::RestoreWeights() {
    for (int k = 0; k < kDepth; ++k) {
        std::copy(m_pyrA[k].get(), m_pyrA[k].get() + LevelSize(k), m_pyrW[k].get());
    }
}

// Copies A's covered pixels over B on A's side of the band and marks them in B's mask; elsewhere B
// keeps its own. Rows above or below the seam use the seam column of its first or last row.
void CSeamBlender::CopySideA() {
    const int64_t first = m_lFirstSeamRow, last = m_lFirstSeamRow + m_lSeamRows - 1;
    const int64_t firstColumn = BandColumn(0), lastColumn = BandColumn(m_lSeamRows - 1);
    for (int64_t y = 0; y < m_lMapHeight; ++y) {
        int64_t limit = 0;
        if (y < first) {
            limit = firstColumn;
        } else if (y > last) {
            limit = lastColumn;
        } else {
            const int64_t x = BandColumn(y - first);
            // Stops just before the band: with x = 50 and h = 8, columns 0 to 41 are copied and 42
            // to 58 belong to the blend. A row without a seam copies nothing.
            limit = x < 0 ? -1 : x - m_lHalfWidth;
        }
        limit = std::min(limit, m_lMapWidth);
        for (int64_t mx = 0; mx < limit; ++mx) {
            int64_t ax = 0, ay = 0, bx = 0, by = 0;
            MapToPixel(m_rcA, mx, y, &ax, &ay);
            if (!m_pMaskA->GetBit(ay, ax)) continue;
            MapToPixel(m_rcB, mx, y, &bx, &by);
            std::memcpy(m_pImageB->Row(by) + 3 * bx, m_pImageA->Row(ay) + 3 * ax, 3);
            m_pMaskB->SetBit(by, bx, true);
        }
    }
}

// Leaves the result in B's image and mask. Channels are written one by one, so after a cancel or
// an error in a later channel B already holds the earlier ones.
int64_t CSeamBlender::MultiBandBlend(int64_t from, int64_t to, const CProgress& progress) {
    if (!m_pSeam || !m_pImageA || !m_pImageB || !m_pMaskA || !m_pMaskB) return kStitchInternal;
    if (AllocPyramids() != kStitchOk) return kStitchNoMemory;
    // Frees the pyramids on each return below. Being declared before the image locks, it is
    // destroyed after them.
    struct PyramidsHeld {
        CSeamBlender* owner;
        ~PyramidsHeld() { owner->FreePyramids(); }
    } held{this};
    CImageLock lockA(*m_pImageA), lockB(*m_pImageB);
    if (!lockA.Ok() || !lockB.Ok()) return kStitchUnobtainable;

    if (progress.ReportAbsolute(from)) return kStitchCancelled;
    // The steps add up to 100 units: 2 + 2 for the weights and 32 per channel (1 + 5 + 17 + 1 + 7
    // + 1).
    const double unit = static_cast<double>(to - from) / 100.0;
    double p = static_cast<double>(from);
    auto advance = [&](double units) {
        p += units * unit;
        return ReportAt(progress, p);
    };
    SetKernels();
    BuildWeights();
    if (advance(2)) return kStitchCancelled;
    if (const int64_t code = ReduceWeights(); code != kStitchOk) return code;
    if (advance(2)) return kStitchCancelled;
    for (int c = 0; c < 3; ++c) {
        m_lChannel = c;
        ExtractChannel(c);
        if (advance(1)) return kStitchCancelled;
        if (const int64_t code = ReduceChannels(); code != kStitchOk) return code;
        if (advance(5)) return kStitchCancelled;
        if (const int64_t code = LaplacianChannels(p, p + 17 * unit, progress); code != kStitchOk) {
            return code;
        }
        p += 17 * unit;
        MixLevels();
        if (advance(1)) return kStitchCancelled;
        if (const int64_t code = CollapseMixed(p, p + 7 * unit, progress); code != kStitchOk) {
            return code;
        }
        p += 7 * unit;
        WriteChannel(c);
        if (c < 2) RestoreWeights();
        if (advance(1)) return kStitchCancelled;
    }
    CopySideA();
    return kStitchOk;
}

}  // namespace stitch

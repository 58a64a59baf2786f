/*
 * Applies spatial effects to 24-bit pictures: a vignette in place, and a radial blur and a
 * fish-eye that read one buffer and write another of the same size and stride. All of them measure
 * distance from the same centre, half the size rounded up. The blur and the fish-eye sample a
 * slowly varying quantity on a grid of 16-pixel steps; the blur holds it constant over a block,
 * the fish-eye interpolates it. Source and destination must not overlap, since the source is still
 * read after output has been written.
 */
#include "EffectKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ByteCount.h"
#include "ColourKernels.h"

namespace lomo {
namespace {

// Fixed point with 8 fraction bits; the fraction is rounded separately from the whole part.
std::int64_t FixedPoint8(float v) {
    // 2.5 becomes 2 x 256 + 128 = 640. Below zero the fraction is negative too and is cut towards
    // zero, so -1.25 becomes -256 - 63 = -319.
    const float whole = std::trunc(v);
    return static_cast<std::int64_t>(whole) * 256 +
           static_cast<std::int64_t>(std::trunc((v - whole) * 256.0f + 0.5f));
}

}  // namespace

std::int32_t ApplyVignette(std::uint8_t* image, std::int32_t width, std::int32_t height,
                           std::int32_t stride, std::int32_t amount) {
    if (!IsUsablePicture(image, width, height, stride)) return 0;
    if (amount == 0 || width == 0 || height == 0) return 1;
    const std::int64_t cx = (static_cast<std::int64_t>(width) + 1) >> 1;
    const std::int64_t cy = (static_cast<std::int64_t>(height) + 1) >> 1;
    // The squared distance from the centre to the top left corner. With the centre rounded up no
    // pixel lies farther away, so the table index below cannot pass the last entry.
    const std::int64_t d = cx * cx + cy * cy;
    const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(d)));
    // Dropping q low bits keeps the table to at most 4096 entries. A 4000 x 3000 picture has d =
    // 2000² + 1500² = 6250000, which takes 23 bits, so q = 11 and there are 3052 entries.
    const int q = std::max(bits - 12, 0);
    const std::int64_t entries = (d >> q) + 1;
    std::vector<std::uint16_t> gain(static_cast<std::size_t>(entries));
    for (std::int64_t i = 0; i < entries; ++i) {
        // The gain is 4 to the power -amount / 50 at the corner and 1 at the centre, with 1024
        // standing for 1. Amount 50 therefore leaves a quarter of the brightness in the corner.
        const double e = -0.02 * amount * static_cast<double>(i << q) / static_cast<double>(d);
        const double g = std::trunc(std::pow(4.0, e) * 1024.0 + 0.5);
        // The limit is what 16 bits hold, a gain just under 64; amounts of -150 and below reach it
        // in the corner.
        gain[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::clamp(g, 0.0, 65535.0));
    }
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* p = image + RowOffset(y, stride);
        const std::int64_t dy = y - cy;
        for (std::int64_t x = 0; x < width; ++x, p += 3) {
            const std::int64_t dx = x - cx;
            const std::uint32_t g = gain[static_cast<std::size_t>((dx * dx + dy * dy) >> q)];
            // A negative amount lifts the gain above 1; limit rather than wrap.
            p[0] = ClampByte((p[0] * g) >> 10);
            p[1] = ClampByte((p[1] * g) >> 10);
            p[2] = ClampByte((p[2] * g) >> 10);
        }
    }
    return 1;
}

// Computes, for each 16 x 16 block, the share out of 256 that the processed picture gets in
// BlendByBlockWeights. On success the caller owns the array and must release it with delete[]; on
// failure both outputs are left as they were.
bool BuildBlockWeights(std::int32_t width, std::int32_t height, std::int32_t centreRange,
                       double cornerShare, std::uint32_t** weights, std::int64_t* columns) {
    // Gives one node more than there are blocks: width 100 has 7 blocks and 8 columns. The
    // fish-eye grid uses the same count and needs that extra node to interpolate the last block.
    const std::int64_t cols = (static_cast<std::int64_t>(width) + 31) >> 4;
    const std::int64_t rows = (static_cast<std::int64_t>(height) + 31) >> 4;
    const std::int64_t count = CheckedProduct(cols, rows);
    auto grid = TryAllocate<std::uint32_t>(count);
    if (!grid) return false;
    const double cx = static_cast<double>((static_cast<std::int64_t>(width) + 1) >> 1);
    const double cy = static_cast<double>((static_cast<std::int64_t>(height) + 1) >> 1);
    const double dc = cx * cx + cy * cy;
    const std::int32_t range = std::clamp(centreRange, 0, 100);
    // The processed share at the centre in per cent, from 80 at range 0 down to 20 at range 100,
    // so a larger range keeps more of the source in the middle.
    const double m = 0.2 * range + 0.8 * (100 - range);
    for (std::int64_t j = 0; j < rows; ++j) {
        const double dy = static_cast<double>(16 * j) - cy;
        for (std::int64_t i = 0; i < cols; ++i) {
            const double dx = static_cast<double>(16 * i) - cx;
            // 0 at the centre and 1 at the top left corner; nodes beyond the right or bottom edge
            // can exceed 1.
            const double s = std::sqrt((dx * dx + dy * dy) / dc);
            const double w = ((1.0 - s) * m * 0.01 + cornerShare * s) * 256.0 + 0.5;
            // With range 100 and a corner share of 0.8 the weight runs from 51 at the centre to
            // 205 at the corner. The upper limit matters because 256 - g is unsigned in the blend
            // and would wrap.
            grid[j * cols + i] = static_cast<std::uint32_t>(std::clamp(std::trunc(w), 0.0, 256.0));
        }
    }
    *weights = grid.release();
    *columns = cols;
    return true;
}

// Expects dst to hold the processed picture already and mixes src back into it in place.
void BlendByBlockWeights(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                         std::int32_t height, std::int32_t stride, const std::uint32_t* weights,
                         std::int64_t columns) {
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* s = src + RowOffset(y, stride);
        std::uint8_t* d = dst + RowOffset(y, stride);
        const std::uint32_t* row = weights + (y >> 4) * columns;
        for (std::int64_t x = 0; x < width * 3; ++x) {
            // x counts bytes, so x / 3 is the pixel and the shift by 4 gives its block.
            const std::uint32_t g = row[(x / 3) >> 4];
            // The two weights add up to 256, so the result fits a byte: 200 over a source of 100
            // with g = 205 gives 46100 >> 8 = 180.
            d[x] = static_cast<std::uint8_t>((d[x] * g + s[x] * (256 - g)) >> 8);
        }
    }
}

// A separable Gaussian. The horizontal pass stores sums that are not yet normalised, the vertical
// pass divides by both weight sums at once and writes to dst, and the final blend brings the
// source back by block. A sigma that is not positive, NaN included, returns 1 with dst left
// unwritten.
std::int32_t ApplyRadialBlur(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                             std::int32_t stride, std::uint8_t* dst, std::int32_t centreRange,
                             double sigma) {
    if (!IsUsablePicture(src, width, height, stride) || (width > 0 && height > 0 && !dst)) {
        return 0;
    }
    if (width == 0 || height == 0) return 1;
    std::uint32_t* rawWeights = nullptr;
    std::int64_t columns = 0;
    if (!BuildBlockWeights(width, height, centreRange, 0.8, &rawWeights, &columns)) return 0;
    std::unique_ptr<std::uint32_t[]> weights(rawWeights);
    const std::int64_t planeCount = CheckedProduct(stride, height);
    auto hplane = TryAllocate<std::uint16_t>(planeCount);
    // The horizontal weight sum depends on the column only, so one row of it serves.
    auto wsum = TryAllocate<std::uint16_t>(width);
    if (!hplane || !wsum) return 0;

    // The 16-bit sums hold sigmas up to 100; beyond that the kernel would overflow them.
    if (!(sigma > 0)) return 1;
    sigma = std::min(sigma, 100.0);
    const std::int32_t n = static_cast<std::int32_t>(std::trunc(std::ceil(2.0 * sigma)));
    std::vector<std::uint32_t> kernelStore(static_cast<std::size_t>(2 * n + 1));
    // Points at the middle weight, so indices -n..n are valid.
    std::uint32_t* k = kernelStore.data() + n;
    std::uint32_t s1 = 0;
    for (std::int32_t j = -n; j <= n; ++j) {
        const auto e =
            static_cast<float>(std::exp(-static_cast<double>(j) * j / (2.0 * sigma * sigma)));
        k[j] = static_cast<std::uint32_t>(std::trunc(256.0 * static_cast<double>(e) + 0.5));
        s1 += k[j];
    }
    // At sigma 100 the sum s1 is about 61300, which still fits the 16-bit wsum, and its square
    // still fits 32 bits.
    const std::uint32_t s2 = s1 * s1;
    std::uint32_t r = s2 >> 8;
    int shift = 0;
    // Once r passes 65536 its reciprocal would have too few digits, so r and the pixel sum both
    // lose 8 bits instead.
    if (s2 >= 16777472u) {
        r = (r + 128) >> 8;
        shift = 8;
    }
    // Replaces a division per sample by a multiplication. Sigma 1 has weights 35, 155, 256, 155,
    // 35, so s1 = 636, r = 1580 and recip = 10618; a flat area of 200 comes out as 199 because
    // each stage truncates.
    const std::uint32_t recip = r == 0 ? 0 : 16777216u / r;

    // Horizontal pass.
    for (std::int32_t x = 0; x < width; ++x) {
        std::uint32_t sum = 0;
        for (std::int32_t j = -n; j <= n; ++j) {
            if (x + j >= 0 && x + j < width) sum += k[j];
        }
        wsum[x] = static_cast<std::uint16_t>(sum);
    }
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* s = src + RowOffset(y, stride);
        // The plane uses the picture's stride counted in 16-bit elements, so the same row offset
        // serves both.
        std::uint16_t* h = hplane.get() + RowOffset(y, stride);
        for (std::int32_t x = 0; x < width; ++x) {
            // The kernel is cut off at the picture's edges instead of repeating edge pixels; wsum
            // and vsum make up for the missing weights.
            const std::int32_t lo = std::max(-n, -x);
            const std::int32_t hi = std::min(n, width - 1 - x);
            for (int ch = 0; ch < 3; ++ch) {
                std::uint32_t sum = 0;
                const std::uint8_t* c = s + 3 * x + ch;
                for (std::int32_t j = lo; j <= hi; ++j) sum += c[3 * j] * k[j];
                // Without the shift the sum would not fit 16 bits. Both normalisations in the
                // vertical pass allow for these 8 bits.
                h[3 * x + ch] = static_cast<std::uint16_t>(sum >> 8);
            }
        }
    }

    // Vertical pass: blur in place in the destination, then blend with the source.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* d = dst + RowOffset(y, stride);
        const std::int32_t lo = std::max(-n, -y);
        const std::int32_t hi = std::min(n, height - 1 - y);
        // Only where the whole kernel lies inside the picture is the weight sum the constant
        // behind recip; pixels nearer an edge take the division.
        const bool rowInside = y >= n && y < height - n;
        std::uint64_t vsum = 0;
        for (std::int32_t i = lo; i <= hi; ++i) vsum += k[i];
        for (std::int32_t x = 0; x < width; ++x) {
            const bool inside = rowInside && x >= n && x < width - n;
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint16_t* h = hplane.get() + RowOffset(y, stride) + 3 * x + ch;
                std::uint32_t blurred;
                if (inside) {
                    std::uint32_t a = 0;
                    for (std::int32_t i = -n; i <= n; ++i) a += h[RowOffset(i, stride)] * k[i];
                    blurred = ((a >> shift) * recip) >> 24;
                } else {
                    // 64 bits: the edge sums pass 2^31 for large sigmas.
                    std::uint64_t a = 0;
                    for (std::int32_t i = lo; i <= hi; ++i) {
                        a += static_cast<std::uint64_t>(h[RowOffset(i, stride)]) * k[i];
                    }
                    const std::uint64_t t = static_cast<std::uint64_t>(wsum[x]) * vsum;
                    // t is shifted by 8 to match the horizontal sums. The middle weight is 256, so
                    // wsum and vsum are each at least 256 and the divisor cannot be 0.
                    blurred = static_cast<std::uint8_t>(a / (t >> 8));
                }
                d[3 * x + ch] = static_cast<std::uint8_t>(blurred);
            }
        }
    }
    // Has to come last: until here dst holds the pure blur over the whole picture.
    BlendByBlockWeights(src, dst, width, height, stride, weights.get(), columns);
    return 1;
}

std::int32_t ApplyFishEye(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                          std::int32_t stride, std::uint8_t* dst, std::int32_t amount) {
    if (!IsUsablePicture(src, width, height, stride) || (width > 0 && height > 0 && !dst)) {
        return 0;
    }
    if (width == 0 || height == 0) return 1;
    // Beyond 100 the circle shrinks to nothing and the grid would divide by zero.
    amount = std::min(amount, 100);
    // Copies whole rows with their padding, whereas the remapping below writes pixels only.
    if (amount == 0) {
        std::memcpy(dst, src, static_cast<std::size_t>(CheckedProduct(stride, height)));
        return 1;
    }
    const std::int64_t cx = (static_cast<std::int64_t>(width) + 1) >> 1;
    const std::int64_t cy = (static_cast<std::int64_t>(height) + 1) >> 1;
    // The radius of the visible circle slides from half the longer side to half the shorter one as
    // the amount grows. For 4000 x 3000 and amount 50 it is (1500 x 50 + 50 x 2000) / 100 = 1750.
    const std::int64_t numerator =
        std::min(cx, cy) * amount + (100 - static_cast<std::int64_t>(amount)) * std::max(cx, cy);
    const float rd = static_cast<float>(numerator) / 100.0f;
    const float rd2 = rd * rd;
    const float k = (static_cast<float>(amount) * 0.01f) * 0.5f;

    const std::int64_t cols = (static_cast<std::int64_t>(width) + 31) >> 4;
    const std::int64_t rows = (static_cast<std::int64_t>(height) + 31) >> 4;
    // Two coordinates per node. A refused inner product stays -1 through the outer one, and
    // TryAllocate then returns none.
    const std::int64_t count = CheckedProduct(CheckedProduct(cols, rows), 2);
    auto grid = TryAllocate<std::int64_t>(count);
    if (!grid) return 0;
    for (std::int64_t j = 0; j < rows; ++j) {
        const std::int64_t dy = 16 * j - cy;
        for (std::int64_t i = 0; i < cols; ++i) {
            const std::int64_t dx = 16 * i - cx;
            const float t = static_cast<float>(dx * dx + dy * dy) / rd2;
            // Maps an output position to its distance in the source. At amount 100 k is 0.5, so
            // the centre is magnified twice, and the scale rises to 1 at the circle, where points
            // stay in place.
            const float scale = (1.0f - k) + k * std::sqrt(t);
            std::int64_t* cell = grid.get() + 2 * (j * cols + i);
            cell[0] = FixedPoint8(static_cast<float>(dx) * scale + static_cast<float>(cx));
            cell[1] = FixedPoint8(static_cast<float>(dy) * scale + static_cast<float>(cy));
        }
    }

    const auto limit = static_cast<std::int64_t>(std::trunc(static_cast<double>(rd2) + 0.5));
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* d = dst + RowOffset(y, stride);
        const std::int64_t dy = y - cy;
        const std::int64_t j = y >> 4;
        const std::int64_t fy = y & 15;
        for (std::int64_t x = 0; x < width; ++x, d += 3) {
            const std::int64_t dx = x - cx;
            // Everything outside the circle is painted black.
            if (dx * dx + dy * dy > limit) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            const std::int64_t i = x >> 4;
            const std::int64_t fx = x & 15;
            const std::int64_t* g00 = grid.get() + 2 * (j * cols + i);
            const std::int64_t* g10 = g00 + 2;
            const std::int64_t* g01 = g00 + 2 * cols;
            const std::int64_t* g11 = g01 + 2;
            // Interpolates between the four nodes around the pixel; x = 20 lies in cell 1 with fx
            // = 4, so its nodes weigh 12 and 4. The weights total 256, which adds 8 fraction bits
            // to the 8 already stored.
            const std::int64_t px = (g00[0] * (16 - fx) + g10[0] * fx) * (16 - fy) +
                                    (g01[0] * (16 - fx) + g11[0] * fx) * fy;
            const std::int64_t py = (g00[1] * (16 - fx) + g10[1] * fx) * (16 - fy) +
                                    (g01[1] * (16 - fx) + g11[1] * fx) * fy;
            // The shift rounds down, so a position slightly left of or above the picture becomes
            // -1 and is rejected rather than landing on pixel 0.
            const std::int64_t sx = px >> 16;
            const std::int64_t sy = py >> 16;
            if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            const std::int64_t ax = (px >> 8) & 255;
            const std::int64_t ay = (py >> 8) & 255;
            const std::uint8_t* p00 = src + RowOffset(sy, stride) + 3 * sx;
            // In the last column or row the missing neighbour is replaced by the edge pixel, which
            // keeps the reads inside the picture.
            const std::uint8_t* p10 = sx + 1 < width ? p00 + 3 : p00;
            const std::uint8_t* p01 = sy + 1 < height ? p00 + stride : p00;
            const std::uint8_t* p11 = sx + 1 < width ? p01 + 3 : p01;
            for (int ch = 0; ch < 3; ++ch) {
                // Bilinear mix of the four source pixels; the weights total 65536, hence the shift
                // by 16.
                const std::int64_t v = ((p01[ch] * (256 - ax) + p11[ch] * ax) * ay +
                                        (p10[ch] * ax + p00[ch] * (256 - ax)) * (256 - ay)) >>
                                       16;
                d[ch] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return 1;
}

}  // namespace lomo

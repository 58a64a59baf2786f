/*
 * Blurs a 24-bit picture by treating each channel as a plane of its own. ApplyPyramidBlur copies a
 * channel into level 0, BuildPyramid halves it repeatedly, and each level but the smallest keeps
 * its difference from its own doubled half. Those differences are smoothed and added back from the
 * smallest level upwards; without the smoothing the rebuild would return the input exactly. The
 * three results are gathered before the destination is written, then mixed with the source by
 * block weights. The plane functions check no pointers, so callers must pass buffers that match
 * the sizes.
 */
#include "PyramidBlur.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ByteCount.h"
#include "EffectKernels.h"

namespace lomo {
namespace {

constexpr std::int32_t kMaxLevels = 8;
constexpr std::int32_t kMinLevelWidth = 4;

// The 1, 2, 1 taps of one output position along one axis, with 1, 1 (or the centre alone)
// where the source ends. Returns the weight sum, 4 or 2.
int HalfTaps(std::int64_t centre, std::int64_t size, std::int64_t index[3], int weight[3]) {
    // The callers here pass a centre inside the source, so only its neighbours can fall outside. A
    // missing neighbour gets weight 0 and the centre's own index, which keeps all three indices
    // readable: size 5, centre 4 gives indices 3, 4, 4, weights 1, 1, 0 and the sum 2.
    const bool before = centre - 1 >= 0;
    const bool after = centre + 1 < size;
    index[0] = before ? centre - 1 : centre;
    index[1] = centre;
    index[2] = after ? centre + 1 : centre;
    if (before && after) {
        weight[0] = 1;
        weight[1] = 2;
        weight[2] = 1;
        return 4;
    }
    weight[0] = before ? 1 : 0;
    weight[1] = 1;
    weight[2] = after ? 1 : 0;
    // A single sample takes the whole weight, to match the returned sum of 2. Planes of height 1
    // come through here.
    if (!before && !after) weight[1] = 2;
    return 2;
}

template <typename T>
void Smooth3x3(T* plane, std::int32_t width, std::int32_t height) {
    if (width < 3 || height < 3) return;
    // Each sum needs unsmoothed neighbours, so it reads a copy while the results go into the
    // plane.
    const std::vector<T> copy(plane, plane + static_cast<std::int64_t>(width) * height);
    for (std::int64_t y = 1; y + 1 < height; ++y) {
        const T* above = copy.data() + (y - 1) * width;
        const T* row = above + width;
        const T* below = row + width;
        for (std::int64_t x = 1; x + 1 < width; ++x) {
            const std::int32_t sum = above[x - 1] + 2 * above[x] + above[x + 1] +
                                     2 * (row[x - 1] + 2 * row[x] + row[x + 1]) + below[x - 1] +
                                     2 * below[x] + below[x + 1];
            // The nine weights add up to 16, so adding 8 rounds to nearest. This holds for
            // negative detail too: nine samples of -3 sum to -48, and -40 >> 4 is -3 again.
            plane[y * width + x] = static_cast<T>((sum + 8) >> 4);
        }
    }
}

// One size of a channel. The smallest level has no detail, having no half to be compared with.
struct Level {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<std::uint8_t[]> plane;
    std::unique_ptr<std::int16_t[]> detail;  // this level minus its own doubled half
};

// Builds the levels; false when memory runs out.
bool BuildPyramid(std::vector<Level>& levels, std::int32_t count) {
    // The vector must already hold the full-size level; count is the number of halvings, so at
    // most count + 1 levels result.
    for (std::int32_t l = 0; l < count; ++l) {
        // This reference is used only before push_back, which may move the levels to new storage.
        const Level& top = levels.back();
        const std::int32_t w = (top.width + 1) >> 1;
        const std::int32_t h = (top.height + 1) >> 1;
        // Only the width ends the halving: width 7 gives a level of 4, while width 6 would give 3
        // and stops. The height may shrink to 1 and then stays there.
        if (w < kMinLevelWidth) break;
        Level next;
        next.width = w;
        next.height = h;
        next.plane = TryAllocate<std::uint8_t>(static_cast<std::int64_t>(w) * h);
        if (!next.plane) return false;
        HalvePlane(top.plane.get(), top.width, top.height, next.plane.get());
        levels.push_back(std::move(next));
    }
    return true;
}

}  // namespace

void HalvePlane(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                std::uint8_t* dst) {
    // Rounding up keeps the last sample of an odd size: 5 samples become 3, centred on 0, 2 and 4.
    const std::int64_t w = (static_cast<std::int64_t>(width) + 1) >> 1;
    const std::int64_t h = (static_cast<std::int64_t>(height) + 1) >> 1;
    for (std::int64_t j = 0; j < h; ++j) {
        std::int64_t ry[3];
        int wy[3];
        const int sy = HalfTaps(2 * j, height, ry, wy);
        for (std::int64_t i = 0; i < w; ++i) {
            std::int64_t rx[3];
            int wx[3];
            const int sx = HalfTaps(2 * i, width, rx, wx);
            std::int32_t sum = 0;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) sum += wy[a] * wx[b] * src[ry[a] * width + rx[b]];
            }
            const int total = sx * sy;
            // The total is 16 inside, 8 on an edge and 4 in a corner; adding half of it rounds to
            // nearest.
            dst[j * w + i] = static_cast<std::uint8_t>((sum + total / 2) / total);
        }
    }
}

void DoublePlane(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                 std::uint8_t* dst, std::int32_t dstWidth, std::int32_t dstHeight) {
    // Coordinates past the end repeat the last row or column. A target of exactly 2 w columns
    // needs this, as its last odd column has no right neighbour.
    auto at = [&](std::int64_t x, std::int64_t y) -> std::int32_t {
        return src[std::min<std::int64_t>(y, height - 1) * width +
                   std::min<std::int64_t>(x, width - 1)];
    };
    for (std::int64_t y = 0; y < dstHeight; ++y) {
        const std::int64_t sy = y >> 1;
        for (std::int64_t x = 0; x < dstWidth; ++x) {
            const std::int64_t sx = x >> 1;
            std::int32_t v;
            if (!(x & 1) && !(y & 1)) {
                v = at(sx, sy);
            } else if (!(y & 1)) {
                // The means round down, so 10 and 13 give 11. The detail is measured against this
                // same rounding and so already accounts for it.
                v = (at(sx, sy) + at(sx + 1, sy)) >> 1;
            } else if (!(x & 1)) {
                v = (at(sx, sy) + at(sx, sy + 1)) >> 1;
            } else {
                v = (at(sx, sy) + at(sx + 1, sy) + at(sx, sy + 1) + at(sx + 1, sy + 1)) >> 2;
            }
            dst[y * dstWidth + x] = static_cast<std::uint8_t>(v);
        }
    }
}

void SubtractPlanes(const std::uint8_t* a, const std::uint8_t* b, std::int64_t count,
                    std::int16_t* difference) {
    for (std::int64_t i = 0; i < count; ++i) {
        // The result spans -255..255, hence the 16-bit type.
        difference[i] = static_cast<std::int16_t>(a[i] - b[i]);
    }
}

void AddPlanes(std::uint8_t* plane, const std::int16_t* difference, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        // Once the detail is smoothed, a sum can leave the byte range: 250 + 12 becomes 255.
        plane[i] = static_cast<std::uint8_t>(std::clamp(plane[i] + difference[i], 0, 255));
    }
}

void SmoothPlane16(std::int16_t* plane, std::int32_t width, std::int32_t height) {
    Smooth3x3(plane, width, height);
}

void SmoothPlane8(std::uint8_t* plane, std::int32_t width, std::int32_t height) {
    Smooth3x3(plane, width, height);
}

std::int32_t ApplyPyramidBlur(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                              std::int32_t stride, std::uint8_t* dst, std::int32_t levels,
                              std::int32_t centreRange) {
    if (!IsUsablePicture(src, width, height, stride) || (width > 0 && height > 0 && !dst)) {
        return 0;
    }
    if (width == 0 || height == 0) return 1;
    if (levels <= 0) {
        // Whole rows are copied, padding included, so both buffers need stride x height bytes and
        // must not overlap.
        std::memcpy(dst, src, static_cast<std::size_t>(CheckedProduct(stride, height)));
        return 1;
    }
    std::uint32_t* rawWeights = nullptr;
    std::int64_t columns = 0;
    if (!BuildBlockWeights(width, height, centreRange, 0.9, &rawWeights, &columns)) return 0;
    // Taken over at once, so that each later return frees the array.
    const std::unique_ptr<std::uint32_t[]> weights(rawWeights);
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    // Holds one doubled half at a time. It is sized for level 0, the largest, so it serves each
    // level and channel in turn.
    auto scratch = TryAllocate<std::uint8_t>(pixels);
    // The blurred channels wait here, so that a failure leaves the destination as it was.
    auto blurred = TryAllocate<std::uint8_t>(CheckedProduct(pixels, 3));
    if (!scratch || !blurred) return 0;

    for (int ch = 0; ch < 3; ++ch) {
        std::vector<Level> pyramid(1);
        pyramid[0].width = width;
        pyramid[0].height = height;
        pyramid[0].plane = TryAllocate<std::uint8_t>(pixels);
        if (!pyramid[0].plane) return 0;
        for (std::int64_t y = 0; y < height; ++y) {
            const std::uint8_t* s = src + RowOffset(y, stride) + ch;
            for (std::int64_t x = 0; x < width; ++x) pyramid[0].plane[y * width + x] = s[3 * x];
        }
        if (!BuildPyramid(pyramid, std::min(levels, kMaxLevels))) return 0;
        // Keep each level's detail over its doubled half, smoothed.
        for (std::size_t l = 0; l + 1 < pyramid.size(); ++l) {
            Level& fine = pyramid[l];
            const std::int64_t n = static_cast<std::int64_t>(fine.width) * fine.height;
            fine.detail = TryAllocate<std::int16_t>(n);
            if (!fine.detail) return 0;
            DoublePlane(pyramid[l + 1].plane.get(), pyramid[l + 1].width, pyramid[l + 1].height,
                        scratch.get(), fine.width, fine.height);
            SubtractPlanes(fine.plane.get(), scratch.get(), n, fine.detail.get());
            SmoothPlane16(fine.detail.get(), fine.width, fine.height);
        }
        // Rebuild from the smallest level upwards.
        for (std::size_t l = pyramid.size() - 1; l > 0; --l) {
            // The level below is final by now, being either the smallest or rebuilt in the
            // previous pass. This plane may be overwritten because its detail was taken in the
            // loop above.
            Level& fine = pyramid[l - 1];
            DoublePlane(pyramid[l].plane.get(), pyramid[l].width, pyramid[l].height,
                        fine.plane.get(), fine.width, fine.height);
            AddPlanes(fine.plane.get(), fine.detail.get(),
                      static_cast<std::int64_t>(fine.width) * fine.height);
        }
        std::memcpy(blurred.get() + ch * pixels, pyramid[0].plane.get(),
                    static_cast<std::size_t>(pixels));
    }
    // The blend still reads the source after this loop, so dst must be a different buffer from
    // src.
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* d = dst + RowOffset(y, stride);
        for (std::int64_t x = 0; x < width; ++x) {
            for (int ch = 0; ch < 3; ++ch) d[3 * x + ch] = blurred[ch * pixels + y * width + x];
        }
    }
    BlendByBlockWeights(src, dst, width, height, stride, weights.get(), columns);
    return 1;
}

}  // namespace lomo

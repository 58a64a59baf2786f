/*
 * Sharpens a picture in place by its luma. The luma plane is filled first, then blurred along the
 * rows into a second plane and down the columns during the final pass. That pass writes only to
 * the image, so changed pixels never feed into their neighbours' blur.
 */
#include "Sharpen.h"

#include <cstdlib>

#include "ByteCount.h"
#include "ColourKernels.h"

namespace lomo {

std::int32_t ApplySharpen(std::uint8_t* image, std::int32_t width, std::int32_t height,
                          std::int32_t stride, std::int32_t amount) {
    if (amount == 0) return kLomoOK;
    if (!IsUsablePicture(image, width, height, stride)) return kLomoBadArgument;
    if (width < 5 || height < 5) return kLomoOK;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    auto luma = TryAllocate<std::int32_t>(count);
    auto across = TryAllocate<std::int32_t>(count);
    if (!luma || !across) return kLomoNoMemory;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* p = image + RowOffset(y, stride);
        for (std::int64_t x = 0; x < width; ++x) {
            luma[y * width + x] = Luma(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        }
    }
    constexpr std::int32_t kTaps[5] = {1, 4, 6, 4, 1};
    // Rows 0, 1 and the last two are blurred as well, since the column taps reach two rows up and
    // down.
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 2; x + 2 < width; ++x) {
            std::int32_t sum = 0;
            for (int t = 0; t < 5; ++t) sum += kTaps[t] * luma[y * width + x + t - 2];
            across[y * width + x] = sum;
        }
    }
    // Falls in whole steps: amount 24 still gives 4, 50 gives 2 and 100 gives 0.
    const std::int32_t threshold = 4 - amount / 25;
    for (std::int64_t y = 2; y + 2 < height; ++y) {
        std::uint8_t* p = image + RowOffset(y, stride);
        for (std::int64_t x = 2; x + 2 < width; ++x) {
            std::int32_t sum = 0;
            for (int t = 0; t < 5; ++t) sum += kTaps[t] * across[(y + t - 2) * width + x];
            // The taps add up to 16 per direction, 256 in all, so 128 rounds to nearest.
            const std::int32_t blurred = (sum + 128) >> 8;
            const std::int32_t d = luma[y * width + x] - blurred;
            if (std::abs(d) <= threshold) continue;
            // With amount 50, a difference of 10 adds 5000 >> 8 = 19. One equal step for the three
            // channels changes brightness and keeps their differences, unless a channel is
            // clamped.
            const std::int32_t add = (d * amount * 10) >> 8;
            for (int ch = 0; ch < 3; ++ch) p[3 * x + ch] = ClampByte(p[3 * x + ch] + add);
        }
    }
    return kLomoOK;
}

std::int32_t ApplySharpen(ExposureState* /*state*/, std::int32_t amount, const LomoImage& image) {
    if (image.stride != static_cast<std::int32_t>(image.stride)) return kLomoBadArgument;
    return ApplySharpen(image.data, image.width, image.height,
                        static_cast<std::int32_t>(image.stride), amount);
}

}  // namespace lomo

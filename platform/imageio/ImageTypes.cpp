/*
 * Keeps the size arithmetic of pictures within int64_t by testing dimensions with divisions before
 * a buffer is sized from them.
 */
#include "ImageTypes.h"

#include <algorithm>
#include <new>

#include "Internal.h"

namespace imageio {

RgbImage MakeRgbImage(int64_t width, int64_t height) {
    RgbImage image;
    if (width <= 0 || height <= 0) return image;
    if (width > INT64_MAX / 3 / height) throw std::bad_alloc();
    image.width = width;
    image.height = height;
    image.stride = width * 3;
    image.pixels.assign(static_cast<size_t>(image.stride * height), 0);
    return image;
}

namespace detail {

// Beyond this no buffer size of the readers (at most 32 bytes a pixel) can overflow.
constexpr int64_t kPixelCeiling = int64_t{1} << 40;

ImageError CheckPixelCount(int64_t width, int64_t height, int64_t maxPixels) {
    if (width <= 0 || height <= 0) return MakeError(ImageErrorCode::kDamaged, "no pixels");
    const int64_t limit = std::min(maxPixels, kPixelCeiling);
    // Passing the width test makes limit / width at least 1. With a limit of 100 and a width of
    // 30, the height may reach 3.
    if (width > limit || height > limit / width) {
        return MakeError(ImageErrorCode::kTooLarge,
                         std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    return {};
}

double DotsPerInch(double value, int unit) {
    // Unit 3 counts dots per centimetre, so 100 becomes 254; other units pass through unchanged.
    return unit == 3 ? value * 2.54 : value;
}

}  // namespace detail
}  // namespace imageio

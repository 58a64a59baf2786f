/*
 * Size arithmetic carried out in 64 bits, with -1 as the refusal value, plus the geometry test
 * that picture kernels run before they touch a pixel.
 */
#include "ByteCount.h"

#include <limits>

namespace lomo {

std::int64_t PackedRowBytes(std::int64_t width) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (width < 0 || width > kMax) return -1;
    // Rounds the bits up to whole 32-bit words: width 5 has 120 bits, so (120 + 31) / 32 = 4
    // words, or 16 bytes.
    const std::int64_t bytes = ((width * 24 + 31) / 32) * 4;
    return bytes > kMax ? -1 : bytes;
}

std::int64_t CheckedProduct(std::int64_t a, std::int64_t b) {
    if (a < 0 || b < 0) return -1;
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a) return -1;
    return a * b;
}

}  // namespace lomo

namespace lomo {

bool IsUsablePicture(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                     std::int32_t stride) {
    if (width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    return data != nullptr &&
           static_cast<std::int64_t>(stride) >= 3 * static_cast<std::int64_t>(width);
}

}  // namespace lomo

/*
 * Checks image descriptors before their samples are touched and sends each sample through a lookup
 * table chosen by the format's sample width.
 */
#include "SampleAccess.h"

namespace lomo {

bool UsableSamples(const LomoImage& image, std::int32_t bytesPerPixel) {
    if (image.width < 0 || image.height < 0) return false;
    if (image.width == 0 || image.height == 0) return true;
    // The stride must survive narrowing to 32 bits, because MapSamples walks the rows with the
    // narrowed value.
    if (!image.data || image.stride != static_cast<std::int32_t>(image.stride)) return false;
    if (image.stride < static_cast<std::int64_t>(image.width) * bytesPerPixel) return false;
    // 16-bit samples are read in place, so they must be aligned.
    const bool aligned =
        reinterpret_cast<std::uintptr_t>(image.data) % 2 == 0 && image.stride % 2 == 0;
    // An odd pixel size, 1 or 3 bytes, means 8-bit samples, which need no alignment; 16-bit
    // formats have 2 or 6.
    return bytesPerPixel % 2 != 0 || aligned;
}

bool UsableImage(const LomoImage& image) {
    if (!IsKnownFormat(image.format)) return false;
    return UsableSamples(image, ChannelsOf(image.format) * (IsWideFormat(image.format) ? 2 : 1));
}

void MapSamplesByFormat(const LomoImage& image, const std::uint8_t* map8,
                        const std::uint16_t* map16) {
    const std::int32_t channels = ChannelsOf(image.format);
    if (IsWideFormat(image.format)) {
        MapSamples<std::uint16_t>(image, channels, [map16](std::uint16_t v) { return map16[v]; });
    } else {
        MapSamples<std::uint8_t>(image, channels, [map8](std::uint8_t v) { return map8[v]; });
    }
}

}  // namespace lomo

#pragma once

#include <cstdint>

#include "ByteCount.h"
#include "LomoImage.h"

// Walking the samples of a LomoImage of any format.
namespace lomo {

inline bool IsKnownFormat(std::int32_t format) {
    return format >= kLomoFormatBGR8 && format <= kLomoFormatGray16;
}
inline std::int32_t ChannelsOf(std::int32_t format) {
    return (format == kLomoFormatBGR8 || format == kLomoFormatBGR16) ? 3 : 1;
}
inline bool IsWideFormat(std::int32_t format) {
    return format == kLomoFormatBGR16 || format == kLomoFormatGray16;
}

// Pixels present, rows long enough for `bytesPerPixel` x width, 16-bit samples aligned.
// An empty picture is usable.
bool UsableSamples(const LomoImage& image, std::int32_t bytesPerPixel);
// The same for the image's own format; false for an unknown one.
bool UsableImage(const LomoImage& image);

// Every sample of every row replaced by map(sample).
template <typename Sample, typename MapFn>
void MapSamples(const LomoImage& image, std::int32_t channels, MapFn map) {
    const std::int64_t count = static_cast<std::int64_t>(image.width) * channels;
    const auto stride = static_cast<std::int32_t>(image.stride);
    for (std::int64_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<Sample*>(image.data + RowOffset(y, stride));
        for (std::int64_t i = 0; i < count; ++i) row[i] = map(row[i]);
    }
}

// Every sample through the map for its width: map8 (256 entries) for 8-bit formats, map16
// (65,536 entries) for 16-bit ones. The image must be usable.
void MapSamplesByFormat(const LomoImage& image, const std::uint8_t* map8,
                        const std::uint16_t* map16);

}  // namespace lomo

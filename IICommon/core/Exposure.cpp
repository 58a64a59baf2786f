#include "Exposure.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "ByteCount.h"
#include "SRGBTransfer.h"

namespace lomo {
namespace {

// The power curve mirrored through the centre, with a linear toe below 0.018 that ends up
// at the bright end.
void FillBrightnessCurve(std::uint16_t* curve, std::int32_t top, std::int32_t brightness) {
    const double e = brightness >= 0 ? 1.0 + 0.014 * brightness : 1.0 / (1.0 - 0.014 * brightness);
    const double toeSlope = std::pow(0.018, e) / 0.018;
    for (std::int32_t v = 0; v <= top; ++v) {
        const double x = static_cast<double>(v) / top;
        const double f = x > 0.018 ? std::pow(x, e) : x * toeSlope;
        curve[top - v] =
            static_cast<std::uint16_t>(top - static_cast<std::int32_t>(std::trunc(f * top + 0.5)));
    }
}

template <typename Sample, typename MapFn>
void MapSamples(const LomoImage& image, std::int32_t channels, MapFn map) {
    const std::int64_t count = static_cast<std::int64_t>(image.width) * channels;
    const auto stride = static_cast<std::int32_t>(image.stride);
    for (std::int64_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<Sample*>(image.data + RowOffset(y, stride));
        for (std::int64_t i = 0; i < count; ++i) row[i] = map(row[i]);
    }
}

bool UsableSamples(const LomoImage& image, std::int32_t bytesPerPixel) {
    if (image.width < 0 || image.height < 0) return false;
    if (image.width == 0 || image.height == 0) return true;
    if (!image.data || image.stride != static_cast<std::int32_t>(image.stride)) return false;
    if (image.stride < static_cast<std::int64_t>(image.width) * bytesPerPixel) return false;
    // 16-bit samples are read in place, so they must be aligned.
    const bool aligned =
        reinterpret_cast<std::uintptr_t>(image.data) % 2 == 0 && image.stride % 2 == 0;
    return bytesPerPixel % 2 != 0 || aligned;
}

}  // namespace

std::int32_t CreateExposure(ExposureState** state) {
    if (!state) return kLomoBadArgument;
    auto* s = new (std::nothrow) ExposureState();
    if (!s) return kLomoNoMemory;
    FillByteTables(s->decode8, s->encode8);
    FillEncodeTable(s->encode16, 65536, 65535.0);
    FillDecodeTable(s->decode16, 65536, 65535.0);
    *state = s;
    return kLomoOK;
}

std::int32_t FreeExposure(ExposureState* state) {
    delete state;
    return kLomoOK;
}

std::int32_t BuildBrightnessCurve(std::uint16_t* curve, std::int32_t brightness) {
    FillBrightnessCurve(curve, 4095, brightness);
    return kLomoOK;
}

std::int32_t BuildBrightnessCurve16(std::uint16_t* curve, std::int32_t brightness) {
    FillBrightnessCurve(curve, 65535, brightness);
    return kLomoOK;
}

std::int32_t ApplyBrightness(ExposureState* state, std::int32_t brightness,
                             const LomoImage& image) {
    if (!state) return kLomoBadArgument;
    if (image.format < kLomoFormatBGR8 || image.format > kLomoFormatGray16) {
        return kLomoBadArgument;
    }
    if (brightness == 0) return kLomoOK;
    const std::int32_t channels =
        (image.format == kLomoFormatBGR8 || image.format == kLomoFormatBGR16) ? 3 : 1;
    const bool wide = image.format >= kLomoFormatBGR16;
    if (!UsableSamples(image, channels * (wide ? 2 : 1))) return kLomoBadArgument;
    if (wide) {
        BuildBrightnessCurve16(state->brightness16, brightness);
        MapSamples<std::uint16_t>(image, channels, [state](std::uint16_t v) {
            return state->encode16[state->brightness16[state->decode16[v]]];
        });
    } else {
        std::uint8_t map[256];
        BuildBrightnessByteMap(state, brightness, map);
        MapSamples<std::uint8_t>(image, channels, [&map](std::uint8_t v) { return map[v]; });
    }
    return kLomoOK;
}

std::int32_t BuildBrightnessByteMap(ExposureState* state, std::int32_t brightness,
                                    std::uint8_t map[256]) {
    if (!state) return kLomoBadArgument;
    BuildBrightnessCurve(state->brightness12, brightness);
    // The three look-ups folded into one per byte value.
    for (int v = 0; v < 256; ++v) {
        map[v] = state->encode8[state->brightness12[state->decode8[v]]];
    }
    return kLomoOK;
}

void ApplyByteMap(const LomoImage& image, const std::uint8_t map[256]) {
    if (image.format != kLomoFormatBGR8 || !UsableSamples(image, 3)) return;
    MapSamples<std::uint8_t>(image, 3, [map](std::uint8_t v) { return map[v]; });
}

}  // namespace lomo

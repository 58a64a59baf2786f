/*
 * Brightens or darkens pictures in linear light. A sample is decoded from sRGB, sent through a
 * curve built for the brightness value and encoded again, and the three look-ups are folded into
 * one map before the pixels are walked. The fixed decode and encode tables are filled once per
 * state, while the brightness curves in the state are overwritten by each build, so one state
 * cannot serve two calls at once.
 */
#include "Exposure.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "ByteCount.h"
#include "SRGBTransfer.h"
#include "SampleAccess.h"

namespace lomo {
namespace {

// The power curve mirrored through the centre, with a linear toe below 0.018 that ends up
// at the bright end.
void FillBrightnessCurve(std::uint16_t* curve, std::int32_t top, std::int32_t brightness) {
    // Opposite settings get reciprocal exponents: 50 gives 1.7 and -50 gives 1 / 1.7. The divisor
    // stays above 1 because brightness is negative there. At 50, x = 0.5 yields f = 0.308, so the
    // mirrored curve lifts mid-level to about 0.692.
    const double e = brightness >= 0 ? 1.0 + 0.014 * brightness : 1.0 / (1.0 - 0.014 * brightness);
    // This slope makes the toe meet the power curve at x = 0.018 without a step.
    const double toeSlope = std::pow(0.018, e) / 0.018;
    for (std::int32_t v = 0; v <= top; ++v) {
        const double x = static_cast<double>(v) / top;
        const double f = x > 0.018 ? std::pow(x, e) : x * toeSlope;
        curve[top - v] =
            static_cast<std::uint16_t>(top - static_cast<std::int32_t>(std::trunc(f * top + 0.5)));
    }
}

}  // namespace

std::int32_t CreateExposure(ExposureState** state) {
    if (!state) return kLomoBadArgument;
    // The parentheses zero the arrays, so histogram counts start from 0 even if the first count
    // does not clear them.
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
    if (!IsKnownFormat(image.format)) return kLomoBadArgument;
    // Tested before the picture is, so a neutral call succeeds even with unusable pixels.
    if (brightness == 0) return kLomoOK;
    if (!UsableImage(image)) return kLomoBadArgument;
    if (IsWideFormat(image.format)) {
        BuildBrightnessCurve16(state->brightness16, brightness);
        std::vector<std::uint16_t> map(65536);
        for (std::size_t v = 0; v < map.size(); ++v) {
            map[v] = state->encode16[state->brightness16[state->decode16[v]]];
        }
        MapSamplesByFormat(image, nullptr, map.data());
    } else {
        std::uint8_t map[256];
        BuildBrightnessByteMap(state, brightness, map);
        MapSamplesByFormat(image, map, nullptr);
    }
    return kLomoOK;
}

std::int32_t BuildBrightnessByteMap(ExposureState* state, std::int32_t brightness,
                                    std::uint8_t map[256]) {
    // On this failure the map stays unwritten, so callers must check the result before using it.
    if (!state) return kLomoBadArgument;
    BuildBrightnessCurve(state->brightness12, brightness);
    // The three look-ups folded into one per byte value.
    for (int v = 0; v < 256; ++v) {
        map[v] = state->encode8[state->brightness12[state->decode8[v]]];
    }
    return kLomoOK;
}

void ApplyByteMap(const LomoImage& image, const std::uint8_t map[256]) {
    if (image.format != kLomoFormatBGR8 || !UsableImage(image)) return;
    MapSamplesByFormat(image, map, nullptr);
}

}  // namespace lomo

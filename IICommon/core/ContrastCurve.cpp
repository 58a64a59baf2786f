/*
 * Builds a contrast look-up table and maps an image's stored samples through it.
 * ApplyContrastCurve picks the 8-bit or 16-bit table by format, fills it inside the caller's
 * ExposureState and passes both tables to MapSamplesByFormat. That state is scratch space
 * overwritten by the call, so concurrent calls need separate states.
 */
#include "ContrastCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "SampleAccess.h"

namespace lomo {
namespace {

// A top entry reaching the full range would wrap to black; it is held at the top instead.
template <typename T>
void FillContrastTable(T* table, std::int64_t quarter, std::int32_t contrast) {
    const double k = contrast / 200.0;
    const std::int64_t size = 4 * quarter;
    for (std::int64_t x = 0; x < size; ++x) {
        std::int64_t v;
        if (x < 2 * quarter) {
            // The shift peaks at one quarter and three quarters of the range and is 0 at the
            // bottom and the middle. In the 8-bit table contrast 100 takes 64 to 32 and 192 to
            // 224, and leaves 128 alone.
            v = x - static_cast<std::int64_t>(std::trunc((quarter - std::llabs(x - quarter)) * k));
        } else {
            v = x +
                static_cast<std::int64_t>(std::trunc((quarter - std::llabs(x - 3 * quarter)) * k));
        }
        table[x] = static_cast<T>(std::clamp<std::int64_t>(v, 0, size - 1));
    }
}

}  // namespace

std::int32_t BuildContrastTable(std::uint8_t* table, std::int32_t contrast) {
    FillContrastTable(table, 64, contrast);
    return kLomoOK;
}

std::int32_t BuildContrastTable16(std::uint16_t* table, std::int32_t contrast) {
    FillContrastTable(table, 16384, contrast);
    return kLomoOK;
}

std::int32_t ApplyContrastCurve(ExposureState* state, std::int32_t contrast,
                                const LomoImage& image) {
    if (!state || !IsKnownFormat(image.format)) return kLomoBadArgument;
    // This comes before the image check, so a known format with zero contrast succeeds whatever
    // its pixels are.
    if (contrast == 0) return kLomoOK;
    if (!UsableImage(image)) return kLomoBadArgument;
    if (IsWideFormat(image.format)) {
        BuildContrastTable16(state->contrast16, contrast);
    } else {
        BuildContrastTable(state->contrast8, contrast);
    }
    MapSamplesByFormat(image, state->contrast8, state->contrast16);
    return kLomoOK;
}

std::int32_t ApplyContrastCurve(ExposureState* state, std::int32_t contrast,
                                const LomoImageEx& image) {
    return ApplyContrastCurve(state, contrast, ToLomoImage(image));
}

}  // namespace lomo

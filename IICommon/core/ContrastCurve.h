#pragma once

#include <cstdint>

#include "Exposure.h"
#include "LomoImage.h"

// A contrast curve over the stored (encoded) samples, 8-bit or 16-bit.
namespace lomo {

// k = contrast / 200: the lower half is pushed down and the upper half up by up to 64 k
// (16384 k for 16 bits); entries are limited to the sample range.
std::int32_t BuildContrastTable(std::uint8_t* table, std::int32_t contrast);
std::int32_t BuildContrastTable16(std::uint16_t* table, std::int32_t contrast);

// Formats 1..4; contrast 0 changes nothing.
std::int32_t ApplyContrastCurve(ExposureState* state, std::int32_t contrast,
                                const LomoImage& image);
std::int32_t ApplyContrastCurve(ExposureState* state, std::int32_t contrast,
                                const LomoImageEx& image);

}  // namespace lomo

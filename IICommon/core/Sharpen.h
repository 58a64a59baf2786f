#pragma once

#include <cstdint>

#include "Exposure.h"
#include "LomoImage.h"

namespace lomo {

// Unsharp masking on the luma of a 24-bit picture in place (amount 0..100): pixels whose
// luma differs from its 5 x 5 blur by more than 4 - amount / 25 get the difference added
// to every channel, scaled by amount x 10 / 256. Pixels within 2 of an edge stay.
// 0 (also for amount 0), or -201 when the luma planes cannot be obtained.
std::int32_t ApplySharpen(std::uint8_t* image, std::int32_t width, std::int32_t height,
                          std::int32_t stride, std::int32_t amount);
// The form over a descriptor; the state is not read and the format is taken as 24-bit.
std::int32_t ApplySharpen(ExposureState* state, std::int32_t amount, const LomoImage& image);

}  // namespace lomo

#pragma once

#include <cstdint>

// Colour kernels over a 24-bit picture in place (top row first, blue-green-red, row stride
// in bytes). Each returns 1 when it did its work and 0 when it did not.
namespace lomo {

// Contrast (-300..199 keeps every level in range) and then saturation (-100..100); a
// saturation outside its range is refused with 0 after the contrast has been applied.
std::int32_t ApplyContrastSaturation(std::uint8_t* image, std::int32_t width, std::int32_t height,
                                     std::int32_t stride, std::int32_t contrast,
                                     std::int32_t saturation);

// The fixed colour look: trilinear look-up in the 17 x 17 x 17 style table.
std::int32_t ApplyStyleLUT(std::uint8_t* image, std::int32_t width, std::int32_t height,
                           std::int32_t stride);

std::int32_t ApplyGrayscale(std::uint8_t* image, std::int32_t width, std::int32_t height,
                            std::int32_t stride);

// Filters the picture through a lens colour (components 0..255) with the opacity in per cent.
std::int32_t ApplyLensColor(std::uint8_t* image, std::int32_t width, std::int32_t height,
                            std::int32_t stride, std::int32_t lensR, std::int32_t lensG,
                            std::int32_t lensB, std::int32_t opacity, bool keepLuminosity);

// Luma with weights summing to 1024.
inline std::int32_t Luma(std::int32_t r, std::int32_t g, std::int32_t b) {
    return (306 * r + 601 * g + 117 * b) >> 10;
}

inline std::uint8_t ClampByte(std::int64_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace lomo

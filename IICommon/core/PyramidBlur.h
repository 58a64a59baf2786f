#pragma once

#include <cstdint>

// A blur built on an image pyramid, and the 8-bit and 16-bit plane operations it uses.
// Planes are packed: width samples per row, no padding.
namespace lomo {

// Blurs each channel through a pyramid of up to 8 levels (smoothing the detail kept at each
// level), then blends source and result per 16 x 16 block, more blur towards the corners.
// A level count of 0 copies the source. 0 when a work buffer cannot be obtained.
std::int32_t ApplyPyramidBlur(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                              std::int32_t stride, std::uint8_t* dst, std::int32_t levels,
                              std::int32_t centreRange);

// Halves to ((width + 1) >> 1) x ((height + 1) >> 1) with weights 1, 2, 1 in each direction;
// a direction missing a neighbour at an edge uses weights 1, 1.
void HalvePlane(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                std::uint8_t* dst);

// Doubles a plane onto dstWidth x dstHeight (2 w or 2 w - 1, likewise for the height):
// even positions copy, odd ones take the mean of their two or four neighbours.
void DoublePlane(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                 std::uint8_t* dst, std::int32_t dstWidth, std::int32_t dstHeight);

void SubtractPlanes(const std::uint8_t* a, const std::uint8_t* b, std::int64_t count,
                    std::int16_t* difference);
// plane + difference, limited to 0..255.
void AddPlanes(std::uint8_t* plane, const std::int16_t* difference, std::int64_t count);

// 3 x 3 smoothing, weights 1, 2, 1 in both directions, of the interior; borders stay.
void SmoothPlane16(std::int16_t* plane, std::int32_t width, std::int32_t height);
void SmoothPlane8(std::uint8_t* plane, std::int32_t width, std::int32_t height);

}  // namespace lomo

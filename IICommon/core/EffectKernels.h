#pragma once

#include <cstdint>

// Effect kernels over 24-bit pictures (top row first, blue-green-red, row stride in bytes).
// The blur and the fish-eye read a source and write a destination of the same size and
// stride; the two must not overlap. Each returns 1 when it did its work and 0 when not.
namespace lomo {

// Darkens towards the corners; amount 100 leaves 1/16 at the corners.
std::int32_t ApplyVignette(std::uint8_t* image, std::int32_t width, std::int32_t height,
                           std::int32_t stride, std::int32_t amount);

// Blends the source with its Gaussian blur (sigma in pixels, up to 100), more towards the
// edges; centreRange 0..100 sets how much blur reaches the centre.
std::int32_t ApplyRadialBlur(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                             std::int32_t stride, std::uint8_t* dst, std::int32_t centreRange,
                             double sigma);

// A bulge of the centre (amount 0..100); everything outside its circle turns black.
std::int32_t ApplyFishEye(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                          std::int32_t stride, std::uint8_t* dst, std::int32_t amount);

// The block weights shared by the blurs: the blurred picture's share in 1/256 at every
// 16 x 16 block, growing from the centre towards cornerShare at the corners. The grid has
// (height + 31) >> 4 rows of (width + 31) >> 4 weights; false when it cannot be obtained.
bool BuildBlockWeights(std::int32_t width, std::int32_t height, std::int32_t centreRange,
                       double cornerShare, std::uint32_t** weights, std::int64_t* columns);

// Per pixel: dst = (dst x g + src x (256 - g)) >> 8 with g the pixel's block weight.
void BlendByBlockWeights(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                         std::int32_t height, std::int32_t stride, const std::uint32_t* weights,
                         std::int64_t columns);

}  // namespace lomo

#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace lomo {

// Bytes per row of a packed 24-bit image: 3 x width rounded up to a multiple of 4.
// Returns -1 for a negative width or a row that would not fit a signed 32-bit length.
std::int64_t PackedRowBytes(std::int64_t width);

// a x b for non-negative sizes; -1 when either is negative or the product overflows.
std::int64_t CheckedProduct(std::int64_t a, std::int64_t b);

}  // namespace lomo

namespace lomo {

// A 24-bit picture the kernels can walk: pixels present, every row at least 3 x width bytes.
// Empty pictures (width or height 0) are usable and left alone.
bool IsUsablePicture(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                     std::int32_t stride);

// An array of `count` uninitialised elements, or none for a negative count or no memory.
template <typename T>
std::unique_ptr<T[]> TryAllocate(std::int64_t count) {
    if (count < 0) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// Offset of row y in a picture of the given stride, without 32-bit overflow.
inline std::int64_t RowOffset(std::int64_t y, std::int32_t stride) {
    return y * stride;
}

}  // namespace lomo

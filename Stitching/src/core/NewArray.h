// Arrays that report a shortage of memory as null instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace stitch {

enum ArrayFill { kUninitialised, kZeroed };

// count elements (one for a count of 0, so that a pointer is always something to free);
// null when count is negative, its size passes 1 TiB or memory is short. The cap keeps an
// absurd count from a damaged file from ever reaching the allocator.
template <class T>
std::unique_ptr<T[]> NewArray(int64_t count, ArrayFill fill = kUninitialised) {
    if (count < 0 || count > (int64_t{1} << 40) / static_cast<int64_t>(sizeof(T))) return nullptr;
    const size_t n = static_cast<size_t>(count ? count : 1);
    return std::unique_ptr<T[]>(fill == kZeroed ? new (std::nothrow) T[n]()
                                                : new (std::nothrow) T[n]);
}

}  // namespace stitch

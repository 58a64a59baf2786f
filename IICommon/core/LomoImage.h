#pragma once

#include <cstdint>

namespace lomo {

// Sample layouts of a LomoImage.
enum LomoFormat : std::int32_t {
    kLomoFormatBGR8 = 1,    // 8 bits per channel: blue, green, red
    kLomoFormatGray8 = 2,   // one byte per pixel
    kLomoFormatBGR16 = 3,   // 16 bits per channel: blue, green, red
    kLomoFormatGray16 = 4,  // 16 bits per pixel
};

// The picture handed to the exposure and white-balance operations; data is borrowed.
struct LomoImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = kLomoFormatBGR8;
    std::int64_t stride = 0;
    std::uint8_t* data = nullptr;
};

// The second descriptor form; the fields this library does not read are kept as they are.
struct LomoImageEx {
    std::int32_t reserved0 = 0;
    std::int32_t format = kLomoFormatBGR8;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t reserved1 = 0;
    std::int64_t stride = 0;
    std::uint8_t* data = nullptr;
};

inline LomoImage ToLomoImage(const LomoImageEx& ex) {
    return {ex.width, ex.height, ex.format, ex.stride, ex.data};
}

// Result codes of the exposure and white-balance operations.
inline constexpr std::int32_t kLomoOK = 0;
inline constexpr std::int32_t kLomoBadArgument = -2;
inline constexpr std::int32_t kLomoNoMemory = -201;

}  // namespace lomo

// The description of a canvas pixel buffer (colour mode, bits, alpha layout) and the OpenGL
// formats it uploads with: the checks of PPBitmapImage as plain functions.
//
// Byte order: the 8-bit alpha-first RGB layouts (alpha types 2, 4 and 6) are the native 32-bit
// word 0xAARRGGBB of QImage's Format_RGB32 and Format_ARGB32(_Premultiplied), which lies in
// memory as B, G, R, A on this little-endian machine; it uploads as GL_BGRA with
// GL_UNSIGNED_INT_8_8_8_8_REV.
#pragma once

#include <cstdint>
#include <optional>

namespace PPBitmapFormat {

enum ColourMode : std::int32_t { kGrey = 0, kRGB = 1 };

// The platform's image alpha values.
enum AlphaType : std::int32_t {
    kAlphaNone = 0,
    kAlphaPremultipliedLast = 1,
    kAlphaPremultipliedFirst = 2,
    kAlphaLast = 3,
    kAlphaFirst = 4,
    kAlphaNoneSkipLast = 5,
    kAlphaNoneSkipFirst = 6,
};

inline constexpr std::int32_t kFlagFloatComponents = 1;

// The type words the program uses (bits 0-4 alpha type, 5-12 bits per component, 13-17
// colour mode, 18-31 flags).
inline constexpr std::uint32_t kTypeRGBPremultipliedFirst = 0x2102;
inline constexpr std::uint32_t kTypeRGBSkipFirst = 0x2106;
inline constexpr std::uint32_t kTypeGrey = 0x100;

struct TypeWord {
    std::int32_t alphaType = 0;
    std::int32_t bitsPerComponent = 0;
    std::int32_t mode = 0;
    std::int32_t flags = 0;
};
TypeWord decodeType(std::uint32_t type);

// Components per pixel: 1 or 3 without alpha, else 2 or 4 (a skipped byte counts).
std::int32_t components(std::int32_t mode, std::int32_t alphaType);

struct GLFormat {
    std::uint32_t internalFormat = 0;
    std::uint32_t format = 0;
    std::uint32_t type = 0;
    // Grey with alpha first lies as A, L: sampled through a swizzle of GL_LUMINANCE_ALPHA.
    bool swapGreyAlpha = false;
    bool operator==(const GLFormat&) const = default;
};

// The OpenGL formats of a description; nothing when none exists (bits per component other
// than 8, 16 or 32, an alpha-first layout with other than 8 bits, a mode other than grey or
// RGB, an alpha type above 6).
std::optional<GLFormat> glFormat(std::int32_t mode, std::int32_t bitsPerComponent,
                                 std::int32_t alphaType, std::int32_t flags);

struct Description {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t bitsPerComponent = 0;
    std::int32_t bytesPerRow = 0;
    std::int32_t mode = 0;
    std::int32_t alphaType = 0;
    std::int32_t flags = 0;
};

// The checks a caller's buffer passes before an image takes it, in order; the formats when
// all pass. Sizes must not be negative and the row must hold width pixels (in 64 bits).
std::optional<GLFormat> check(const Description& d);

inline bool isPremultiplied(std::int32_t alphaType) {
    return alphaType == kAlphaPremultipliedLast || alphaType == kAlphaPremultipliedFirst;
}

}  // namespace PPBitmapFormat

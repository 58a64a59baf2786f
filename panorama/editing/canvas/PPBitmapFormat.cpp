/*
 * Turns the description of a pixel buffer into the OpenGL formats that upload it, or refuses it.
 * check tests the sizes and their agreement with one another, then leaves the choice to glFormat,
 * which refuses unknown modes, alpha types and depths itself. It is plain arithmetic without an
 * OpenGL call, so no context has to be current.
 */
#include "PPBitmapFormat.h"

#include <qopengl.h>

#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace PPBitmapFormat {

// For 0x2102 the low five bits give alpha type 2, 0x2102 >> 5 is 0x108 and masks to 8 bits per
// component, and the rest gives mode 1 and flags 0.
TypeWord decodeType(std::uint32_t type) {
    TypeWord t;
    t.alphaType = static_cast<std::int32_t>(type & 0x1f);
    t.bitsPerComponent = static_cast<std::int32_t>((type >> 5) & 0xff);
    t.mode = static_cast<std::int32_t>((type >> 13) & 0x1f);
    t.flags = static_cast<std::int32_t>(type >> 18);
    return t;
}

// A mode other than kRGB counts as grey here, which is why check tests the mode first.
std::int32_t components(std::int32_t mode, std::int32_t alphaType) {
    const std::int32_t base = mode == kRGB ? 4 : 2;
    return alphaType == kAlphaNone ? base - 1 : base;
}

namespace {

std::optional<std::uint32_t> typeByBits(std::int32_t bits, std::int32_t flags) {
    switch (bits) {
        case 8:
            return GL_UNSIGNED_BYTE;
        case 16:
            return GL_UNSIGNED_SHORT;
        case 32:
            return (flags & kFlagFloatComponents) ? GL_FLOAT : GL_UNSIGNED_INT;
        default:
            return std::nullopt;
    }
}

bool alphaFirst(std::int32_t alphaType) {
    return alphaType == kAlphaPremultipliedFirst || alphaType == kAlphaFirst ||
           alphaType == kAlphaNoneSkipFirst;
}

}  // namespace

std::optional<GLFormat> glFormat(std::int32_t mode, std::int32_t bitsPerComponent,
                                 std::int32_t alphaType, std::int32_t flags) {
    if (mode != kGrey && mode != kRGB) return std::nullopt;
    if (alphaType < 0 || alphaType > kAlphaNoneSkipFirst) return std::nullopt;
    // Settled before typeByBits, which would let 16 and 32 bits through.
    if (alphaFirst(alphaType)) {
        if (bitsPerComponent != 8) return std::nullopt;
        if (mode == kRGB) return GLFormat{GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
        return GLFormat{GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true};
    }
    const auto type = typeByBits(bitsPerComponent, flags);
    if (!type) return std::nullopt;
    if (mode == kRGB) {
        if (alphaType == kAlphaNone) return GLFormat{GL_RGB, GL_RGB, *type, false};
        return GLFormat{GL_RGBA8, GL_RGBA, *type, false};
    }
    if (alphaType == kAlphaNone) return GLFormat{GL_LUMINANCE8, GL_LUMINANCE, *type, false};
    return GLFormat{GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, *type, false};
}

std::optional<GLFormat> check(const Description& d) {
    if (d.mode != kGrey && d.mode != kRGB) return std::nullopt;
    // Whole bytes only, because the row check below divides by 8 and would lose the odd bits.
    if (d.bitsPerPixel <= 0 || d.bitsPerPixel % 8 != 0) return std::nullopt;
    if (d.bitsPerPixel != components(d.mode, d.alphaType) * d.bitsPerComponent) return std::nullopt;
    if (d.width < 0 || d.height < 0 || d.bytesPerRow < 0) return std::nullopt;
    // A width of 600,000,000 at 4 bytes needs 2,400,000,000 bytes, more than a signed 32-bit
    // product holds.
    if (static_cast<std::int64_t>(d.bytesPerRow) <
        static_cast<std::int64_t>(d.width) * (d.bitsPerPixel / 8)) {
        return std::nullopt;
    }
    // An alpha type such as 7 passes the component count above and is refused here.
    return glFormat(d.mode, d.bitsPerComponent, d.alphaType, d.flags);
}

}  // namespace PPBitmapFormat

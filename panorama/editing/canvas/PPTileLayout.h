// How a pixel buffer is cut into textures and handed to OpenGL, as plain arithmetic: the tile
// grids for rectangle and power-of-two textures, the unpack settings of a buffer and the 64-bit
// byte offsets of its rows. No OpenGL call is made here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct PPTileRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PPTileRect&) const = default;
};

namespace PPTileLayout {

// Tiles never exceed this side, nor the driver's largest texture.
inline constexpr std::int32_t kMaxTileSize = 512;

// The side of the tiles for a driver whose largest texture is `driverMax` (0 or less: unknown,
// taken as kMaxTileSize), further capped by `limit` when positive (tests use small tiles).
std::int32_t tileSize(std::int32_t driverMax, std::int32_t limit = 0);

// Rectangle textures: a grid of ceil(width / size) by ceil(height / size) tiles, the last
// column and row taking the remainder; row by row from the top, left to right.
std::vector<PPTileRect> rectangleTiles(std::int32_t width, std::int32_t height,
                                       std::int32_t size);

// Power-of-two textures: before each row the tile height is halved while the row would pass
// the bottom edge (and stays halved for the rows below); in each row the width starts again at
// `size` and is halved while a tile would pass the right edge.
std::vector<PPTileRect> powerOfTwoTiles(std::int32_t width, std::int32_t height,
                                        std::int32_t size);

// The unpack settings under which OpenGL walks a buffer's rows exactly `bytesPerRow` apart.
struct Unpack {
    std::int32_t rowLength = 0;  // GL_UNPACK_ROW_LENGTH, in pixels
    std::int32_t alignment = 1;  // GL_UNPACK_ALIGNMENT
    // False when no row length and alignment give that stride (a row length that is not a
    // whole number of pixels and not covered by the alignment): upload row by row then.
    bool exact = false;
};
Unpack unpackFor(std::int32_t bytesPerRow, std::int32_t bytesPerPixel);

// The byte offset of pixel (x, y), in 64 bits: OpenGL's own skip-rows arithmetic is 32-bit and
// wraps for a panorama of more than 2 GB.
inline std::int64_t byteOffset(std::int32_t x, std::int32_t y, std::int32_t bytesPerRow,
                               std::int32_t bytesPerPixel) {
    return static_cast<std::int64_t>(y) * bytesPerRow + static_cast<std::int64_t>(x) * bytesPerPixel;
}

// The bytes of a buffer of `height` rows of `bytesPerRow`; nothing when a value is negative or
// the product does not fit the address space.
std::optional<std::size_t> bufferBytes(std::int64_t bytesPerRow, std::int64_t height);

// The row length of `width` pixels of `bitsPerPixel` (whole bytes per pixel), rounded up to a
// multiple of 4; nothing when it does not fit a signed 32-bit value.
std::optional<std::int32_t> paddedRowBytes(std::int64_t width, std::int64_t bitsPerPixel);

}  // namespace PPTileLayout

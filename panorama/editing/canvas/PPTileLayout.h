// How a pixel buffer is cut into textures and handed to OpenGL, as plain arithmetic: the tile
// grids for rectangle and power-of-two textures and the unpack settings of a buffer. No OpenGL
// call is made here.
#pragma once

#include <cstdint>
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
std::vector<PPTileRect> rectangleTiles(std::int32_t width, std::int32_t height, std::int32_t size);

// Power-of-two textures: before each row the tile height is halved while the row would pass
// the bottom edge (and stays halved for the rows below); in each row the width starts again at
// `size` and is halved while a tile would pass the right edge.
std::vector<PPTileRect> powerOfTwoTiles(std::int32_t width, std::int32_t height, std::int32_t size);

// The unpack settings under which OpenGL walks a buffer's rows exactly `bytesPerRow` apart.
struct Unpack {
    std::int32_t rowLength = 0;  // GL_UNPACK_ROW_LENGTH, in pixels
    std::int32_t alignment = 1;  // GL_UNPACK_ALIGNMENT
    // False when no row length and alignment give that stride (a row length that is not a
    // whole number of pixels and not covered by the alignment): upload row by row then.
    bool exact = false;
};
Unpack unpackFor(std::int32_t bytesPerRow, std::int32_t bytesPerPixel);

}  // namespace PPTileLayout

/*
 * Divides an image into texture rectangles and works out the unpack settings of a buffer, purely
 * from the numbers passed in. tileSize picks a side that either grid function can take. Both grids
 * cover the image once without overlap, row by row, and come back empty when a size is zero or
 * negative.
 */
#include "PPTileLayout.h"

#include <algorithm>

namespace PPTileLayout {

std::int32_t tileSize(std::int32_t driverMax, std::int32_t limit) {
    std::int32_t size = driverMax > 0 ? std::min(driverMax, kMaxTileSize) : kMaxTileSize;
    if (limit > 0) size = std::min(size, limit);
    return size;
}

std::vector<PPTileRect> rectangleTiles(std::int32_t width, std::int32_t height, std::int32_t size) {
    std::vector<PPTileRect> tiles;
    if (width <= 0 || height <= 0 || size <= 0) return tiles;
    // Widened to 64 bits because width + size - 1 can pass the 32-bit range. A width of 1000 with
    // size 512 gives 1511 / 512 = 2 columns, 512 and 488 wide.
    const std::int64_t columns = (static_cast<std::int64_t>(width) + size - 1) / size;
    const std::int64_t rows = (static_cast<std::int64_t>(height) + size - 1) / size;
    tiles.reserve(static_cast<std::size_t>(columns * rows));
    for (std::int64_t y = 0; y < height; y += size) {
        const auto h = static_cast<std::int32_t>(std::min<std::int64_t>(size, height - y));
        for (std::int64_t x = 0; x < width; x += size) {
            tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(std::min<std::int64_t>(size, width - x)),
                             h});
        }
    }
    return tiles;
}

std::vector<PPTileRect> powerOfTwoTiles(std::int32_t width, std::int32_t height,
                                        std::int32_t size) {
    std::vector<PPTileRect> tiles;
    if (width <= 0 || height <= 0 || size <= 0) return tiles;
    // Declared outside the loop so that a halved height carries on downwards: height 700 with size
    // 512 gives rows of 512, 128, 32, 16, 8 and 4. The sides are powers of two only if `size` is
    // one.
    std::int32_t th = size;
    for (std::int64_t y = 0; y < height; y += th) {
        while (th > 1 && y + th > height) th /= 2;
        std::int32_t tw = size;
        for (std::int64_t x = 0; x < width; x += tw) {
            while (tw > 1 && x + tw > width) tw /= 2;
            tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), tw, th});
        }
    }
    return tiles;
}

Unpack unpackFor(std::int32_t bytesPerRow, std::int32_t bytesPerPixel) {
    Unpack u;
    if (bytesPerRow <= 0 || bytesPerPixel <= 0) return u;
    u.rowLength = bytesPerRow / bytesPerPixel;
    u.alignment = bytesPerRow % 8 == 0   ? 8
                  : bytesPerRow % 4 == 0 ? 4
                  : bytesPerRow % 2 == 0 ? 2
                                         : 1;
    // OpenGL's stride: the row's bytes rounded up to the alignment.
    const std::int64_t raw = static_cast<std::int64_t>(u.rowLength) * bytesPerPixel;
    // With 10 bytes per row and 3 per pixel, 3 pixels make 9 bytes, which alignment 2 rounds up to
    // 10: exact. With 11 and 4, 2 pixels make 8 bytes at alignment 1, so it is not.
    const std::int64_t stride = (raw + u.alignment - 1) / u.alignment * u.alignment;
    u.exact = stride == bytesPerRow;
    return u;
}

}  // namespace PPTileLayout

#include "PanoramicTexturePlan.h"

#include <algorithm>
#include <cmath>

namespace {

// Splits `length` into pieces of at most `usable`, each but the last a multiple of `align`
// where that fits, so that the pieces' mipmap texels line up with the whole's.
std::vector<int> Split(int length, int usable, int align) {
    const int pieces = (length + usable - 1) / usable;
    int size = (length + pieces - 1) / pieces;
    const int aligned = (size + align - 1) / align * align;
    if (aligned <= usable) size = aligned;
    std::vector<int> sizes;
    for (int start = 0; start < length; start += size)
        sizes.push_back(std::min(size, length - start));
    return sizes;
}

}  // namespace

std::int64_t PanoramicTexturePlan::texelCount() const {
    std::int64_t total = 0;
    for (const PanoramicTile& tile : tiles)
        total += std::int64_t{tile.textureWidth()} * tile.textureHeight();
    return total;
}

PanoramicTexturePlan PanoramicTexturePlan::make(int width, int height, int maxTextureSize,
                                                std::int64_t texelBudget) {
    PanoramicTexturePlan plan;
    plan.sourceWidth = width;
    plan.sourceHeight = height;
    if (width <= 0 || height <= 0 || maxTextureSize < 4) return plan;

    // A margin never takes more than a quarter of a texture.
    plan.margin = std::min(kMargin, maxTextureSize / 8);
    const int align = std::max(1, plan.margin);
    const int usable = maxTextureSize - 2 * plan.margin;

    const double texels = static_cast<double>(width) * height;
    if (texelBudget > 0 && texels > static_cast<double>(texelBudget))
        plan.scale = std::sqrt(static_cast<double>(texelBudget) / texels);
    plan.scaledWidth = std::max(1, static_cast<int>(std::floor(width * plan.scale)));
    plan.scaledHeight = std::max(1, static_cast<int>(std::floor(height * plan.scale)));
    if (plan.scale == 1.0) {
        plan.scaledWidth = width;
        plan.scaledHeight = height;
    }

    const std::vector<int> widths = Split(plan.scaledWidth, usable, align);
    // One row needs no margin above or below: the picture ends there.
    const std::vector<int> heights = plan.scaledHeight <= maxTextureSize
                                         ? std::vector<int>{plan.scaledHeight}
                                         : Split(plan.scaledHeight, usable, align);
    plan.columns = static_cast<int>(widths.size());
    plan.rows = static_cast<int>(heights.size());
    int y = 0;
    for (int r = 0; r < plan.rows; ++r) {
        int x = 0;
        for (int c = 0; c < plan.columns; ++c) {
            PanoramicTile tile;
            tile.column = c;
            tile.row = r;
            tile.x = x;
            tile.y = y;
            tile.width = widths[static_cast<std::size_t>(c)];
            tile.height = heights[static_cast<std::size_t>(r)];
            // Left and right always: the ring's two ends meet.
            tile.padLeft = std::min(plan.margin, plan.scaledWidth);
            tile.padRight = std::min(plan.margin, plan.scaledWidth);
            tile.padTop = r > 0 ? plan.margin : 0;
            tile.padBottom = r + 1 < plan.rows ? plan.margin : 0;
            plan.tiles.push_back(tile);
            x += tile.width;
        }
        y += heights[static_cast<std::size_t>(r)];
    }
    return plan;
}

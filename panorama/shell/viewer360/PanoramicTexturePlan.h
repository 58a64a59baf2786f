// How a panorama goes into textures no larger than the context's GL_MAX_TEXTURE_SIZE: a grid
// of tiles, each its texture, after a downscale only when the whole would take more texels than
// the budget. Every tile carries a margin of its neighbours' pixels (wrapping round at the left
// and right ends, since the picture closes into a ring) so that filtering at every mipmap
// level up to the margin's size blends across the tile's edges and no seam shows.
#pragma once

#include <cstdint>
#include <vector>

struct PanoramicTile {
    int column = 0;
    int row = 0;
    // The pixels the tile stands for, in the (scaled) panorama.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Extra texels around them in the texture; left and right wrap round the panorama.
    int padLeft = 0;
    int padRight = 0;
    int padTop = 0;
    int padBottom = 0;

    int textureWidth() const { return padLeft + width + padRight; }
    int textureHeight() const { return padTop + height + padBottom; }
};

class PanoramicTexturePlan {
  public:
    // The margin around inner tile edges and the alignment of tile sizes, in texels.
    static constexpr int kMargin = 32;
    // The most texels the textures of one panorama take before it is scaled down (64 M texels:
    // 256 MB at four bytes, a third more with the mipmaps).
    static constexpr std::int64_t kDefaultTexelBudget = std::int64_t{64} * 1024 * 1024;

    // The plan for a width x height panorama; empty when either is not positive or the
    // largest texture is too small to hold anything.
    static PanoramicTexturePlan make(int width, int height, int maxTextureSize,
                                     std::int64_t texelBudget = kDefaultTexelBudget);

    bool isEmpty() const { return tiles.empty(); }
    // The texels of every tile's level 0.
    std::int64_t texelCount() const;

    int sourceWidth = 0;
    int sourceHeight = 0;
    // scaledWidth = sourceWidth * scale, rounded down (at least 1); 1.0 when not scaled.
    double scale = 1.0;
    int scaledWidth = 0;
    int scaledHeight = 0;
    int columns = 0;
    int rows = 0;
    int margin = 0;
    // Row by row, left to right.
    std::vector<PanoramicTile> tiles;
};

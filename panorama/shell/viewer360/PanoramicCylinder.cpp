/*
 * Turns a texture plan into one shared vertex list, with a strip record per tile saying which run
 * of it to draw. Positions come from a tile's place in the whole panorama, texture coordinates
 * from its place inside its own padded texture. Each column adds a top and a bottom vertex, in
 * that order, which is what a triangle strip needs.
 */
#include "PanoramicCylinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int PanoramicCylinder::triangleCount() const {
    int total = 0;
    // A strip of n vertices draws n - 2 triangles.
    for (const PanoramicStrip& strip : strips) total += std::max(0, strip.count - 2);
    return total;
}

PanoramicCylinder PanoramicCylinder::make(const PanoramicTexturePlan& plan, int segments) {
    PanoramicCylinder cylinder;
    // Leaving early also avoids dividing by the zero sizes an empty plan may hold.
    if (plan.isEmpty()) return cylinder;
    const double width = plan.scaledWidth;
    const double height = plan.scaledHeight;
    // The source's own aspect: the scaled one can be off by the rounding.
    const double aspect = static_cast<double>(plan.sourceHeight) / plan.sourceWidth;
    const double ringHeight = 2.0 * std::numbers::pi * aspect;
    cylinder.halfHeight = static_cast<float>(ringHeight / 2.0);
    segments = std::max(segments, 3);

    for (std::size_t i = 0; i < plan.tiles.size(); ++i) {
        const PanoramicTile& tile = plan.tiles[i];
        // Segments are shared out by width: a tile covering half the panorama gets 128 of 256.
        // Even a sliver gets one column.
        const int columns =
            std::max(1, static_cast<int>(std::lround(segments * tile.width / width)));
        const double top = ringHeight / 2.0 - ringHeight * tile.y / height;
        const double bottom = ringHeight / 2.0 - ringHeight * (tile.y + tile.height) / height;
        // Coordinates start after the padding, so the margin is reached only by filtering.
        const double tTop = static_cast<double>(tile.padTop) / tile.textureHeight();
        const double tBottom =
            static_cast<double>(tile.padTop + tile.height) / tile.textureHeight();
        PanoramicStrip strip;
        strip.tile = static_cast<int>(i);
        strip.first = static_cast<int>(cylinder.vertices.size());
        for (int k = 0; k <= columns; ++k) {
            // The column in whole-panorama pixels: the neighbour tile's edge is the same number.
            const double px = k == columns ? tile.x + tile.width
                                           : tile.x + static_cast<double>(tile.width) * k / columns;
            // Column 0 lies at z = -1 and the middle column at z = +1, which is where the camera
            // looks at yaw 180.
            const double angle = 2.0 * std::numbers::pi * px / width;
            const auto x = static_cast<float>(std::sin(angle));
            const auto z = static_cast<float>(-std::cos(angle));
            // A 1000 pixel tile with 32 texels of padding on both sides runs from 32/1064 to
            // 1032/1064.
            const auto s = static_cast<float>((px - tile.x + tile.padLeft) / tile.textureWidth());
            cylinder.vertices.push_back(
                {x, static_cast<float>(top), z, s, static_cast<float>(tTop)});
            cylinder.vertices.push_back(
                {x, static_cast<float>(bottom), z, s, static_cast<float>(tBottom)});
        }
        // 128 columns give 258 vertices, since both end edges are included.
        strip.count = static_cast<int>(cylinder.vertices.size()) - strip.first;
        cylinder.strips.push_back(strip);
    }
    return cylinder;
}

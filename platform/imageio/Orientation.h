// Walking a stored picture in upright order by its EXIF orientation.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ImageTypes.h"

namespace imageio {

// Upright pixel (x, y) lies at byte origin + x * stepX + y * stepY of the stored pixels.
struct UprightWalk {
    int64_t width = 0;  // upright size
    int64_t height = 0;
    int64_t origin = 0;
    int64_t stepX = 0;
    int64_t stepY = 0;
};

// Orientations outside 1..8 count as 1.
UprightWalk MakeUprightWalk(const RgbImage& stored, int orientation);

// Calls visit(x, y, storedPixel) for every upright pixel. Turned pictures are walked in
// small squares, so that the stored rows are still read in short runs.
template <typename Visit>
void ForEachUprightPixel(const RgbImage& stored, int orientation, Visit&& visit) {
    const UprightWalk walk = MakeUprightWalk(stored, orientation);
    const uint8_t* base = stored.pixels.data();
    const int64_t side = walk.stepX == 3 || walk.stepX == -3 ? walk.width : 32;
    for (int64_t top = 0; top < walk.height; top += side) {
        for (int64_t left = 0; left < walk.width; left += side) {
            const int64_t bottom = std::min(walk.height, top + side);
            const int64_t right = std::min(walk.width, left + side);
            for (int64_t y = top; y < bottom; ++y) {
                // Offsets, not pointers: a pointer stepped past the first pixel is not valid.
                int64_t offset = walk.origin + y * walk.stepY + left * walk.stepX;
                for (int64_t x = left; x < right; ++x, offset += walk.stepX) {
                    visit(x, y, base + offset);
                }
            }
        }
    }
}

// A new picture, upright. Throws std::bad_alloc when memory runs out.
RgbImage ApplyOrientation(const RgbImage& stored, int orientation);

}  // namespace imageio

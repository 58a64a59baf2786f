// Walking a stored picture in upright order by its EXIF orientation.
#pragma once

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

// Calls row(y, pixel) for every upright row with a function pixel(x) -> const uint8_t*.
template <typename RowFn>
void ForEachUprightRow(const RgbImage& stored, int orientation, RowFn&& row) {
    const UprightWalk walk = MakeUprightWalk(stored, orientation);
    const uint8_t* base = stored.pixels.data();
    for (int64_t y = 0; y < walk.height; ++y) {
        const uint8_t* start = base + walk.origin + y * walk.stepY;
        row(y, [start, &walk](int64_t x) { return start + x * walk.stepX; });
    }
}

// A new picture, upright. Throws std::bad_alloc when memory runs out.
RgbImage ApplyOrientation(const RgbImage& stored, int orientation);

}  // namespace imageio

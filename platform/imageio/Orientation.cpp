#include "Orientation.h"

#include <cstring>

namespace imageio {

UprightWalk MakeUprightWalk(const RgbImage& stored, int orientation) {
    const int64_t w = stored.width;
    const int64_t h = stored.height;
    const int64_t s = stored.stride;
    const int64_t lastColumn = 3 * (w - 1);
    const int64_t lastRow = s * (h - 1);
    switch (orientation) {
        case 2:
            return {w, h, lastColumn, -3, s};  // mirrored left to right
        case 3:
            return {w, h, lastColumn + lastRow, -3, -s};
        case 4:
            return {w, h, lastRow, 3, -s};  // mirrored top to bottom
        case 5:
            return {h, w, 0, s, 3};  // stored rows are upright columns
        case 6:
            return {h, w, lastRow, -s, 3};  // a quarter turn clockwise
        case 7:
            return {h, w, lastColumn + lastRow, -s, -3};
        case 8:
            return {h, w, lastColumn, s, -3};  // a quarter turn anticlockwise
        default:
            return {w, h, 0, 3, s};
    }
}

RgbImage ApplyOrientation(const RgbImage& stored, int orientation) {
    const UprightWalk walk = MakeUprightWalk(stored, orientation);
    RgbImage upright = MakeRgbImage(walk.width, walk.height);
    ForEachUprightRow(stored, orientation, [&upright](int64_t y, auto pixel) {
        uint8_t* out = upright.Row(y);
        for (int64_t x = 0; x < upright.width; ++x, out += 3) std::memcpy(out, pixel(x), 3);
    });
    return upright;
}

}  // namespace imageio

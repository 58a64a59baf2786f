/*
 * Maps each EXIF orientation to a start offset and two byte steps over the stored pixels, so
 * upright order needs no separate copy loop per case. ApplyOrientation sizes the new picture from
 * that walk and lets ForEachUprightPixel fetch each source pixel.
 */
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
            // With w = 2, h = 3 and s = 6, origin is 12, the stored bottom-left pixel. Each
            // upright x goes up a row (-6) and each y one pixel right (+3), giving 3 x 2.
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
    uint8_t* out = upright.pixels.data();
    const int64_t stride = upright.stride;
    ForEachUprightPixel(stored, orientation, [out, stride](int64_t x, int64_t y, const uint8_t* p) {
        std::memcpy(out + y * stride + x * 3, p, 3);
    });
    return upright;
}

}  // namespace imageio

// First cut: decodes through the readers and shrinks by point sampling.
#include <algorithm>

#include "ImageReader.h"

namespace imageio {

RgbImage ShrinkToFit(const RgbImage& image, int64_t maxSide) {
    const int64_t side = std::max(image.width, image.height);
    if (maxSide <= 0 || side <= maxSide || image.Empty()) return image;
    const int64_t w = std::max<int64_t>(1, image.width * maxSide / side);
    const int64_t h = std::max<int64_t>(1, image.height * maxSide / side);
    RgbImage out = MakeRgbImage(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            std::copy_n(image.At(x * image.width / w, y * image.height / h), 3, out.At(x, y));
    return out;
}

ReadResult ReadThumbnail(const std::string& path, int64_t maxSide, const ReadOptions& options) {
    ReadOptions small = options;
    small.minLargestSide = maxSide;
    ReadResult result = ReadImage(path, small);
    if (result.Ok()) result.image = ShrinkToFit(result.image, maxSide);
    return result;
}

}  // namespace imageio

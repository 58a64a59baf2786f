/*
 * Builds the small pictures the tests feed to the mosaic code, and reads its output back. A flat
 * colour goes either into an RGBA buffer that becomes a background, or into an RGB image that is
 * written out as a PNG tile. There is no shared state, so calls can come in whatever order a test
 * needs.
 */
#include "MosaicFixtures.h"

#include <utility>

#include "ImageWriter.h"

namespace mosaictest {

imageio::RgbaImage Flat(int64_t width, int64_t height, Rgb colour, uint8_t alpha) {
    imageio::RgbaImage image;
    image.width = width;
    image.height = height;
    // Rows carry no padding, which lets the loop below walk the buffer as one run: 3 x 2 gives a
    // stride of 12 and 24 bytes, so six passes.
    image.stride = width * 4;
    image.pixels.resize(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = colour.r;
        image.pixels[i + 1] = colour.g;
        image.pixels[i + 2] = colour.b;
        image.pixels[i + 3] = alpha;
    }
    return image;
}

std::shared_ptr<mosaic::TessaraBK> Background(int64_t width, int64_t height, Rgb colour,
                                              bool hasAlpha, uint8_t alpha) {
    return std::make_shared<mosaic::TessaraBK>(
        std::make_shared<const imageio::RgbaImage>(Flat(width, height, colour, alpha)), hasAlpha);
}

imageio::RgbImage FlatRgb(int64_t width, int64_t height, Rgb colour) {
    imageio::RgbImage image = imageio::MakeRgbImage(width, height);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
    return image;
}

std::string WriteTile(const std::string& path, const imageio::RgbImage& image) {
    imageio::WritePng(path, image);
    return path;
}

std::string WriteFlatTile(const std::string& path, Rgb colour, int64_t width, int64_t height) {
    return WriteTile(path, FlatRgb(width, height, colour));
}

Rgb PixelAt(const mosaic::TessaraPicture& picture, int64_t x, int64_t y) {
    // Steps by rowBytes, not width * 4, so row padding is honoured; x and y must lie inside the
    // picture.
    const uint8_t* p = picture.data.get() + y * picture.rowBytes + x * 4;
    return Rgb{p[0], p[1], p[2]};
}

}  // namespace mosaictest

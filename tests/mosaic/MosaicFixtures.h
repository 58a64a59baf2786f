// Backgrounds and tile files the mosaic tests make for themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ImageTypes.h"
#include "TessaraEngine.h"

namespace mosaictest {

struct Rgb {
    uint8_t r, g, b;
};

// A flat picture with the given alpha everywhere.
imageio::RgbaImage Flat(int64_t width, int64_t height, Rgb colour, uint8_t alpha = 255);
std::shared_ptr<mosaic::TessaraBK> Background(int64_t width, int64_t height, Rgb colour,
                                              bool hasAlpha = false, uint8_t alpha = 255);
// Writes a PNG of the picture (alpha dropped) and answers its path.
std::string WriteTile(const std::string& path, const imageio::RgbImage& image);
std::string WriteFlatTile(const std::string& path, Rgb colour, int64_t width = 4,
                          int64_t height = 4);
imageio::RgbImage FlatRgb(int64_t width, int64_t height, Rgb colour);
// The colour of output pixel (x, y).
Rgb PixelAt(const mosaic::TessaraPicture& picture, int64_t x, int64_t y);
inline bool operator==(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace mosaictest

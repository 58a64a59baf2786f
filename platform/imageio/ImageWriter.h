// Writes 8-bit RGB pictures as JPEG or PNG, both marked 72 dots per inch.
// Nothing throws out of these functions; every failure is an ImageError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageTypes.h"

namespace imageio {

struct EncodeResult {
    std::vector<uint8_t> bytes;
    ImageError error;

    bool Ok() const { return !error; }
};

// quality runs from 0 (smallest file) to 1 (best picture); values outside are clamped.
EncodeResult EncodeJpeg(const RgbImage& image, double quality);
EncodeResult EncodePng(const RgbImage& image);

ImageError WriteJpeg(const std::string& path, const RgbImage& image, double quality);
ImageError WritePng(const std::string& path, const RgbImage& image);

}  // namespace imageio

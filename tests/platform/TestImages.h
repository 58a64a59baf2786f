// Pictures and files the image I/O tests make for themselves, written with the codec
// libraries directly so that the reader is checked against an independent writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageTypes.h"

namespace imagetest {

// A picture with every pixel different from its neighbours, deterministic by seed.
imageio::RgbImage MakeNoisy(int64_t width, int64_t height, uint32_t seed);
// A smooth picture (gradients) that JPEG keeps within a few levels.
imageio::RgbImage MakeSmooth(int64_t width, int64_t height);
// Four flat quadrants: top-left, top-right, bottom-left, bottom-right.
struct Rgb {
    uint8_t r, g, b;
};
imageio::RgbImage MakeQuadrants(int64_t width, int64_t height, Rgb tl, Rgb tr, Rgb bl, Rgb br);

// The largest difference of any component between two pictures of one size.
int MaxDifference(const imageio::RgbImage& a, const imageio::RgbImage& b);

enum class Alpha { kNone, kStraight, kPremultiplied };

// 8-bit reference values of a picture with alpha: rgba.size() == width * height * 4.
struct RgbaPicture {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> rgba;
};
RgbaPicture MakeRgbaPicture(int64_t width, int64_t height, uint32_t seed, bool withAlpha);

struct TiffLayout {
    int bits = 8;  // 8, 16, 32 or 64
    bool floating = false;
    bool gray = false;
    Alpha alpha = Alpha::kNone;
    bool separatePlanes = false;
    bool tiled = false;
    uint16_t compression = 1;  // COMPRESSION_NONE
    int orientation = 0;       // 0: no tag
    double resolution = 0.0;   // 0: no tag
    int resolutionUnit = 2;
};
// Writes a TIFF of the picture (grey takes the red component) in a temporary file and returns
// its bytes. Colour is stored premultiplied for Alpha::kPremultiplied.
std::vector<uint8_t> MakeTiff(const RgbaPicture& picture, const TiffLayout& layout);

// A PNG written by libpng itself (no resolution chunk) at 8 or 16 bits.
std::vector<uint8_t> MakePng(const RgbaPicture& picture, int bits, bool gray, bool alpha,
                             bool interlaced);

// A JPEG written by libjpeg itself: progressive, grey, or from CMYK samples stored inverted with an
// Adobe marker as the common writers do (cmyk.size() == width * height * 4).
std::vector<uint8_t> MakeProgressiveJpeg(const imageio::RgbImage& image);
std::vector<uint8_t> MakeGrayJpeg(int64_t width, int64_t height, const std::vector<uint8_t>& gray);
std::vector<uint8_t> MakeInvertedCmykJpeg(int64_t width, int64_t height,
                                          const std::vector<uint8_t>& cmyk);

// The JPEG or PNG with an EXIF block holding the given tags (orientation 0: none).
struct ExifTags {
    int orientation = 0;
    std::string digitized;
    std::string original;
    int resolution = 0;
};
std::vector<uint8_t> WithExif(const std::vector<uint8_t>& file, const ExifTags& tags);

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace imagetest

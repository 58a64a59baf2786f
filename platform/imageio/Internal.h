// What the readers and writers of the single formats share inside the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageTypes.h"

namespace imageio::detail {

// Each reader fills the properties from the file's headers and, when image is given, decodes
// the stored pixels (not yet upright) into it. They may throw std::bad_alloc.
ImageError ReadJpeg(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image);
ImageError ReadPng(std::span<const uint8_t> bytes, const ReadOptions& options,
                   ImageProperties& properties, RgbImage* image);
ImageError ReadTiff(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image);

// What the EXIF block of a file says; zero or empty where it says nothing. Never throws.
struct ExifFacts {
    int orientation = 0;
    double dpiX = 0.0;
    double dpiY = 0.0;
    std::string captureDate;
};
ExifFacts ReadExifFacts(std::span<const uint8_t> bytes);

ImageError ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
ImageError WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

// An error whose message names the format: "JPEG: premature end of file".
inline ImageError FormatError(ImageErrorCode code, const char* format, const std::string& what) {
    return MakeError(code, std::string(format) + ": " + what);
}

// A picture with pixels, whose buffer holds every row it claims.
inline bool WellFormed(const RgbImage& image) {
    return !image.Empty() && image.stride >= image.width * 3 &&
           static_cast<int64_t>(image.pixels.size()) / image.stride >= image.height;
}

// Refuses sizes that are not positive or exceed the allowed pixel count.
ImageError CheckPixelCount(int64_t width, int64_t height, int64_t maxPixels);

// Resolution in dots per inch from a value per inch (unit 2) or per centimetre (unit 3).
double DotsPerInch(double value, int unit);

inline uint8_t FromFloat(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 1.0) return 255;
    return static_cast<uint8_t>(std::lrint(v * 255.0));
}

// One colour component blended over the background by an alpha of 0..255.
inline uint8_t OverBackground(uint32_t colour, uint32_t alpha, uint32_t background,
                              bool premultiplied) {
    const uint32_t rest = background * (255u - alpha);
    const uint32_t v =
        premultiplied ? colour + (rest + 127u) / 255u : (colour * alpha + rest + 127u) / 255u;
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

}  // namespace imageio::detail

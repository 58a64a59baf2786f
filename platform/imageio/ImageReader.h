// Reads JPEG, PNG, TIFF, JPEG 2000 and camera raw files into 8-bit RGB pictures, upright by
// their orientation.
// Nothing throws out of these functions; every failure is an ImageError.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ImageTypes.h"

namespace imageio {

// The most pixels a reader decodes unless the caller allows fewer.
inline constexpr int64_t kMaxPixels = int64_t{1} << 30;

struct ReadOptions {
    // When positive, the decoder may hand back a smaller picture whose largest stored side is
    // still at least this many pixels (JPEG: the decoder's DCT scaling by n/8). Other formats
    // decode at full size.
    int64_t minLargestSide = 0;
    // Turn the picture upright by its orientation; otherwise it comes as stored.
    bool applyOrientation = true;
    // Transparent pixels are blended over this colour (black gives premultiplied colour).
    uint8_t background[3] = {0, 0, 0};
    // A file that claims more pixels than this is refused before anything is allocated.
    int64_t maxPixels = kMaxPixels;
    // A picture with an embedded colour profile other than sRGB is converted to sRGB.
    bool convertToSrgb = true;
};

struct ReadResult {
    RgbImage image;
    ImageProperties properties;
    ImageError error;

    bool Ok() const { return !error; }
};

struct PropertiesResult {
    ImageProperties properties;
    ImageError error;

    bool Ok() const { return !error; }
};

ImageFormat DetectFormat(std::span<const uint8_t> bytes);

ReadResult ReadImage(const std::string& path, const ReadOptions& options = {});
ReadResult ReadImageFromMemory(std::span<const uint8_t> bytes, const ReadOptions& options = {});

// The properties alone, from the headers, without decoding the pixels.
PropertiesResult ReadImageProperties(const std::string& path);
PropertiesResult ReadImagePropertiesFromMemory(std::span<const uint8_t> bytes);

// A small upright picture for a photo browser: no side longer than `maxSide`, the aspect kept,
// never enlarged. A JPEG decodes small through the decoder's DCT scaling, a camera raw from its
// embedded preview when it has one that is large enough and of the raw's shape (else the raw
// is developed; a preview that serves leaves the raw data itself unread, damaged or not);
// other formats decode at full size and are shrunk. The properties are those of the file
// itself, as ReadImageProperties gives them (its full stored size). A `maxSide` below one is
// refused with kInvalidArgument; options.minLargestSide is not used.
ReadResult ReadThumbnail(const std::string& path, int64_t maxSide, const ReadOptions& options = {});
ReadResult ReadThumbnailFromMemory(std::span<const uint8_t> bytes, int64_t maxSide,
                                   const ReadOptions& options = {});

struct RgbaReadResult {
    RgbaImage image;
    ImageProperties properties;
    ImageError error;

    bool Ok() const { return !error; }
};

// The picture with its own alpha, not blended over anything: straight RGBA, upright and in
// sRGB as the options ask (options.background is not used). A picture without alpha comes
// fully opaque. The alpha is exact; where it is partial the colour keeps what 8 bits of the
// blended colour hold of it, and where it is 0 the colour is black.
RgbaReadResult ReadImageRgba(const std::string& path, const ReadOptions& options = {});
RgbaReadResult ReadImageRgbaFromMemory(std::span<const uint8_t> bytes,
                                       const ReadOptions& options = {});

// Shrinks a picture by area averaging so that no side is longer than `maxSide`, the longest
// side becoming `maxSide` and the other rounded to the nearest pixel (at least one); every
// source pixel weighs by the part of it that an output pixel covers. A picture that fits
// already, and any picture when `maxSide` is below one, comes back unchanged; a malformed
// picture (a buffer shorter than its rows) or one whose copy finds no memory comes back empty.
RgbImage ShrinkToFit(const RgbImage& image, int64_t maxSide);

}  // namespace imageio

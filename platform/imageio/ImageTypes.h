// The values the image reader and writer exchange: a packed RGB picture, the properties
// of a file and an error that says what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

// 8-bit RGB, rows from the top down, each row `stride` bytes (width * 3: no padding).
struct RgbImage {
    int64_t width = 0;
    int64_t height = 0;
    int64_t stride = 0;
    std::vector<uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Row(int64_t y) { return pixels.data() + y * stride; }
    const uint8_t* Row(int64_t y) const { return pixels.data() + y * stride; }
    uint8_t* At(int64_t x, int64_t y) { return Row(y) + x * 3; }
    const uint8_t* At(int64_t x, int64_t y) const { return Row(y) + x * 3; }
};

// 8-bit RGBA with straight (unpremultiplied) alpha, rows from the top down, each row `stride`
// bytes (width * 4: no padding).
struct RgbaImage {
    int64_t width = 0;
    int64_t height = 0;
    int64_t stride = 0;
    std::vector<uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* At(int64_t x, int64_t y) { return pixels.data() + y * stride + x * 4; }
    const uint8_t* At(int64_t x, int64_t y) const { return pixels.data() + y * stride + x * 4; }
};

// A zero-filled picture of the given size; an empty one when the size is not positive.
// Throws std::bad_alloc when the pixels cannot be had.
RgbImage MakeRgbImage(int64_t width, int64_t height);

enum class ImageFormat { kUnknown, kJpeg, kPng, kTiff, kJpeg2000, kRaw };

enum class ColorModel { kUnknown, kGray, kRgb, kIndexed, kCmyk, kLab };

struct ImageProperties {
    ImageFormat format = ImageFormat::kUnknown;
    int64_t pixelWidth = 0;  // as stored in the file, before the orientation is applied
    int64_t pixelHeight = 0;
    int orientation = 1;  // EXIF orientation 1..8; anything else in the file reads as 1
    bool hasResolution = false;
    double dpiX = 72.0;  // 72 when the file gives none (or zero)
    double dpiY = 72.0;
    bool hasAlpha = false;
    int bitsPerComponent = 8;
    bool floatComponents = false;
    ColorModel colorModel = ColorModel::kUnknown;
    std::string captureDate;  // EXIF "YYYY:MM:DD HH:MM:SS" (digitized, else original), or empty
    std::vector<uint8_t> iccProfile;  // the embedded colour profile, or empty

    // The size once the orientation is applied: orientations 5 to 8 swap the two sides.
    int64_t UprightWidth() const { return orientation >= 5 ? pixelHeight : pixelWidth; }
    int64_t UprightHeight() const { return orientation >= 5 ? pixelWidth : pixelHeight; }
};

enum class ImageErrorCode {
    kNone,
    kCannotOpen,       // the file is missing, unreadable or not a regular file
    kUnknownFormat,    // not JPEG, PNG, TIFF, JPEG 2000 or a camera raw
    kDamaged,          // truncated or corrupt data
    kUnsupported,      // a valid file of a kind this reader does not decode
    kTooLarge,         // more pixels than the caller allows, or sizes that overflow
    kNoMemory,         //
    kCannotWrite,      // the output file could not be written completely
    kCancelled,        // the caller stopped the write; the target is as it was
    kInvalidArgument,  //
    kInternal,         // an unexpected failure inside a library
};

struct ImageError {
    ImageErrorCode code = ImageErrorCode::kNone;
    std::string message;

    explicit operator bool() const { return code != ImageErrorCode::kNone; }
};

inline ImageError MakeError(ImageErrorCode code, std::string message) {
    return ImageError{code, std::move(message)};
}

}  // namespace imageio

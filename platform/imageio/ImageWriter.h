// Writes 8-bit RGB pictures as JPEG, PNG, TIFF or JPEG 2000, tagged sRGB: JPEG, PNG and TIFF
// carry an sRGB profile and are marked 72 dots per inch, JPEG 2000 names sRGB in its header.
// Every file goes to a temporary beside the target and replaces it only once complete: a
// failed or cancelled write leaves the target as it was. An existing target keeps its
// permission bits, and a symbolic link is written through to the file it names.
// Nothing throws out of these functions; every failure is an ImageError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ImageTypes.h"

namespace imageio {

struct EncodeResult {
    std::vector<uint8_t> bytes;
    ImageError error;

    bool Ok() const { return !error; }
};

// Asked from time to time with the part written so far (0..1), last with 1 just before the
// target is replaced; answering false cancels the write, which then ends with kCancelled.
struct WriteControl {
    std::function<bool(double done)> proceed;
};

// Rows handed out one at a time, top first: row(y, scratch) answers the address of row y's
// width * 3 bytes of RGB, either the caller's own or scratch (width * 3 bytes) filled in.
struct RowSource {
    int64_t width = 0;
    int64_t height = 0;
    std::function<const uint8_t*(int64_t y, uint8_t* scratch)> row;
};

// Rows of four bytes per pixel handed out one at a time, top first: row(y, scratch) answers the
// address of row y's width * 4 bytes, either the caller's own or scratch (width * 4 bytes)
// filled in. With alpha the fourth byte is straight alpha; without it the byte is ignored.
struct RgbaRowSource {
    int64_t width = 0;
    int64_t height = 0;
    bool alpha = true;
    std::function<const uint8_t*(int64_t y, uint8_t* scratch)> row;
};

enum class TiffCompression { kNone, kLzw, kPackBits };

// quality runs from 0 (smallest file) to 1 (best picture); values outside are clamped.
EncodeResult EncodeJpeg(const RgbImage& image, double quality);
// The same file as from the picture the rows make up, without that picture.
EncodeResult EncodeJpeg(const RowSource& rows, double quality);
EncodeResult EncodePng(const RgbImage& image);
// JPEG 2000 codestream in a JP2 file; quality 1 is lossless.
EncodeResult EncodeJpeg2000(const RgbImage& image, double quality);

ImageError WriteJpeg(const std::string& path, const RgbImage& image, double quality,
                     const WriteControl& control = {});
ImageError WriteJpeg(const std::string& path, const RowSource& rows, double quality,
                     const WriteControl& control = {});
ImageError WritePng(const std::string& path, const RgbImage& image,
                    const WriteControl& control = {});
// An RGBA PNG with straight alpha (an RGB one for rows without alpha), streamed to the file row
// by row: no copy of the picture and no whole encoded file is held in memory. level is zlib's
// 0 to 9; the fast 1 writes a large photo picture in a quarter of the default's time for a
// file about a sixth larger.
ImageError WritePngRgba(const std::string& path, const RgbaRowSource& rows,
                        const WriteControl& control = {}, int level = 1);
ImageError WritePngRgba(const std::string& path, const RgbaImage& image,
                        const WriteControl& control = {}, int level = 1);
ImageError WriteJpeg2000(const std::string& path, const RgbImage& image, double quality,
                         const WriteControl& control = {});
// TIFF is written strip by strip from the rows: no copy of the picture is made.
ImageError WriteTiff(const std::string& path, const RgbImage& image, TiffCompression compression,
                     const WriteControl& control = {});
ImageError WriteTiff(const std::string& path, const RowSource& rows, TiffCompression compression,
                     const WriteControl& control = {});

}  // namespace imageio

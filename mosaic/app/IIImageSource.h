// One background picture file: its properties, its decoded pixels as stored, and the upright
// render at pixel size that the page shows and the mosaic engine rebuilds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ImageReader.h"
#include "ImageTypes.h"

namespace peltrane {

class IIImageSource {
  public:
    // Stores the path and reads the properties from the file's headers; false when the file is
    // no picture the image reader knows (or no regular file).
    bool initWithPhoto(const std::string& path);
    // Decodes the picture as stored (not turned), through the reader's pixel limit; false when
    // it cannot be decoded or has no pixels.
    bool open();

    // The EXIF orientation 1 to 8 (1 when missing or out of range).
    int32_t orientation() const;
    // The resolutions, 72 when missing or 0. The render ignores them: it is made at pixel size.
    float dpiWidth() const;
    float dpiHeight() const;
    // The upright size from the properties: the sides exchanged for orientations 5 to 8, the
    // width rounded down to an even number but never below 1.
    void imageSize(int32_t orientation, int64_t& width, int64_t& height) const;
    // The decoded picture turned upright by `orientation` and cut to imageSize's width (the
    // rightmost column of an odd width dropped), straight alpha kept; null without a decoded
    // picture or memory. The caller owns the result.
    std::shared_ptr<imageio::RgbaImage> image(int32_t orientation) const;

    const std::string& imagePath() const { return m_path; }
    const imageio::ImageProperties& imageMetadata() const { return m_metadata; }
    // Why initWithPhoto or open failed (none after success).
    const imageio::ImageError& error() const { return m_error; }
    // The format a file's first bytes name, kUnknown for anything but a regular picture file.
    // Never blocks on a FIFO or device and never reads more than the head of a file.
    static imageio::ImageFormat sniffFormat(const std::string& path);

    // Drops the decoded picture (the render keeps its own pixels).
    void release() { m_image = {}; }

  private:
    std::string m_path;
    imageio::ImageProperties m_metadata;
    imageio::RgbaImage m_image;
    imageio::ImageError m_error;
    bool m_hasImage = false;
};

}  // namespace peltrane

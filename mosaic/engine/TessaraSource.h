// Where the engine's pixels come from: the background's target image and masks, and one
// tile photo drawn into a cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageTypes.h"
#include "TessaraImage.h"

namespace mosaic {

// An 8-bit alpha plane, rows from the top, width bytes per row.
struct TessaraMask {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> alpha;
};

// Fits the size into the bounds keeping its aspect, rounding half up; the scale may exceed 1.
// A size with a side of 0 stays as it is; a fitted side of a non-empty size is at least 1.
void fitSizeInSize(int64_t& width, int64_t& height, int64_t boundWidth, int64_t boundHeight);

class TessaraSource {
  public:
    // Reads the file's properties; false when it is no picture this program reads.
    bool initWithFile(const std::string& path);
    // Decodes the picture small enough for a cell of cellWidth x cellHeight (0: full size),
    // upright; false when it cannot be decoded or has no pixels.
    bool open(int64_t cellWidth = 0, int64_t cellHeight = 0);
    // The EXIF orientation 1 to 8.
    int32_t orientation() const;
    // The upright size from the properties: the sides exchanged for orientations 5 to 8.
    void imageSize(int32_t orientation, int64_t& width, int64_t& height) const;
    // The picture scaled to fill the cell, centred and cropped, with its mean colour; null when
    // the block cannot be had. The decoded picture is upright already: the orientation only
    // names the upright size.
    std::unique_ptr<TessaraBlock> mosaicBlock(int32_t orientation, int64_t cellWidth,
                                              int64_t cellHeight) const;

    // The picture over white, stretched to its size fitted into the bounds as fitSizeInSize
    // does, its pixels standing for cells of the given shape.
    static std::unique_ptr<TessaraImage> mosaicImage(const imageio::RgbaImage& image,
                                                     int64_t boundWidth, int64_t boundHeight,
                                                     int64_t cellWidth = 1, int64_t cellHeight = 1);
    // The size of the target image mosaicImage makes, without making it.
    static void targetSize(const imageio::RgbaImage& image, int64_t boundWidth, int64_t boundHeight,
                           int64_t cellWidth, int64_t cellHeight, int64_t& width, int64_t& height);
    // The picture's alpha stretched to width x height; null without memory.
    static std::unique_ptr<TessaraMask> mosaicMaskImage(const imageio::RgbaImage& image,
                                                        int64_t width, int64_t height);

    const std::string& path() const { return m_path; }
    const imageio::ImageProperties& metadata() const { return m_metadata; }

  private:
    std::string m_path;
    imageio::ImageProperties m_metadata;
    imageio::RgbImage m_image;
};

// The background of the mosaic: a straight RGBA picture, upright, and whether its alpha means
// anything (a picture read without alpha gives no mask).
class TessaraBK {
  public:
    TessaraBK(std::shared_ptr<const imageio::RgbaImage> image, bool hasAlpha)
        : m_image(std::move(image)), m_hasAlpha(hasAlpha) {}
    // Reads a picture file; null when it cannot be read. With minLargestSide a picture without
    // alpha (it gives no mask, only the target) may be decoded small, as long as its largest
    // side keeps that many pixels.
    static std::shared_ptr<TessaraBK> fromFile(const std::string& path, int64_t minLargestSide = 0);

    const std::shared_ptr<const imageio::RgbaImage>& image() const { return m_image; }
    bool hasAlpha() const { return m_hasAlpha; }

    // The target image, one pixel per cell, within the bounds given.
    std::unique_ptr<TessaraImage> foreground(int64_t boundWidth, int64_t boundHeight,
                                             int64_t cellWidth = 1, int64_t cellHeight = 1) const;
    // The background's alpha at the mosaic's size, or null when it has none (or no memory).
    std::unique_ptr<TessaraMask> mask(int64_t width, int64_t height) const;

  private:
    std::shared_ptr<const imageio::RgbaImage> m_image;
    bool m_hasAlpha;
};

}  // namespace mosaic

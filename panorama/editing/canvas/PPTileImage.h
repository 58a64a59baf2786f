// A canvas image that holds one pixel buffer and shows it as OpenGL textures of at most 512
// pixels a side (and never more than the driver's largest texture), made the first time the
// image is drawn and uploaded as rows become ready. Main thread only, except the row
// completion, whose notices reach the view on the main thread.
//
// A tile that OpenGL cannot make or fill is counted and reported (failedTileCount(), and
// PPTileImage::takeDrawFailures() for the frame being drawn), never shown as a silent hole.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "PPBitmapFormat.h"
#include "PPBitmapTile.h"
#include "PPImage.h"
#include "PPPixelBuffer.h"

class PPTileImage : public PPImage {
  public:
    PPTileImage();
    ~PPTileImage() override;

    // Holds `data` (rows from the top; owned and freed with std::free when `freeData`), drops
    // the tiles and marks no row ready. Handing over the buffer already held keeps it.
    void setData(std::uint8_t* data, bool freeData, std::int32_t width, std::int32_t height,
                 std::int32_t bytesPerPixel, std::int32_t bytesPerRow, bool premultiplied,
                 const PPBitmapFormat::GLFormat& format);
    std::uint8_t* data() const { return buffer_.data(); }
    std::int32_t bytesPerRow() const { return bytesPerRow_; }
    std::int32_t bytesPerPixel() const { return bytesPerPixel_; }
    bool premultiplied() const { return premultiplied_; }
    const PPBitmapFormat::GLFormat& glFormat() const { return format_; }

    // All rows are ready.
    void setCompleted();
    // Rows first to first + count - 1 are ready; the loading notice once enough new rows are,
    // the change notice when all are.
    void setFirstCompletedRow(std::int32_t first, std::int32_t count);
    PP_Span completed() const { return completed_; }
    PP_Span uploaded() const { return uploaded_; }

    void freeData() override;
    void drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality) override;
    std::uint32_t magFilter() const;

    // --- tiles ---
    std::size_t tileCount() const { return tiles_.size(); }
    std::vector<PPTileRect> tileRects() const;
    // The tiles' texture names, in the share group.
    std::vector<std::uint32_t> textureNames() const;
    std::int32_t failedTileCount() const { return failedTiles_; }
    // The texture target the tiles were made with (0 before).
    std::uint32_t textureTarget() const { return textarget_; }
    // A smaller tile side than the driver allows (tests); 0 for none. Drops the tiles.
    void setTileSizeLimit(std::int32_t limit);
    // Forces power-of-two 2-D textures (true) or rectangle textures (false); default: rectangle
    // textures when the driver offers them. Drops the tiles.
    void setUseRectangleTextures(std::optional<bool> use);
    // Tiles that failed while drawing since the last call, in any image (the view reports them).
    static std::int32_t takeDrawFailures();

  private:
    void dropTiles();
    void makeTiles();
    void upload();

    PPPixelBuffer buffer_;
    std::int32_t bytesPerPixel_ = 0;
    std::int32_t bytesPerRow_ = 0;
    bool premultiplied_ = false;
    PPBitmapFormat::GLFormat format_;
    std::uint32_t textarget_ = 0;
    PP_Span completed_{0, 0};
    PP_Span uploaded_{0, 0};
    std::vector<std::unique_ptr<PPBitmapTile>> tiles_;
    std::int32_t failedTiles_ = 0;
    std::int32_t tileSizeLimit_ = 0;
    std::optional<bool> useRectangle_;
};

// The image the program uses: a buffer described by colour mode, bits per component and alpha
// layout (PPBitmapFormat), checked before it is taken; or a zeroed buffer of its own.
class PPBitmapImage : public PPTileImage {
  public:
    PPBitmapImage() = default;

    // An image with its own zeroed buffer of the type word's layout; null when the type is
    // refused or the memory cannot be had.
    static std::unique_ptr<PPBitmapImage> initWithType(std::uint32_t type, std::int32_t width,
                                                       std::int32_t height);
    bool allocWithType(std::uint32_t type, std::int32_t width, std::int32_t height);

    // Checks and takes a caller's buffer; false (and nothing changed) when refused.
    bool setData(std::uint8_t* data, bool freeData, std::int32_t width, std::int32_t height,
                 std::int32_t bitsPerPixel, std::int32_t bitsPerComponent, std::int32_t bytesPerRow,
                 std::int32_t mode, std::int32_t alphaType, std::int32_t flags);
    // Shows a QImage's pixels without copying them (the image is kept, shared): RGB32 and
    // ARGB32(_Premultiplied), RGB888 and Grayscale8. False for other formats.
    bool setQImage(const QImage& image);

    // The alpha type, plus 256 for float components: how to draw a photo into the buffer.
    std::uint32_t bitmapInfoForCGImage() const;

    std::int32_t bitsPerPixel() const { return bitsperpixel_; }
    std::int32_t bitsPerComponent() const { return bitspercomponent_; }
    std::int32_t colourMode() const { return colourmode_; }
    std::int32_t alphaType() const { return alphatype_; }
    std::int32_t modeFlags() const { return modeflags_; }

  private:
    std::int32_t bitsperpixel_ = 0;
    std::int32_t bitspercomponent_ = 0;
    std::int32_t colourmode_ = 0;
    std::int32_t alphatype_ = 0;
    std::int32_t modeflags_ = 0;
    QImage held_;
};

/*
 * Turns decoded pictures into the RGB pixels the mosaic engine works on. For a tile photo the
 * order is initWithFile, open, mosaicBlock: the properties read first give the upright size, open
 * uses it to choose how small to decode, and mosaicBlock uses it again to scale and crop the
 * decoded pixels into a cell. For the background, TessaraBK::fromFile reads the picture once, and
 * foreground and mask pass it to the static functions that make the target image and the alpha
 * plane. All drawing goes through detail::BoxResample with small lambdas that fetch a source
 * channel and store a finished pixel.
 */
#include "TessaraSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "TessaraResample.h"

namespace mosaic {
namespace {

// The cast cuts towards zero, so this rounds half up only for values that are not negative, as
// sizes are: 2.5 gives 3.
int64_t RoundHalfUp(double v) {
    return static_cast<int64_t>(v + 0.5);
}

// The size that covers the cell with the picture's aspect kept, rounding half up.
void FillSize(int64_t w, int64_t h, int64_t cw, int64_t ch, int64_t& newW, int64_t& newH) {
    newW = w;
    newH = h;
    if (w == 0 || h == 0) return;  // nothing is drawn
    // The larger ratio makes both sides reach the cell. A 400 x 300 picture in a 100 x 100 cell
    // has ratios 0.25 and 0.333, so it becomes 133 x 100 and its width is cropped later.
    const double s = std::max(static_cast<double>(cw) / static_cast<double>(w),
                              static_cast<double>(ch) / static_cast<double>(h));
    newW = RoundHalfUp(static_cast<double>(w) * s);
    newH = RoundHalfUp(static_cast<double>(h) * s);
}

}  // namespace

void fitSizeInSize(int64_t& width, int64_t& height, int64_t boundWidth, int64_t boundHeight) {
    if (width == 0 || height == 0) return;
    // The smaller ratio keeps both sides inside the bounds: 400 x 300 in 100 x 100 scales by 0.25
    // to 100 x 75.
    const double s = std::min(static_cast<double>(boundWidth) / static_cast<double>(width),
                              static_cast<double>(boundHeight) / static_cast<double>(height));
    // A thin strip keeps one pixel of its short side rather than vanishing.
    width = std::max<int64_t>(1, RoundHalfUp(static_cast<double>(width) * s));
    height = std::max<int64_t>(1, RoundHalfUp(static_cast<double>(height) * s));
}

// The path is kept even when the properties cannot be read. In that case m_metadata is left as it
// was.
bool TessaraSource::initWithFile(const std::string& path) {
    m_path = path;
    const imageio::PropertiesResult read = imageio::ReadImageProperties(path);
    if (!read.Ok()) return false;
    m_metadata = read.properties;
    return true;
}

// Needs the properties from initWithFile, because the decode size is worked out from the upright
// size. A failed read leaves m_image unchanged.
bool TessaraSource::open(int64_t cellWidth, int64_t cellHeight) {
    imageio::ReadOptions options;
    // Transparent parts of a tile count as white, as they do in the background.
    std::fill(std::begin(options.background), std::end(options.background), uint8_t{255});
    if (cellWidth > 0 && cellHeight > 0) {
        int64_t w = 0, h = 0, newW = 0, newH = 0;
        imageSize(orientation(), w, h);
        FillSize(w, h, cellWidth, cellHeight, newW, newH);
        // The decoder's own scaling to the smallest size that still covers the cell.
        options.minLargestSide = std::max<int64_t>(1, std::max(newW, newH));
    }
    imageio::ReadResult read = imageio::ReadImage(m_path, options);
    if (!read.Ok() || read.image.Empty()) return false;
    m_image = std::move(read.image);
    return true;
}

int32_t TessaraSource::orientation() const {
    const int o = m_metadata.orientation;
    return o >= 1 && o <= 8 ? o : 1;
}

void TessaraSource::imageSize(int32_t orientation, int64_t& width, int64_t& height) const {
    width = m_metadata.pixelWidth;
    height = m_metadata.pixelHeight;
    // These orientations include a quarter turn: a stored 4000 x 3000 picture with orientation 6
    // is 3000 x 4000 upright.
    if (orientation >= 5 && orientation <= 8) std::swap(width, height);
}

std::unique_ptr<TessaraBlock> TessaraSource::mosaicBlock(int32_t orientation, int64_t cellWidth,
                                                         int64_t cellHeight) const {
    if (m_image.Empty() || cellWidth < 1 || cellHeight < 1) return nullptr;
    // The nothrow form turns a failed allocation of the object into null, and isValid reports
    // whether the block itself can be used.
    auto block =
        std::unique_ptr<TessaraBlock>(new (std::nothrow) TessaraBlock(cellWidth, cellHeight, 24));
    if (!block || !block->isValid()) return nullptr;
    int64_t w = 0, h = 0, newW = 0, newH = 0;
    imageSize(orientation, w, h);
    // The scaled size comes from the properties, while the pixels come from m_image, which may
    // have been decoded smaller. BoxResample maps the one onto the other, so the two sizes need
    // not agree.
    FillSize(w, h, cellWidth, cellHeight, newW, newH);
    // Uncovered pixels (a picture with no size in its properties) are white, not whatever the
    // allocator left.
    for (int64_t y = 0; y < cellHeight; ++y) {
        std::memset(block->row(y), 255, static_cast<size_t>(cellWidth * 3));
    }
    if (newW > 0 && newH > 0) {
        // Centred as a y-up drawing with its lower-left corner at (cw/2 - newW/2, ch/2 - newH/2).
        const int64_t left = cellWidth / 2 - newW / 2;
        const int64_t bottom = cellHeight / 2 - newH / 2;
        // The integer halves make the crop uneven for odd sizes, and the y-up reckoning decides
        // which edge loses more. With a cell height of 100 and newH 133, bottom is 50 - 66 = -16
        // and top is 100 - 117 = -17, so 17 rows go at the top and 16 at the bottom.
        const int64_t top = cellHeight - (bottom + newH);
        const imageio::RgbImage& src = m_image;
        // The cell is a window onto the scaled picture, so its offset is the negated position of
        // the picture in the cell: left -16 starts the window at scaled column 16.
        detail::BoxResample<3>(
            src.width, src.height, newW, newH, -left, -top, cellWidth, cellHeight,
            [&src](int64_t x, int64_t y, int c) { return src.At(x, y)[c]; },
            [&block](int64_t x, int64_t y, const uint8_t* v) {
                std::memcpy(block->row(y) + x * 3, v, 3);
            });
    }
    // The mean is taken over the finished cell, so cropped parts do not count and white left
    // uncovered does.
    int64_t sums[3] = {0, 0, 0};
    for (int64_t y = 0; y < cellHeight; ++y) {
        const uint8_t* p = block->row(y);
        for (int64_t x = 0; x < cellWidth; ++x, p += 3) {
            sums[0] += p[0];
            sums[1] += p[1];
            sums[2] += p[2];
        }
    }
    uint8_t* means[3] = {&block->averR, &block->averG, &block->averB};
    for (int c = 0; c < 3; ++c) {
        // The division drops the fraction, and means of 0 and 1 are both stored as 1, so a stored
        // mean lies between 1 and 255.
        const int64_t mean = sums[c] / (cellWidth * cellHeight);
        *means[c] = mean < 2 ? 1 : static_cast<uint8_t>(mean & 0xFF);
    }
    return block;
}

void TessaraSource::targetSize(const imageio::RgbaImage& image, int64_t boundWidth,
                               int64_t boundHeight, int64_t cellWidth, int64_t cellHeight,
                               int64_t& width, int64_t& height) {
    // One pixel per cell: a cell twice as wide as high stands for twice the width.
    width = image.width * cellHeight;
    // Each side is multiplied by the other side of the cell. A 1000 x 500 picture with 2 x 1 cells
    // becomes 1000 x 1000, hence as many rows as columns, and cells twice as wide as high restore
    // the 2:1 shape.
    height = image.height * cellWidth;
    fitSizeInSize(width, height, boundWidth, boundHeight);
}

std::unique_ptr<TessaraImage> TessaraSource::mosaicImage(const imageio::RgbaImage& image,
                                                         int64_t boundWidth, int64_t boundHeight,
                                                         int64_t cellWidth, int64_t cellHeight) {
    int64_t w = 0, h = 0;
    targetSize(image, boundWidth, boundHeight, cellWidth, cellHeight, w, h);
    auto target = std::unique_ptr<TessaraImage>(new (std::nothrow) TessaraImage(w, h, 24));
    // A target that is not valid is returned as it is, so a caller has to ask isValid as well as
    // test for null. An empty picture gives a target nothing was drawn into.
    if (!target || !target->isValid() || image.Empty()) return target;
    // Over white: transparent parts of the background are matched as white.
    detail::BoxResample<3>(
        image.width, image.height, w, h, 0, 0, w, h,
        [&image](int64_t x, int64_t y, int c) {
            const uint8_t* p = image.At(x, y);
            // The blend stays a double so that rounding happens once, after averaging. A channel
            // of 100 with alpha 128 gives (12800 + 32385) / 255, about 177.2, and alpha 0 gives
            // 255 whatever the colour.
            return (p[c] * p[3] + 255 * (255 - p[3])) / 255.0;
        },
        [&target](int64_t x, int64_t y, const uint8_t* v) {
            std::memcpy(target->row(y) + x * 3, v, 3);
        });
    return target;
}

std::unique_ptr<TessaraMask> TessaraSource::mosaicMaskImage(const imageio::RgbaImage& image,
                                                            int64_t width, int64_t height) {
    if (image.Empty() || width < 1 || height < 1) return nullptr;
    // The alpha plane and BoxResample's tables are vectors, which throw when memory runs out. The
    // catch turns that into the null the caller expects.
    try {
        auto mask = std::make_unique<TessaraMask>();
        mask->width = width;
        mask->height = height;
        mask->alpha.assign(static_cast<size_t>(width * height), 0);
        detail::BoxResample<1>(
            image.width, image.height, width, height, 0, 0, width, height,
            [&image](int64_t x, int64_t y, int) { return image.At(x, y)[3]; },
            [&mask, width](int64_t x, int64_t y, const uint8_t* v) {
                mask->alpha[static_cast<size_t>(y * width + x)] = v[0];
            });
        return mask;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<TessaraBK> TessaraBK::fromFile(const std::string& path, int64_t minLargestSide) {
    imageio::ReadOptions options;
    const imageio::PropertiesResult properties = imageio::ReadImageProperties(path);
    // Only a picture known to have no alpha may be decoded small. If the properties cannot be
    // read, the limit stays unset and the full read below decides.
    if (properties.Ok() && !properties.properties.hasAlpha) options.minLargestSide = minLargestSide;
    imageio::RgbaReadResult read = imageio::ReadImageRgba(path, options);
    if (!read.Ok()) return nullptr;
    const bool alpha = read.properties.hasAlpha;
    return std::make_shared<TessaraBK>(
        std::make_shared<const imageio::RgbaImage>(std::move(read.image)), alpha);
}

std::unique_ptr<TessaraImage> TessaraBK::foreground(int64_t boundWidth, int64_t boundHeight,
                                                    int64_t cellWidth, int64_t cellHeight) const {
    if (!m_image) return nullptr;
    return TessaraSource::mosaicImage(*m_image, boundWidth, boundHeight, cellWidth, cellHeight);
}

std::unique_ptr<TessaraMask> TessaraBK::mask(int64_t width, int64_t height) const {
    if (!m_image || !m_hasAlpha) return nullptr;
    return TessaraSource::mosaicMaskImage(*m_image, width, height);
}

}  // namespace mosaic

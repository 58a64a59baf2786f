/*
 * Decodes a photo and copies its pixels into a canvas bitmap whose type follows from the photo's
 * properties. openAsMultiImage chooses the type, reads through the RGBA or the RGB reader to
 * match, checks the decoded size, and only then allocates and fills the bitmap. The orientation is
 * passed on as a number while the pixels stay as stored. Any failure on the way returns null, and
 * the partly built bitmap is freed by its unique_ptr.
 */
#include "APPhotoSourceCanvas.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "PPBitmapFormat.h"
#include "PPTileImage.h"

namespace {

// Decoded sizes are 64-bit while the bitmap takes 32-bit ones; passing this check is what makes
// the later narrowing casts lossless.
bool fitsCanvas(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= std::numeric_limits<std::int32_t>::max() &&
           height <= std::numeric_limits<std::int32_t>::max();
}

// Alpha first in the native word (B, G, R, A in memory), colour premultiplied, rounded.
void copyPremultiplied(const imageio::RgbaImage& from, PPBitmapImage& to) {
    for (int64_t y = 0; y < from.height; ++y) {
        std::uint8_t* out = to.data() + y * to.bytesPerRow();
        for (int64_t x = 0; x < from.width; ++x, out += 4) {
            const std::uint8_t* p = from.At(x, y);
            const unsigned a = p[3];
            // Adding 127 rounds to the nearest value: colour 100 at alpha 130 gives 13127 / 255 =
            // 51, where plain division would give 50. Alpha 255 leaves the colour unchanged and
            // alpha 0 makes it 0.
            out[0] = static_cast<std::uint8_t>((p[2] * a + 127) / 255);
            out[1] = static_cast<std::uint8_t>((p[1] * a + 127) / 255);
            out[2] = static_cast<std::uint8_t>((p[0] * a + 127) / 255);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

void copyRgb(const imageio::RgbImage& from, PPBitmapImage& to, bool grey) {
    for (int64_t y = 0; y < from.height; ++y) {
        const std::uint8_t* in = from.Row(y);
        // Rows are found through the bitmap's own stride, which may be wider than its pixels. The
        // output is one byte per pixel for grey and four otherwise, so `grey` must agree with the
        // type the bitmap was made with.
        std::uint8_t* out = to.data() + y * to.bytesPerRow();
        if (grey) {
            // A grey photo decodes with three equal channels.
            for (int64_t x = 0; x < from.width; ++x) out[x] = in[x * 3];
            continue;
        }
        for (int64_t x = 0; x < from.width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 0xFF;
        }
    }
}

}  // namespace

std::uint32_t canvasImageType(const imageio::ImageProperties& properties) {
    // Alpha is tested before grey, so a grey photo with alpha becomes RGB with alpha; the grey
    // type would drop its transparency.
    if (properties.hasAlpha) return PPBitmapFormat::kTypeRGBPremultipliedFirst;
    if (properties.colorModel == imageio::ColorModel::kGray) return PPBitmapFormat::kTypeGrey;
    return PPBitmapFormat::kTypeRGBSkipFirst;
}

std::shared_ptr<PPMultiImage> openAsMultiImage(APPhotoSource& source, std::int64_t maxPixels) {
    const imageio::ImageProperties* metadata = source.metadata();
    if (metadata == nullptr || source.path().isEmpty()) return nullptr;
    const std::uint32_t type = canvasImageType(*metadata);

    imageio::ReadOptions options;
    // The canvas turns the stored pixels by the orientation when it draws.
    options.applyOrientation = false;
    // The caller can lower the reader's limit but not raise it, and a negative value becomes 0.
    options.maxPixels = std::clamp<std::int64_t>(maxPixels, 0, imageio::kMaxPixels);
    const std::string path = source.path().toStdString();

    std::unique_ptr<PPBitmapImage> bitmap;
    // The pane's points are kept against the size the properties give: a picture that decodes
    // to another size would put every marker in the wrong place.
    auto sizeAgrees = [&](int64_t w, int64_t h) {
        // Both sides are compared unturned, since orientation was switched off for the read; a
        // photo stored on its side still has to match width to width.
        return fitsCanvas(w, h) && w == metadata->pixelWidth && h == metadata->pixelHeight;
    };
    if (type == PPBitmapFormat::kTypeRGBPremultipliedFirst) {
        imageio::RgbaReadResult read = imageio::ReadImageRgba(path, options);
        if (!read.Ok() || !sizeAgrees(read.image.width, read.image.height)) return nullptr;
        bitmap = PPBitmapImage::initWithType(type, static_cast<std::int32_t>(read.image.width),
                                             static_cast<std::int32_t>(read.image.height));
        if (!bitmap) return nullptr;
        copyPremultiplied(read.image, *bitmap);
    } else {
        imageio::ReadResult read = imageio::ReadImage(path, options);
        if (!read.Ok() || !sizeAgrees(read.image.width, read.image.height)) return nullptr;
        bitmap = PPBitmapImage::initWithType(type, static_cast<std::int32_t>(read.image.width),
                                             static_cast<std::int32_t>(read.image.height));
        if (!bitmap) return nullptr;
        copyRgb(read.image, *bitmap, type == PPBitmapFormat::kTypeGrey);
    }

    bitmap->setCorrectOrientation(static_cast<std::uint32_t>(source.orientation()));
    auto multi = std::make_shared<PPMultiImage>();
    // Taken before the move leaves `bitmap` empty; the image itself lives on inside `multi`.
    // setCompleted comes last because it declares every row ready, which is true only after the
    // copy.
    PPBitmapImage* held = bitmap.get();
    multi->addSubImage(std::move(bitmap));
    held->setCompleted();
    return multi;
}

// The photo's canvas image: the type word by the photo's properties, the stored (not turned)
// pixels with the orientation handed to the canvas, and no image at all for a photo that
// cannot be shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "APPhotoSource.h"
#include "APPhotoSourceCanvas.h"
#include "ImageWriter.h"
#include "PPBitmapFormat.h"
#include "PPTileImage.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

// The pixel (x, y) of the canvas buffer as B, G, R, A (grey: the one byte).
std::vector<int> pixelAt(const PPBitmapImage& b, int x, int y) {
    const std::uint8_t* p = b.data() + y * b.bytesPerRow() + x * b.bytesPerPixel();
    // Widened to int so that a failing check prints numbers and not characters.
    return std::vector<int>(p, p + b.bytesPerPixel());
}

// Gives null for a null image and for a sub-image of another kind. The result is borrowed, so the
// tests hold the shared pointer in a local for as long as they read the bitmap.
const PPBitmapImage* bitmapOf(const std::shared_ptr<PPMultiImage>& multi) {
    return multi ? dynamic_cast<const PPBitmapImage*>(multi->currentSubImage()) : nullptr;
}

struct TypeCase {
    const char* name;
    // A function and not the bytes, so the file is made when its test runs and not when the table
    // is registered.
    std::function<std::vector<uint8_t>()> file;
    std::uint32_t type;
    int alphaType, mode, bitsPerPixel;
};

class CanvasImageTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CanvasImageTypes, ChosenByThePhotosProperties) {
    const TypeCase& c = GetParam();
    testhost::TempDir dir;
    // The name has no extension, so the format has to be recognised from the content.
    const std::string path = dir.Path() + "/photo";
    imagetest::WriteAll(path, c.file());
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    // The type word is checked on the metadata alone first, then the opened image must have the
    // layout that goes with it.
    EXPECT_EQ(canvasImageType(*source.metadata()), c.type);
    const auto multi = openAsMultiImage(source);
    const PPBitmapImage* b = bitmapOf(multi);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(multi->subImageCount(), 1u);
    EXPECT_EQ(b->alphaType(), c.alphaType);
    EXPECT_EQ(b->colourMode(), c.mode);
    EXPECT_EQ(b->bitsPerPixel(), c.bitsPerPixel);
    EXPECT_EQ(b->storedWidth(), 48);
    EXPECT_EQ(b->storedHeight(), 32);
    EXPECT_EQ(b->completed().length, 32) << "every row ready";
}

// Shared by the type table and the tests below; 48 x 32 is also the size the pixel limit is worked
// out from.
std::vector<uint8_t> rgbPng() {
    return imagetest::MakePng(imagetest::MakeRgbaPicture(48, 32, 3, false), 8, false, false, false);
}

// Alpha decides between 0x2102 and 0x2106 for the colour photos, both 32 bits a pixel. Grey keeps
// a single byte a pixel, and CMYK is converted, so it ends with the same type and layout as the
// RGB PNG.
INSTANTIATE_TEST_SUITE_P(
    Photos, CanvasImageTypes,
    ::testing::Values(
        TypeCase{"png_with_alpha",
                 [] {
                     return imagetest::MakePng(imagetest::MakeRgbaPicture(48, 32, 3, true), 8,
                                               false, true, false);
                 },
                 0x2102, PPBitmapFormat::kAlphaPremultipliedFirst, PPBitmapFormat::kRGB, 32},
        TypeCase{"grey_jpeg",
                 [] { return imagetest::MakeGrayJpeg(48, 32, std::vector<uint8_t>(48 * 32, 90)); },
                 0x100, PPBitmapFormat::kAlphaNone, PPBitmapFormat::kGrey, 8},
        TypeCase{"rgb_png", rgbPng, 0x2106, PPBitmapFormat::kAlphaNoneSkipFirst,
                 PPBitmapFormat::kRGB, 32},
        TypeCase{"cmyk_jpeg",
                 [] {
                     // The picture content does not matter in this case, only the type and the
                     // layout, so the ink values are all zero.
                     return imagetest::MakeInvertedCmykJpeg(48, 32,
                                                            std::vector<uint8_t>(48 * 32 * 4, 0));
                 },
                 0x2106, PPBitmapFormat::kAlphaNoneSkipFirst, PPBitmapFormat::kRGB, 32}),
    [](const ::testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.name); });

TEST(CanvasImage, CmykPhotoShowsItsColoursNotABlackBuffer) {
    // Bands of no ink, full cyan, full black and magenta with yellow, 8 rows each.
    const uint8_t inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 255, 255, 0}};
    // Listed in memory order B, G, R. Full cyan takes away red and leaves {255, 255, 0}; magenta
    // with yellow leaves pure red, {0, 0, 255}.
    const int bgr[4][3] = {{255, 255, 255}, {255, 255, 0}, {0, 0, 0}, {0, 0, 255}};
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) cmyk.insert(cmyk.end(), inks[y / 8], inks[y / 8] + 4);
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/cmyk.jpg";
    imagetest::WriteAll(path, imagetest::MakeInvertedCmykJpeg(48, 32, cmyk));
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    // Makes sure that the file really is read as CMYK, since an RGB file would pass the colour
    // checks without any conversion.
    ASSERT_EQ(source.metadata()->colorModel, imageio::ColorModel::kCmyk);
    const auto bImage = openAsMultiImage(source);
    const PPBitmapImage* b = bitmapOf(bImage);
    ASSERT_NE(b, nullptr);
    for (int band = 0; band < 4; ++band) {
        // Rows 4, 12, 20 and 28 lie in the middle of their bands, away from the edges where JPEG
        // compression may blend neighbours. The tolerance of 12 covers the remaining loss.
        const std::vector<int> p = pixelAt(*b, 20, band * 8 + 4);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], bgr[band][k], 12) << "band " << band;
        // The fourth byte carries no alpha in this layout, yet it must be filled with 255.
        EXPECT_EQ(p[3], 255);
    }
}

TEST(CanvasImage, PixelsOfEachLayout) {
    testhost::TempDir dir;
    // A PNG with straight alpha: the canvas holds it premultiplied, alpha last in memory.
    imagetest::RgbaPicture pic;
    pic.width = 2;
    pic.height = 1;
    // Two pixels: one about half transparent, and an opaque one that premultiplying must leave
    // unchanged.
    pic.rgba = {200, 100, 50, 128, 10, 20, 30, 255};
    const std::string alphaPath = dir.Path() + "/alpha.png";
    imagetest::WriteAll(alphaPath, imagetest::MakePng(pic, 8, false, true, false));
    APPhotoSource alpha;
    ASSERT_TRUE(alpha.initWithPhoto(QString::fromStdString(alphaPath)));
    const auto aImage = openAsMultiImage(alpha);
    const PPBitmapImage* a = bitmapOf(aImage);
    ASSERT_NE(a, nullptr);
    const std::vector<int> half = pixelAt(*a, 0, 0), full = pixelAt(*a, 1, 0);
    // Premultiplied with 128 / 255, red 200 becomes about 100, green 100 about 50 and blue 50
    // about 25, stored as B, G, R, A. The first pixel may be off by 1 from rounding, the opaque
    // one must be exact.
    const int wantHalf[4] = {25, 50, 100, 128}, wantFull[4] = {30, 20, 10, 255};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(half[k], wantHalf[k], 1) << k;
        EXPECT_EQ(full[k], wantFull[k]) << k;
    }

    // Grey: one byte a pixel.
    const std::string greyPath = dir.Path() + "/grey.jpg";
    imagetest::WriteAll(greyPath, imagetest::MakeGrayJpeg(16, 8, std::vector<uint8_t>(16 * 8, 77)));
    APPhotoSource grey;
    ASSERT_TRUE(grey.initWithPhoto(QString::fromStdString(greyPath)));
    const auto gImage = openAsMultiImage(grey);
    const PPBitmapImage* g = bitmapOf(gImage);
    ASSERT_NE(g, nullptr);
    // JPEG is lossy, hence the small tolerance even for a flat grey.
    EXPECT_NEAR(pixelAt(*g, 5, 5)[0], 77, 2);
}

TEST(CanvasImage, KeepsStoredPixelsAndHandsTheOrientationToTheCanvas) {
    testhost::TempDir dir;
    // Stored 40 x 30, red on the left half: turned a quarter clockwise it would be on top.
    const imageio::RgbImage stored =
        imagetest::MakeQuadrants(40, 30, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 0, 255});
    imagetest::ExifTags tags;
    // In Exif, orientation 6 means that the stored picture has to be turned a quarter clockwise
    // for viewing.
    tags.orientation = 6;
    const std::string path = dir.Path() + "/turned.jpg";
    imagetest::WriteAll(path, imagetest::WithExif(imagetest::MakeProgressiveJpeg(stored), tags));
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    ASSERT_EQ(source.orientation(), 6);
    const auto multi = openAsMultiImage(source);
    const PPBitmapImage* b = bitmapOf(multi);
    ASSERT_NE(b, nullptr);
    // The stored size shows that the buffer was not turned, for a turned one would be 30 x 40.
    EXPECT_EQ(b->storedWidth(), 40);
    EXPECT_EQ(b->storedHeight(), 30);
    EXPECT_EQ(b->orientation(), 6u);
    EXPECT_EQ(b->correctOrientation(), 6u);
    // The canvas shows it 30 wide and 40 high.
    EXPECT_EQ(multi->width(), 30);
    EXPECT_EQ(multi->height(), 40);
    const std::vector<int> left = pixelAt(*b, 5, 15);
    // Index 2 is red and index 0 is blue, by the B, G, R, A order of the buffer.
    EXPECT_GT(left[2], 200) << "stored left half is still red";
    EXPECT_LT(left[0], 60);
}

TEST(CanvasImage, NothingForAPhotoThatCannotBeShown) {
    testhost::TempDir dir;
    const std::string good = dir.Path() + "/good.png";
    imagetest::WriteAll(good, rgbPng());

    // Never read.
    APPhotoSource unread;
    // No photo was ever loaded into this source, so there are no properties to choose a type from.
    EXPECT_EQ(openAsMultiImage(unread), nullptr);
    // Missing.
    APPhotoSource missing;
    EXPECT_FALSE(missing.initWithPhoto(QString::fromStdString(dir.Path() + "/none.png")));
    EXPECT_EQ(openAsMultiImage(missing), nullptr);
    // Properties read, then the file cut short: no black stand-in.
    APPhotoSource damaged;
    // The order matters: the source takes its properties from the whole file, and the file is
    // overwritten afterwards. Opening must therefore notice the damage while reading the pixels,
    // although the stored properties still look fine.
    ASSERT_TRUE(damaged.initWithPhoto(QString::fromStdString(good)));
    std::vector<uint8_t> bytes = rgbPng();
    bytes.resize(bytes.size() / 2);
    imagetest::WriteAll(good, bytes);
    EXPECT_EQ(openAsMultiImage(damaged), nullptr);
    // Replaced by something that is no picture.
    imagetest::WriteAll(good, std::vector<uint8_t>(64, 0x42));
    EXPECT_EQ(openAsMultiImage(damaged), nullptr);
}

TEST(CanvasImage, GoesThroughTheReadersPixelLimit) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/photo.png";
    imagetest::WriteAll(path, rgbPng());
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    // The limit is inclusive: the photo has 48 * 32 = 1536 pixels, so 1535 refuses it and 1536
    // lets it through.
    EXPECT_EQ(openAsMultiImage(source, 48 * 32 - 1), nullptr);
    EXPECT_NE(openAsMultiImage(source, 48 * 32), nullptr);
    // A limit above the reader's own is the reader's own.
    EXPECT_NE(openAsMultiImage(source, imageio::kMaxPixels * 4), nullptr);
}

}  // namespace

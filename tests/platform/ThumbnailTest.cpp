// Thumbnails: upright, within the longest side asked for, from the file's own properties; and
// the area averaging they are shrunk with.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "Orientation.h"
#include "TempDir.h"
#include "TestImages.h"
#include "TestRaw.h"

namespace {

using namespace imageio;
using imagetest::Rgb;
using Bytes = std::vector<uint8_t>;

constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kGreen{30, 200, 40};
constexpr Rgb kBlue{30, 40, 210};
constexpr Rgb kWhite{240, 240, 240};

// The mean of each component over the whole picture.
std::vector<double> MeanColour(const RgbImage& image) {
    std::vector<double> sum(3, 0.0);
    for (int64_t y = 0; y < image.height; ++y) {
        for (int64_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) sum[c] += image.At(x, y)[c];
        }
    }
    for (double& s : sum) s /= static_cast<double>(image.width * image.height);
    return sum;
}

// Samples the middle of each quadrant, away from the colour edges.
void ExpectUprightQuadrants(const RgbImage& image, const std::string& what) {
    const int64_t w = image.width, h = image.height;
    const struct {
        int64_t x, y;
        Rgb want;
        const char* where;
    } samples[] = {{w / 4, h / 4, kRed, "top-left"},
                   {3 * w / 4, h / 4, kGreen, "top-right"},
                   {w / 4, 3 * h / 4, kBlue, "bottom-left"},
                   {3 * w / 4, 3 * h / 4, kWhite, "bottom-right"}};
    for (const auto& s : samples) {
        const uint8_t* p = image.At(s.x, s.y);
        EXPECT_NEAR(p[0], s.want.r, 8) << what << " " << s.where;
        EXPECT_NEAR(p[1], s.want.g, 8) << what << " " << s.where;
        EXPECT_NEAR(p[2], s.want.b, 8) << what << " " << s.where;
    }
}

RgbImage UprightQuadrants(int64_t width, int64_t height) {
    return imagetest::MakeQuadrants(width, height, kRed, kGreen, kBlue, kWhite);
}

// The stored picture that the orientation turns into `upright`: 6 and 8 undo each other, the
// other turns and mirrors undo themselves.
RgbImage StoredFor(const RgbImage& upright, int orientation) {
    const int undo = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    return ApplyOrientation(upright, undo);
}

// ShrinkToFit, as a table of sizes.

struct ShrinkCase {
    int64_t width, height, maxSide;
    int64_t wantWidth, wantHeight;
};

void PrintTo(const ShrinkCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " into " << c.maxSide;
}

class ShrinkSizes : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkSizes, ExactSizeAndTheAverageColourKept) {
    const ShrinkCase& c = GetParam();
    const RgbImage noisy = imagetest::MakeNoisy(c.width, c.height, 7);
    const RgbImage shrunk = ShrinkToFit(noisy, c.maxSide);
    ASSERT_EQ(shrunk.width, c.wantWidth);
    ASSERT_EQ(shrunk.height, c.wantHeight);
    EXPECT_EQ(shrunk.stride, shrunk.width * 3);
    ASSERT_EQ(shrunk.pixels.size(), static_cast<size_t>(shrunk.stride * shrunk.height));
    // Never enlarged, and unchanged when it fits or no limit is given.
    EXPECT_LE(shrunk.width, noisy.width);
    EXPECT_LE(shrunk.height, noisy.height);
    if (c.maxSide <= 0 || (c.width <= c.maxSide && c.height <= c.maxSide)) {
        EXPECT_EQ(shrunk.pixels, noisy.pixels);
        return;
    }
    EXPECT_EQ(std::max(shrunk.width, shrunk.height), c.maxSide);
    // Every output pixel is an exact weighted mean rounded to the nearest level, so the mean
    // of the whole moves by half a level at most.
    const std::vector<double> before = MeanColour(noisy), after = MeanColour(shrunk);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 0.5) << "component " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShrinkSizes,
    ::testing::Values(ShrinkCase{4000, 3000, 256, 256, 192}, ShrinkCase{3000, 4000, 256, 192, 256},
                      ShrinkCase{1333, 750, 256, 256, 144}, ShrinkCase{7, 5, 3, 3, 2},
                      ShrinkCase{5, 7, 3, 2, 3}, ShrinkCase{13, 13, 4, 4, 4},
                      ShrinkCase{257, 3, 256, 256, 3}, ShrinkCase{1, 1000, 256, 1, 256},
                      ShrinkCase{1000, 1, 256, 256, 1}, ShrinkCase{999, 2, 10, 10, 1},
                      ShrinkCase{2, 1, 1, 1, 1}, ShrinkCase{101, 67, 31, 31, 21},
                      ShrinkCase{9, 6, 9, 9, 6}, ShrinkCase{5, 3, 100, 5, 3},
                      ShrinkCase{1, 1, 1, 1, 1}, ShrinkCase{100, 80, 0, 100, 80},
                      ShrinkCase{100, 80, -5, 100, 80}));

TEST(Shrink, WeighsEachSourcePixelByTheCoveredPart) {
    // Three pixels into two: each output pixel covers one and a half source pixels.
    RgbImage row = MakeRgbImage(3, 1);
    for (int x = 0; x < 3; ++x) std::fill_n(row.At(x, 0), 3, static_cast<uint8_t>(90 * x));
    const RgbImage two = ShrinkToFit(row, 2);
    ASSERT_EQ(two.width, 2);
    ASSERT_EQ(two.height, 1);
    EXPECT_EQ(two.At(0, 0)[0], 30);   // (2 * 0 + 1 * 90) / 3
    EXPECT_EQ(two.At(1, 0)[0], 150);  // (1 * 90 + 2 * 180) / 3

    // Whole blocks are plain means, rounded to the nearest.
    RgbImage block = MakeRgbImage(4, 2);
    const uint8_t values[2][4] = {{10, 11, 200, 0}, {20, 0, 100, 1}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) std::fill_n(block.At(x, y), 3, values[y][x]);
    }
    const RgbImage halves = ShrinkToFit(block, 2);
    ASSERT_EQ(halves.width, 2);
    ASSERT_EQ(halves.height, 1);
    EXPECT_EQ(halves.At(0, 0)[1], 10);  // 41 / 4 = 10.25
    EXPECT_EQ(halves.At(1, 0)[1], 75);  // 301 / 4 = 75.25
}

TEST(Shrink, OddSizesShiftNothing) {
    // A picture symmetric left to right and top to bottom stays so: the output pixels are
    // centred on the source, whatever the ratio.
    RgbImage symmetric = MakeRgbImage(101, 67);
    const RgbImage noisy = imagetest::MakeNoisy(51, 34, 3);
    for (int64_t y = 0; y < 67; ++y) {
        for (int64_t x = 0; x < 101; ++x) {
            std::copy_n(noisy.At(std::min(x, 100 - x), std::min(y, 66 - y)), 3, symmetric.At(x, y));
        }
    }
    for (const int64_t side : {50, 31, 7, 3}) {
        const RgbImage shrunk = ShrinkToFit(symmetric, side);
        for (int64_t y = 0; y < shrunk.height; ++y) {
            for (int64_t x = 0; x < shrunk.width; ++x) {
                const uint8_t* p = shrunk.At(x, y);
                const uint8_t* mirrored = shrunk.At(shrunk.width - 1 - x, shrunk.height - 1 - y);
                ASSERT_TRUE(std::equal(p, p + 3, mirrored)) << side << ": " << x << "," << y;
            }
        }
    }
    // A single bright column in the middle of nine stays in the middle of three.
    RgbImage line = MakeRgbImage(9, 9);
    for (int64_t y = 0; y < 9; ++y) std::fill_n(line.At(4, y), 3, uint8_t{255});
    const RgbImage three = ShrinkToFit(line, 3);
    EXPECT_EQ(three.At(0, 1)[0], 0);
    EXPECT_EQ(three.At(1, 1)[0], 85);
    EXPECT_EQ(three.At(2, 1)[0], 0);
}

TEST(Shrink, TurningBeforeOrAfterGivesTheSamePicture) {
    const RgbImage stored = imagetest::MakeNoisy(45, 29, 5);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const RgbImage a = ShrinkToFit(ApplyOrientation(stored, orientation), 16);
        const RgbImage b = ApplyOrientation(ShrinkToFit(stored, 16), orientation);
        EXPECT_EQ(a.width, b.width) << orientation;
        EXPECT_EQ(a.pixels, b.pixels) << orientation;
    }
}

TEST(Shrink, AMalformedPictureComesBackEmpty) {
    RgbImage shortBuffer = MakeRgbImage(20, 20);
    shortBuffer.pixels.resize(100);
    EXPECT_TRUE(ShrinkToFit(shortBuffer, 5).pixels.empty());
    RgbImage narrowStride = MakeRgbImage(20, 20);
    narrowStride.stride = 30;
    EXPECT_TRUE(ShrinkToFit(narrowStride, 5).Empty());
    EXPECT_TRUE(ShrinkToFit(RgbImage{}, 5).Empty());
}

TEST(Shrink, ARowStrideWiderThanThePixelsIsHonoured) {
    const RgbImage packed = imagetest::MakeNoisy(30, 20, 9);
    RgbImage padded = MakeRgbImage(30, 20);
    padded.stride = 30 * 3 + 6;
    padded.pixels.assign(static_cast<size_t>(padded.stride * 20), 0xEE);
    for (int64_t y = 0; y < 20; ++y) std::copy_n(packed.Row(y), 90, padded.Row(y));
    EXPECT_EQ(ShrinkToFit(padded, 7).pixels, ShrinkToFit(packed, 7).pixels);
}

// Thumbnails of JPEG files.

TEST(JpegThumbnail, EveryOrientationComesUprightWithinTheSide) {
    const RgbImage upright = UprightQuadrants(400, 200);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string what = "orientation " + std::to_string(orientation);
        imagetest::ExifTags tags;
        tags.orientation = orientation;
        tags.digitized = "2024:03:04 05:06:07";
        const Bytes jpeg =
            imagetest::WithExif(EncodeJpeg(StoredFor(upright, orientation), 0.95).bytes, tags);
        const ReadResult thumb = ReadThumbnailFromMemory(jpeg, 50);
        ASSERT_TRUE(thumb.Ok()) << what << ": " << thumb.error.message;
        EXPECT_EQ(thumb.image.width, 50) << what;
        EXPECT_EQ(thumb.image.height, 25) << what;
        ExpectUprightQuadrants(thumb.image, what);
        // The file's own properties, as stored.
        const PropertiesResult own = ReadImagePropertiesFromMemory(jpeg);
        EXPECT_EQ(thumb.properties.pixelWidth, own.properties.pixelWidth) << what;
        EXPECT_EQ(thumb.properties.pixelHeight, own.properties.pixelHeight) << what;
        EXPECT_EQ(thumb.properties.pixelWidth, orientation >= 5 ? 200 : 400) << what;
        EXPECT_EQ(thumb.properties.orientation, orientation) << what;
        EXPECT_EQ(thumb.properties.captureDate, "2024:03:04 05:06:07") << what;
        EXPECT_EQ(thumb.properties.format, ImageFormat::kJpeg) << what;
    }
}

TEST(JpegThumbnail, AsStoredWhenOrientationIsNotApplied) {
    imagetest::ExifTags tags;
    tags.orientation = 6;
    const Bytes jpeg = imagetest::WithExif(EncodeJpeg(UprightQuadrants(160, 80), 0.95).bytes, tags);
    ReadOptions options;
    options.applyOrientation = false;
    const ReadResult thumb = ReadThumbnailFromMemory(jpeg, 40, options);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, 40);
    EXPECT_EQ(thumb.image.height, 20);
    ExpectUprightQuadrants(thumb.image, "as stored");
}

// A 12-megapixel photo: decoded at an eighth by the DCT scaling, then shrunk to the side.
TEST(JpegThumbnail, ALargePhotoDecodesSmallAndKeepsItsContent) {
    const Bytes jpeg = EncodeJpeg(UprightQuadrants(4000, 3000), 0.9).bytes;
    // The decoder's smallest scale that still gives the side: 4000 / 8 = 500 >= 256.
    ReadOptions scaled;
    scaled.minLargestSide = 256;
    const ReadResult eighth = ReadImageFromMemory(jpeg, scaled);
    ASSERT_TRUE(eighth.Ok()) << eighth.error.message;
    EXPECT_EQ(eighth.image.width, 500);
    EXPECT_EQ(eighth.image.height, 375);

    for (const auto& [side, width, height] :
         {std::tuple{256, 256, 192}, std::tuple{600, 600, 450}, std::tuple{500, 500, 375},
          std::tuple{4000, 4000, 3000}, std::tuple{9000, 4000, 3000}}) {
        const std::string what = "side " + std::to_string(side);
        const ReadResult thumb = ReadThumbnailFromMemory(jpeg, side);
        ASSERT_TRUE(thumb.Ok()) << what << ": " << thumb.error.message;
        EXPECT_EQ(thumb.image.width, width) << what;
        EXPECT_EQ(thumb.image.height, height) << what;
        EXPECT_EQ(thumb.properties.pixelWidth, 4000) << what;
        EXPECT_EQ(thumb.properties.pixelHeight, 3000) << what;
        ExpectUprightQuadrants(thumb.image, what);
    }
    // The averaging leaves the edges between the quadrants sharp: one mixed pixel at most.
    const RgbImage thumb = ReadThumbnailFromMemory(jpeg, 256).image;
    EXPECT_NEAR(thumb.At(126, 50)[0], kRed.r, 8);
    EXPECT_NEAR(thumb.At(129, 50)[0], kGreen.r, 8);
}

// Every kind of JPEG decodes small to what the whole picture shrunk looks like.
TEST(JpegThumbnail, GreyCmykAndProgressiveFilesToo) {
    const RgbImage smooth = imagetest::MakeSmooth(320, 240);
    std::vector<uint8_t> grey, cmyk;
    for (int64_t i = 0; i < 320 * 240; ++i) {
        const uint8_t* p = &smooth.pixels[static_cast<size_t>(i * 3)];
        grey.push_back(p[1]);
        cmyk.insert(cmyk.end(), {static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                                 static_cast<uint8_t>(255 - p[2]), 0});
    }
    const struct {
        const char* name;
        Bytes file;
    } kinds[] = {{"progressive", imagetest::MakeProgressiveJpeg(smooth)},
                 {"grey", imagetest::MakeGrayJpeg(320, 240, grey)},
                 {"cmyk", imagetest::MakeInvertedCmykJpeg(320, 240, cmyk)}};
    for (const auto& kind : kinds) {
        const ReadResult full = ReadImageFromMemory(kind.file);
        ASSERT_TRUE(full.Ok()) << kind.name << ": " << full.error.message;
        const ReadResult thumb = ReadThumbnailFromMemory(kind.file, 30);
        ASSERT_TRUE(thumb.Ok()) << kind.name << ": " << thumb.error.message;
        ASSERT_EQ(thumb.image.width, 30) << kind.name;
        ASSERT_EQ(thumb.image.height, 23) << kind.name;  // 240 * 30 / 320 = 22.5
        EXPECT_LE(imagetest::MaxDifference(thumb.image, ShrinkToFit(full.image, 30)), 6)
            << kind.name;
        EXPECT_EQ(thumb.properties.colorModel, full.properties.colorModel) << kind.name;
    }
}

TEST(JpegThumbnail, ReadFromAFileByPath) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/photo.jpg";
    ASSERT_FALSE(WriteJpeg(path, UprightQuadrants(320, 240), 0.9));
    const ReadResult thumb = ReadThumbnail(path, 64);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, 64);
    EXPECT_EQ(thumb.image.height, 48);
    ExpectUprightQuadrants(thumb.image, "by path");

    const ReadResult missing = ReadThumbnail(dir.Path() + "/none.jpg", 64);
    EXPECT_EQ(missing.error.code, ImageErrorCode::kCannotOpen);
    EXPECT_TRUE(missing.image.pixels.empty());
}

// Lossless formats decode whole: the thumbnail is the shrunk picture, upright.

struct LosslessCase {
    const char* name;
    Bytes (*make)(const RgbImage& stored);
    int orientation;
};

void PrintTo(const LosslessCase& c, std::ostream* out) {
    *out << c.name;
}

imagetest::RgbaPicture Opaque(const RgbImage& image) {
    imagetest::RgbaPicture picture{image.width, image.height, {}};
    for (int64_t i = 0; i < image.width * image.height; ++i) {
        const uint8_t* p = &image.pixels[static_cast<size_t>(i * 3)];
        picture.rgba.insert(picture.rgba.end(), {p[0], p[1], p[2], 255});
    }
    return picture;
}

class LosslessThumbnail : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessThumbnail, IsTheUprightPictureShrunk) {
    const LosslessCase& c = GetParam();
    const RgbImage upright = imagetest::MakeSmooth(300, 200);
    const Bytes file = c.make(StoredFor(upright, c.orientation));
    const ReadResult full = ReadImageFromMemory(file);
    ASSERT_TRUE(full.Ok()) << full.error.message;
    ASSERT_EQ(full.image.pixels, upright.pixels);
    const ReadResult thumb = ReadThumbnailFromMemory(file, 64);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, 64);
    EXPECT_EQ(thumb.image.height, 43);  // 200 * 64 / 300 = 42.7
    EXPECT_EQ(thumb.image.pixels, ShrinkToFit(upright, 64).pixels);
    EXPECT_EQ(thumb.properties.pixelWidth, full.properties.pixelWidth);
    EXPECT_EQ(thumb.properties.orientation, c.orientation);
    EXPECT_EQ(thumb.properties.format, full.properties.format);
    // One that fits already comes back whole.
    const ReadResult whole = ReadThumbnailFromMemory(file, 300);
    ASSERT_TRUE(whole.Ok()) << whole.error.message;
    EXPECT_EQ(whole.image.pixels, upright.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessThumbnail,
    ::testing::Values(LosslessCase{"Png", [](const RgbImage& s) { return EncodePng(s).bytes; }, 1},
                      LosslessCase{"PngTurned",
                                   [](const RgbImage& s) {
                                       imagetest::ExifTags tags;
                                       tags.orientation = 8;
                                       return imagetest::WithExif(EncodePng(s).bytes, tags);
                                   },
                                   8},
                      LosslessCase{"TiffTurned",
                                   [](const RgbImage& s) {
                                       imagetest::TiffLayout layout;
                                       layout.orientation = 6;
                                       return imagetest::MakeTiff(Opaque(s), layout);
                                   },
                                   6},
                      LosslessCase{"TiffLzw",
                                   [](const RgbImage& s) {
                                       imagetest::TiffLayout layout;
                                       layout.compression = 5;
                                       return imagetest::MakeTiff(Opaque(s), layout);
                                   },
                                   1},
                      LosslessCase{"Jpeg2000",
                                   [](const RgbImage& s) { return EncodeJpeg2000(s, 1.0).bytes; },
                                   1}),
    [](const auto& param) { return std::string(param.param.name); });

// Refusals.

TEST(Thumbnail, BadRequestsAndBadFilesAreErrors) {
    const Bytes jpeg = EncodeJpeg(UprightQuadrants(64, 48), 0.9).bytes;
    for (const int64_t side : {0, -1}) {
        const ReadResult r = ReadThumbnailFromMemory(jpeg, side);
        EXPECT_EQ(r.error.code, ImageErrorCode::kInvalidArgument) << side;
        EXPECT_TRUE(r.image.pixels.empty());
    }
    EXPECT_EQ(ReadThumbnailFromMemory(Bytes(), 64).error.code, ImageErrorCode::kUnknownFormat);
    EXPECT_EQ(ReadThumbnailFromMemory(Bytes(100, 0x42), 64).error.code,
              ImageErrorCode::kUnknownFormat);

    // A file that claims more pixels than allowed is refused before it is decoded, however
    // small the thumbnail.
    ReadOptions small;
    small.maxPixels = 64 * 47;
    EXPECT_EQ(ReadThumbnailFromMemory(jpeg, 8, small).error.code, ImageErrorCode::kTooLarge);
    EXPECT_EQ(ReadThumbnailFromMemory(imagetest::MakeDng({}), 8, small).error.code,
              ImageErrorCode::kTooLarge);

    // A JPEG whose data ends early, read small, is damaged all the same.
    const Bytes big = EncodeJpeg(imagetest::MakeNoisy(640, 480, 4), 0.9).bytes;
    for (const size_t length : {big.size() / 2, big.size() - 40, size_t{700}}) {
        const ReadResult cut =
            ReadThumbnailFromMemory(Bytes(big.begin(), big.begin() + length), 32);
        EXPECT_EQ(cut.error.code, ImageErrorCode::kDamaged) << length << ": " << cut.error.message;
        EXPECT_TRUE(cut.image.pixels.empty());
    }
}

// Camera raw: the embedded preview when it serves, else the developed raw.

constexpr uint32_t kRawWidth = 128, kRawHeight = 96;

imagetest::DngLayout RawWithJpegPreview(const Bytes& jpeg, uint32_t width, uint32_t height) {
    imagetest::DngLayout layout;
    layout.width = kRawWidth;
    layout.height = kRawHeight;
    layout.previewJpeg = jpeg;
    layout.previewWidth = width;
    layout.previewHeight = height;
    return layout;
}

// The developed raw is a neutral grey of about 118; the previews are coloured or 90.
bool DevelopedGrey(const RgbImage& image) {
    const uint8_t* p = image.At(image.width / 2, image.height / 2);
    return std::abs(p[1] - 118) < 25 && std::abs(p[0] - p[1]) < 8 && std::abs(p[2] - p[1]) < 8;
}

TEST(RawThumbnail, AJpegPreviewDecodesSmallAndTurnsByTheRawsOrientation) {
    for (const int orientation : {1, 3, 6, 8}) {
        const std::string what = "orientation " + std::to_string(orientation);
        // The camera stores the preview as the sensor saw it, like the raw.
        const bool turned = orientation >= 5;
        const RgbImage upright = UprightQuadrants(turned ? 192 : 256, turned ? 256 : 192);
        const Bytes preview = EncodeJpeg(StoredFor(upright, orientation), 0.95).bytes;
        imagetest::DngLayout layout = RawWithJpegPreview(preview, 256, 192);
        layout.orientation = orientation;
        const Bytes dng = imagetest::MakeDng(layout);
        const ReadResult thumb = ReadThumbnailFromMemory(dng, 32);
        ASSERT_TRUE(thumb.Ok()) << what << ": " << thumb.error.message;
        EXPECT_EQ(thumb.image.width, turned ? 24 : 32) << what;
        EXPECT_EQ(thumb.image.height, turned ? 32 : 24) << what;
        ExpectUprightQuadrants(thumb.image, what);
        // The raw's own properties: its size, not the preview's.
        EXPECT_EQ(thumb.properties.format, ImageFormat::kRaw) << what;
        EXPECT_EQ(thumb.properties.pixelWidth, kRawWidth) << what;
        EXPECT_EQ(thumb.properties.pixelHeight, kRawHeight) << what;
        EXPECT_EQ(thumb.properties.orientation, orientation) << what;
    }
}

TEST(RawThumbnail, ABitmapPreviewServesAsItIs) {
    imagetest::DngLayout layout;  // a 64 x 48 raw
    layout.previewWidth = 32;
    layout.previewHeight = 24;
    layout.orientation = 6;
    const Bytes dng = imagetest::MakeDng(layout);
    const ReadResult thumb = ReadThumbnailFromMemory(dng, 16);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, 12);
    EXPECT_EQ(thumb.image.height, 16);
    for (const uint8_t v : thumb.image.pixels) ASSERT_EQ(v, 90);
    EXPECT_EQ(thumb.properties.pixelWidth, 64);
    EXPECT_EQ(thumb.properties.orientation, 6);
}

struct FallbackCase {
    const char* name;
    imagetest::DngLayout layout;
    int64_t maxSide;
    int64_t width, height;
};

void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<FallbackCase> FallbackCases() {
    const Bytes quadrants = EncodeJpeg(UprightQuadrants(256, 192), 0.95).bytes;
    const Bytes square = EncodeJpeg(UprightQuadrants(192, 192), 0.95).bytes;
    const Bytes cut(quadrants.begin(), quadrants.begin() + quadrants.size() * 2 / 3);
    imagetest::DngLayout bitmap;
    bitmap.previewWidth = 32;
    bitmap.previewHeight = 24;
    imagetest::DngLayout turned = bitmap;
    turned.orientation = 8;
    return {
        // No preview that LibRaw takes (8 x 6).
        {"NoPreview", imagetest::DngLayout{}, 32, 32, 24},
        // 32 x 24 is less than the 48 asked for, and the raw has more.
        {"PreviewTooSmall", bitmap, 48, 48, 36},
        {"PreviewTooSmallTurned", turned, 48, 36, 48},
        // A letterboxed (square) preview of a 4:3 raw.
        {"PreviewOfAnotherShape", RawWithJpegPreview(square, 192, 192), 32, 32, 24},
        // The preview's data ends early: the raw is still good.
        {"PreviewDamaged", RawWithJpegPreview(cut, 256, 192), 32, 32, 24},
        // A larger side than the raw has: the whole developed raw.
        {"LargerThanTheRaw", bitmap, 500, 64, 48},
    };
}

class RawFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(RawFallback, DevelopsTheRawAndShrinksIt) {
    const FallbackCase& c = GetParam();
    const Bytes dng = imagetest::MakeDng(c.layout);
    const ReadResult thumb = ReadThumbnailFromMemory(dng, c.maxSide);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, c.width);
    EXPECT_EQ(thumb.image.height, c.height);
    EXPECT_TRUE(DevelopedGrey(thumb.image));
    const PropertiesResult own = ReadImagePropertiesFromMemory(dng);
    EXPECT_EQ(thumb.properties.pixelWidth, own.properties.pixelWidth);
    EXPECT_EQ(thumb.properties.orientation, c.layout.orientation);
}

INSTANTIATE_TEST_SUITE_P(Previews, RawFallback, ::testing::ValuesIn(FallbackCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RawThumbnail, ARawCutShortIsAnErrorUnlessItsPreviewServes) {
    imagetest::DngLayout layout;
    layout.previewWidth = 32;
    layout.previewHeight = 24;
    Bytes dng = imagetest::MakeDng(layout);
    dng.resize(dng.size() / 2);  // within the raw data, after the preview
    const ReadResult developed = ReadThumbnailFromMemory(dng, 48);
    EXPECT_FALSE(developed.Ok());
    EXPECT_TRUE(developed.image.pixels.empty());
    // The preview is whole; the raw data is not looked at.
    const ReadResult preview = ReadThumbnailFromMemory(dng, 16);
    ASSERT_TRUE(preview.Ok()) << preview.error.message;
    EXPECT_EQ(preview.image.width, 16);

    // A TIFF that only looks like a camera's container is shrunk as the TIFF it is.
    imagetest::DngLayout plain;
    plain.dng = false;
    plain.width = 16;
    plain.height = 16;
    const ReadResult tiff = ReadThumbnailFromMemory(imagetest::MakeDng(plain), 4);
    ASSERT_TRUE(tiff.Ok()) << tiff.error.message;
    EXPECT_EQ(tiff.properties.format, ImageFormat::kTiff);
    EXPECT_EQ(tiff.image.width, 4);
    EXPECT_EQ(tiff.image.height, 3);
    EXPECT_EQ(tiff.image.At(1, 1)[1], 90);
}

// A damaged preview directory must not lead LibRaw to write past the preview's buffer (as it
// does for one whose compression entry claims billions of values): such a preview is not
// unpacked, and the raw is developed instead.
TEST(RawThumbnail, APreviewOfADamagedDirectoryIsNotUnpacked) {
    imagetest::DngLayout layout;
    layout.previewWidth = 32;
    layout.previewHeight = 24;
    Bytes dng = imagetest::MakeDng(layout);
    // The first directory's fifth entry is the compression (259); its count follows the tag
    // and the type.
    const size_t entry = 8 + 2 + 12 * 4;
    ASSERT_EQ(dng[entry] | dng[entry + 1] << 8, 259);
    for (int i = 0; i < 4; ++i) dng[entry + 4 + i] = static_cast<uint8_t>(0x94000001u >> (8 * i));
    const ReadResult thumb = ReadThumbnailFromMemory(dng, 16);
    ASSERT_TRUE(thumb.Ok()) << thumb.error.message;
    EXPECT_EQ(thumb.image.width, 16);
    EXPECT_TRUE(DevelopedGrey(thumb.image));
}

// Changed bytes anywhere in a raw with a preview give an error or a thumbnail within the side.
TEST(RawThumbnail, CorruptBytesGiveAnErrorOrAThumbnailWithinTheSide) {
    imagetest::DngLayout bitmap;
    bitmap.previewWidth = 32;
    bitmap.previewHeight = 24;
    const Bytes goods[] = {imagetest::MakeDng(bitmap),
                           imagetest::MakeDng(RawWithJpegPreview(
                               EncodeJpeg(imagetest::MakeSmooth(256, 192), 0.9).bytes, 256, 192))};
    std::mt19937 rng(41);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes bad = goods[trial % 2];
        for (int i = 0; i <= trial % 5; ++i) {
            bad[4 + rng() % (bad.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        ReadOptions options;
        options.maxPixels = 1 << 20;
        const ReadResult thumb = ReadThumbnailFromMemory(bad, 16, options);
        if (thumb.Ok()) {
            EXPECT_FALSE(thumb.image.Empty()) << trial;
            EXPECT_LE(std::max(thumb.image.width, thumb.image.height), 16) << trial;
            EXPECT_EQ(thumb.image.pixels.size(),
                      static_cast<size_t>(thumb.image.width * thumb.image.height * 3))
                << trial;
        } else {
            EXPECT_FALSE(thumb.error.message.empty()) << trial;
            EXPECT_TRUE(thumb.image.pixels.empty()) << trial;
        }
    }
}

}  // namespace

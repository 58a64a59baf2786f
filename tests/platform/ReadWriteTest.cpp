/*
 * Covers reading and writing of PNG, JPEG and TIFF, mostly in memory. Pictures are generated,
 * encoded either by the library's own writers or by test helpers that produce layouts those
 * writers are not asked for, then decoded and compared with the source. Where alpha is involved,
 * Expected computes the blended value for one channel and Deviation finds the worst error over the
 * whole picture. Further tests cover properties taken from headers, reduced JPEG decoding,
 * refusals and errors, and reading from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using imagetest::Alpha;
using imagetest::MaxDifference;

// What a reader must give for a reference pixel with alpha, blended over the background.
uint8_t Expected(uint8_t colour, uint8_t alpha, uint8_t background, Alpha kind) {
    // Without alpha the background plays no part and the colour must arrive unchanged.
    if (kind == Alpha::kNone) return colour;
    // Premultiplied files hold the colour already scaled by alpha and rounded, so that rounding is
    // repeated here. Colour 200 with alpha 128 is stored as (25600 + 127) / 255 = 100.
    const int stored = kind == Alpha::kPremultiplied ? (colour * alpha + 127) / 255 : colour;
    const int rest = background * (255 - alpha);
    // The premultiplied case rounds the background's share separately and adds it; the straight
    // case rounds once over the sum. Over a background of 255, colour 200 with alpha 128 gives 100
    // + 127 = 227 one way and 58112 / 255 = 227 the other. The two can differ by a level for other
    // values.
    return static_cast<uint8_t>(kind == Alpha::kPremultiplied
                                    ? std::min(255, stored + (rest + 127) / 255)
                                    : (stored * alpha + rest + 127) / 255);
}

// The largest difference between a decoded picture and the reference blended as expected.
int Deviation(const RgbImage& image, const imagetest::RgbaPicture& picture, bool gray, Alpha alpha,
              const uint8_t background[3]) {
    // No channel can differ by more than 255, so 256 fails under any tolerance the tests use.
    if (image.width != picture.width || image.height != picture.height) return 256;
    int worst = 0;
    for (int64_t y = 0; y < image.height; ++y) {
        for (int64_t x = 0; x < image.width; ++x) {
            // The reference is packed, four bytes per pixel with no row padding.
            const uint8_t* ref = &picture.rgba[(y * picture.width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // For grey files the reference's first channel stands for all three, since the
                // reader must repeat the one grey value in red, green and blue.
                const uint8_t want = Expected(ref[gray ? 0 : c], ref[3], background[c], alpha);
                worst = std::max(worst, std::abs(image.At(x, y)[c] - want));
            }
        }
    }
    return worst;
}

TEST(ImageRoundTrip, PngKeepsEveryPixelAndSays72Dpi) {
    const RgbImage original = imagetest::MakeNoisy(37, 23, 1);
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/noisy.png";
    ASSERT_FALSE(WritePng(path, original));
    const ReadResult read = ReadImage(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(MaxDifference(read.image, original), 0);
    // A row of 37 pixels takes 111 bytes, which is no multiple of four, so padded rows would be
    // noticed.
    EXPECT_EQ(read.image.stride, 37 * 3);
    const ImageProperties& p = read.properties;
    EXPECT_EQ(p.format, ImageFormat::kPng);
    EXPECT_EQ(p.pixelWidth, 37);
    EXPECT_EQ(p.pixelHeight, 23);
    // This flag tells a resolution found in the file from the 72 that is reported by default.
    EXPECT_TRUE(p.hasResolution);
    // PNG counts whole pixels per metre: 72 dpi becomes 2835, which converts back to 72.009. The
    // exact comparison therefore asks for a value brought back to 72.
    EXPECT_EQ(p.dpiX, 72.0);
    EXPECT_EQ(p.dpiY, 72.0);
    EXPECT_FALSE(p.hasAlpha);
    EXPECT_EQ(p.colorModel, ColorModel::kRgb);
    EXPECT_EQ(p.orientation, 1);
}

TEST(ImageRoundTrip, JpegAtBestQualityStaysWithinAFewLevels) {
    const RgbImage original = imagetest::MakeSmooth(64, 40);
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/smooth.jpg";
    ASSERT_FALSE(WriteJpeg(path, original, 1.0));
    const ReadResult read = ReadImage(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    // JPEG is lossy, so a smooth picture is used and a few levels of error are allowed.
    EXPECT_LE(MaxDifference(read.image, original), 4);
    EXPECT_EQ(read.properties.format, ImageFormat::kJpeg);
    EXPECT_EQ(read.properties.colorModel, ColorModel::kRgb);
    EXPECT_EQ(read.properties.dpiX, 72.0);
    EXPECT_EQ(read.properties.dpiY, 72.0);
}

TEST(ImageRoundTrip, ProgressiveGreyAndCmykJpegsReadAsRgb) {
    const RgbImage smooth = imagetest::MakeSmooth(40, 32);
    const ReadResult progressive = ReadImageFromMemory(imagetest::MakeProgressiveJpeg(smooth));
    ASSERT_TRUE(progressive.Ok()) << progressive.error.message;
    EXPECT_LE(MaxDifference(progressive.image, smooth), 6);

    std::vector<uint8_t> gray(16 * 8);
    // With 16 pixels to a row, the first 64 are rows 0 to 3, dark, and the rest rows 4 to 7,
    // light. The samples below come from rows 1 and 6, away from the step between them.
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i < 64 ? 40 : 200);
    const ReadResult grey = ReadImageFromMemory(imagetest::MakeGrayJpeg(16, 8, gray));
    ASSERT_TRUE(grey.Ok()) << grey.error.message;
    EXPECT_EQ(grey.properties.colorModel, ColorModel::kGray);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(grey.image.At(8, 1)[c], 40, 3);
        EXPECT_NEAR(grey.image.At(8, 6)[c], 200, 3);
    }

    // Flat cyan, magenta, yellow and 50% black in four bands of 8 rows.
    const uint8_t inks[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 128}};
    // Each ink takes its amount away from white: full cyan leaves no red, and black at 128 leaves
    // 255 - 128 = 127 in each channel.
    const uint8_t rgb[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {127, 127, 127}};
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 32; ++y) {
        // y / 8 selects the band, and its four ink bytes are appended once for each of the 16
        // pixels in the row.
        for (int x = 0; x < 16; ++x) cmyk.insert(cmyk.end(), inks[y / 8], inks[y / 8] + 4);
    }
    const ReadResult read = ReadImageFromMemory(imagetest::MakeInvertedCmykJpeg(16, 32, cmyk));
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.colorModel, ColorModel::kCmyk);
    for (int band = 0; band < 4; ++band) {
        // Samples rows 4, 12, 20 and 28, the middle of each band.
        const uint8_t* p = read.image.At(8, band * 8 + 4);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[band][c], 3) << band << " " << c;
    }
}

TEST(ImageRoundTrip, JpegQualityRunsFromZeroToOne) {
    // Noise keeps the encoder busy at any quality, so the three sizes differ clearly.
    const RgbImage original = imagetest::MakeNoisy(48, 48, 2);
    const EncodeResult low = EncodeJpeg(original, 0.0);
    const EncodeResult middle = EncodeJpeg(original, 0.5);
    const EncodeResult high = EncodeJpeg(original, 1.0);
    ASSERT_TRUE(low.Ok() && middle.Ok() && high.Ok());
    EXPECT_LT(low.bytes.size(), middle.bytes.size());
    EXPECT_LT(middle.bytes.size(), high.bytes.size());
    // Beyond the range the quality is clamped.
    EXPECT_EQ(EncodeJpeg(original, 7.0).bytes, high.bytes);
    // Comparing whole byte streams shows more than equal sizes would; it relies on the encoder
    // giving the same output for the same input.
    EXPECT_EQ(EncodeJpeg(original, -1.0).bytes, low.bytes);
    const RgbImage smooth = imagetest::MakeSmooth(48, 48);
    const int errorLow =
        MaxDifference(ReadImageFromMemory(EncodeJpeg(smooth, 0.0).bytes).image, smooth);
    const int errorHigh =
        MaxDifference(ReadImageFromMemory(EncodeJpeg(smooth, 1.0).bytes).image, smooth);
    EXPECT_LE(errorHigh, 4);
    // The quality must also show in the pixels: on a smooth picture the worst error at 0.0 has to
    // be more than three times that at 1.0.
    EXPECT_GT(errorLow, 3 * errorHigh);
}

TEST(ImageRoundTrip, WritingReplacesAnOldFileOnlyWhenComplete) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/picture.jpg";
    // The old content is no picture at all, so the read below can succeed only if the file was
    // really replaced.
    imagetest::WriteAll(path, {'o', 'l', 'd'});
    ASSERT_FALSE(WriteJpeg(path, imagetest::MakeSmooth(16, 16), 0.9));
    EXPECT_TRUE(ReadImage(path).Ok());
    // A folder in the way: the error, and nothing left behind.
    const std::string folder = dir.Path() + "/folder.png";
    std::filesystem::create_directory(folder);
    // The folder has something in it, so it cannot be cleared out of the way as an empty directory
    // could.
    std::filesystem::create_directory(folder + "/inside");
    EXPECT_EQ(WritePng(folder, imagetest::MakeSmooth(16, 16)).code, ImageErrorCode::kCannotWrite);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before comparing. The exact
    // list also exposes a temporary file left behind by the failed write.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.png", "picture.jpg"}));
}

TEST(ImageRoundTrip, WritersRefuseWhatTheyCannotWrite) {
    const RgbImage original = imagetest::MakeNoisy(8, 8, 3);
    // NaN compares false with both ends of the range, so clamping alone would not catch it; it
    // must be refused, unlike 7.0 or -1.0.
    EXPECT_EQ(EncodeJpeg(original, std::nan("")).error.code, ImageErrorCode::kInvalidArgument);
    EXPECT_EQ(EncodeJpeg(RgbImage{}, 0.9).error.code, ImageErrorCode::kInvalidArgument);
    EXPECT_EQ(EncodePng(RgbImage{}).error.code, ImageErrorCode::kInvalidArgument);
    RgbImage short_ = original;
    // An 8 x 8 picture needs 192 bytes. Ten are left while width and height are unchanged, so the
    // writer must check the buffer against the size before it reads any rows.
    short_.pixels.resize(10);
    EXPECT_EQ(EncodePng(short_).error.code, ImageErrorCode::kInvalidArgument);
    // One pixel more than the 65500 per side that libjpeg accepts.
    RgbImage tooWide = imagetest::MakeNoisy(65501, 1, 3);
    EXPECT_EQ(EncodeJpeg(tooWide, 0.9).error.code, ImageErrorCode::kTooLarge);
    const ImageError e = WritePng("/nonexistent-folder/x.png", original);
    EXPECT_EQ(e.code, ImageErrorCode::kCannotWrite);
    // The message has to name the path, so that the user can tell which file failed.
    EXPECT_NE(e.message.find("/nonexistent-folder/x.png"), std::string::npos);
}

// The layout describes the file the helper generates; its fields also tell the test what to expect
// of the properties.
struct TiffCase {
    const char* name;
    imagetest::TiffLayout layout;
};

// Lets GoogleTest show a case by its name in failure messages.
void PrintTo(const TiffCase& c, std::ostream* out) {
    *out << c.name;
}

class TiffRead : public ::testing::TestWithParam<TiffCase> {};

// Each layout is read over black and over white. Over black the background adds nothing, so only
// the colour's share is tested; over white a missing or doubled background share shows as well.
TEST_P(TiffRead, GivesEightBitRgbBlendedOverTheBackground) {
    const imagetest::TiffLayout& layout = GetParam().layout;
    const auto picture = imagetest::MakeRgbaPicture(21, 18, 7, layout.alpha != Alpha::kNone);
    const std::vector<uint8_t> bytes = imagetest::MakeTiff(picture, layout);
    for (const uint8_t shade : {0, 255}) {
        ReadOptions options;
        options.background[0] = options.background[1] = options.background[2] = shade;
        const ReadResult read = ReadImageFromMemory(bytes, options);
        ASSERT_TRUE(read.Ok()) << read.error.message;
        // Straight alpha is premultiplied inside libtiff first: one level of rounding more.
        const int tolerance = layout.alpha == Alpha::kNone ? 0 : 1;
        EXPECT_LE(Deviation(read.image, picture, layout.gray, layout.alpha, options.background),
                  tolerance)
            << "background " << int(shade);
        const ImageProperties& p = read.properties;
        EXPECT_EQ(p.format, ImageFormat::kTiff);
        // The properties describe the file, so 16, 32 or 64 bits are reported although the pixels
        // delivered have 8.
        EXPECT_EQ(p.bitsPerComponent, layout.bits);
        EXPECT_EQ(p.floatComponents, layout.floating);
        EXPECT_EQ(p.hasAlpha, layout.alpha != Alpha::kNone);
        EXPECT_EQ(p.colorModel, layout.gray ? ColorModel::kGray : ColorModel::kRgb);
    }
}

// Values of the TIFF Compression tag, handed to the helper as they are.
constexpr uint16_t kLzw = 5;
constexpr uint16_t kDeflate = 8;

// Fields not named in a layout keep the defaults of TiffLayout, so Rgb8 with empty braces is the
// plain case. Designated initialisers must follow the order in which the struct declares its
// members.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffRead,
    ::testing::Values(
        TiffCase{"Rgb8", {}}, TiffCase{"Gray8", {.gray = true}},
        TiffCase{"Rgb8Lzw", {.compression = kLzw}}, TiffCase{"Rgb16", {.bits = 16}},
        TiffCase{"Gray16Deflate", {.bits = 16, .gray = true, .compression = kDeflate}},
        TiffCase{"Rgb16StraightAlpha", {.bits = 16, .alpha = Alpha::kStraight}},
        TiffCase{"Rgb8PremultipliedTiled", {.alpha = Alpha::kPremultiplied, .tiled = true}},
        TiffCase{"Rgb8SeparatePlanes", {.separatePlanes = true}},
        TiffCase{"Float32", {.bits = 32, .floating = true}},
        TiffCase{"Float32Gray", {.bits = 32, .floating = true, .gray = true}},
        TiffCase{"Float32StraightAlphaTiled",
                 {.bits = 32, .floating = true, .alpha = Alpha::kStraight, .tiled = true}},
        TiffCase{
            "Float32PremultipliedSeparate",
            {.bits = 32, .floating = true, .alpha = Alpha::kPremultiplied, .separatePlanes = true}},
        TiffCase{"Float64Lzw", {.bits = 64, .floating = true, .compression = kLzw}}),
    [](const auto& param) { return std::string(param.param.name); });

// Serves both as the recipe for MakePng and as the expectation for the properties.
struct PngCase {
    const char* name;
    int bits;
    bool gray;
    bool alpha;
    bool interlaced;
};

void PrintTo(const PngCase& c, std::ostream* out) {
    *out << c.name;
}

class PngRead : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRead, GivesEightBitRgbBlendedOverTheBackground) {
    const PngCase& c = GetParam();
    const auto picture = imagetest::MakeRgbaPicture(19, 13, 11, c.alpha);
    const std::vector<uint8_t> bytes =
        imagetest::MakePng(picture, c.bits, c.gray, c.alpha, c.interlaced);
    ReadOptions options;
    // Red and green get different backgrounds, so swapped channels would show. Blue keeps the
    // option's default, and Deviation is given the same array, so the test does not depend on what
    // that default is.
    options.background[0] = 255;
    options.background[1] = 128;
    const ReadResult read = ReadImageFromMemory(bytes, options);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    // PNG alpha is straight and is expected to be blended with a single rounding, so unlike the
    // TIFF test no deviation is allowed.
    EXPECT_EQ(Deviation(read.image, picture, c.gray, c.alpha ? Alpha::kStraight : Alpha::kNone,
                        options.background),
              0);
    EXPECT_EQ(read.properties.bitsPerComponent, c.bits);
    EXPECT_EQ(read.properties.hasAlpha, c.alpha);
    // No resolution chunk: the usual 72.
    EXPECT_FALSE(read.properties.hasResolution);
    EXPECT_EQ(read.properties.dpiX, 72.0);
}

// The values after the name are bits, grey, alpha and interlaced, in that order. Three
// neighbouring bools are easily mixed up, so keep them in step with the case's name.
INSTANTIATE_TEST_SUITE_P(Kinds, PngRead,
                         ::testing::Values(PngCase{"Rgb16", 16, false, false, false},
                                           PngCase{"Rgba16", 16, false, true, false},
                                           PngCase{"GrayAlpha8", 8, true, true, false},
                                           PngCase{"Rgba8Interlaced", 8, false, true, true},
                                           PngCase{"Gray16Interlaced", 16, true, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ImageProperties, ComeFromTheHeadersWithoutDecoding) {
    // A TIFF turned a quarter turn, 118.11 pixels per centimetre.
    imagetest::TiffLayout layout;
    // Orientation 6 swaps the sides, so 30 x 20 as stored is 20 x 30 upright.
    layout.orientation = 6;
    layout.resolution = 118.11;
    // Unit 3 is the centimetre in TIFF: 118.11 times 2.54 gives 299.9994, reported as about 300
    // dpi.
    layout.resolutionUnit = 3;
    const auto bytes = imagetest::MakeTiff(imagetest::MakeRgbaPicture(30, 20, 5, false), layout);
    const PropertiesResult tiff = ReadImagePropertiesFromMemory(bytes);
    ASSERT_TRUE(tiff.Ok()) << tiff.error.message;
    EXPECT_EQ(tiff.properties.orientation, 6);
    EXPECT_EQ(tiff.properties.UprightWidth(), 20);
    EXPECT_EQ(tiff.properties.UprightHeight(), 30);
    EXPECT_NEAR(tiff.properties.dpiX, 300.0, 0.01);

    // A JPEG whose JFIF header gives only an aspect ratio takes its resolution from EXIF.
    std::vector<uint8_t> jpeg = EncodeJpeg(imagetest::MakeSmooth(16, 16), 0.9).bytes;
    // The next line patches a fixed offset, which holds only when the JFIF segment comes first:
    // two bytes of start marker, two of segment marker and two of length, then the identifier at 6
    // and, after its null and two version bytes, the unit at 13.
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    jpeg[13] = 0;  // density unit: none
    imagetest::ExifTags tags;
    // Both dates are set and differ, so the check shows that the digitised date takes precedence.
    tags.digitized = "2024:05:06 07:08:09";
    tags.original = "2023:01:02 03:04:05";
    tags.resolution = 240;
    const PropertiesResult withExif =
        ReadImagePropertiesFromMemory(imagetest::WithExif(jpeg, tags));
    ASSERT_TRUE(withExif.Ok()) << withExif.error.message;
    EXPECT_EQ(withExif.properties.captureDate, "2024:05:06 07:08:09");
    EXPECT_EQ(withExif.properties.dpiX, 240.0);
    EXPECT_EQ(withExif.properties.pixelWidth, 16);

    // With the digitised date gone, the original date must step in.
    tags.digitized.clear();
    const PropertiesResult original =
        ReadImagePropertiesFromMemory(imagetest::WithExif(jpeg, tags));
    EXPECT_EQ(original.properties.captureDate, "2023:01:02 03:04:05");
    // This JPEG still has its unit patched to none and carries no EXIF, so the date is empty and
    // the resolution falls back to 72.
    const PropertiesResult none = ReadImagePropertiesFromMemory(jpeg);
    EXPECT_EQ(none.properties.captureDate, "");
    EXPECT_FALSE(none.properties.hasResolution);
    EXPECT_EQ(none.properties.dpiX, 72.0);
}

// The request, followed by the size the decoded picture must have.
struct ScaleCase {
    int64_t minLargestSide;
    int64_t width;
    int64_t height;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << "at least " << c.minLargestSide;
}

class JpegScaledDecode : public ::testing::TestWithParam<ScaleCase> {};

// 64 x 48 decoded at n/8: the smallest n whose largest side still reaches the request.
TEST_P(JpegScaledDecode, PicksTheSmallestSufficientScale) {
    // At n/8 the 64 x 48 picture measures 8n x 6n. A request of 20 needs n = 3, since 16 falls
    // short, and gives 24 x 18; 9 just misses n = 1 and gives 16 x 12.
    const ScaleCase& c = GetParam();
    const RgbImage original = imagetest::MakeSmooth(64, 48);
    const std::vector<uint8_t> bytes = EncodeJpeg(original, 0.95).bytes;
    ReadOptions options;
    options.minLargestSide = c.minLargestSide;
    const ReadResult read = ReadImageFromMemory(bytes, options);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.image.width, c.width);
    EXPECT_EQ(read.image.height, c.height);
    EXPECT_EQ(read.properties.pixelWidth, 64);  // the file's own size stays in the properties
    // The smaller picture still shows the same gradients.
    const uint8_t* corner = read.image.At(read.image.width - 1, read.image.height - 1);
    // At a small scale the last pixel stands for a whole area of the original, up to 8 x 8, so the
    // tolerance is wider than for a full decode.
    EXPECT_NEAR(corner[0], original.At(63, 47)[0], 12);
    EXPECT_NEAR(corner[1], original.At(63, 47)[1], 12);
}

// A request of 0 means no reduction, while 1 takes the smallest scale. 5000 is more than the file
// has and gives the full size, never an enlargement.
INSTANTIATE_TEST_SUITE_P(Requests, JpegScaledDecode,
                         ::testing::Values(ScaleCase{0, 64, 48}, ScaleCase{1, 8, 6},
                                           ScaleCase{8, 8, 6}, ScaleCase{9, 16, 12},
                                           ScaleCase{20, 24, 18}, ScaleCase{33, 40, 30},
                                           ScaleCase{57, 64, 48}, ScaleCase{5000, 64, 48}));

TEST(ScaledDecode, AppliesTheOrientationAfterScalingAndLeavesOtherFormatsWhole) {
    const RgbImage original = imagetest::MakeSmooth(64, 48);
    imagetest::ExifTags tags;
    tags.orientation = 6;
    const auto jpeg = imagetest::WithExif(EncodeJpeg(original, 0.9).bytes, tags);
    ReadOptions options;
    // A request of 16 selects 2/8, which is 16 x 12 as stored and 12 x 16 once turned.
    options.minLargestSide = 16;
    const ReadResult turned = ReadImageFromMemory(jpeg, options);
    ASSERT_TRUE(turned.Ok()) << turned.error.message;
    EXPECT_EQ(turned.image.width, 12);
    EXPECT_EQ(turned.image.height, 16);

    const ReadResult png = ReadImageFromMemory(EncodePng(original).bytes, options);
    ASSERT_TRUE(png.Ok());
    // The same request leaves a PNG at full size, so callers must take minLargestSide as a lower
    // bound and not as the size they will get.
    EXPECT_EQ(png.image.width, 64);
    EXPECT_EQ(png.image.height, 48);
}

// The readers keep no state between calls: threads reading at once get what one alone gets.
TEST(ImageRead, SeveralThreadsAtOnceGetTheSamePictures) {
    imagetest::ExifTags tags;
    tags.orientation = 6;
    tags.digitized = "2020:01:01 00:00:00";
    const RgbImage noisy = imagetest::MakeNoisy(48, 32, 8);
    // Three formats, so that different decoders run side by side; the JPEG also has a date and an
    // orientation to be parsed from EXIF.
    const std::vector<std::vector<uint8_t>> files = {
        imagetest::WithExif(EncodeJpeg(noisy, 0.9).bytes, tags), EncodePng(noisy).bytes,
        imagetest::MakeTiff(imagetest::MakeRgbaPicture(48, 32, 8, true), {.bits = 16})};
    std::vector<ReadResult> alone;
    for (const auto& file : files) alone.push_back(ReadImageFromMemory(file));
    // One counter per thread, allocated before any thread starts. Each thread writes its own
    // element and the vector is not resized, so no lock is needed.
    std::vector<int> mismatches(6, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs;
        // everything else is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Threads start on different files and move on each round. Threads 0 and 3 stay on
                // the same file, so both equal and different inputs are read together.
                const size_t f = (t + round) % files.size();
                const ReadResult read = ReadImageFromMemory(files[f]);
                // A failed read counts as a mismatch too, so a file that could not be read even
                // alone does not pass unnoticed.
                if (!read.Ok() || read.image.pixels != alone[f].image.pixels ||
                    read.properties.captureDate != alone[f].properties.captureDate) {
                    ++mismatches[t];
                }
            }
        });
    }
    // The counters are read only after every thread has been joined, which makes their final
    // values visible here.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

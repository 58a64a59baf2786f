/*
 * Makes small good files in several formats, spoils them, and checks that the reader answers with
 * an error and no pixels, or with a whole picture. GoodFiles holds a recipe per format, and the
 * DamagedFile tests call it for fresh bytes, which they then cut short or change in a few places.
 * The remaining tests cover paths that cannot be opened or recognised, and files with more pixels
 * than the caller allows. They compare error codes, so a change in how the reader sorts its
 * failures shows here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EngineBitmap.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// The recipe is a std::function because most of the lambdas carry a picture or a layout with them,
// which a plain function pointer could not.
struct GoodFile {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
};

void PrintTo(const GoodFile& file, std::ostream* out) {
    *out << file.name;
}

// Built on first use and then shared. Its 40 x 30 size must match the noisy picture, since the
// pixel limit test counts on 1200 pixels in every file.
const imagetest::RgbaPicture& Picture() {
    static const imagetest::RgbaPicture picture = imagetest::MakeRgbaPicture(40, 30, 17, true);
    return picture;
}

// The lambdas capture by copy because the local pictures and layouts are gone when make runs.
// Nothing is encoded until then.
std::vector<GoodFile> GoodFiles() {
    const RgbImage noisy = imagetest::MakeNoisy(40, 30, 21);
    imagetest::TiffLayout tiled;
    tiled.tiled = true;
    tiled.compression = 5;  // LZW
    tiled.alpha = imagetest::Alpha::kStraight;
    imagetest::TiffLayout floating;
    floating.bits = 32;
    floating.floating = true;
    imagetest::ExifTags turned;
    // EXIF orientation 6 is a quarter turn, so this file reads as 30 x 40 while the others stay 40
    // x 30.
    turned.orientation = 6;
    return {
        {"Jpeg", [noisy] { return EncodeJpeg(noisy, 0.8).bytes; }},
        {"JpegWithExif",
         [noisy, turned] { return imagetest::WithExif(EncodeJpeg(noisy, 0.8).bytes, turned); }},
        {"JpegProgressive", [noisy] { return imagetest::MakeProgressiveJpeg(noisy); }},
        {"Png", [noisy] { return EncodePng(noisy).bytes; }},
        {"PngInterlaced16", [] { return imagetest::MakePng(Picture(), 16, false, true, true); }},
        {"Tiff", [] { return imagetest::MakeTiff(Picture(), {}); }},
        {"TiffLzwTiled", [tiled] { return imagetest::MakeTiff(Picture(), tiled); }},
        {"TiffFloat", [floating] { return imagetest::MakeTiff(Picture(), floating); }},
    };
}

class DamagedFile : public ::testing::TestWithParam<GoodFile> {};

TEST_P(DamagedFile, EveryTruncationIsAnError) {
    const std::vector<uint8_t> good = GetParam().make();
    // The uncut file must read, or the failures below would prove nothing about cutting.
    ASSERT_TRUE(ReadImageFromMemory(good).Ok());
    // Limits the work on larger files: 3000 bytes give a step of 20 and 150 cuts, while a file
    // under 300 bytes is cut at every length.
    const size_t step = std::max<size_t>(1, good.size() / 150);
    for (size_t length = 0; length < good.size(); length += step) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        const ReadResult read = ReadImageFromMemory(cut);
        ASSERT_FALSE(read.Ok()) << "cut at " << length << " of " << good.size();
        // A cut near the start, at length 0 for one, leaves no signature to recognise, so an
        // unknown format is as good an answer as damage.
        EXPECT_TRUE(read.error.code == ImageErrorCode::kDamaged ||
                    read.error.code == ImageErrorCode::kUnknownFormat)
            << read.error.message;
        EXPECT_FALSE(read.error.message.empty());
        EXPECT_TRUE(read.image.Empty());
        // The size and the buffer are checked apart, so rows decoded before the cut was noticed
        // must not stay behind.
        EXPECT_TRUE(read.image.pixels.empty());
    }
    // The very last byte too.
    const std::vector<uint8_t> lastByteMissing(good.begin(), good.end() - 1);
    // The stepped loop can stop short of this length: with 3000 bytes its last cut is at 2980.
    EXPECT_FALSE(ReadImageFromMemory(lastByteMissing).Ok());
}

// A thumbnail reads the file small but as wholly as a full read: a cut is found all the same.
TEST_P(DamagedFile, EveryTruncationIsAnErrorForAThumbnailToo) {
    const std::vector<uint8_t> good = GetParam().make();
    ASSERT_TRUE(ReadThumbnailFromMemory(good, 8).Ok());
    const size_t step = std::max<size_t>(1, good.size() / 150);
    for (size_t length = 0; length < good.size(); length += step) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        const ReadResult read = ReadThumbnailFromMemory(cut, 8);
        ASSERT_FALSE(read.Ok()) << "cut at " << length << " of " << good.size();
        EXPECT_FALSE(read.error.message.empty());
        EXPECT_TRUE(read.image.pixels.empty());
    }
}

// Changed bytes either give an error or a whole picture of the size the file claims.
TEST_P(DamagedFile, CorruptBytesGiveAnErrorOrAWholePicture) {
    const std::vector<uint8_t> good = GetParam().make();
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    int errors = 0;
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<uint8_t> bad = good;
        // Runs through 1, 2, 3, 4 changes and starts again: trial 3 makes four, trial 4 makes one.
        const int changes = 1 + trial % 4;
        for (int i = 0; i < changes; ++i) {
            // The first four bytes are spared so that the start of the signature survives and the
            // damage reaches the decoder. The XOR value runs from 1 to 255; a zero would leave the
            // byte as it was.
            bad[4 + rng() % (bad.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        ReadOptions options;
        options.maxPixels = 1 << 20;  // a corrupt size field must not ask for gigabytes
        const ReadResult read = ReadImageFromMemory(bad, options);
        if (read.Ok()) {
            // Reading turns the picture by default, so the size is compared with the upright one:
            // 30 x 40 for an intact file of orientation 6.
            EXPECT_EQ(read.image.width, read.properties.UprightWidth());
            EXPECT_EQ(read.image.height, read.properties.UprightHeight());
            EXPECT_EQ(read.image.pixels.size(),
                      static_cast<size_t>(read.image.width * read.image.height * 3));
        } else {
            ++errors;
            EXPECT_TRUE(read.image.pixels.empty());
            EXPECT_FALSE(read.error.message.empty());
        }
    }
    // If no trial failed, the changes would not be reaching anything the reader checks.
    EXPECT_GT(errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFile, ::testing::ValuesIn(GoodFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(UnreadableFile, EachFailureHasItsCode) {
    testhost::TempDir dir;
    struct Case {
        std::string path;
        ImageErrorCode code;
    };
    const std::string empty = dir.Path() + "/empty.jpg";
    imagetest::WriteAll(empty, {});
    const std::string text = dir.Path() + "/text.png";
    imagetest::WriteAll(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // A directory counts as a file that cannot be opened. The text file is named .png, yet its
    // content decides and the format is unknown.
    const Case cases[] = {
        {dir.Path() + "/missing.jpg", ImageErrorCode::kCannotOpen},
        {dir.Path(), ImageErrorCode::kCannotOpen},
        {empty, ImageErrorCode::kUnknownFormat},
        {text, ImageErrorCode::kUnknownFormat},
    };
    for (const Case& c : cases) {
        const ReadResult read = ReadImage(c.path);
        EXPECT_EQ(read.error.code, c.code) << c.path;
        // The message has to name the path, so that a user with many photos can tell which one
        // failed.
        EXPECT_NE(read.error.message.find(c.path), std::string::npos) << read.error.message;
        EXPECT_EQ(ReadImageProperties(c.path).error.code, c.code) << c.path;
        ImageError error;
        EXPECT_EQ(ReadEngineBitmap(c.path, &error), nullptr);
        EXPECT_EQ(error.code, c.code);
    }
}

TEST(UnreadableFile, MorePixelsThanAllowedAreRefusedForEveryFormat) {
    ReadOptions options;
    // One less than the 1200 pixels of every good file, so a limit that is off by one shows. The
    // turned file has the same product.
    options.maxPixels = 40 * 30 - 1;
    for (const GoodFile& file : GoodFiles()) {
        const ReadResult read = ReadImageFromMemory(file.make(), options);
        EXPECT_EQ(read.error.code, ImageErrorCode::kTooLarge) << file.name;
        EXPECT_TRUE(read.image.pixels.empty());
    }
}

}  // namespace

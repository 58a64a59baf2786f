// Reading a file into an engine block gives the same bytes whichever way the reader takes:
// straight into the block for an upright JPEG, through a picture otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineBitmap.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "StitchEngine.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// Engine blocks are released with std::free, so the default delete of unique_ptr would not match.
struct FreeBlock {
    void operator()(DIB* block) const { std::free(block); }
};
using Block = std::unique_ptr<DIB, FreeBlock>;

// The length of the whole block, header included, worked out from its own width and height.
// Copying the header out avoids reading the block through a pointer of another type.
uint64_t BlockBytes(const DIB* block) {
    DibInfoHeader h;
    std::memcpy(&h, block, sizeof h);
    return DibBlockSize(h.width, h.height, 24);
}

// Neighbours differ by 7 until the value wraps at 251: pixel 35 is 245 and pixel 36 is 1. A row
// that is shifted or padded wrongly then no longer matches.
std::vector<uint8_t> GrayRamp(int64_t width, int64_t height) {
    std::vector<uint8_t> gray(static_cast<size_t>(width * height));
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7 % 251);
    return gray;
}

struct FileCase {
    const char* name;
    std::vector<uint8_t> (*make)();
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// The widths mostly need padding: 33 pixels make 99 bytes padded to 100, and 19 make 57 padded to
// 60. Smooth, with 192 bytes a row, needs none.
const FileCase kFiles[] = {
    // 37 pixels: rows of 111 bytes padded to 112.
    {"Baseline", [] { return EncodeJpeg(imagetest::MakeNoisy(37, 21, 3), 0.9).bytes; }},
    {"Smooth", [] { return EncodeJpeg(imagetest::MakeSmooth(64, 48), 0.5).bytes; }},
    {"Progressive", [] { return imagetest::MakeProgressiveJpeg(imagetest::MakeNoisy(33, 17, 8)); }},
    {"Gray", [] { return imagetest::MakeGrayJpeg(29, 13, GrayRamp(29, 13)); }},
    {"Cmyk",
     [] {
         // Four bytes a pixel, one for each ink.
         std::vector<uint8_t> cmyk(19 * 11 * 4);
         for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<uint8_t>(i * 13 % 256);
         return imagetest::MakeInvertedCmykJpeg(19, 11, cmyk);
     }},
    {"Turned",
     [] {
         // Orientation 6 swaps the sides, so the block is 15 wide and 23 high.
         imagetest::ExifTags tags;
         tags.orientation = 6;
         return imagetest::WithExif(EncodeJpeg(imagetest::MakeNoisy(23, 15, 4), 0.9).bytes, tags);
     }},
    {"UprightByExif",
     [] {
         // Value 1 means upright: the tag is present but the picture must not be turned.
         imagetest::ExifTags tags;
         tags.orientation = 1;
         return imagetest::WithExif(EncodeJpeg(imagetest::MakeNoisy(23, 15, 5), 0.9).bytes, tags);
     }},
    {"Png", [] { return EncodePng(imagetest::MakeNoisy(9, 7, 2)).bytes; }},
};

class EngineBitmapRead : public ::testing::TestWithParam<FileCase> {};

// The reference takes the long way: read the picture as stored, then let MakeEngineBitmap turn it
// while copying. The block under test comes from the file in one call. Both must agree to the last
// byte.
TEST_P(EngineBitmapRead, GivesTheBlockOfThePictureRead) {
    testhost::TempDir dir;
    // The name has no extension, so the format has to be found from the content.
    const std::string path = dir.Path() + "/photo";
    imagetest::WriteAll(path, GetParam().make());
    ReadOptions options;
    // Left on, the reader would turn the picture and MakeEngineBitmap would turn it a second time.
    options.applyOrientation = false;
    const ReadResult read = ReadImage(path, options);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    const Block reference(MakeEngineBitmap(read.image, read.properties.orientation));
    ImageError error;
    const Block block(ReadEngineBitmap(path, &error));
    ASSERT_TRUE(block && reference) << error.message;
    EXPECT_FALSE(error);
    // The sizes must agree first, because the comparison below reads the reference's length from
    // both blocks. It covers the header and the row padding as well as the pixels.
    ASSERT_EQ(BlockBytes(block.get()), BlockBytes(reference.get()));
    EXPECT_EQ(std::memcmp(block.get(), reference.get(), BlockBytes(reference.get())), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, EngineBitmapRead, ::testing::ValuesIn(kFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// A cut file fails as the general reader fails, with the same reason.
TEST(EngineBitmapReadDamage, ACutJpegFailsWithTheReadersReason) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/cut.jpg";
    std::vector<uint8_t> bytes = EncodeJpeg(imagetest::MakeNoisy(64, 64, 9), 0.9).bytes;
    // Half the file keeps the start, so it is still recognised as a JPEG and fails later, in its
    // data.
    bytes.resize(bytes.size() / 2);
    imagetest::WriteAll(path, bytes);
    const ReadResult read = ReadImage(path);
    ASSERT_FALSE(read.Ok());
    ImageError error;
    EXPECT_EQ(ReadEngineBitmap(path, &error), nullptr);
    EXPECT_EQ(error.code, read.error.code);
    EXPECT_EQ(error.message, read.error.message);
}

TEST(EngineBitmapReadDamage, AMissingFileSaysSo) {
    ImageError error;
    EXPECT_EQ(ReadEngineBitmap("/nonexistent/photo.jpg", &error), nullptr);
    // The expected code is taken from the general reader, so the two entry points are held to the
    // same answer.
    EXPECT_EQ(error.code, ReadImage("/nonexistent/photo.jpg").error.code);
}

}  // namespace

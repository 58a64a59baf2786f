/*
 * Checks the memory block that the engine takes for a picture: an 80-byte header followed by rows
 * stored from the bottom up, in blue, green, red order, padded to a multiple of 4 bytes. The tests
 * build blocks from small pictures and read the header fields back by byte offset, so a change in
 * the header's layout fails here. Turning by the EXIF orientation is checked against a picture
 * turned beforehand, and one test goes through a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineBitmap.h"
#include "ImageWriter.h"
#include "Orientation.h"
#include "StitchEngine.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// The block comes from the C heap and goes back with std::free, not with delete.
struct FreeBlock {
    void operator()(DIB* block) const { std::free(block); }
};
using Block = std::unique_ptr<DIB, FreeBlock>;

const uint8_t* Bytes(const Block& block) {
    return reinterpret_cast<const uint8_t*>(block.get());
}

// Copies the value out instead of casting the pointer, which keeps clear of the alignment and
// aliasing rules. The caller must keep offset plus the size of T inside the block.
template <typename T>
T At(const Block& block, size_t offset) {
    T value;
    std::memcpy(&value, Bytes(block) + offset, sizeof value);
    return value;
}

TEST(EngineBitmap, HeaderAndRowsFollowTheBlockLayout) {
    // 5 x 3: rows of 15 bytes padded to 16.
    const RgbImage image = imagetest::MakeNoisy(5, 3, 4);
    const Block block(MakeEngineBitmap(image));
    ASSERT_TRUE(block);
    // The header states its own length, which is also where the first row begins.
    EXPECT_EQ(At<uint64_t>(block, 0), 80u);
    EXPECT_EQ(At<int64_t>(block, 8), 5);
    EXPECT_EQ(At<int64_t>(block, 16), 3);
    EXPECT_EQ(At<uint16_t>(block, 24), 1);
    EXPECT_EQ(At<uint16_t>(block, 26), 24);
    EXPECT_EQ(At<uint32_t>(block, 28), 0u);
    EXPECT_EQ(At<uint64_t>(block, 32), 0u);
    // The size of the pixel data counts the padding: three rows of 16 bytes, not of 15.
    EXPECT_EQ(At<uint64_t>(block, 40), 16u * 3);
    EXPECT_EQ(At<int64_t>(block, 48), 72);
    EXPECT_EQ(At<int64_t>(block, 56), 72);
    EXPECT_EQ(At<uint64_t>(block, 64), 0u);
    EXPECT_EQ(At<uint64_t>(block, 72), 0u);
    for (int64_t row = 0; row < 3; ++row) {
        const uint8_t* stored = Bytes(block) + 80 + row * 16;
        const int64_t y = 2 - row;  // the first stored row is the bottom one
        for (int64_t x = 0; x < 5; ++x) {
            // The picture holds red, green, blue and the block the reverse, so index 0 is compared
            // with index 2.
            EXPECT_EQ(stored[x * 3 + 0], image.At(x, y)[2]);
            EXPECT_EQ(stored[x * 3 + 1], image.At(x, y)[1]);
            EXPECT_EQ(stored[x * 3 + 2], image.At(x, y)[0]);
        }
        // Padding has to be zero. Otherwise two blocks of the same picture could differ when
        // compared byte by byte.
        EXPECT_EQ(stored[15], 0) << "padding of row " << row;
    }
}

TEST(EngineBitmap, ARowOf1001PixelsTakes3004Bytes) {
    const Block block(MakeEngineBitmap(imagetest::MakeNoisy(1001, 2, 5)));
    ASSERT_TRUE(block);
    // 1001 pixels make 3003 bytes, rounded up to the next multiple of 4.
    EXPECT_EQ(At<uint64_t>(block, 40), 3004u * 2);
}

TEST(EngineBitmap, TopHalfWhiteGivesBlackFirstRows) {
    const imagetest::Rgb white{255, 255, 255}, black{0, 0, 0};
    const RgbImage image = imagetest::MakeQuadrants(6, 8, white, white, black, black);
    const Block block(MakeEngineBitmap(image));
    ASSERT_TRUE(block);
    // 6 pixels take 18 bytes, padded to 20. The inner loop stops at 18 to leave the padding out.
    const int64_t stride = 20;
    for (int64_t row = 0; row < 8; ++row) {
        const uint8_t want = row < 4 ? 0 : 255;
        for (int64_t i = 0; i < 18; ++i) EXPECT_EQ(Bytes(block)[80 + row * stride + i], want);
    }
}

// Turning while copying must give the block of the picture turned first.
TEST(EngineBitmap, TurnsByTheOrientationWhileCopying) {
    const RgbImage stored = imagetest::MakeNoisy(7, 4, 6);
    // EXIF defines 1 to 8. The values 0 and 9 lie outside and must leave the picture as stored, 7
    // wide.
    for (int orientation = 0; orientation <= 9; ++orientation) {
        const Block turned(MakeEngineBitmap(stored, orientation));
        const Block reference(MakeEngineBitmap(ApplyOrientation(stored, orientation)));
        ASSERT_TRUE(turned && reference);
        const int64_t width = At<int64_t>(reference, 8);
        // Orientations 5 to 8 swap the sides, so the 7 x 4 picture becomes 4 wide.
        EXPECT_EQ(width, orientation >= 5 && orientation <= 8 ? 4 : 7) << orientation;
        const size_t size = 80 + At<uint64_t>(reference, 40);
        EXPECT_EQ(std::memcmp(Bytes(turned), Bytes(reference), size), 0) << orientation;
    }
}

TEST(EngineBitmap, ReadsAFileUprightAtFullSize) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/turned.jpg";
    imagetest::ExifTags tags;
    tags.orientation = 6;
    imagetest::WriteAll(
        path, imagetest::WithExif(EncodeJpeg(imagetest::MakeSmooth(40, 24), 0.9).bytes, tags));
    ImageError error;
    const Block block(ReadEngineBitmap(path, &error));
    ASSERT_TRUE(block) << error.message;
    EXPECT_FALSE(error);
    // Stored as 40 x 24, the file comes out 24 x 40 once orientation 6 is applied.
    EXPECT_EQ(At<int64_t>(block, 8), 24);
    EXPECT_EQ(At<int64_t>(block, 16), 40);
}

TEST(EngineBitmap, AnEmptyPictureGivesNoBlock) {
    EXPECT_EQ(MakeEngineBitmap(RgbImage{}), nullptr);
}

}  // namespace

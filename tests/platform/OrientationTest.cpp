/*
 * Checks that pictures stored turned or mirrored come back upright, for all eight EXIF
 * orientations. A table lists which colour each stored corner must have so that the upright
 * picture has the same four quadrants every time. Stored builds such a picture from a table row,
 * the tests encode it with the orientation tag and read it back, and ExpectQuadrants samples the
 * result. JPEG runs through the whole table, while TIFF and PNG are tried with one orientation
 * that needs a quarter turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using imagetest::Rgb;

// Any two of these colours differ by at least 170 in some channel, far more than the tolerance of
// 6 in ExpectNear, so a misplaced quadrant cannot pass.
constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kGreen{30, 200, 40};
constexpr Rgb kBlue{30, 40, 210};
constexpr Rgb kWhite{240, 240, 240};

// The upright picture is 32 x 16: red top-left, green top-right, blue bottom-left, white
// bottom-right. Each row gives the stored picture's corners for one EXIF orientation, from
// the tag's definition ("row 0 is the visual ..., column 0 is the visual ...").
struct OrientationCase {
    // The EXIF value, 1 to 8; Stored also derives the stored picture's shape from it.
    int orientation;
    Rgb storedTopLeft, storedTopRight, storedBottomLeft, storedBottomRight;
};

// Take 6: row 0 is the visual right and column 0 the visual top, so the stored top-left is the
// upright top-right, green. Going along row 0 leads down the right side to white. The tests below
// pick entries by index, so the order must stay.
const OrientationCase kCases[] = {
    {1, kRed, kGreen, kBlue, kWhite},  // row 0 top, column 0 left
    {2, kGreen, kRed, kWhite, kBlue},  // row 0 top, column 0 right
    {3, kWhite, kBlue, kGreen, kRed},  // row 0 bottom, column 0 right
    {4, kBlue, kWhite, kRed, kGreen},  // row 0 bottom, column 0 left
    {5, kRed, kBlue, kGreen, kWhite},  // row 0 left, column 0 top
    {6, kGreen, kWhite, kRed, kBlue},  // row 0 right, column 0 top
    {7, kWhite, kGreen, kBlue, kRed},  // row 0 right, column 0 bottom
    {8, kBlue, kRed, kWhite, kGreen},  // row 0 left, column 0 bottom
};

// The tolerance of 6 leaves room for JPEG loss; lossless formats pass through the same check.
void ExpectNear(const uint8_t* pixel, Rgb want, const std::string& where) {
    EXPECT_NEAR(pixel[0], want.r, 6) << where;
    EXPECT_NEAR(pixel[1], want.g, 6) << where;
    EXPECT_NEAR(pixel[2], want.b, 6) << where;
}

// Samples the middle of each quadrant, away from the JPEG blocks along the colour edges.
void ExpectQuadrants(const RgbImage& image, Rgb tl, Rgb tr, Rgb bl, Rgb br,
                     const std::string& what) {
    // For 32 x 16 the samples lie at x 8 and 24 and y 4 and 12, while the colours meet at x 16 and
    // y 8.
    const int64_t w = image.width, h = image.height;
    ExpectNear(image.At(w / 4, h / 4), tl, what + " top-left");
    ExpectNear(image.At(3 * w / 4, h / 4), tr, what + " top-right");
    ExpectNear(image.At(w / 4, 3 * h / 4), bl, what + " bottom-left");
    ExpectNear(image.At(3 * w / 4, 3 * h / 4), br, what + " bottom-right");
}

RgbImage Stored(const OrientationCase& c) {
    // Orientations 5 to 8 swap rows and columns, so the picture is stored as 16 x 32 to come out
    // as 32 x 16.
    const bool turned = c.orientation >= 5;
    return imagetest::MakeQuadrants(turned ? 16 : 32, turned ? 32 : 16, c.storedTopLeft,
                                    c.storedTopRight, c.storedBottomLeft, c.storedBottomRight);
}

TEST(ExifOrientation, EveryOrientationOfAJpegReadsUpright) {
    for (const OrientationCase& c : kCases) {
        const std::string what = "orientation " + std::to_string(c.orientation);
        imagetest::ExifTags tags;
        tags.orientation = c.orientation;
        const auto jpeg = imagetest::WithExif(EncodeJpeg(Stored(c), 1.0).bytes, tags);
        const ReadResult read = ReadImageFromMemory(jpeg);
        ASSERT_TRUE(read.Ok()) << what << ": " << read.error.message;
        // The properties keep reporting the file's tag even though the pixels have already been
        // turned.
        EXPECT_EQ(read.properties.orientation, c.orientation) << what;
        // A picture stored as 16 x 32 and left unturned fails here, before its corners are looked
        // at.
        ASSERT_EQ(read.image.width, 32) << what;
        ASSERT_EQ(read.image.height, 16) << what;
        ExpectQuadrants(read.image, kRed, kGreen, kBlue, kWhite, what);

        // Read again without turning, the corners must match the table's row. This shows that the
        // file really was stored turned and that the option is obeyed.
        ReadOptions asStored;
        asStored.applyOrientation = false;
        const ReadResult raw = ReadImageFromMemory(jpeg, asStored);
        ASSERT_TRUE(raw.Ok());
        ExpectQuadrants(raw.image, c.storedTopLeft, c.storedTopRight, c.storedBottomLeft,
                        c.storedBottomRight, what + " as stored");
    }
}

TEST(ExifOrientation, ATiffTurnsByItsOwnTagAndAPngByItsExifBlock) {
    const OrientationCase& c = kCases[7];  // 8
    const RgbImage stored = Stored(c);
    imagetest::RgbaPicture picture{stored.width, stored.height, {}};
    // Widens three bytes per pixel to four with full opacity. The index i * 3 runs across row
    // ends, so it relies on stored having no padding between rows.
    for (int64_t i = 0; i < stored.width * stored.height; ++i) {
        const uint8_t* p = &stored.pixels[i * 3];
        picture.rgba.insert(picture.rgba.end(), {p[0], p[1], p[2], 255});
    }
    imagetest::TiffLayout layout;
    layout.orientation = c.orientation;
    const ReadResult tiff = ReadImageFromMemory(imagetest::MakeTiff(picture, layout));
    ASSERT_TRUE(tiff.Ok()) << tiff.error.message;
    EXPECT_EQ(tiff.properties.orientation, 8);
    ExpectQuadrants(tiff.image, kRed, kGreen, kBlue, kWhite, "TIFF");

    const std::vector<uint8_t> plain = EncodePng(stored).bytes;
    // Without an EXIF block the orientation is 1, so the 8 found below comes from the added tags.
    EXPECT_EQ(ReadImageFromMemory(plain).properties.orientation, 1);
    imagetest::ExifTags tags;
    tags.orientation = c.orientation;
    const ReadResult png = ReadImageFromMemory(imagetest::WithExif(plain, tags));
    ASSERT_TRUE(png.Ok()) << png.error.message;
    EXPECT_EQ(png.properties.orientation, 8);
    ExpectQuadrants(png.image, kRed, kGreen, kBlue, kWhite, "PNG");
}

TEST(ExifOrientation, ValuesOutsideOneToEightCountAsOne) {
    // Entry 0 is already upright, so any turn caused by a bad value would move the corners.
    const RgbImage stored = Stored(kCases[0]);
    for (const int value : {9, 100}) {
        imagetest::ExifTags tags;
        tags.orientation = value;
        const auto jpeg = imagetest::WithExif(EncodeJpeg(stored, 1.0).bytes, tags);
        const ReadResult read = ReadImageFromMemory(jpeg);
        ASSERT_TRUE(read.Ok());
        // The properties give the value that was applied, 1, and not the number in the file.
        EXPECT_EQ(read.properties.orientation, 1) << value;
        ExpectQuadrants(read.image, kRed, kGreen, kBlue, kWhite, std::to_string(value));
    }
}

}  // namespace

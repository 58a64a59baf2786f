/*
 * Checks reading and writing of RGBA pictures whose alpha is kept apart from the colour. Known
 * pixels go out through WritePngRgba, or are laid out as a TIFF in memory, then come back through
 * the RGBA readers and are compared with the source. One case also reads the same PNG blended over
 * white, and the last feeds in input that holds no picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// Rows are packed with no padding, so the stride is exactly four bytes per pixel.
RgbaImage ToRgba(const imagetest::RgbaPicture& picture) {
    RgbaImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.stride = picture.width * 4;
    image.pixels = picture.rgba;
    return image;
}

// Alpha must come back exactly; colour exactly where the pixel is opaque and as black where
// it is fully transparent.
void ExpectUnblended(const RgbaImage& got, const imagetest::RgbaPicture& want, bool premultiplied) {
    // The sizes must match first: the loop indexes both buffers by pixel number, which also
    // assumes the rows read back are packed.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int64_t i = 0; i < want.width * want.height; ++i) {
        const uint8_t* w = &want.rgba[static_cast<size_t>(i * 4)];
        const uint8_t* g = &got.pixels[static_cast<size_t>(i * 4)];
        ASSERT_EQ(g[3], w[3]) << "pixel " << i;
        for (int c = 0; c < 3; ++c) {
            if (w[3] == 255) {
                ASSERT_EQ(g[c], w[c]) << "pixel " << i;
            } else if (w[3] == 0) {
                ASSERT_EQ(g[c], 0) << "pixel " << i;
            } else if (!premultiplied) {
                // What the blend keeps of the colour: within 255 / alpha levels.
                ASSERT_LE(std::abs(g[c] - w[c]), 255 / w[3] + 1) << "pixel " << i;
            }
        }
    }
}

TEST(RgbaReadWrite, PngRoundTripKeepsStraightAlpha) {
    testhost::TempDir dir;
    const imagetest::RgbaPicture picture = imagetest::MakeRgbaPicture(37, 21, 5, true);
    const std::string path = dir.Path() + "/alpha.png";
    ASSERT_FALSE(WritePngRgba(path, ToRgba(picture)));
    const RgbaReadResult read = ReadImageRgba(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_TRUE(read.properties.hasAlpha);
    ExpectUnblended(read.image, picture, false);
    // The blended read of the same file is unchanged by the new writer.
    ReadOptions overWhite;
    overWhite.background[0] = overWhite.background[1] = overWhite.background[2] = 255;
    const ReadResult blended = ReadImage(path, overWhite);
    ASSERT_TRUE(blended.Ok());
    const uint8_t* w = &picture.rgba[0];
    // Adding 127 before dividing rounds to the nearest level: colour 100 at alpha 128 gives (12800
    // + 32385 + 127) / 255 = 177.
    const int expected = (w[0] * w[3] + 255 * (255 - w[3]) + 127) / 255;
    EXPECT_EQ(blended.image.At(0, 0)[0], expected);
}

TEST(RgbaReadWrite, RowsWithoutAlphaWriteAnRgbFileThatReadsOpaque) {
    testhost::TempDir dir;
    const int64_t width = 9, height = 4;
    std::vector<uint8_t> rgbx(static_cast<size_t>(width * height * 4));
    // Values wrap at 256, and no fourth byte comes out as 255, so one carried through as alpha
    // would fail the check below.
    for (size_t i = 0; i < rgbx.size(); ++i) rgbx[i] = static_cast<uint8_t>(i * 7);
    // The callback ignores the buffer it is offered and returns a pointer into rgbx, which must
    // outlive the write; row 1 starts at byte 36.
    RgbaRowSource rows{width, height, false,
                       [&](int64_t y, uint8_t*) { return rgbx.data() + y * width * 4; }};
    const std::string path = dir.Path() + "/opaque.png";
    ASSERT_FALSE(WritePngRgba(path, rows));
    const RgbaReadResult read = ReadImageRgba(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_FALSE(read.properties.hasAlpha);
    for (size_t i = 0; i < rgbx.size(); ++i) {
        // The fourth byte was ignored, and the picture reads fully opaque.
        ASSERT_EQ(read.image.pixels[i], (i % 4 == 3) ? 255 : rgbx[i]) << i;
    }
}

TEST(RgbaReadWrite, PremultipliedTiffGivesItsAlphaUprightOnce) {
    const imagetest::RgbaPicture picture = imagetest::MakeRgbaPicture(6, 3, 11, true);
    imagetest::TiffLayout layout;
    layout.alpha = imagetest::Alpha::kPremultiplied;
    // Stored as 6 x 3, the picture must come back turned, as 3 x 6.
    layout.orientation = 6;
    const std::vector<uint8_t> bytes = imagetest::MakeTiff(picture, layout);
    const RgbaReadResult read = ReadImageRgbaFromMemory(bytes);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    ASSERT_EQ(read.image.width, 3);
    ASSERT_EQ(read.image.height, 6);
    // Orientation 6: upright (x, y) is stored (y, height - 1 - x).
    for (int64_t y = 0; y < 6; ++y) {
        for (int64_t x = 0; x < 3; ++x) {
            // Upright (0, 0) is stored in column 0 of row 2: pixel 12, byte 48.
            const uint8_t* w = &picture.rgba[static_cast<size_t>(((2 - x) * 6 + y) * 4)];
            ASSERT_EQ(read.image.At(x, y)[3], w[3]) << x << "," << y;
        }
    }
}

TEST(RgbaReadWrite, RefusesWhatIsNoPicture) {
    testhost::TempDir dir;
    EXPECT_EQ(WritePngRgba(dir.Path() + "/x.png", RgbaImage{}).code,
              ImageErrorCode::kInvalidArgument);
    // Three bytes are fewer than a PNG signature or a TIFF header needs.
    const std::vector<uint8_t> junk = {1, 2, 3};
    EXPECT_FALSE(ReadImageRgbaFromMemory(junk).Ok());
}

}  // namespace

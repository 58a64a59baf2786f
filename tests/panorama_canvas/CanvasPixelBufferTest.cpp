// The canvas's pixel memory: keeping a buffer handed over again, 64-bit sizes, and the one
// byte order from a QImage to the texture.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "PPPixelBuffer.h"

TEST(CanvasPixelBuffer, HandingOverTheHeldBufferAgainKeepsIt) {
    PPPixelBuffer buffer;
    ASSERT_TRUE(buffer.allocateZeroed(64));
    uint8_t* data = buffer.data();
    data[10] = 42;
    // Once freed first and then read: a use after free (the sanitizer build catches it).
    buffer.set(data, false);
    EXPECT_EQ(buffer.data(), data);
    EXPECT_TRUE(buffer.owned());
    EXPECT_EQ(data[10], 42);
    buffer.set(data, true);
    EXPECT_EQ(buffer.data(), data);
    EXPECT_EQ(data[10], 42);
}

TEST(CanvasPixelBuffer, ABorrowedBufferIsNeverFreed) {
    uint8_t pixels[16] = {};
    {
        PPPixelBuffer buffer;
        buffer.set(pixels, false);
        EXPECT_FALSE(buffer.owned());
        buffer.set(pixels, false);
        EXPECT_EQ(buffer.data(), pixels);
    }  // freeing a stack array here would abort
    PPPixelBuffer moved;
    {
        PPPixelBuffer owner;
        ASSERT_TRUE(owner.allocateZeroed(8));
        uint8_t* data = owner.data();
        moved = std::move(owner);
        EXPECT_EQ(moved.data(), data);
        EXPECT_EQ(owner.data(), nullptr);
    }
    EXPECT_TRUE(moved.owned());
}

TEST(CanvasPixelBuffer, ARefusedAllocationChangesNothing) {
    PPPixelBuffer buffer;
    ASSERT_TRUE(buffer.allocateZeroed(4));
    uint8_t* data = buffer.data();
    EXPECT_FALSE(buffer.allocateZeroed(-1));
    EXPECT_EQ(buffer.data(), data);
}

TEST(CanvasPixelBuffer, SizesOfLargePanoramasDoNotWrap) {
    // 100,000 x 30,000 RGBA: 12 GB, past 32 bits twice over.
    EXPECT_EQ(PP_RowBytes(100000, 4, 4), 400000);
    EXPECT_EQ(PP_BufferBytes(400000, 30000), int64_t{12000000000});
    EXPECT_EQ(PP_PixelOffset(99999, 29999, 4, 400000), int64_t{29999} * 400000 + 99999 * 4);
    EXPECT_FALSE(PP_FitsGLInt(int64_t{12000000000}));
    EXPECT_TRUE(PP_FitsGLInt(400000 / 4));
    // 24-bit rows round up to a multiple of 4.
    EXPECT_EQ(PP_RowBytes(5, 3, 4), 16);
    EXPECT_EQ(PP_RowBytes(0, 3, 4), 0);
}

TEST(CanvasPixelBuffer, SizesPastTheLargestBufferAreRefused) {
    const int64_t big = std::numeric_limits<int64_t>::max() / 2;
    EXPECT_FALSE(PP_RowBytes(big, 4, 4));
    EXPECT_FALSE(PP_RowBytes(-1, 4, 4));
    EXPECT_FALSE(PP_RowBytes(10, 4, 3));  // not a power of two
    EXPECT_FALSE(PP_BufferBytes(big, 3));
    EXPECT_FALSE(PP_BufferBytes(-4, 3));
    EXPECT_FALSE(PP_PixelOffset(0, big, 1, 4));
    EXPECT_FALSE(PP_PixelOffset(-1, 0, 4, 4));
}

// GL_BGRA with the _REV type reads a QImage RGB32 word as the colour the QImage means; a pure
// red picture stays red (the plain 8_8_8_8 type would have read it as blue).
TEST(CanvasPixelBuffer, PureRedSurvivesTheUploadByteOrder) {
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    uint32_t word = 0;
    std::memcpy(&word, red.constScanLine(1) + 2 * 4, 4);
    const PP_UploadPixel p = PP_DecodeUploadWord(word);
    EXPECT_EQ(p.red, 255);
    EXPECT_EQ(p.green, 0);
    EXPECT_EQ(p.blue, 0);
    EXPECT_EQ(p.alpha, 255);
}

TEST(CanvasPixelBuffer, RGB24RowsBecomeTheSameWordsAsAQImage) {
    // Two rows of R, G, B with row padding: red, green, blue, then white, black, grey.
    const uint8_t rgb[2][12] = {{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
                                {255, 255, 255, 0, 0, 0, 128, 128, 128, 9, 9, 9}};
    QImage expected(3, 2, QImage::Format_RGB32);
    const QRgb colours[6] = {qRgb(255, 0, 0),     qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(255, 255, 255), qRgb(0, 0, 0),   qRgb(128, 128, 128)};
    for (int i = 0; i < 6; ++i) expected.setPixel(i % 3, i / 3, colours[i]);
    QImage converted(3, 2, QImage::Format_RGB32);
    PP_ConvertRGB24ToUpload(&rgb[0][0], 12, converted.bits(), converted.bytesPerLine(), 3, 2);
    EXPECT_EQ(converted, expected);
    uint32_t word = 0;
    std::memcpy(&word, converted.constScanLine(0), 4);
    EXPECT_EQ(PP_DecodeUploadWord(word).red, 255);
    EXPECT_EQ(PP_DecodeUploadWord(word).blue, 0);
}

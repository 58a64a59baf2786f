/*
 * Exercises a one-bit-per-pixel mask in memory and on disk. Pixels are addressed row first, then
 * column, while line drawing takes x before y. Bounds are stored with the mask, recomputed by
 * UpdateBounds and read back through Bounds. The file tests save a mask, inspect or damage its
 * bytes, then load them into another mask, so they depend on the padding and bit order checked
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Mask.h"
#include "TempDir.h"

using namespace stitch;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Mask, StridePadsRowsTo32Bits) {
    struct Case {
        int64_t width, stride;
    } cases[] = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}};
    for (const Case& c : cases) {
        CMask m(c.width, 2);
        EXPECT_EQ(m.Stride(), c.stride) << c.width;
        EXPECT_EQ(m.Size(), 2 * c.stride) << c.width;
    }
}

TEST(Mask, BitsAreLeastSignificantFirst) {
    CMask m(40, 3);
    m.SetBit(0, 9, true);
    // Column 9 lies in byte 9 / 8 = 1 at bit 9 % 8 = 1, hence 0x02.
    EXPECT_EQ(m.Bits()[1], 0x02);
    EXPECT_TRUE(m.GetBit(0, 9));
    EXPECT_NE(m.TestBit(0, 9), 0);
    m.SetBit(0, 9, false);
    EXPECT_EQ(m.Bits()[1], 0);
    m.SetBit(2, 0, true);
    EXPECT_EQ(m.Row(2)[0], 0x01);
}

TEST(Mask, BoundsOfSetBits) {
    CMask m(20, 10);
    // With no bit set the bounds come back inverted, left and top at the mask's size and right and
    // bottom at 0, so left > right marks an empty mask.
    const tagRECT& none = m.UpdateBounds();
    EXPECT_EQ(none.left, 20);
    EXPECT_EQ(none.top, 10);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 0);
    m.SetBit(7, 5, true);
    tagRECT b = m.UpdateBounds();
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.top, 7);
    // Right and bottom are inclusive: a single pixel has right equal to left.
    EXPECT_EQ(b.right, 5);
    EXPECT_EQ(b.bottom, 7);
    m.SetBit(2, 19, true);
    b = m.UpdateBounds();
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 19);
    EXPECT_EQ(b.bottom, 7);
}

TEST(Mask, FillEraseAndCopy) {
    CMask a(10, 2), b(10, 2);
    a.SetBit(0, 1, true);
    b.SetBit(0, 2, true);
    b.SetBit(1, 3, true);
    a.MaskFill(&b);
    EXPECT_TRUE(a.GetBit(0, 1) && a.GetBit(0, 2) && a.GetBit(1, 3));
    a.MaskErase(&b);
    EXPECT_TRUE(a.GetBit(0, 1));
    EXPECT_FALSE(a.GetBit(0, 2) || a.GetBit(1, 3));
    CMask c(b);
    EXPECT_TRUE(c.GetBit(1, 3));
    // The test never calls UpdateBounds on b or c, yet the copy must report bounds that fit its
    // bits.
    EXPECT_EQ(c.Bounds().left, 2);
    EXPECT_EQ(c.Bounds().bottom, 1);
}

TEST(Mask, DrawLineStopsBeforeTheEndAndClips) {
    CMask m(8, 8);
    m.DrawLine(0, 0, 4, 2, true);
    int set = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set += m.GetBit(y, x);
    // Four steps along x give four pixels; the end point, row 2 column 4, stays clear.
    EXPECT_EQ(set, 4);
    EXPECT_FALSE(m.GetBit(2, 4));
    m.DrawLine(-3, 1, 12, 1, true);  // runs off both sides
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(m.GetBit(1, x));
}

TEST(Mask, FileLayoutAndRoundTrip) {
    testhost::TempDir dir;
    CMask m(40, 3);
    m.SetBit(1, 33, true);
    m.UpdateBounds();
    const std::string path = dir.Path() + "/3";
    ASSERT_TRUE(m.SaveFile(path.c_str()));
    const std::vector<uint8_t> bytes = ReadAll(path);
    // Seven 64-bit header fields take 56 bytes, and three rows of 8 bytes follow.
    ASSERT_EQ(bytes.size(), 56u + 24u);
    int64_t head[7];
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 40);
    EXPECT_EQ(head[1], 3);
    EXPECT_EQ(head[2], 8);
    EXPECT_EQ(head[3], 33);
    EXPECT_EQ(head[4], 1);
    EXPECT_EQ(head[5], 33);
    EXPECT_EQ(head[6], 1);
    // Row 1 starts 8 bytes into the bits, and column 33 is bit 1 of that row's byte 4.
    EXPECT_EQ(bytes[56 + 8 + 4], 0x02);

    CMask back;
    ASSERT_TRUE(back.LoadFile(path.c_str()));
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(std::memcmp(back.Bits(), m.Bits(), 24), 0);
    EXPECT_EQ(back.Bounds().left, 33);
}

TEST(Mask, FailedLoadLeavesAnEmptyValidMask) {
    testhost::TempDir dir;
    CMask m(40, 3);
    const std::string path = dir.Path() + "/4";
    ASSERT_TRUE(m.SaveFile(path.c_str()));
    std::vector<uint8_t> bytes = ReadAll(path);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> shortFile(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> badStride = bytes;
    badStride[16] = 4;  // a stride too small for the width
    std::vector<uint8_t> zeroWidth = bytes;
    // The width 40 fits in its lowest byte, which comes first in the file, so clearing that byte
    // makes the whole width 0.
    zeroWidth[0] = 0;
    const Case cases[] = {{"short", shortFile}, {"stride", badStride}, {"width", zeroWidth}};
    for (const Case& c : cases) {
        const std::string bad = dir.Path() + "/bad";
        // The temporary stream closes at the end of this statement, so the data is on disk before
        // LoadFile opens it.
        std::ofstream(bad, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.data.data()),
                   static_cast<std::streamsize>(c.data.size()));
        // Starts with a real 8 x 8 bitmap, so a failed load has to discard old contents, not
        // merely leave a new mask empty.
        CMask loaded(8, 8);
        EXPECT_FALSE(loaded.LoadFile(bad.c_str())) << c.what;
        EXPECT_EQ(loaded.Width(), 0) << c.what;
        EXPECT_EQ(loaded.Size(), 0) << c.what;
        EXPECT_EQ(loaded.Bits(), nullptr) << c.what;
    }
    CMask missing(8, 8);
    EXPECT_FALSE(missing.LoadFile((dir.Path() + "/none").c_str()));
    EXPECT_EQ(missing.Bits(), nullptr);
}

TEST(Mask, StreamFormMatchesFileForm) {
    testhost::TempDir dir;
    CMask m(33, 2);
    m.SetBit(1, 32, true);
    const std::string path = dir.Path() + "/5";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(m.Write(f));
    // Closing flushes the buffered bytes; loading by path before that could see a short file.
    std::fclose(f);
    CMask back;
    ASSERT_TRUE(back.LoadFile(path.c_str()));
    EXPECT_TRUE(back.GetBit(1, 32));
    f = std::fopen(path.c_str(), "rb");
    CMask again;
    EXPECT_TRUE(again.Read(f));
    std::fclose(f);
    EXPECT_TRUE(again.GetBit(1, 32));
}

}  // namespace

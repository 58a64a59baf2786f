/*
 * Pins down the plain value types of the mosaic engine: the parameter defaults, the memory layout
 * and validity of its images, and the number sequence of its random generator. Each case builds
 * its objects directly, with no files or engine involved. The generator is held against both the C
 * library and fixed numbers, since equal seeds must give equal draws.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TessaraImage.h"
#include "TessaraParam.h"
#include "TessaraRandom.h"

namespace {

using namespace mosaic;

TEST(TessaraParam, Defaults) {
    const TessaraParam param;
    EXPECT_EQ(param.blockWidth, 20);
    EXPECT_EQ(param.blockHeight, 20);
    EXPECT_EQ(param.mosaicColumn, 100);
    EXPECT_EQ(param.mosaicStyle, TessaraStyleTile);
    EXPECT_EQ(param.frameStyle, TessaraFrameMaskShape);
    EXPECT_EQ(param.maskBorder, nullptr);
    EXPECT_TRUE(param.isTransColor);
}

TEST(TessaraImage, RowBytesArePaddedToFourBytes) {
    // At 24 bits a width of 5 needs 15 bytes and is padded to 16, while a width of 4 fills its 12
    // exactly.
    const struct {
        int64_t width, rowBytes;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {20, 60}};
    for (const auto& c : cases) {
        const TessaraImage image(c.width, 1, 24);
        EXPECT_EQ(image.rowBytes(), c.rowBytes) << "width " << c.width;
        EXPECT_EQ(image.bitCount(), 24);
    }
}

TEST(TessaraImage, ValidOnlyWithPixelsAndABuffer) {
    const struct {
        int64_t width, height;
        bool valid;
    } cases[] = {{0, 5, false},
                 {5, 0, false},
                 {1, 1, true},
                 {-3, 2, false},
                 // A buffer no allocator gives: not valid rather than written through null.
                 {int64_t{1} << 40, int64_t{1} << 20, false}};
    // The largest case asks for 3 * 2^60 bytes, which still fits in int64_t, so it is the
    // allocation that has to fail, not the multiplication.
    for (const auto& c : cases) {
        const TessaraImage image(c.width, c.height, 24);
        EXPECT_EQ(image.isValid(), c.valid) << c.width << " x " << c.height;
        if (image.isValid()) {
            EXPECT_NE(image.rawData(), nullptr);
        }
    }
    const TessaraBlock block(2, 2);
    EXPECT_EQ(block.averR + block.averG + block.averB, 0);
}

#ifdef __GLIBC__
// The same sequence as the C library's generator seeded alike, on every machine.
TEST(TessaraRandom, FollowsTheCLibrarySequence) {
    for (unsigned seed : {0u, 1u, 12345u}) {
        // std::rand keeps one global state, so it is reseeded for each seed and then drawn in step
        // with the local generator.
        std::srand(seed);
        TessaraRandom random(seed);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(random.next(), std::rand()) << seed << ":" << i;
    }
}
#endif

TEST(TessaraRandom, SeedZeroStartsAsOne) {
    TessaraRandom zero(0), one(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zero.next(), one.next());
    // The first draws after seed 0, whatever the platform's own rand() does.
    TessaraRandom fixed(0);
    EXPECT_EQ(fixed.next(), 1804289383);
    EXPECT_EQ(fixed.next(), 846930886);
}

}  // namespace

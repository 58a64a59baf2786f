/*
 * Tests the plane operations of the pyramid blur on small inputs that can be worked out by hand,
 * then the whole blur on a checkered picture. Planes hold one channel without row padding, while
 * the full blur takes padded BGR rows and writes to a separate destination. Halving, doubling,
 * subtracting and adding are the steps by which a pyramid is taken apart and put together again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "PyramidBlur.h"
#include "TestPicture.h"

namespace lomo {
namespace {

// Odd sizes round up, so 5 x 3 gives 3 x 2. Sums are divided by their total weight: (0, 0) is (0 +
// 16 + 0 + 16) / 4 = 8, and (2, 1) is (48 + 64 + 100 + 100) / 4 = 78.
TEST(HalvePlane, SizesAndWeights) {
    // 5 x 3: every output sums its 1, 2, 1 (or 1, 1 at an edge) neighbourhood.
    const std::vector<std::uint8_t> src = {0,  16, 32,  48,  64,  0,   16, 32,
                                           48, 64, 100, 100, 100, 100, 100};
    std::vector<std::uint8_t> dst(3 * 2, 0);
    HalvePlane(src.data(), 5, 3, dst.data());
    // (0, 0): columns 0, 1 weighted 1, 1; rows 0, 1 weighted 1, 1.
    EXPECT_EQ(dst[0], 8);
    // (1, 0): columns 1, 2, 3 weighted 1, 2, 1.
    EXPECT_EQ(dst[1], 32);
    // (2, 1): the last column and row, corners of the weights 1, 1.
    EXPECT_EQ(dst[5], 78);
}

// The output size is passed in because both 3 and 4 halve to 2. The centre lies between all four
// inputs: (10 + 20 + 30 + 40) / 4 = 25.
TEST(DoublePlane, EvenPositionsCopyOddOnesAverage) {
    const std::vector<std::uint8_t> src = {10, 20, 30, 40};  // 2 x 2
    std::vector<std::uint8_t> dst(3 * 3, 0);
    DoublePlane(src.data(), 2, 2, dst.data(), 3, 3);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{10, 15, 20, 20, 25, 30, 30, 35, 40}));
}

TEST(PlaneArithmetic, SubtractAddAndSmooth) {
    const std::vector<std::uint8_t> a = {0, 200, 255};
    const std::vector<std::uint8_t> b = {10, 100, 0};
    // Differences of bytes run from -255 to 255, hence the signed 16-bit plane.
    std::vector<std::int16_t> d(3);
    SubtractPlanes(a.data(), b.data(), 3, d.data());
    EXPECT_EQ(d, (std::vector<std::int16_t>{-10, 100, 255}));
    std::vector<std::uint8_t> plane = {5, 200, 1};
    AddPlanes(plane.data(), d.data(), 3);
    // Sums are held to the byte range instead of wrapping: 5 - 10 gives 0, 200 + 100 and 1 + 255
    // give 255.
    EXPECT_EQ(plane, (std::vector<std::uint8_t>{0, 255, 255}));

    std::vector<std::uint8_t> spike(5 * 5, 0);
    // Index 12 is the centre of the 5 x 5 plane. The centre keeps 4/16 of 160, the neighbour above
    // (7) gets 2/16 and the diagonal one (6) gets 1/16.
    spike[12] = 160;
    SmoothPlane8(spike.data(), 5, 5);
    EXPECT_EQ(spike[12], 40);
    EXPECT_EQ(spike[7], 20);
    EXPECT_EQ(spike[6], 10);
    EXPECT_EQ(spike[0], 0);  // the border stays
}

TEST(ApplyPyramidBlur, CopiesWithoutLevelsAndSoftensWithThem) {
    TestPicture src = TestPicture::Make(64, 48, [](int x, int y) {
        const std::uint8_t v = ((x / 2 + y / 2) % 2) ? 40 : 220;
        return Bgr(v, 128, v);
    });
    // Filled with 1 so that equality below can only come from a real copy.
    TestPicture copy = TestPicture::Make(64, 48, [](int, int) { return Bgr(1, 1, 1); });
    EXPECT_EQ(ApplyPyramidBlur(src.data(), 64, 48, src.stride, copy.data(), 0, 50), 1);
    EXPECT_EQ(copy.bytes, src.bytes);

    TestPicture dst = TestPicture::Make(64, 48, [](int, int) { return Bgr(1, 1, 1); });
    EXPECT_EQ(ApplyPyramidBlur(src.data(), 64, 48, src.stride, dst.data(), 3, 50), 1);
    // Blue alternates between 40 and 220 in 2 x 2 cells, each 90 away from the mean of 130. The
    // source therefore sums to 64 x 48 x 90 = 276,480, and any softening pulls values towards 130
    // and lowers the sum.
    long srcSpread = 0;
    long dstSpread = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            srcSpread += std::abs(src.at(x, y)[0] - 130);
            dstSpread += std::abs(dst.at(x, y)[0] - 130);
            EXPECT_EQ(dst.at(x, y)[1], 128);  // a flat channel stays flat
        }
    }
    EXPECT_LT(dstSpread, srcSpread);
    EXPECT_TRUE(dst.sparesIntact());
}

}  // namespace
}  // namespace lomo

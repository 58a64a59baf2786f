/*
 * Runs the vignette, radial blur and fish-eye kernels on synthetic pictures whose results can be
 * worked out. The vignette changes its picture in place; the other two read a source and write a
 * separate destination that shares its stride. Destinations start with a known value, so a skipped
 * pixel can be told from a written one. At strength 0 the two differ: the blur leaves its
 * destination as it was, while the fish-eye copies the source.
 */
#include <gtest/gtest.h>

#include "EffectKernels.h"
#include "TestPicture.h"

namespace lomo {
namespace {

TestPicture Flat(std::int32_t w, std::int32_t h, std::uint8_t v) {
    return TestPicture::Make(w, h, [v](int, int) { return Bgr(v, v, v); });
}

TEST(ApplyVignette, CentreKeepsItsValueAndCornersDarken) {
    const struct {
        std::int32_t amount;
        int corner;
    } cases[] = {{0, 255}, {50, 63}, {100, 15}};
    // Corners fall to a quarter at 50 and a sixteenth at 100, fractions dropped: 63.75 gives 63
    // and 15.94 gives 15.
    for (const auto& c : cases) {
        TestPicture p = Flat(101, 101, 255);
        EXPECT_EQ(ApplyVignette(p.data(), 101, 101, p.stride, c.amount), 1);
        EXPECT_EQ(p.at(51, 51)[0], 255) << c.amount;
        EXPECT_EQ(p.at(0, 0)[1], c.corner) << c.amount;
        EXPECT_TRUE(p.sparesIntact());
    }
}

TEST(ApplyVignette, NegativeAmountBrightensWithoutWrapping) {
    // Not 255, or the corner would have no room to brighten.
    TestPicture p = Flat(101, 101, 200);
    EXPECT_EQ(ApplyVignette(p.data(), 101, 101, p.stride, -100), 1);
    EXPECT_EQ(p.at(51, 51)[0], 200);
    EXPECT_EQ(p.at(0, 0)[0], 255);
}

TestPicture Checkerboard(std::int32_t size) {
    return TestPicture::Make(size, size, [](int x, int y) {
        // An even x + y is white, so (0, 0) and (128, 128) both are; a wide blur tends to the
        // mean, about 127.
        const std::uint8_t v = (x + y) % 2 ? 0 : 255;
        return Bgr(v, v, v);
    });
}

TEST(ApplyRadialBlur, SigmaZeroLeavesTheDestination) {
    TestPicture src = Checkerboard(16);
    TestPicture dst = Flat(16, 16, 9);
    EXPECT_EQ(ApplyRadialBlur(src.data(), 16, 16, src.stride, dst.data(), 50, 0.0), 1);
    EXPECT_EQ(dst.bytes, Flat(16, 16, 9).bytes);
}

TEST(ApplyRadialBlur, BlurShareGrowsTowardsTheCorners) {
    // Centre range 100: the centre block keeps about 80 % of its sharp value, a corner 20 %.
    TestPicture src = Checkerboard(256);
    TestPicture dst = Flat(256, 256, 0);
    EXPECT_EQ(ApplyRadialBlur(src.data(), 256, 256, src.stride, dst.data(), 100, 3.0), 1);
    const int centre = dst.at(128, 128)[0];  // a white square of the board
    const int corner = dst.at(0, 0)[0];
    // 0.8 x 255 + 0.2 x 127.5 = 229.5 at the centre, and 0.2 x 255 + 0.8 x 127.5 = 153 at the
    // corner; the ranges lie around these.
    EXPECT_GE(centre, 225);
    EXPECT_LE(centre, 233);
    EXPECT_GE(corner, 145);
    EXPECT_LE(corner, 160);
    EXPECT_TRUE(dst.sparesIntact());
}

TEST(ApplyRadialBlur, FlatPictureStaysFlatForLargeSigmas) {
    // Near the sides the sums pass 2^31 at this sigma; the picture must still come back flat.
    const std::int32_t size = 324;
    TestPicture src = Flat(size, size, 200);
    TestPicture dst = Flat(size, size, 0);
    EXPECT_EQ(ApplyRadialBlur(src.data(), size, size, src.stride, dst.data(), 50, 80.0), 1);
    int lo = 255;
    int hi = 0;
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            lo = std::min<int>(lo, dst.at(x, y)[2]);
            hi = std::max<int>(hi, dst.at(x, y)[2]);
        }
    }
    // Rounding may lose up to 2 levels but must not add any.
    EXPECT_GE(lo, 198);
    EXPECT_LE(hi, 200);
}

TEST(ApplyFishEye, AmountZeroCopiesTheSource) {
    TestPicture src = TestPicture::Noise(9, 7);
    TestPicture dst = Flat(9, 7, 0);
    EXPECT_EQ(ApplyFishEye(src.data(), 9, 7, src.stride, dst.data(), 0), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(ApplyFishEye, BulgesTheCentreAndBlacksOutTheRest) {
    // A horizontal ramp: magnifying the centre pulls values towards the centre's value.
    TestPicture src = TestPicture::Make(
        64, 64, [](int x, int) { return Bgr(9, 9, static_cast<std::uint8_t>(4 * x)); });
    TestPicture dst = Flat(64, 64, 77);
    EXPECT_EQ(ApplyFishEye(src.data(), 64, 64, src.stride, dst.data(), 100), 1);
    // The ramp reads 128 at column 32, 192 at 48 and 64 at 16, so the bulge has to lower the right
    // side and raise the left one.
    EXPECT_EQ(dst.at(32, 32)[2], src.at(32, 32)[2]);
    EXPECT_LT(dst.at(48, 32)[2], src.at(48, 32)[2]);
    EXPECT_GT(dst.at(48, 32)[2], src.at(32, 32)[2]);
    EXPECT_GT(dst.at(16, 32)[2], src.at(16, 32)[2]);
    for (const auto& corner : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) {
        const std::uint8_t* p = dst.at(corner.first, corner.second);
        // The OR is 0 only if the three bytes are; the destination held 77, so black must have
        // been written.
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
    }
    EXPECT_TRUE(dst.sparesIntact());
}

}  // namespace
}  // namespace lomo

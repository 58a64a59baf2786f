/*
 * Runs the in-place colour kernels on small pictures and compares the bytes they leave with
 * worked-out values. The kernels return 1 on success, which includes an empty picture, and 0 when
 * they refuse an argument. Pixels are stored blue, green, red, while the style table's anchors are
 * listed red, green, blue, so the order is swapped between the two.
 */
#include <gtest/gtest.h>

#include "ColourKernels.h"
#include "StyleTable.h"
#include "TestPicture.h"

namespace lomo {
namespace {

// One row holding every level 0..255 as a grey pixel.
TestPicture GreyRamp() {
    return TestPicture::Make(256, 1, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x);
        return Bgr(v, v, v);
    });
}

// The ramp holds level n at x = n, so the column read is the input level. Saturation 0 leaves the
// contrast as the only change, and one channel stands for the grey pixel.
std::uint8_t ContrastOf(std::int32_t contrast, int level) {
    TestPicture ramp = GreyRamp();
    EXPECT_EQ(ApplyContrastSaturation(ramp.data(), 256, 1, ramp.stride, contrast, 0), 1);
    EXPECT_TRUE(ramp.sparesIntact());
    return ramp.at(level, 0)[0];
}

TEST(ApplyContrastSaturation, ContrastAnchors) {
    // Contrast 100 moves 64 down and 192 up by 32, and -100 moves them by 32 the other way; 128
    // stays put.
    const struct {
        std::int32_t contrast;
        int level;
        int expected;
    } cases[] = {
        // k is rounded through 1 + k: these two differ by one from ct / 200 taken directly.
        {10, 20, 20},
        {10, 40, 39},
        {100, 64, 32},
        {100, 192, 224},
        {100, 0, 0},
        {100, 128, 128},
        {100, 255, 255},
        {-100, 64, 96},
        {-100, 192, 160},
        {199, 255, 255},
        // The top level is not fixed for every contrast: at -200 and below it drops by one.
        {-200, 255, 254},
        {-300, 255, 254},
        {-300, 0, 0},
        {-300, 128, 128},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContrastOf(c.contrast, c.level), c.expected)
            << "contrast " << c.contrast << " level " << c.level;
    }
}

TEST(ApplyContrastSaturation, ZeroSettingsChangeNothing) {
    TestPicture p = TestPicture::Noise(7, 5);
    const TestPicture before = p;
    EXPECT_EQ(ApplyContrastSaturation(p.data(), 7, 5, p.stride, 0, 0), 1);
    EXPECT_EQ(p.bytes, before.bytes);
}

TEST(ApplyContrastSaturation, OutOfRangeSaturationAppliesOnlyTheContrast) {
    TestPicture p = TestPicture::Make(1, 1, [](int, int) { return Bgr(64, 192, 10); });
    // A return of 0 does not mean an untouched picture: 64 and 192 have become 32 and 224. The
    // second call has contrast 0, so it changes nothing more.
    EXPECT_EQ(ApplyContrastSaturation(p.data(), 1, 1, p.stride, 100, 101), 0);
    EXPECT_EQ(p.at(0, 0)[0], 32);
    EXPECT_EQ(p.at(0, 0)[1], 224);
    EXPECT_EQ(ApplyContrastSaturation(p.data(), 1, 1, p.stride, 0, -101), 0);
    EXPECT_EQ(p.at(0, 0)[0], 32);
}

TEST(ApplyContrastSaturation, Saturation) {
    // The expected values scale each channel's distance from the largest one by 1 + saturation /
    // 100. At 50, blue 50 gives 200 - 150 x 1.5 = -25, held at 0, and green 100 gives 200 - 100 x
    // 1.5 = 50. Greys have no distance and stay.
    const struct {
        std::int32_t saturation;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    } cases[] = {
        {-100, Bgr(50, 100, 200), Bgr(200, 200, 200)}, {50, Bgr(50, 100, 200), Bgr(0, 50, 200)},
        {100, Bgr(77, 77, 77), Bgr(77, 77, 77)},       {-100, Bgr(0, 0, 0), Bgr(0, 0, 0)},
        {-50, Bgr(255, 0, 0), Bgr(255, 127, 127)},
    };
    for (const auto& c : cases) {
        TestPicture p = TestPicture::Make(1, 1, [&](int, int) { return c.in; });
        EXPECT_EQ(ApplyContrastSaturation(p.data(), 1, 1, p.stride, 0, c.saturation), 1);
        EXPECT_EQ(std::vector<std::uint8_t>(p.at(0, 0), p.at(0, 0) + 3), c.out) << c.saturation;
    }
}

std::vector<std::uint8_t> StyleOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    TestPicture p = TestPicture::Make(1, 1, [&](int, int) { return Bgr(b, g, r); });
    EXPECT_EQ(ApplyStyleLUT(p.data(), 1, 1, p.stride), 1);
    // As red, green, blue, like the table's anchors.
    return {p.at(0, 0)[2], p.at(0, 0)[1], p.at(0, 0)[0]};
}

TEST(ApplyStyleLUT, GridPointsGiveTheAnchors) {
    const struct {
        int r, g, b;
        std::vector<std::uint8_t> rgb;
    } cases[] = {
        {0, 0, 0, {0, 0, 0}},       {1, 1, 1, {12, 8, 5}},         {7, 7, 7, {97, 127, 65}},
        {8, 8, 8, {126, 150, 100}}, {12, 12, 12, {217, 236, 230}}, {15, 15, 15, {246, 255, 252}},
        {4, 0, 0, {38, 4, 3}},      {8, 0, 0, {121, 11, 12}},      {12, 0, 0, {206, 27, 22}},
    };
    for (const auto& c : cases) {
        // Grid points lie 16 levels apart, so a multiple of 16 leaves no fraction to interpolate.
        // Point 16 would be level 256, more than a byte holds, which is why the next test reads
        // the corners from the table itself.
        EXPECT_EQ(StyleOf(static_cast<std::uint8_t>(16 * c.r), static_cast<std::uint8_t>(16 * c.g),
                          static_cast<std::uint8_t>(16 * c.b)),
                  c.rgb)
            << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ApplyStyleLUT, TableHoldsTheCorners) {
    const struct {
        int r, g, b;
        int red, green, blue;
    } corners[] = {
        {16, 0, 0, 246, 70, 21},     {0, 16, 0, 69, 217, 1},    {0, 0, 16, 0, 37, 223},
        {16, 16, 0, 255, 227, 9},    {0, 16, 16, 16, 242, 230}, {16, 0, 16, 241, 129, 239},
        {16, 16, 16, 255, 255, 255},
    };
    for (const auto& c : corners) {
        // 17 points per channel with red varying slowest, so 289 is 17 x 17 and white is 4624 +
        // 272 + 16 = 4912, the last of 4913 entries. The planes follow the pixel order: 2 is red,
        // 0 is blue.
        const int i = c.r * 289 + c.g * 17 + c.b;
        EXPECT_EQ(kStyleTable[2][i], c.red);
        EXPECT_EQ(kStyleTable[1][i], c.green);
        EXPECT_EQ(kStyleTable[0][i], c.blue);
    }
}

TEST(ApplyStyleLUT, WhiteDoesNotStayWhite) {
    // Level 255 interpolates cell 15 at fraction 15 and never reaches the white grid point.
    const std::vector<std::uint8_t> white = StyleOf(255, 255, 255);
    // Red is 246 at point 15 and 255 at point 16; 15/16 of that step ends near 254.
    EXPECT_LT(white[0], 255);
    EXPECT_GE(white[0], 250);
}

TEST(ApplyGrayscale, UsesTheLumaWeights) {
    TestPicture p = TestPicture::Make(
        2, 1, [](int x, int) { return x == 0 ? Bgr(200, 150, 100) : Bgr(255, 255, 255); });
    // With the weights 0.299, 0.587 and 0.114 the first pixel is 29.9 + 88.05 + 22.8 = 140.75, cut
    // to 140. White must stay 255, so the weights may lose nothing in rounding.
    EXPECT_EQ(ApplyGrayscale(p.data(), 2, 1, p.stride), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(p.at(0, 0), p.at(0, 0) + 6),
              std::vector<std::uint8_t>({140, 140, 140, 255, 255, 255}));
    EXPECT_TRUE(p.sparesIntact());
}

TEST(ApplyLensColor, OpacityAndWhiteLens) {
    // The white lens gives 200 x 255 / 256 = 199.2, cut to 199. The red lens's result, red 161,
    // green 74, blue 69, has a luminance of about 99, close to the 100 it started from.
    const struct {
        int lensR, lensG, lensB, opacity;
        bool keep;
        std::vector<std::uint8_t> in, out;
    } cases[] = {
        {10, 200, 30, 0, false, Bgr(1, 2, 3), Bgr(1, 2, 3)},
        // A white lens multiplies by 255/256: not an identity without the luminance kept.
        {255, 255, 255, 100, false, Bgr(200, 200, 200), Bgr(199, 199, 199)},
        {255, 255, 255, 100, true, Bgr(200, 200, 200), Bgr(200, 200, 200)},
        // A red lens on a grey pushes it towards red, more so at full opacity.
        {255, 0, 0, 100, true, Bgr(100, 100, 100), Bgr(69, 74, 161)},
    };
    for (const auto& c : cases) {
        TestPicture p = TestPicture::Make(1, 1, [&](int, int) { return c.in; });
        EXPECT_EQ(
            ApplyLensColor(p.data(), 1, 1, p.stride, c.lensR, c.lensG, c.lensB, c.opacity, c.keep),
            1);
        EXPECT_EQ(std::vector<std::uint8_t>(p.at(0, 0), p.at(0, 0) + 3), c.out)
            << c.lensR << "," << c.lensG << "," << c.lensB << " at " << c.opacity;
    }
}

TEST(ColourKernels, EmptyPicturesAreLeftAloneAndBadOnesRefused) {
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(ApplyContrastSaturation(pixel, 0, 5, 0, 50, 50), 1);
    EXPECT_EQ(ApplyStyleLUT(pixel, 3, 0, 12), 1);
    EXPECT_EQ(ApplyGrayscale(nullptr, 2, 2, 8), 0);
    // Two pixels need 6 bytes, and the stride is 4.
    EXPECT_EQ(ApplyGrayscale(pixel, 2, 1, 4), 0);  // row shorter than its pixels
    EXPECT_EQ(pixel[0], 1);
}

}  // namespace
}  // namespace lomo

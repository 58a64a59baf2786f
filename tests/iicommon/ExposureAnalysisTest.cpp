/*
 * Checks the exposure analysis and the tone operations beside it: contrast tables, sharpening and
 * the conversion between sRGB and linear bytes. Exposure goes through an ExposureState in a fixed
 * order: a histogram is gathered from one picture, AnalyzeExposure turns it into a gain, and
 * ApplyAutoExposure applies that gain to another picture. Pictures are changed in place, so later
 * checks in a test see the result of earlier calls.
 */
#include <gtest/gtest.h>

#include "ContrastCurve.h"
#include "ExposureAnalysis.h"
#include "Sharpen.h"
#include "TestPicture.h"
#include "WhiteBalance.h"

namespace lomo {
namespace {

struct AnalysisFixture : ::testing::Test {
    // ASSERT ends the test when creation fails, so no test body runs without a state.
    void SetUp() override { ASSERT_EQ(CreateExposure(&state), kLomoOK); }
    void TearDown() override { FreeExposure(state); }

    // Analyses a flat picture of `level` and returns that level after the automatic exposure.
    int AutoExposed(std::uint8_t level) {
        TestPicture p =
            TestPicture::Make(10, 10, [level](int, int) { return Bgr(level, level, level); });
        const LomoImage image{10, 10, kLomoFormatBGR8, p.stride, p.data()};
        EXPECT_EQ(ComputeExposureHistogram(state, image), kLomoOK);
        EXPECT_EQ(AnalyzeExposure(state), kLomoOK);
        // The gain is tried on a separate pixel of 128, whose green byte is returned: above 128
        // the analysis brightens, below it darkens.
        TestPicture grey = TestPicture::Make(1, 1, [](int, int) { return Bgr(128, 128, 128); });
        EXPECT_EQ(ApplyAutoExposure(state, {1, 1, kLomoFormatBGR8, grey.stride, grey.data()}),
                  kLomoOK);
        return grey.at(0, 0)[1];
    }

    ExposureState* state = nullptr;
};

TEST_F(AnalysisFixture, HistogramCountsDecodedLevels) {
    TestPicture p = TestPicture::Make(4, 4, [](int, int) { return Bgr(128, 255, 0); });
    const LomoImageEx image{7, kLomoFormatBGR8, 4, 4, 9, p.stride, p.data()};
    EXPECT_EQ(ComputeExposureHistogram(state, image, true), kLomoOK);
    // 128 decodes to 884 of 4095, and 884 >> 4 = 55 is its bin. The histograms are blue, green,
    // red and luminance, and the 16 equal pixels share one bin in each.
    EXPECT_EQ(state->histogram[0][884 >> 4], 16u);
    EXPECT_EQ(state->histogram[1][255], 16u);
    EXPECT_EQ(state->histogram[2][0], 16u);
    // Weights in 1024ths and the bin shift of 4 make one shift by 14: (2461095 + 103428) >> 14 =
    // 156. Red is 0 and drops out.
    EXPECT_EQ(state->histogram[3][(601 * 4095 + 117 * 884) >> 14], 16u);
    // Passing false adds to the counts, 16 + 16 = 32; true starts them afresh.
    EXPECT_EQ(ComputeExposureHistogram(state, image, false), kLomoOK);
    EXPECT_EQ(state->histogram[1][255], 32u);
    EXPECT_EQ(state->width, 4);
    EXPECT_EQ(ComputeExposureHistogram(state, image, true), kLomoOK);
    EXPECT_EQ(state->histogram[1][255], 16u);
}

TEST_F(AnalysisFixture, GainFollowsTheBrightestLevel) {
    // In the second case 255 / 54 is an integer division, 4, so the gain is 3.6.
    const struct {
        std::uint8_t level;
        double gain;
    } cases[] = {
        {0, 1.0},                    // nothing bright: no change
        {128, 0.9 * (255 / 54)},     // decoded 884 falls in bin 55
        {255, 0.94868329805051377},  // 0.9, square-rooted
    };
    for (const auto& c : cases) {
        const int grey = AutoExposed(c.level);
        EXPECT_DOUBLE_EQ(state->gain, c.gain) << int(c.level);
        // Both sides are -1, 0 or 1: the grey must move the way the gain points, and stay at 128
        // for a gain of 1.
        EXPECT_EQ((grey > 128) - (grey < 128), (c.gain > 1) - (c.gain < 1)) << int(c.level);
    }
}

TEST_F(AnalysisFixture, RefusesOtherFormatsAndNoState) {
    std::uint16_t wide[4] = {};
    const LomoImage image{2, 1, kLomoFormatBGR16, 12, reinterpret_cast<std::uint8_t*>(wide)};
    EXPECT_EQ(ComputeExposureHistogram(state, image), kLomoBadArgument);
    EXPECT_EQ(ApplyAutoExposure(state, image), kLomoBadArgument);
    EXPECT_EQ(AnalyzeExposure(nullptr), kLomoBadArgument);
}

TEST(BuildContrastTable, AnchorsAndTheTopLevel) {
    std::uint8_t t8[256];
    BuildContrastTable(t8, 100);
    EXPECT_EQ(t8[64], 32);
    EXPECT_EQ(t8[192], 224);
    EXPECT_EQ(t8[128], 128);
    // Contrast 200 would carry white to 256, which must not wrap round to black.
    BuildContrastTable(t8, 200);
    EXPECT_EQ(t8[255], 255);
    EXPECT_EQ(t8[0], 0);
    std::vector<std::uint16_t> t16(65536);
    BuildContrastTable16(t16.data(), 100);
    // These are the 8-bit anchors times 256: 64 to 32 becomes 16384 to 8192, and 192 to 224
    // becomes 49152 to 57344.
    EXPECT_EQ(t16[16384], 8192);
    EXPECT_EQ(t16[49152], 57344);
    BuildContrastTable16(t16.data(), 200);
    EXPECT_EQ(t16[65535], 65535);
}

TEST(ApplyContrastCurve, MapsStoredSamples) {
    ExposureState* state = nullptr;
    ASSERT_EQ(CreateExposure(&state), kLomoOK);
    std::uint8_t grey[4] = {64, 192, 0, 255};
    LomoImage image{4, 1, kLomoFormatGray8, 4, grey};
    EXPECT_EQ(ApplyContrastCurve(state, 0, image), kLomoOK);
    EXPECT_EQ(grey[0], 64);
    EXPECT_EQ(ApplyContrastCurve(state, 100, image), kLomoOK);
    EXPECT_EQ(grey[0], 32);
    EXPECT_EQ(grey[1], 224);
    image.format = 5;
    EXPECT_EQ(ApplyContrastCurve(state, 100, image), kLomoBadArgument);
    FreeExposure(state);
}

TEST(ApplySharpen, SteepensAnEdgeAndLeavesFlatAreas) {
    TestPicture p = TestPicture::Make(12, 8, [](int x, int) {
        const std::uint8_t v = x < 6 ? 100 : 150;
        return Bgr(v, v, v);
    });
    EXPECT_EQ(ApplySharpen(p.data(), 12, 8, p.stride, 0), kLomoOK);
    EXPECT_EQ(p.at(6, 4)[0], 150);
    EXPECT_EQ(ApplySharpen(nullptr, 50, {12, 8, kLomoFormatBGR8, p.stride, p.data()}), kLomoOK);
    // The step lies between columns 5 and 6; sharpening pushes its two sides apart.
    EXPECT_LT(p.at(5, 4)[0], 100);
    EXPECT_GT(p.at(6, 4)[2], 150);
    EXPECT_EQ(p.at(2, 4)[1], 100);  // flat
    // Row 0 is on the picture's border, where pixels keep their value even beside the step.
    EXPECT_EQ(p.at(6, 0)[1], 150);  // within 2 of the edge
    EXPECT_TRUE(p.sparesIntact());
}

TEST(ConvertSRGB, RoundTripsThroughLinearBytes) {
    TestPicture p = TestPicture::Make(256, 1, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x);
        return Bgr(v, v, v);
    });
    const LomoImage image{256, 1, kLomoFormatBGR8, p.stride, p.data()};
    EXPECT_EQ(ConvertSRGBToLinear(image), kLomoOK);
    EXPECT_EQ(p.at(128, 0)[0], 55);  // 0.2158 x 255
    EXPECT_EQ(p.at(255, 0)[0], 255);
    EXPECT_EQ(ConvertLinearToSRGB(image), kLomoOK);
    // Rounding to linear bytes loses detail, as several dark levels share one byte, so the way
    // back need only come close.
    EXPECT_NEAR(p.at(128, 0)[0], 128, 2);
    EXPECT_TRUE(p.sparesIntact());
}

}  // namespace
}  // namespace lomo

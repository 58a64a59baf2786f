/*
 * Pins the conversion between 8-bit values and a 0 to 4095 linear scale, and the brightness curves
 * applied to pictures. The fixture creates one exposure state before each test and frees it
 * afterwards; pictures reach ApplyBrightness as a LomoImage view and are edited in place. Black
 * and white have to stay put at the strengths tried, while the greys between them move with the
 * sign of the setting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Exposure.h"
#include "TestPicture.h"

namespace lomo {
namespace {

struct ExposureFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(CreateExposure(&state), kLomoOK); }
    void TearDown() override { FreeExposure(state); }
    // Starts null because googletest calls TearDown even when the assertion in SetUp fails, and
    // FreeExposure accepts null.
    ExposureState* state = nullptr;
};

// The result points into p's own bytes, so p must outlive it.
LomoImage Describe(TestPicture& p) {
    return {p.width, p.height, kLomoFormatBGR8, p.stride, p.data()};
}

TEST_F(ExposureFixture, DecodeTableValues) {
    const struct {
        int byte;
        int linear;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {10, 12}, {128, 884}, {254, 4059}, {255, 4095}};
    for (const auto& c : cases) EXPECT_EQ(state->decode8[c.byte], c.linear) << c.byte;
}

// Holds only while no two bytes decode to the same linear value, which matters most in the dark
// end, where the steps are as small as 1.
TEST_F(ExposureFixture, DecodingAndEncodingAByteIsLossless) {
    for (int v = 0; v < 256; ++v) EXPECT_EQ(state->encode8[state->decode8[v]], v) << v;
}

TEST_F(ExposureFixture, BrightnessKeepsBlackAndWhiteAndMovesMidGrey) {
    const struct {
        std::int32_t brightness;
        int sign;
    } cases[] = {{50, 1}, {-50, -1}, {100, 1}, {-100, -1}, {1, 1}};
    for (const auto& c : cases) {
        TestPicture p = TestPicture::Make(3, 1, [](int x, int) {
            const std::uint8_t v = x == 0 ? 0 : (x == 1 ? 128 : 255);
            return Bgr(v, v, v);
        });
        EXPECT_EQ(ApplyBrightness(state, c.brightness, Describe(p)), kLomoOK);
        EXPECT_EQ(p.at(0, 0)[0], 0) << c.brightness;
        EXPECT_EQ(p.at(2, 0)[2], 255) << c.brightness;
        // Each comparison gives 0 or 1, so the difference is the direction of the move: a grey of
        // 140 gives 1 - 0 = 1, and an unmoved 128 gives 0, which no case accepts.
        EXPECT_EQ((p.at(1, 0)[1] > 128) - (p.at(1, 0)[1] < 128), c.sign) << c.brightness;
        EXPECT_TRUE(p.sparesIntact());
    }
}

TEST_F(ExposureFixture, CurveEndsAreFixed) {
    // One buffer serves both builders, so the 4096-entry curve is checked before the 16-bit build
    // reuses it.
    std::vector<std::uint16_t> curve(65536);
    for (std::int32_t b : {-100, -30, 30, 100}) {
        BuildBrightnessCurve(curve.data(), b);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[4095], 4095);
        BuildBrightnessCurve16(curve.data(), b);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[65535], 65535);
    }
}

TEST_F(ExposureFixture, SixteenBitGreyIsBrightened) {
    std::uint16_t samples[4] = {0, 20000, 40000, 65535};
    // The stride counts bytes, not samples: 4 x 2 = 8.
    const LomoImage image{4, 1, kLomoFormatGray16, 8, reinterpret_cast<std::uint8_t*>(samples)};
    EXPECT_EQ(ApplyBrightness(state, 40, image), kLomoOK);
    EXPECT_EQ(samples[0], 0);
    EXPECT_GT(samples[1], 20000);
    EXPECT_GT(samples[2], 40000);
    EXPECT_EQ(samples[3], 65535);
}

TEST_F(ExposureFixture, RefusalsChangeNothing) {
    TestPicture p = TestPicture::Noise(4, 4);
    const TestPicture before = p;
    LomoImage image = Describe(p);
    EXPECT_EQ(ApplyBrightness(nullptr, 50, image), kLomoBadArgument);
    image.format = 5;
    EXPECT_EQ(ApplyBrightness(state, 50, image), kLomoBadArgument);
    // Zero brightness is a success that leaves the pixels alone, so the one comparison below
    // covers both refusals and this call.
    EXPECT_EQ(ApplyBrightness(state, 0, Describe(p)), kLomoOK);
    EXPECT_EQ(p.bytes, before.bytes);
}

TEST(FreeExposure, AcceptsNone) {
    EXPECT_EQ(FreeExposure(nullptr), kLomoOK);
}

}  // namespace
}  // namespace lomo

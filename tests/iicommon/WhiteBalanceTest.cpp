/*
 * Checks the white balance from its colour arithmetic up to the pixels it writes. A temperature
 * and tint become a chromaticity, then a matrix with clip levels, and ApplyWhiteBalance carries a
 * BGR picture through these using the tables held in a context. The fixture owns one context per
 * test; the transform tests call the arithmetic directly and need none. Throughout, the neutral
 * pair is 5000 with tint 10, not tint 0. The last tests go the other way, from pixels to channel
 * gains and from gains to a temperature.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestPicture.h"
#include "WhiteBalance.h"

namespace lomo {
namespace {

// Owns the context for a test and wraps the full pixel path. Grey is for questions about direction
// and limits, Apply for pictures a test builds itself.
struct WhiteBalanceFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(CreateGammaTables(&context), kLomoOK); }
    void TearDown() override { FreeGammaTables(context); }

    // The grey `level` after the white balance for (temperature, tint), as blue, green, red.
    std::vector<std::uint8_t> Grey(std::int32_t temperature, std::int32_t tint,
                                   std::uint8_t level) {
        // A single pixel is enough because the setting is given, not estimated from the picture.
        TestPicture p =
            TestPicture::Make(1, 1, [level](int, int) { return Bgr(level, level, level); });
        EXPECT_EQ(Apply(p, temperature, tint), kLomoOK);
        return {p.at(0, 0)[0], p.at(0, 0)[1], p.at(0, 0)[2]};
    }

    std::int32_t Apply(TestPicture& p, std::int32_t temperature, std::int32_t tint) {
        return ApplyWhiteBalance(context, {kWhiteBalanceCustom, temperature, tint},
                                 {p.width, p.height, kLomoFormatBGR8, p.stride, p.data()});
    }

    // Null until SetUp succeeds; FreeGammaTables accepts null, so TearDown can run after a failed
    // SetUp.
    WhiteBalanceContext* context = nullptr;
};

// Each row sweeps one channel through 0 to 255 while the other two stay fixed, so every level of
// every channel has to survive the trip through the tables unchanged.
TEST_F(WhiteBalanceFixture, NeutralSettingChangesNoByte) {
    TestPicture p = TestPicture::Make(256, 3, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>(x);
        return y == 0 ? Bgr(v, 0, 255) : (y == 1 ? Bgr(0, v, 17) : Bgr(200, 3, v));
    });
    const TestPicture before = p;
    EXPECT_EQ(Apply(p, 5000, 10), kLomoOK);
    EXPECT_EQ(p.bytes, before.bytes);
}

TEST_F(WhiteBalanceFixture, DirectionsOfTheEffect) {
    // 5000 K with tint 0 is not neutral: the green rises slightly.
    const std::vector<std::uint8_t> tint0 = Grey(5000, 0, 128);
    EXPECT_GT(tint0[1], 128);
    // A setting names the light to be corrected, so a low temperature, a reddish light, pushes
    // grey towards blue, and a high one towards red.
    const std::vector<std::uint8_t> cool = Grey(3000, 10, 128);
    EXPECT_GT(cool[0], cool[2]);
    const std::vector<std::uint8_t> warm = Grey(6500, 10, 128);
    EXPECT_GT(warm[2], warm[0]);
    // Tint counts from its neutral 10: values above it take green out, and tint 0 above adds a
    // little.
    const std::vector<std::uint8_t> magenta = Grey(5000, 100, 128);
    EXPECT_LT(magenta[1], magenta[0]);
    EXPECT_LT(magenta[1], magenta[2]);
}

// Pixels worked out apart from this code (white_balance_reference.py next to this test: the
// published isotemperature and Bradford tables, the sRGB matrices and the 10-bit fixed-point
// application). Between them, a change of 0.0001 in any Bradford entry, or the matrix or the
// clip levels truncated instead of rounded, moves at least one byte.
TEST_F(WhiteBalanceFixture, PixelsMatchIndependentlyComputedValues) {
    const struct {
        std::int32_t temperature, tint;
        std::uint8_t in[3], out[3];  // blue, green, red
    } cases[] = {
        {3000, 10, {128, 128, 128}, {242, 164, 109}},
        {2000, 40, {39, 2, 241}, {236, 63, 255}},  // the blue clip level held at its floor
        {20000, -999, {60, 30, 10}, {60, 62, 0}},  // limited to 12000 and -150
        {6000, -140, {245, 11, 11}, {251, 58, 27}},
        {11000, 110, {250, 77, 5}, {254, 91, 106}},
        {3250, 50, {126, 4, 86}, {216, 0, 85}},
        {9250, -60, {8, 248, 4}, {0, 251, 0}},
        {3250, 50, {3, 254, 152}, {142, 255, 124}},
        {6750, -40, {57, 250, 112}, {19, 253, 129}},
    };
    for (const auto& c : cases) {
        TestPicture p =
            TestPicture::Make(1, 1, [&c](int, int) { return Bgr(c.in[0], c.in[1], c.in[2]); });
        ASSERT_EQ(Apply(p, c.temperature, c.tint), kLomoOK);
        for (int k = 0; k < 3; ++k) {
            // Widened to int so that a failure prints plain numbers, not characters.
            EXPECT_EQ(int{p.at(0, 0)[k]}, int{c.out[k]})
                << c.temperature << " " << c.tint << " channel " << k;
        }
    }
}

// Custom values are held to 2000 to 12000 and -150 to 150. Each case compares an outlying setting
// with the limit it should fall back to, so the test needs no expected pixels.
TEST_F(WhiteBalanceFixture, CustomSettingsAreLimited) {
    const struct {
        std::int32_t temperature, tint, asTemperature, asTint;
    } cases[] = {{1000, 10, 2000, 10},
                 {20000, 10, 12000, 10},
                 {5000, 300, 5000, 150},
                 {6000, -999, 6000, -150}};
    for (const auto& c : cases) {
        EXPECT_EQ(Grey(c.temperature, c.tint, 150), Grey(c.asTemperature, c.asTint, 150))
            << c.temperature << " " << c.tint;
    }
}

// Starts at 4900 because the neutral 5000 leaves a grey with equal channels, and the strict
// comparisons would fail there.
TEST_F(WhiteBalanceFixture, GreyStaysBlueDownToTheLowestTemperature) {
    // The light's white leaves the gamut near 2000 K; the blue of a grey must not collapse.
    for (std::int32_t t = 4900; t >= 2000; t -= 100) {
        for (std::uint8_t level : {40, 64, 128}) {
            const std::vector<std::uint8_t> g = Grey(t, 10, level);
            EXPECT_GT(g[0], g[1]) << t << " level " << int(level);
            EXPECT_GT(g[0], g[2]) << t << " level " << int(level);
        }
    }
}

// Covers the opposite corner, with the tint at its upper limit and the temperature rising to its
// own. The margin of 10 levels demands a visible red cast, not a rounding difference.
TEST_F(WhiteBalanceFixture, WarmMagentaEndKeepsItsRed) {
    for (std::int32_t t : {8000, 10000, 12000}) {
        const std::vector<std::uint8_t> g = Grey(t, 150, 128);
        EXPECT_GT(g[2], g[1] + 10) << t;
        EXPECT_GT(g[2], g[0] + 10) << t;
    }
}

// 3000 with tint 10 would change the noise if it were applied, so unchanged bytes show that each
// refusal comes before any pixel is written. The refusals cover a missing context, a grey format
// and an unknown mode.
TEST_F(WhiteBalanceFixture, RefusalsChangeNothing) {
    TestPicture p = TestPicture::Noise(3, 3);
    const TestPicture before = p;
    const LomoImage image{3, 3, kLomoFormatBGR8, p.stride, p.data()};
    EXPECT_EQ(ApplyWhiteBalance(nullptr, {kWhiteBalanceCustom, 3000, 10}, image), kLomoBadArgument);
    LomoImage grey = image;
    grey.format = kLomoFormatGray8;
    EXPECT_EQ(ApplyWhiteBalance(context, {kWhiteBalanceCustom, 3000, 10}, grey), kLomoBadArgument);
    EXPECT_EQ(ApplyWhiteBalance(context, {9, 3000, 10}, image), kLomoBadArgument);
    EXPECT_EQ(p.bytes, before.bytes);
    EXPECT_EQ(FreeGammaTables(nullptr), kLomoOK);
}

// The comparisons are exact, because a matrix merely close to the identity could still shift a
// byte. SetWhiteBalance also stores its result where CurrentWhiteBalanceTransform finds it,
// outside any context, so the last call decides what is read back.
TEST(SetWhiteBalance, NeutralPairIsTheIdentity) {
    const WhiteBalanceTransform t = SetWhiteBalance(5000, 10);
    EXPECT_EQ(t.matrix, IdentityMatrix());
    EXPECT_EQ(t.clip, (Vector3{1, 1, 1}));
    EXPECT_EQ(CurrentWhiteBalanceTransform().matrix, IdentityMatrix());
    const WhiteBalanceTransform other = SetWhiteBalance(3000, 10);
    EXPECT_EQ(CurrentWhiteBalanceTransform().matrix, other.matrix);
}

// The transform itself, from the same independent computation.
TEST(SetWhiteBalance, TransformMatchesIndependentlyComputedValues) {
    const struct {
        std::int32_t temperature, tint;
        double x, y;
        Matrix3 matrix;
        Vector3 clip;
    } cases[] = {
        {3000,
         10,
         0.441772929581,
         0.414092584483,
         {3.848558608399, 0.198758890194, 0.053263731619, -0.045129337494, 1.737640825143,
          0.022659963454, -0.110459185785, -0.486740657089, 1.300420678791},
         {0.216657613009, 0.568109199306, 1.0}},
        {7500,
         60,
         0.292007777782,
         0.341535874886,
         {1.024985637752, -0.025076209117, -0.010311626595, 0.003120748096, 1.207805359205,
          -0.019976197670, 0.030803896720, 0.405911453037, 1.579698763566},
         {1.0, 0.832018353439, 0.399720091793}},
    };
    for (const auto& c : cases) {
        const ChromaticityXY xy = TemperatureToXY(c.temperature, c.tint);
        EXPECT_NEAR(xy.x, c.x, 1e-11) << c.temperature;
        EXPECT_NEAR(xy.y, c.y, 1e-11) << c.temperature;
        const WhiteBalanceTransform t = SetWhiteBalance(c.temperature, c.tint);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(t.matrix[k], c.matrix[k], 1e-11) << c.temperature << " " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(t.clip[k], c.clip[k], 1e-11) << c.temperature << " " << k;
    }
}

// The clip levels hold the light's white, scaled so that its largest entry is 1, and the matrix
// must turn it into equal channels. With the 3000 figures above, the first row gives 3.8486 x
// 0.2167 + 0.1988 x 0.5681 + 0.0533 x 1, about 1.
TEST(BuildWhiteBalanceTransform, LightsWhiteMapsToNeutral) {
    for (double t : {3000.0, 4000.0, 5500.0, 6500.0, 9000.0}) {
        const WhiteBalanceTransform w = BuildWhiteBalanceTransform(TemperatureToXY(t, 10));
        EXPECT_NEAR(MaxVectorEntry(w.clip), 1.0, 1e-12) << t;
        const Vector3 out = MulMatrixVector(w.matrix, w.clip);
        // Looser than the other checks because the result is neutral only to about three decimals:
        // the last row for 3000 comes to 0.99997.
        for (double v : out) EXPECT_NEAR(v, 1.0, 2e-3) << t;
    }
}

TEST(MapWhiteMatrix, SameWhiteIsTheIdentity) {
    const Matrix3 m = MapWhiteMatrix(D50WhiteXY(), D50WhiteXY());
    const Matrix3 id = IdentityMatrix();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], id[k], 1e-12);
    // It maps the first white onto the second.
    const ChromaticityXY d65{0.3127, 0.3290};
    // The arguments are the source white, then the target. Converting the product back to xy drops
    // its overall scale, so only the colour is compared.
    const Vector3 to = MulMatrixVector(MapWhiteMatrix(D50WhiteXY(), d65), XYToXYZ(D50WhiteXY()));
    const ChromaticityXY xy = XYZToXY(to);
    EXPECT_NEAR(xy.x, d65.x, 1e-9);
    EXPECT_NEAR(xy.y, d65.y, 1e-9);
}

TEST(InvertMatrix, SingularMatrixGivesTheIdentity) {
    // Filled with 9 so that the identity found after the failed inversion must have been written
    // by it.
    Matrix3 out = SetMatrix(9, 9, 9, 9, 9, 9, 9, 9, 9);
    // The second row is twice the first, which makes the determinant 0.
    EXPECT_FALSE(InvertMatrix(SetMatrix(1, 2, 3, 2, 4, 6, 0, 1, 1), &out));
    EXPECT_EQ(out, IdentityMatrix());
    // Determinant 2 x 12 + 1 x 1 = 25, far enough from 0 for a precise inverse.
    const Matrix3 a = SetMatrix(2, 0, 1, 1, 3, 0, 0, 1, 4);
    ASSERT_TRUE(InvertMatrix(a, &out));
    const Matrix3 product = MulMatrix(a, out);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(product[k], IdentityMatrix()[k], 1e-12);
}

// Rows and columns are both reversed, so a matrix for red, green, blue input and output becomes
// one for blue, green, red.
TEST(ReverseMatrix, SwapsChannelOrder) {
    const Matrix3 m = ReverseMatrix(SetMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(m, SetMatrix(9, 8, 7, 6, 5, 4, 3, 2, 1));
}

// A picture of one flat colour and the gains expected for it. The brightest channel keeps a gain
// of 1 and the others are raised to meet it.
struct EstimateCase {
    std::int32_t width, height;
    std::uint8_t b, g, r;
    double blueGain, greenGain, redGain;
};

TEST(EstimateWhiteBalance, GreyWorldGains) {
    WhiteBalanceContext* context = nullptr;
    ASSERT_EQ(CreateGammaTables(&context), kLomoOK);
    // Gains are ratios of linear levels, so the expected values come from the same table the
    // estimate reads, not from the bytes 128 and 255.
    const double d128 = context->decode8[128];
    const double d255 = context->decode8[255];
    const EstimateCase cases[] = {
        {127, 300, 10, 200, 90, 1, 1, 1},  // too small: no block
        {256, 256, 0, 0, 0, 1, 1, 1},      // black: no block, no 0 / 0
        {256, 128, 255, 128, 128, 1, d255 / d128, d255 / d128},
        {300, 130, 128, 255, 128, d255 / d128, 1, d255 / d128},
    };
    for (const EstimateCase& c : cases) {
        TestPicture p =
            TestPicture::Make(c.width, c.height, [&](int, int) { return Bgr(c.b, c.g, c.r); });
        // Starts at 0, so the gains of 1 expected when no block is usable have to be written too.
        double gb = 0;
        double gg = 0;
        double gr = 0;
        EXPECT_EQ(EstimateWhiteBalance(&gb, &gg, &gr, p.data(), c.width, c.height, p.stride,
                                       context->decode8),
                  kLomoOK);
        EXPECT_DOUBLE_EQ(gb, c.blueGain) << c.width;
        EXPECT_DOUBLE_EQ(gg, c.greenGain) << c.width;
        EXPECT_DOUBLE_EQ(gr, c.redGain) << c.width;
    }
    FreeGammaTables(context);
}

// Temperatures come out in steps of 50, and gains beyond the range end at the same limits that
// custom settings have.
TEST(NeutralToTemperature, RoundsAndLimits) {
    const WhiteBalanceTemperature neutral = NeutralToTemperature(1, 1, 1);
    EXPECT_EQ(neutral.temperature % 50, 0);
    EXPECT_GE(neutral.temperature, 5000);  // linear sRGB white is D50 here
    EXPECT_LE(neutral.temperature, 5100);
    // Gains that undo a deep red light.
    const WhiteBalanceTemperature extreme = NeutralToTemperature(0.01, 1, 100);
    EXPECT_EQ(extreme.temperature, 2000);
    EXPECT_GE(extreme.tint, -150);
    EXPECT_LE(extreme.tint, 150);
}

}  // namespace
}  // namespace lomo

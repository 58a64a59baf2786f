#include <gtest/gtest.h>

#include <cmath>

#include "TestPicture.h"
#include "WhiteBalance.h"

namespace lomo {
namespace {

struct WhiteBalanceFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(CreateGammaTables(&context), kLomoOK); }
    void TearDown() override { FreeGammaTables(context); }

    // The grey `level` after the white balance for (temperature, tint), as blue, green, red.
    std::vector<std::uint8_t> Grey(std::int32_t temperature, std::int32_t tint,
                                   std::uint8_t level) {
        TestPicture p =
            TestPicture::Make(1, 1, [level](int, int) { return Bgr(level, level, level); });
        EXPECT_EQ(Apply(p, temperature, tint), kLomoOK);
        return {p.at(0, 0)[0], p.at(0, 0)[1], p.at(0, 0)[2]};
    }

    std::int32_t Apply(TestPicture& p, std::int32_t temperature, std::int32_t tint) {
        return ApplyWhiteBalance(context, {kWhiteBalanceCustom, temperature, tint},
                                 {p.width, p.height, kLomoFormatBGR8, p.stride, p.data()});
    }

    WhiteBalanceContext* context = nullptr;
};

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
    const std::vector<std::uint8_t> cool = Grey(3000, 10, 128);
    EXPECT_GT(cool[0], cool[2]);
    const std::vector<std::uint8_t> warm = Grey(6500, 10, 128);
    EXPECT_GT(warm[2], warm[0]);
    const std::vector<std::uint8_t> magenta = Grey(5000, 100, 128);
    EXPECT_LT(magenta[1], magenta[0]);
    EXPECT_LT(magenta[1], magenta[2]);
}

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

TEST_F(WhiteBalanceFixture, WarmMagentaEndKeepsItsRed) {
    for (std::int32_t t : {8000, 10000, 12000}) {
        const std::vector<std::uint8_t> g = Grey(t, 150, 128);
        EXPECT_GT(g[2], g[1] + 10) << t;
        EXPECT_GT(g[2], g[0] + 10) << t;
    }
}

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

TEST(SetWhiteBalance, NeutralPairIsTheIdentity) {
    const WhiteBalanceTransform t = SetWhiteBalance(5000, 10);
    EXPECT_EQ(t.matrix, IdentityMatrix());
    EXPECT_EQ(t.clip, (Vector3{1, 1, 1}));
    EXPECT_EQ(CurrentWhiteBalanceTransform().matrix, IdentityMatrix());
    const WhiteBalanceTransform other = SetWhiteBalance(3000, 10);
    EXPECT_EQ(CurrentWhiteBalanceTransform().matrix, other.matrix);
}

TEST(BuildWhiteBalanceTransform, LightsWhiteMapsToNeutral) {
    for (double t : {3000.0, 4000.0, 5500.0, 6500.0, 9000.0}) {
        const WhiteBalanceTransform w = BuildWhiteBalanceTransform(TemperatureToXY(t, 10));
        EXPECT_NEAR(MaxVectorEntry(w.clip), 1.0, 1e-12) << t;
        const Vector3 out = MulMatrixVector(w.matrix, w.clip);
        for (double v : out) EXPECT_NEAR(v, 1.0, 2e-3) << t;
    }
}

TEST(MapWhiteMatrix, SameWhiteIsTheIdentity) {
    const Matrix3 m = MapWhiteMatrix(D50WhiteXY(), D50WhiteXY());
    const Matrix3 id = IdentityMatrix();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], id[k], 1e-12);
    // It maps the first white onto the second.
    const ChromaticityXY d65{0.3127, 0.3290};
    const Vector3 to = MulMatrixVector(MapWhiteMatrix(D50WhiteXY(), d65), XYToXYZ(D50WhiteXY()));
    const ChromaticityXY xy = XYZToXY(to);
    EXPECT_NEAR(xy.x, d65.x, 1e-9);
    EXPECT_NEAR(xy.y, d65.y, 1e-9);
}

TEST(InvertMatrix, SingularMatrixGivesTheIdentity) {
    Matrix3 out = SetMatrix(9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(InvertMatrix(SetMatrix(1, 2, 3, 2, 4, 6, 0, 1, 1), &out));
    EXPECT_EQ(out, IdentityMatrix());
    const Matrix3 a = SetMatrix(2, 0, 1, 1, 3, 0, 0, 1, 4);
    ASSERT_TRUE(InvertMatrix(a, &out));
    const Matrix3 product = MulMatrix(a, out);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(product[k], IdentityMatrix()[k], 1e-12);
}

TEST(ReverseMatrix, SwapsChannelOrder) {
    const Matrix3 m = ReverseMatrix(SetMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(m, SetMatrix(9, 8, 7, 6, 5, 4, 3, 2, 1));
}

struct EstimateCase {
    std::int32_t width, height;
    std::uint8_t b, g, r;
    double blueGain, greenGain, redGain;
};

TEST(EstimateWhiteBalance, GreyWorldGains) {
    WhiteBalanceContext* context = nullptr;
    ASSERT_EQ(CreateGammaTables(&context), kLomoOK);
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

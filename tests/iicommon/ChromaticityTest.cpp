/*
 * Checks the conversions between temperature with tint, xy chromaticity and XYZ against known
 * values, by a round trip and at the limits of their input. TemperatureToXY is also pinned to two
 * reference whites, as a round trip cannot show an error that both directions share.
 */
#include <gtest/gtest.h>

#include "Chromaticity.h"

namespace lomo {
namespace {

TEST(TemperatureToXY, MatchesKnownWhites) {
    const struct {
        double temperature, tint, x, y;
    } cases[] = {
        {6500, 10, 0.3127, 0.3292},
        {3000, 10, 0.4410, 0.4144},
    };
    for (const auto& c : cases) {
        const ChromaticityXY xy = TemperatureToXY(c.temperature, c.tint);
        EXPECT_NEAR(xy.x, c.x, 1e-3) << c.temperature;
        EXPECT_NEAR(xy.y, c.y, 1e-3) << c.temperature;
    }
}

TEST(XYToTemperature, InvertsTemperatureToXY) {
    const struct {
        double temperature, tint;
    } cases[] = {{2000, -150}, {2850, 0},  {3800, 21}, {5000, 10},   {5500, 0},
                 {6500, 10},   {7500, 10}, {9000, 80}, {12000, 150}, {12000, -150}};
    for (const auto& c : cases) {
        const TemperatureTint back = XYToTemperature(TemperatureToXY(c.temperature, c.tint));
        // The tolerance is 0.2 % of the temperature, so 4 at 2000 and 24 at 12000; tint gets a
        // fixed 0.5.
        EXPECT_NEAR(back.temperature, c.temperature, c.temperature * 2e-3) << c.temperature;
        EXPECT_NEAR(back.tint, c.tint, 0.5) << c.temperature << " " << c.tint;
    }
}

TEST(XYToXYZ, KeepsChromaticitiesInRange) {
    const Vector3 d50 = XYToXYZ(D50WhiteXY());
    EXPECT_NEAR(d50[0], 0.9643, 1e-4);
    EXPECT_EQ(d50[1], 1.0);
    EXPECT_NEAR(d50[2], 0.8251, 1e-4);
    // X = 0.01 / 0.01 = 1 and Z = (1 - 0.02) / 0.01 = 98.
    const Vector3 low = XYToXYZ({0.0, -1.0});  // raised to 0.01 each
    EXPECT_NEAR(low[0], 1.0, 1e-12);
    EXPECT_NEAR(low[2], 98.0, 1e-9);
    // The factor 0.99 / 1.2 gives y = 0.4125; X keeps the ratio 0.7 / 0.5 = 1.4.
    const Vector3 high = XYToXYZ({0.7, 0.5});  // scaled back to a sum of 0.99
    EXPECT_NEAR(high[0], 1.4, 1e-12);
    EXPECT_NEAR(high[2], 0.01 / (0.5 * 0.99 / 1.2), 1e-12);
}

TEST(XYZToXY, FallsBackToD50WithoutLight) {
    // A zero sum has no ratios to take, hence the fallback.
    const ChromaticityXY xy = XYZToXY({0, 0, 0});
    EXPECT_EQ(xy.x, D50WhiteXY().x);
    EXPECT_EQ(xy.y, D50WhiteXY().y);
    const ChromaticityXY e = XYZToXY({1, 1, 1});
    EXPECT_NEAR(e.x, 1.0 / 3, 1e-15);
}

}  // namespace
}  // namespace lomo

/*
 * Checks the spinner's turn arithmetic, the lifetime of its timer and its drawing. The value tests
 * use bare spinners with no window, as stepping and setting need no event loop. The drawing test
 * puts a spinner on a panel, fixes its value and reads the alpha of single pixels from a grab.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "IISpinner.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

TEST(Spinner, TwelveStepsMakeOneTurnAndTheValueStaysInRange) {
    IISpinner spinner;
    double previous = spinner.value();
    int wraps = 0;
    for (int step = 1; step <= 30; ++step) {
        spinner.advance();
        const double v = spinner.value();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        if (v < previous) ++wraps;
        previous = v;
        if (step == 12) {
            // Twelve additions of a twelfth may end just under 1 instead of at 0. Shifting by half
            // a turn accepts both: 0.9999999999 becomes 0.4999999999 after the fmod, then -1e-10.
            EXPECT_NEAR(std::fmod(v + 0.5, 1.0) - 0.5, 0.0, 1e-9);
        }
    }
    // 30 steps are 2.5 turns, so the value drops twice.
    EXPECT_EQ(wraps, 2);
}

struct WrapCase {
    double given;
    double stored;
};
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.given << " -> " << c.stored;
}

class SpinnerWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(SpinnerWrap, ValuesAreWrappedIntoTheTurn) {
    IISpinner spinner;
    spinner.setValue(GetParam().given);
    EXPECT_NEAR(spinner.value(), GetParam().stored, 1e-12);
}

// NaN must come out as 0, since it would otherwise fail each range comparison.
INSTANTIATE_TEST_SUITE_P(Values, SpinnerWrap,
                         ::testing::Values(WrapCase{0.25, 0.25}, WrapCase{1.0, 0.0},
                                           WrapCase{1.5, 0.5}, WrapCase{-0.25, 0.75},
                                           WrapCase{NAN, 0.0}));

TEST(Spinner, AnimationHasATimerOnlyWhileItRuns) {
    IISpinner spinner;
    EXPECT_EQ(spinner.animationTimer(), nullptr);
    spinner.startAnimation();
    ASSERT_NE(spinner.animationTimer(), nullptr);
    EXPECT_EQ(spinner.animationTimer()->interval(), IISpinner::kStepMilliseconds);
    spinner.stopAnimation();
    EXPECT_EQ(spinner.animationTimer(), nullptr);
}

TEST(Spinner, DrawsTwelveSpokesBrightestAtTheLead) {
    QWidget panel;
    panel.resize(64, 64);
    IISpinner spinner(&panel);
    spinner.setGeometry(0, 0, 64, 64);
    spinner.setColor(Qt::white);
    spinner.startAnimation();
    spinner.setValue(0.0);
    const QImage image = straight(uitest::grabImage(&spinner));
    // The lead spoke points up; the one just behind it (anticlockwise) is fainter, the centre
    // is empty.
    const int lead = qAlpha(image.pixel(32, 8));
    // This pixel is 12 left of and 21 above the centre (32, 32): about 24 pixels out like the
    // lead's, but 30 degrees back, one spoke.
    const int behind = qAlpha(image.pixel(20, 11));
    EXPECT_GT(lead, 200);
    EXPECT_LT(behind, lead);
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 0);
    uitest::writeGrab(&spinner, "spinner");
}

}  // namespace

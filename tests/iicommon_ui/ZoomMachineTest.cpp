/*
 * Drives IIZoomMachine without a window and checks the zoom factor, mode, enabled states and
 * slider after user actions. The machine works on a FakeTarget: it takes picture and clip sizes
 * from it and writes zoom and centring back, so a test resizes by changing the fake's clip and
 * then calling viewResized(). The static arithmetic is checked by itself in tables of values. The
 * scenarios replay sequences of steps through run() and compare machine and target after each one.
 * Status and slider stay off until updateEditingImageUI() shows a picture, so every scenario
 * begins with Show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "IIZoomMachine.h"

namespace {

// A picture in a clip, without a window: records what the machine does to the view.
class FakeTarget : public IIZoomTarget {
  public:
    // The sizes stay public and writable, so a test can change the clip under a machine that
    // already works on this target.
    FakeTarget(double w, double h, double cw, double ch)
        : imageW(w), imageH(h), clipW(cw), clipH(ch) {}
    // One side of zero is enough to count as no picture, which is how a test sets up a page before
    // anything is shown.
    bool hasImage() const override { return imageW > 0 && imageH > 0; }
    double imageWidth() const override { return imageW; }
    double imageHeight() const override { return imageH; }
    double clipWidth() const override { return clipW; }
    double clipHeight() const override { return clipH; }
    // A refused value leaves viewZoom as it was. A machine that asked for 0.0045 would then hold a
    // factor that differs from the view's, and the comparison of the two would fail.
    void setZoom(double z) override {
        // As the image view: out-of-range zooms are ignored.
        if (z >= 0.01 && z <= 100.0) viewZoom = z;
    }
    void centerImage() override { ++centred; }

    double imageW, imageH, clipW, clipH;
    double viewZoom = 1.0;
    // Grows over the target's whole life, so the scenarios compare the count before and after a
    // step instead of the total.
    int centred = 0;
};

using M = IIZoomMachine;

// "Fit, Actual, In, Out" as four letters Y / N.
std::string statusLetters(const M& m) {
    std::string s;
    // The order of the keys gives each letter its meaning in the tables: "NYYN" is Fit off, Actual
    // Size on, Zoom In on, Zoom Out off, the usual state at the fit. A key that the status does
    // not hold yet reads as off, hence "NNNN" before a picture is shown.
    for (const char* key : {M::kFitKey, M::kActualKey, M::kZoomInKey, M::kZoomOutKey})
        s += m.zoomStatus(key) ? 'Y' : 'N';
    return s;
}

// ---------------------------------------------------------------- the rules

struct FitCase {
    const char* name;
    double w, h, cw, ch;
    // The smaller of cw / w and ch / h, held at 1 so that a small picture is not enlarged, and 0
    // when the picture or the clip has no size.
    float fit;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}
class FitFactorTest : public ::testing::TestWithParam<FitCase> {};
TEST_P(FitFactorTest, SmallerRatioNeverAboveOne) {
    const FitCase& c = GetParam();
    EXPECT_FLOAT_EQ(M::fitFactor(c.w, c.h, c.cw, c.ch), c.fit);
}
// Worked example: 6000 x 1500 in 900 x 600 gives 900 / 6000 = 0.15 and 600 / 1500 = 0.4, so the
// width decides and the fit is 0.15. For 400 x 300 both ratios are at least 2 and the cap of 1
// applies.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FitFactorTest,
    ::testing::Values(FitCase{"wide panorama, width bound", 6000, 1500, 900, 600, 0.15f},
                      FitCase{"tall picture, height bound", 1000, 2000, 900, 600, 0.3f},
                      FitCase{"4000 x 3000 in 800 x 600", 4000, 3000, 800, 600, 0.2f},
                      FitCase{"smaller than the clip", 400, 300, 900, 600, 1.0f},
                      FitCase{"exactly the clip", 900, 600, 900, 600, 1.0f},
                      FitCase{"wider only", 1800, 300, 900, 600, 0.5f},
                      FitCase{"clip of no size", 400, 300, 0, 0, 0.0f},
                      FitCase{"no picture", 0, 0, 900, 600, 0.0f}));

struct RoundCase {
    float value;
    float rounded;
};
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.value;
}
class RoundTest : public ::testing::TestWithParam<RoundCase> {};
TEST_P(RoundTest, NearestHundredthHalvesToEven) {
    // Exact equality on purpose: later comparisons, such as a zoom of 1.0 counting as actual size,
    // need the rounded value to be the very float of the literal.
    EXPECT_EQ(M::roundToHundredth(GetParam().value), GetParam().rounded);
}
// 0.125 and 0.375 are exact in binary, so they are true halves: 12.5 hundredths go down to 12 and
// 37.5 go up to 38. Rounding halves up would give 0.13 for the first.
INSTANTIATE_TEST_SUITE_P(Values, RoundTest,
                         ::testing::Values(RoundCase{0.996f, 1.0f}, RoundCase{1.234f, 1.23f},
                                           RoundCase{0.125f, 0.12f}, RoundCase{0.375f, 0.38f},
                                           RoundCase{2.0f, 2.0f}, RoundCase{0.454f, 0.45f}));

struct SnapCase {
    float fit;
    float first;
};
void PrintTo(const SnapCase& c, std::ostream* os) {
    *os << "fit " << c.fit;
}
class ZoomInFromFitTest : public ::testing::TestWithParam<SnapCase> {};
TEST_P(ZoomInFromFitTest, NextTenthOrTheOneAfter) {
    // The first Zoom In from a fit goes to a whole tenth, not to fit plus 0.1. The fit is taken to
    // hundredths, then to the nearest tenth, and one tenth is added.
    EXPECT_FLOAT_EQ(M::zoomInFromFit(GetParam().fit), GetParam().first);
}
// Traced: 0.34 is 34 hundredths, nearest to 3 tenths, so the step lands on 0.40; 0.35 goes to 4
// tenths and lands on 0.50. A fit of 0.95 counts as 10 tenths and gives 1.10, so the step passes
// over actual size.
INSTANTIATE_TEST_SUITE_P(
    Fits, ZoomInFromFitTest,
    ::testing::Values(SnapCase{0.30f, 0.40f}, SnapCase{0.33f, 0.40f}, SnapCase{0.34f, 0.40f},
                      SnapCase{0.35f, 0.50f}, SnapCase{0.37f, 0.50f}, SnapCase{0.94f, 1.00f},
                      SnapCase{0.95f, 1.10f}, SnapCase{1.00f, 1.10f}, SnapCase{0.15f, 0.30f},
                      // The formula, not "the nearest tenth plus one": 0.346
                      // rounds to 35 hundredths first, so it skips to 0.50.
                      SnapCase{0.346f, 0.50f}, SnapCase{M::kMinimumFit, 0.10f}));

struct SliderCase {
    const char* name;
    float fit;
    int position;
    float value;
};
void PrintTo(const SliderCase& c, std::ostream* os) {
    *os << c.name;
}
class SliderScaleTest : public ::testing::TestWithParam<SliderCase> {};
TEST_P(SliderScaleTest, PositionsAreThousandthsAndTheLeftEndIsTheFit) {
    const SliderCase& c = GetParam();
    // Both directions are checked with exact equality, so a position turned into a value and back
    // must not drift by a step.
    EXPECT_EQ(M::sliderValueAtPosition(c.position, c.fit), c.value);
    EXPECT_EQ(M::sliderPosition(c.value, c.fit), c.position);
}
// With a fit of 0.1534 the left end is position 153, but its value is 0.1534 and not 0.153. The
// next position, 154, is a plain 154 / 1000 again. Losing that special case would put the left end
// below the fit.
INSTANTIATE_TEST_SUITE_P(
    Positions, SliderScaleTest,
    ::testing::Values(SliderCase{"left end is exactly the fit", 0.1534f, 153, 0.1534f},
                      SliderCase{"one step right of the fit", 0.1534f, 154, 0.154f},
                      SliderCase{"actual size", 0.1534f, 1000, 1.0f},
                      SliderCase{"right end", 0.1534f, 2000, 2.0f},
                      SliderCase{"fit of one", 1.0f, 1000, 1.0f},
                      SliderCase{"clamped fit", M::kMinimumFit, 10, M::kMinimumFit}));

TEST(SliderScale, RangeFromTheFitToTwo) {
    EXPECT_EQ(M::sliderMinimumPosition(0.15f), 150);
    EXPECT_EQ(M::sliderMaximumPosition(), 2000);
    // Values outside the range sit at its ends.
    EXPECT_EQ(M::sliderPosition(0.05f, 0.15f), 150);
    EXPECT_EQ(M::sliderPosition(3.0f, 0.15f), 2000);
    // Position 0 lies left of the minimum of 150, and the value returned is the fit itself.
    EXPECT_EQ(M::sliderValueAtPosition(0, 0.15f), 0.15f);
}

// ---------------------------------------------------------------- scenarios

enum class Op { Show, In, Out, Fit, Actual, Slider, Pinch, Resize, Recolour };
struct Step {
    Op op;
    double arg = 0;   // slider value, pinch magnification
    double arg2 = 0;  // resize: new clip height (arg is the width)
    // Has no default, unlike the two arguments before it, so each row has to write both arguments
    // out, as 0 where the step does not use them.
    float zoom;       // zoom factor afterwards
    M::ZoomMode mode;
    const char* status;  // Fit, Actual Size, Zoom In, Zoom Out
    // Left at -1 in rows where centring is not the point; 0 is a real expectation that the step
    // must leave the picture where the user panned it.
    int centredBy = -1;  // how many re-centrings the step made; -1: not checked
};
struct Scenario {
    const char* name;
    double w, h, cw, ch;
    std::vector<Step> steps;
    // A page that zooms past the slider through a table of steps.
    float maximum = M::kMaximumZoom;
    // An empty table makes the buttons move in tenths; a filled one makes them go from entry to
    // entry.
    std::vector<float> table = {};
};
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Maps one table row to the call a page would make. It takes the target as well as the machine
// because Resize has to change the clip first.
void run(M& m, FakeTarget& t, const Step& s) {
    switch (s.op) {
        case Op::Show:
            m.updateEditingImageUI();
            break;
        case Op::In:
            m.zoomInbtnClicked();
            break;
        case Op::Out:
            m.zoomOutbtnClicked();
            break;
        case Op::Fit:
            m.zoomToFitAction();
            break;
        case Op::Actual:
            m.zoomToActualAction();
            break;
        case Op::Slider:
            m.zoomSlideAction(static_cast<float>(s.arg));
            break;
        case Op::Pinch:
            m.imageClipMagnify(s.arg);
            break;
        case Op::Resize:
            // The new clip must be in place before viewResized(), which works out the fit again
            // from the target's sizes.
            t.clipW = s.arg;
            t.clipH = s.arg2;
            m.viewResized();
            break;
        case Op::Recolour:
            // New pixels of the same size: the zoom and mode survive, where Show would go back to
            // the fit.
            m.updateImage();
            break;
    }
}

class ZoomScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ZoomScenarioTest, ZoomModeAndStateAfterEachStep) {
    const Scenario& sc = GetParam();
    FakeTarget target(sc.w, sc.h, sc.cw, sc.ch);
    M machine(target);
    // The limit and the step table are set before the first Show, so every state in the scenario
    // is worked out under them.
    machine.setMaximumZoom(sc.maximum);
    machine.setZoomSteps(sc.table);
    int index = 0;
    for (const Step& step : sc.steps) {
        // Taken before the step, since the counter also holds the centrings of earlier steps.
        const int centredBefore = target.centred;
        run(machine, target, step);
        // Placed inside the loop so that the trace lasts for this step's checks and names the
        // scenario and the step number, counted from 0, in any failure.
        SCOPED_TRACE(std::string(sc.name) + ", step " + std::to_string(index++));
        // Both sides are floats, so the tolerance only gives room at small zooms. Around 45
        // neighbouring floats are about 4e-6 apart and the check amounts to equality.
        EXPECT_NEAR(machine.zoomFactor(), step.zoom, 1e-6);
        EXPECT_NEAR(target.viewZoom, step.zoom, 1e-6) << "the view follows the factor";
        EXPECT_EQ(machine.zoomMode(), step.mode);
        EXPECT_EQ(statusLetters(machine), step.status);
        if (step.centredBy >= 0) {
            EXPECT_EQ(target.centred - centredBefore, step.centredBy);
        }
        // Checked after every step because rounding to hundredths can undercut the fit: 0.1534
        // would become 0.15.
        EXPECT_GE(machine.zoomFactor(), machine.sliderMinValue()) << "never below the fit";
    }
}

const M::ZoomMode F = M::ZoomFit;
const M::ZoomMode A = M::ZoomActual;
// The mode records how a zoom was reached, not just its size. The slider or a pinch arriving at
// 1.0 gives ZoomActual, while Zoom In arriving at 1.0 through the step table stays ZoomCustom.
const M::ZoomMode C = M::ZoomCustom;

// Default limits, steps in tenths. A pinch multiplies by 1 + magnification: 1.5 x 1.5 = 2.25 is
// held at 2.0, then 2.0 x 0.4 = 0.8, then 0.8 x 1.245 = 0.996 rounds to 1.0 and becomes actual
// size. Zoom Out from 0.45 would reach 0.35, below the fit of 0.37, so it stops at 0.37 but stays
// custom and does not centre. A resize to 1800 x 600 lifts the panorama's fit to 0.3, above its
// zoom of 0.25, which forces fit mode.
INSTANTIATE_TEST_SUITE_P(Pages, ZoomScenarioTest,
                         ::testing::Values(Scenario{"wide panorama steps in and out",
                                                    6000,
                                                    1500,
                                                    900,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.15f, F, "NYYN", 1},
                                                     {Op::In, 0, 0, 0.30f, C, "YYYY", 0},
                                                     {Op::In, 0, 0, 0.40f, C, "YYYY"},
                                                     {Op::Out, 0, 0, 0.30f, C, "YYYY"},
                                                     {Op::Out, 0, 0, 0.20f, C, "YYYY"},
                                                     {Op::Out, 0, 0, 0.15f, C, "NYYN", 0}}},
                                           Scenario{"picture smaller than the clip",
                                                    400,
                                                    300,
                                                    900,
                                                    600,
                                                    {{Op::Show, 0, 0, 1.0f, F, "NYYN"},
                                                     {Op::Actual, 0, 0, 1.0f, A, "NNYN", 1},
                                                     {Op::In, 0, 0, 1.10f, C, "YYYY"},
                                                     {Op::Fit, 0, 0, 1.0f, F, "NNYN", 1}}},
                                           Scenario{"slider positions",
                                                    4000,
                                                    3000,
                                                    800,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.2f, F, "NYYN"},
                                                     {Op::Slider, 0.996, 0, 1.0f, A, "YNYY", 1},
                                                     {Op::Slider, 1.234, 0, 1.23f, C, "YYYY", 0},
                                                     {Op::Slider, 2.0, 0, 2.0f, C, "YNNY"},
                                                     {Op::Slider, 0.2, 0, 0.2f, F, "NYYN", 1}}},
                                           Scenario{"zoom in up to two",
                                                    4000,
                                                    3000,
                                                    800,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.2f, F, "NYYN"},
                                                     {Op::Slider, 1.95, 0, 1.95f, C, "YYYY"},
                                                     {Op::In, 0, 0, 2.0f, C, "YYYY"},
                                                     {Op::In, 0, 0, 2.0f, C, "YYYY"}}},
                                           Scenario{"pinches",
                                                    4000,
                                                    3000,
                                                    800,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.2f, F, "NYYN"},
                                                     {Op::Slider, 1.5, 0, 1.5f, C, "YYYY"},
                                                     {Op::Pinch, 0.5, 0, 2.0f, C, "YNNY"},
                                                     {Op::Pinch, -0.6, 0, 0.8f, C, "YYYY"},
                                                     {Op::Pinch, 0.245, 0, 1.0f, A, "YNYY"},
                                                     {Op::Pinch, -0.85, 0, 0.2f, F, "NYYN"}}},
                                           Scenario{"zoom out lands on the fit in custom mode",
                                                    1000,
                                                    1000,
                                                    370,
                                                    1000,
                                                    {{Op::Show, 0, 0, 0.37f, F, "NYYN"},
                                                     {Op::Slider, 0.45, 0, 0.45f, C, "YYYY"},
                                                     {Op::Out, 0, 0, 0.37f, C, "NYYN", 0}}},
                                           Scenario{"resizing",
                                                    6000,
                                                    1500,
                                                    900,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.15f, F, "NYYN"},
                                                     {Op::Resize, 1200, 600, 0.2f, F, "NYYN", 1},
                                                     {Op::Slider, 0.25, 0, 0.25f, C, "YYYY"},
                                                     // The fit passes the zoom: back to fit mode.
                                                     {Op::Resize, 1800, 600, 0.3f, F, "NYYN", 1},
                                                     {Op::Slider, 1.5, 0, 1.5f, C, "YYYY"},
                                                     // Only the lower bound moves.
                                                     {Op::Resize, 2400, 800, 1.5f, C, "YYYY", 0}}},
                                           Scenario{"a colour run keeps the zoom",
                                                    6000,
                                                    1500,
                                                    900,
                                                    600,
                                                    {{Op::Show, 0, 0, 0.15f, F, "NYYN"},
                                                     {Op::Slider, 1.5, 0, 1.5f, C, "YYYY"},
                                                     {Op::Recolour, 0, 0, 1.5f, C, "YYYY", 0},
                                                     {Op::Out, 0, 0, 1.4f, C, "YYYY"},
                                                     {Op::Fit, 0, 0, 0.15f, F, "NYYN"},
                                                     {Op::Recolour, 0, 0, 0.15f, F, "NYYN", 1}}}));

// Ascending steps. Entries at or below the fit are not used by the buttons: with a fit of 0.1 the
// first Zoom In goes to 0.15.
const std::vector<float> kTable = {0.03f, 0.05f, 0.07f, 0.1f,  0.15f, 0.2f, 0.3f,
                                   0.5f,  0.7f,  1.0f,  1.5f,  2.0f,  3.0f, 5.0f,
                                   7.0f,  10.0f, 20.0f, 30.0f, 50.0f};

INSTANTIATE_TEST_SUITE_P(
    BeyondTheSlider, ZoomScenarioTest,
    ::testing::Values(Scenario{"a large mosaic steps through the table up to fifty",
                               10000,
                               7500,
                               1000,
                               750,
                               {{Op::Show, 0, 0, 0.1f, F, "NYYN"},
                                {Op::In, 0, 0, 0.15f, C, "YYYY"},
                                {Op::Slider, 0.95, 0, 0.95f, C, "YYYY"},
                                {Op::In, 0, 0, 1.0f, C, "YNYY"},
                                {Op::In, 0, 0, 1.5f, C, "YYYY"},
                                {Op::In, 0, 0, 2.0f, C, "YYYY"},
                                {Op::In, 0, 0, 3.0f, C, "YYYY"},
                                {Op::In, 0, 0, 5.0f, C, "YYYY"},
                                {Op::Pinch, 8.0, 0, 45.0f, C, "YYYY"},
                                {Op::In, 0, 0, 50.0f, C, "YYNY"},
                                {Op::In, 0, 0, 50.0f, C, "YYNY"},
                                {Op::Out, 0, 0, 30.0f, C, "YYYY"},
                                // The clip grows: only the lower bound moves.
                                {Op::Resize, 2000, 1500, 30.0f, C, "YYYY", 0},
                                {Op::Pinch, -0.9, 0, 3.0f, C, "YYYY"},
                                {Op::Out, 0, 0, 2.0f, C, "YYYY"},
                                {Op::Slider, 0.25, 0, 0.25f, C, "YYYY"},
                                // Below the table's next step lies the fit: fit mode.
                                {Op::Out, 0, 0, 0.2f, F, "NYYN", 1},
                                {Op::Out, 0, 0, 0.2f, F, "NYYN", 0}},
                               50.0f,
                               kTable},
                      Scenario{"pinches stop at the maximum",
                               10000,
                               7500,
                               1000,
                               750,
                               {{Op::Show, 0, 0, 0.1f, F, "NYYN"},
                                {Op::Slider, 2.0, 0, 2.0f, C, "YNYY"},
                                {Op::Pinch, 1.0, 0, 4.0f, C, "YYYY"},
                                {Op::Pinch, 100.0, 0, 50.0f, C, "YYNY"},
                                {Op::Pinch, -0.99, 0, 0.5f, C, "YYYY"},
                                {Op::Pinch, -0.9, 0, 0.1f, F, "NYYN"}},
                               50.0f,
                               kTable},
                      Scenario{"a picture smaller than the clip",
                               400,
                               300,
                               900,
                               600,
                               {{Op::Show, 0, 0, 1.0f, F, "NYYN"},
                                {Op::Out, 0, 0, 1.0f, F, "NNYN"},
                                {Op::In, 0, 0, 1.5f, C, "YYYY"},
                                {Op::Out, 0, 0, 1.0f, F, "NNYN"}},
                               50.0f,
                               kTable},
                      Scenario{"tenths above two",
                               4000,
                               3000,
                               800,
                               600,
                               {{Op::Show, 0, 0, 0.2f, F, "NYYN"},
                                {Op::Slider, 2.0, 0, 2.0f, C, "YNYY"},
                                {Op::In, 0, 0, 2.1f, C, "YYYY"},
                                {Op::Out, 0, 0, 2.0f, C, "YYYY"}},
                               3.0f}));

TEST(ZoomMachine, TheSliderStaysAtItsEndAboveTwo) {
    FakeTarget target(10000, 7500, 1000, 750);
    M machine(target);
    machine.setMaximumZoom(50.0f);
    machine.setZoomSteps(kTable);
    machine.updateEditingImageUI();
    // Fifteen entries lie above the fit of 0.1, so thirty clicks run well past the end and also
    // show that further clicks stay at 50.
    for (int i = 0; i < 30; ++i) machine.zoomInbtnClicked();
    EXPECT_EQ(machine.zoomFactor(), 50.0f);
    EXPECT_EQ(target.viewZoom, 50.0);
    EXPECT_EQ(machine.sliderMaxValue(), 2.0f);
    // The zoom is 50 but the slider's scale ends at 2.0, so its value is held there and its
    // position is the maximum, 2000.
    EXPECT_EQ(M::sliderPosition(machine.sliderValue(), machine.sliderMinValue()),
              M::sliderMaximumPosition());
    // A maximum below the slider's end is taken as the slider's end.
    machine.setMaximumZoom(1.0f);
    // The slider must be able to reach its right end, so the limit of 1.0 asked for is raised to
    // 2.0.
    EXPECT_EQ(machine.maximumZoom(), 2.0f);
}

TEST(ZoomMachine, NextStepOfTheTable) {
    struct Case {
        float from;
        bool in;
        float to;
    };
    // From a value between entries the step goes to the nearest entry on the asked side: 0.37 goes
    // in to 0.5 and out to 0.3. From an entry it moves on by one, and at either end of the table
    // it returns the value it was given.
    for (const Case& c :
         {Case{0.37f, true, 0.5f}, Case{2.0f, true, 3.0f}, Case{50.0f, true, 50.0f},
          Case{0.37f, false, 0.3f}, Case{0.03f, false, 0.03f}, Case{1.0f, false, 0.7f}})
        EXPECT_EQ(M::nextZoomStep(kTable, c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
}

TEST(ZoomMachine, NothingEnabledBeforeAPictureIsShown) {
    FakeTarget target(0, 0, 900, 600);
    M machine(target);
    EXPECT_TRUE(machine.zoomStatus().empty());
    EXPECT_EQ(statusLetters(machine), "NNNN");
    EXPECT_FALSE(machine.sliderEnabled());
    // A resize can arrive before any picture; it must not fill in the status and so enable buttons
    // with nothing to zoom.
    machine.viewResized();
    EXPECT_TRUE(machine.zoomStatus().empty());
}

TEST(ZoomMachine, ShowingResetsTheSliderToTheFit) {
    FakeTarget target(6000, 1500, 900, 600);
    M machine(target);
    int changes = 0;
    // Only the fact of a notification is checked, not the number, so the machine is free to report
    // several changes for one action.
    machine.setOnChanged([&] { ++changes; });
    machine.updateEditingImageUI();
    EXPECT_TRUE(machine.sliderEnabled());
    EXPECT_EQ(machine.sliderMinValue(), 0.15f);
    EXPECT_EQ(machine.sliderValue(), 0.15f);
    EXPECT_EQ(machine.sliderMaxValue(), 2.0f);
    EXPECT_GT(changes, 0);
    // Returning to the page after zooming shows it fitted again.
    machine.zoomSlideAction(1.7f);
    // Showing again drops the 1.7 that was set by the slider, along with custom mode, and the next
    // Zoom In starts from the fit: 0.15 goes to 0.30.
    machine.updateEditingImageUI();
    EXPECT_EQ(machine.zoomMode(), M::ZoomFit);
    EXPECT_EQ(machine.zoomFactor(), 0.15f);
    machine.zoomInbtnClicked();
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 0.30f);
}

TEST(ZoomMachine, TheSliderKeepsItsUnroundedPosition) {
    FakeTarget target(6000, 1500, 900, 600);
    M machine(target);
    machine.updateEditingImageUI();
    machine.zoomSlideAction(1.234f);
    // The raw 1.234 is kept for the slider, so the handle does not jump under the user's finger,
    // while the picture is drawn at the rounded 1.23.
    EXPECT_EQ(machine.sliderValue(), 1.234f);
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 1.23f);
}

// ---------------------------------------------------------------- mended faults

TEST(ZoomMachineFaults, SliderRoundingNeverFallsBelowTheFit) {
    // Fit 0.1534; the slider one step right of it rounds to 0.15, below the fit.
    FakeTarget target(10000, 1000, 1534, 1000);
    M machine(target);
    machine.updateEditingImageUI();
    // Stops the test if the fit is not the one the numbers below rely on: 1534 / 10000 = 0.1534.
    ASSERT_FLOAT_EQ(machine.sliderMinValue(), 0.1534f);
    machine.zoomSlideAction(IIZoomMachine::sliderValueAtPosition(154, machine.sliderMinValue()));
    EXPECT_EQ(machine.zoomFactor(), machine.sliderMinValue());
    // Once raised to the fit, the zoom also has to count as fitted, or the status would offer Fit
    // and Zoom Out with nothing left for them to do.
    EXPECT_EQ(machine.zoomMode(), M::ZoomFit);
    EXPECT_EQ(statusLetters(machine), "NYYN");
}

TEST(ZoomMachineFaults, ZoomOutRoundingNeverFallsBelowTheFit) {
    // Fit 0.371; from 0.474 one step out is 0.374, which rounds to 0.37.
    FakeTarget target(1000, 1000, 371, 1000);
    M machine(target);
    machine.updateEditingImageUI();
    ASSERT_FLOAT_EQ(machine.sliderMinValue(), 0.371f);
    machine.zoomSlideAction(0.474f);
    // The zoom is 0.47 while the slider holds 0.474. A step out from either one rounds to 0.37, so
    // the fit of 0.371 has to win in both cases.
    ASSERT_FLOAT_EQ(machine.zoomFactor(), 0.47f);
    machine.zoomOutbtnClicked();
    EXPECT_EQ(machine.zoomFactor(), machine.sliderMinValue());
    EXPECT_EQ(statusLetters(machine), "NYYN");
}

TEST(ZoomMachineFaults, AVeryWidePanoramaFitsAtTheSmallestZoomAndSaysSo) {
    // 200000 x 100 in 900 x 600 would need 0.0045, which the image view refuses.
    FakeTarget target(200000, 100, 900, 600);
    // A value that is neither the default nor the expected one: if the view refused the fit, 0.7
    // would still be standing here.
    target.viewZoom = 0.7;
    M machine(target);
    machine.updateEditingImageUI();
    EXPECT_EQ(machine.zoomFactor(), M::kMinimumFit);
    EXPECT_NEAR(target.viewZoom, 0.01, 1e-8) << "the view really took the fit";
    // The float nearest to 0.01 is slightly smaller than 0.01 as a double, and the view would
    // refuse it. The smallest fit must therefore be a float that does not fall below 0.01 once
    // widened.
    EXPECT_GE(target.viewZoom, 0.01);
    EXPECT_TRUE(machine.fitLimited());
    EXPECT_TRUE(machine.zoomStatus(M::kFitLimitedKey));
    // A clip wide enough clears the flag.
    target.clipW = 100000;
    // 100000 / 200000 = 0.5 is above the smallest zoom, so the fit is no longer limited and the
    // factor follows it, as the page is still in fit mode.
    machine.viewResized();
    EXPECT_FALSE(machine.fitLimited());
    EXPECT_FALSE(machine.zoomStatus(M::kFitLimitedKey));
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 0.5f);
}

TEST(ZoomMachineFaults, ZoomOutAtTheFitStaysInFitMode) {
    FakeTarget target(6000, 1500, 900, 600);
    M machine(target);
    machine.updateEditingImageUI();
    // There is nowhere to go below the fit, so the click must change nothing. A switch to custom
    // mode here would stop later resizes from fitting the picture again.
    machine.zoomOutbtnClicked();
    EXPECT_EQ(machine.zoomMode(), M::ZoomFit);
    EXPECT_EQ(machine.zoomFactor(), 0.15f);
    EXPECT_EQ(statusLetters(machine), "NYYN");
    // Still fitted: a larger window fits the picture again.
    target.clipW = 1200;
    machine.viewResized();
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 0.2f);
}

TEST(ZoomMachineFaults, ShrinkingTheWindowAtTheFitReenablesFitAndZoomOut) {
    FakeTarget target(1000, 1000, 370, 1000);
    M machine(target);
    machine.updateEditingImageUI();
    machine.zoomSlideAction(0.45f);
    machine.zoomOutbtnClicked();  // custom mode at the fit: Fit and Zoom Out off
    // Confirms the starting point: custom mode, yet the same letters as fit mode, because the zoom
    // equals the fit.
    ASSERT_EQ(statusLetters(machine), "NYYN");
    target.clipW = 200;  // the fit drops to 0.2 under the zoom of 0.37
    machine.viewResized();
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 0.37f);
    // The zoom did not change, only the bound below it did, so the states have to be worked out on
    // a resize as well as on a zoom.
    EXPECT_EQ(statusLetters(machine), "YYYY");
    machine.zoomOutbtnClicked();
    // There is room again between 0.37 and the new fit of 0.2, so a full tenth is taken: 0.27.
    EXPECT_FLOAT_EQ(machine.zoomFactor(), 0.27f);
}

}  // namespace

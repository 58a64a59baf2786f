// The full-screen viewer's zoom steps, its heads-up zoom buttons and the bitmap it shows,
// without a window.
#include <gtest/gtest.h>

#include <QImage>
#include <ostream>
#include <vector>

#include "FullScreenImageViewController.h"
#include "FullScreenZoom.h"
#include "RowName.h"

namespace {

// One row type serves both directions: in picks zoomIn or zoomOut. zoomValue is the aim before any
// limit, so it may lie past 2.0 or below zoomMin; zoom is compared in the fitting row too.
struct StepCase {
    const char* name;
    bool in;
    float current, zoomMin;
    float zoomValue;  // the aim
    bool toFit;
    float zoom;  // when not fitting
};

void PrintTo(const StepCase& row, std::ostream* os) {
    *os << row.name;
}

// zoomMin 0.25: a step of (2.0 - 0.25) / 10 = 0.175.
const std::vector<StepCase> kSteps = {
    {"InFromTheFit", true, 0.25f, 0.25f, 0.425f, false, 0.425f},
    {"InReachingTheLargestLandsOnIt", true, 1.9f, 0.25f, 2.075f, false, 2.0f},
    {"InFromTheLargestStaysThere", true, 2.0f, 0.25f, 2.175f, false, 2.0f},
    {"OutBetween", false, 1.0f, 0.25f, 0.825f, false, 0.825f},
    {"OutPassingTheFitFits", false, 0.3f, 0.25f, 0.125f, true, 0.25f},
    {"OutFromTheLargest", false, 2.0f, 0.25f, 1.825f, false, 1.825f},
    // A fit of 1.0 (a small panorama): steps of a tenth.
    {"InSmallPanorama", true, 1.0f, 1.0f, 1.1f, false, 1.1f},
};

class ZoomSteps : public testing::TestWithParam<StepCase> {};

// Out from 0.3 with zoomMin 0.25: 0.3 - 0.175 = 0.125 is below the fit, so toFit is set and zoom
// stops at 0.25. In from 1.9 the aim is 2.075 but the zoom used is 2.0.
TEST_P(ZoomSteps, AimAndZoom) {
    const StepCase& c = GetParam();
    const FullScreenZoomStep s = c.in ? FullScreenZoom::zoomIn(c.current, c.zoomMin)
                                      : FullScreenZoom::zoomOut(c.current, c.zoomMin);
    EXPECT_FLOAT_EQ(s.zoomValue, c.zoomValue);
    EXPECT_EQ(s.toFit, c.toFit);
    EXPECT_FLOAT_EQ(s.zoom, c.zoom);
}

INSTANTIATE_TEST_SUITE_P(FullScreen, ZoomSteps, testing::ValuesIn(kSteps), RowName());

// EXPECT_EQ compares exactly, so the expected value has to be worked out in float and in this
// order; 0.3 has no exact binary form and could expose a detour through double.
TEST(FullScreenZoom, StepIsATenthOfTheSpanInSinglePrecision) {
    EXPECT_EQ(FullScreenZoom::step(0.25f), (2.0f - 0.25f) / 10.0f);
    EXPECT_EQ(FullScreenZoom::step(0.3f), (2.0f - 0.3f) / 10.0f);
}

TEST(FullScreenZoom, TenStepsInFromTheFitEndExactlyOnTheLargest) {
    float current = 0.3f;
    float zoom = current;
    // The step is 1.7 / 10 = 0.17. Rounding may leave a sum of ten just short of 2.0, so 12 rounds
    // are allowed; the cap also ends the loop if the zoom stops growing.
    for (int i = 0; i < 12 && zoom < 2.0f; ++i) {
        zoom = FullScreenZoom::zoomIn(current, 0.3f).zoom;
        current = zoom;
    }
    EXPECT_EQ(zoom, 2.0f);
}

struct ButtonCase {
    const char* name;
    float zoomMin;
    double zoom;
    bool zoomIn, zoomOut;
};

void PrintTo(const ButtonCase& row, std::ostream* os) {
    *os << row.name;
}

const std::vector<ButtonCase> kButtons = {
    {"AtTheFit", 0.25f, 0.25, true, false},
    {"Between", 0.25f, 1.0, true, true},
    {"AtTheLargest", 0.25f, 2.0, false, true},
    // The canvas keeps its fit factor as a float and zooms to it widened.
    {"AtAWidenedFit", 0.3f, static_cast<double>(0.3f), true, false},
    {"JustBelowTheLargest", 0.25f, 1.99, true, true},
};

class HudButtons : public testing::TestWithParam<ButtonCase> {};

// At the fit only zooming in is left, at 2.0 only zooming out. 0.3f widened is about 0.300000012,
// so comparing it with the double 0.3 would leave zoomOut on.
TEST_P(HudButtons, FollowTheCanvasZoom) {
    const ButtonCase& c = GetParam();
    const FullScreenZoomButtons b = FullScreenZoom::buttons(c.zoomMin, c.zoom);
    EXPECT_EQ(b.zoomIn, c.zoomIn);
    EXPECT_EQ(b.zoomOut, c.zoomOut);
}

INSTANTIATE_TEST_SUITE_P(FullScreen, HudButtons, testing::ValuesIn(kButtons), RowName());

// --- the bitmap the flat view shows ----------------------------------------------------

TEST(FullScreenBitmap, TwentyFourBitRowsAreShownWhereTheyLie) {
    QImage stored(30, 10, QImage::Format_RGB888);
    stored.fill(QColor(10, 120, 230));
    const QImage shown = FullScreenImageViewController::displayBitmap(stored);
    // Equal addresses prove that no pixels were copied. constBits() matters here: bits() would
    // detach a shared image and give a new address.
    EXPECT_EQ(shown.constBits(), stored.constBits());
}

struct LayoutCase {
    const char* name;
    QImage::Format format;
};

void PrintTo(const LayoutCase& row, std::ostream* os) {
    *os << row.name;
}

class OtherLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(OtherLayouts, AreConvertedToTwentyFourBitRgb) {
    QImage stored(31, 7, GetParam().format);
    // Red 200 and blue 50 differ, so swapped channels would show; the colour is opaque, so
    // dropping alpha loses nothing.
    stored.fill(QColor(200, 100, 50));
    const QImage shown = FullScreenImageViewController::displayBitmap(stored);
    ASSERT_EQ(shown.format(), QImage::Format_RGB888);
    EXPECT_EQ(shown.size(), stored.size());
    EXPECT_EQ(shown.pixelColor(30, 6), stored.pixelColor(30, 6));
    // 31 pixels need 93 bytes, and QImage pads its own rows to a multiple of four, here 96, hence
    // at least and not equal.
    EXPECT_GE(shown.bytesPerLine(), 31 * 3);
}

INSTANTIATE_TEST_SUITE_P(FullScreen, OtherLayouts,
                         testing::Values(LayoutCase{"Argb32", QImage::Format_ARGB32},
                                         LayoutCase{"Rgb32", QImage::Format_RGB32},
                                         LayoutCase{"Rgba8888", QImage::Format_RGBA8888},
                                         LayoutCase{"Rgbx64", QImage::Format_RGBX64},
                                         LayoutCase{"Bgr888", QImage::Format_BGR888}),
                         RowName());

}  // namespace

/*
 * Grabs a gradient view into an image and samples single pixels to pin down how it fills itself. A
 * parameterised test takes several colour pairs along one path: set two colours, grab, then
 * compare the bottom row, the top row and the middle. Two plain tests cover the view before a
 * gradient is set and after an angle is stored.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "IIGradientView.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

struct GradientCase {
    const char* name;
    QColor bottom;
    QColor top;
};
void PrintTo(const GradientCase& c, std::ostream* os) {
    *os << c.name;
}

class GradientViewTest : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientViewTest, FirstColourOnTheBottomRowSecondOnTheTop) {
    const GradientCase& c = GetParam();
    IIGradientView view;
    view.resize(60, 120);
    view.setGradientColor(c.bottom, c.top);
    const QImage image = straight(uitest::grabImage(&view));
    ASSERT_EQ(image.height(), 120);
    for (int x : {0, 30, 59}) {
        EXPECT_TRUE(nearColour(image.pixel(x, image.height() - 1), c.bottom)) << c.name << x;
        EXPECT_TRUE(nearColour(image.pixel(x, 0), c.top)) << c.name << x;
    }
    // Equal colours leave nothing to interpolate, so the fill has to be exact down column 30,
    // where a ramp gets a tolerance.
    if (c.bottom == c.top) {
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(image.pixel(30, y), image.pixel(30, 0)) << "flat fill, row " << y;
    } else {
        // Row 60 of 120 lies half a row past the middle. Dark to light expects (20 + 200) / 2 =
        // 110 there, and one row changes red by about 1.5, so a tolerance of 4 covers the offset
        // and rounding.
        const QColor middle = QColor::fromRgba(image.pixel(30, 60));
        const int expected = (c.bottom.red() + c.top.red()) / 2;
        EXPECT_NEAR(middle.red(), expected, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, GradientViewTest,
    ::testing::Values(GradientCase{"dark to light", QColor(20, 20, 20), QColor(200, 200, 200)},
                      GradientCase{"red to blue", QColor(250, 0, 0), QColor(0, 0, 250)},
                      GradientCase{"same colour twice", QColor(41, 41, 41), QColor(41, 41, 41)}));

TEST(GradientView, DrawsNothingUntilAGradientIsSet) {
    // The page underneath shows through.
    QWidget page;
    page.resize(40, 40);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 30));
    page.setPalette(palette);
    IIGradientView view(&page);
    // Covers 10 to 29 on both axes, so the pixel sampled at (20, 20) lies inside the view and not
    // beside it.
    view.setGeometry(10, 10, 20, 20);
    EXPECT_FALSE(view.gradient().has_value());
    const QImage image = straight(uitest::grabImage(&page));
    EXPECT_TRUE(nearColour(image.pixel(20, 20), QColor(200, 30, 30)));
}

TEST(GradientView, KeepsTheAngleButStaysVertical) {
    IIGradientView view;
    view.resize(40, 40);
    view.setGradientColor(Qt::black, Qt::white);
    view.setGradientAngle(0);
    EXPECT_EQ(view.angle(), 0);
    const QImage image = straight(uitest::grabImage(&view));
    // Left and right columns agree on every row: no horizontal fill.
    EXPECT_EQ(image.pixel(0, 20), image.pixel(39, 20));
    EXPECT_FALSE(view.mouseDownCanMoveWindow());
}

}  // namespace

/*
 * Checks the image scaling helpers with small synthetic pictures whose result can be worked out by
 * hand. fitPlacement() is tested as pure geometry, a source part and a target rectangle for a
 * given method, and the cropping and scaling functions are then checked by sampling pixels where
 * that geometry puts a colour or an empty band. The halving tests compare against averages worked
 * out in the test, with odd sizes, a large picture and a format that has to be converted.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "IIImageScaling.h"
#include "PixelChecks.h"

namespace {

using namespace ImageAdditions;

// Vertical stripes of the given colours, each `stripe` pixels wide.
QImage stripes(const std::vector<QColor>& colours, int stripe, int height) {
    QImage image(stripe * static_cast<int>(colours.size()), height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, colours[x / stripe]);
    return image;
}

TEST(ImageScaling, LargestRepresentationByPixelCount) {
    const std::vector<QImage> reps{
        QImage(10, 10, QImage::Format_RGB888), QImage(20, 5, QImage::Format_RGB888),
        QImage(30, 30, QImage::Format_RGB888), QImage(45, 20, QImage::Format_RGB888)};
    // 900 pixels twice: the first wins.
    EXPECT_EQ(largestRepresentation(reps), 2u);
    EXPECT_EQ(sizeLargestRepresentation(reps, QSizeF(1, 1)), QSizeF(30, 30));
    // A drawing without pixels reports its own size.
    EXPECT_EQ(largestRepresentation(std::vector<QImage>{QImage()}), std::nullopt);
    EXPECT_EQ(sizeLargestRepresentation(std::vector<QImage>{QImage()}, QSizeF(64, 48)),
              QSizeF(64, 48));
    EXPECT_EQ(sizeLargestRepresentation(QImage(7, 3, QImage::Format_RGB888)), QSizeF(7, 3));
}

TEST(ImageScaling, ProportionalScalingShrinksButNeverEnlarges) {
    QImage image(4000, 3000, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    // The tighter side decides: min(400 / 4000, 400 / 3000) = 0.1, which gives 400 x 300.
    const QImage small = imageByScalingProportionallyToSize(image, QSizeF(400, 400));
    EXPECT_EQ(small.size(), QSize(400, 300));
    EXPECT_TRUE(nearColour(small.pixel(200, 150), Qt::darkGreen));
    const QImage same = imageByScalingProportionallyToSize(image, QSizeF(8000, 8000));
    EXPECT_EQ(same.size(), QSize(4000, 3000));
    // constBits() does not detach, so equal addresses prove that both images share one buffer;
    // bits() could make a copy and spoil the comparison.
    EXPECT_EQ(same.constBits(), image.constBits()) << "the image itself, not a copy";
    EXPECT_TRUE(imageByScalingProportionallyToSize(QImage(), QSizeF(10, 10)).isNull());
}

TEST(ImageScaling, ProportionalScalingOntoABackground) {
    QImage image(200, 100, QImage::Format_ARGB32);
    // Fully transparent, so the red found later can come only from the background argument. The
    // size follows from min(50 / 200, 50 / 100) = 0.25.
    image.fill(Qt::transparent);
    const QImage scaled = imageByScalingProportionallyToSize(image, QSizeF(50, 50), Qt::red);
    EXPECT_EQ(scaled.size(), QSize(50, 25));
    EXPECT_TRUE(nearColour(straight(scaled).pixel(25, 12), Qt::red));
}

// One call of fitPlacement(): the part of the image to read and the rectangle to fill with it.
// Methods 0, 1 and 2 fill the destination and crop whichever side is too long at its middle, start
// or end; method 3 keeps the whole image and leaves bands.
struct PlacementCase {
    const char* name;
    QSizeF image;
    QRectF destination;
    int method;
    QRectF source;
    QRectF target;
};
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}
class FitPlacementTest : public ::testing::TestWithParam<PlacementCase> {};
TEST_P(FitPlacementTest, SourceAndTarget) {
    const PlacementCase& c = GetParam();
    const auto placement = fitPlacement(c.image, c.destination, c.method);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->source, c.source);
    EXPECT_EQ(placement->target, c.target);
}
// Worked numbers: cropping 400 x 200 to a square keeps 200 x 200, starting at (400 - 200) / 2 =
// 100. Scaled to fit instead, the factor is min(100 / 400, 100 / 200) = 0.25, giving 100 x 50 with
// 25 above and below. The last case has a destination away from the origin: 100 x 200 shrinks by
// half to 50 x 100, and the left edge is 10 + (200 - 50) / 2 = 85.
INSTANTIATE_TEST_SUITE_P(
    Methods, FitPlacementTest,
    ::testing::Values(PlacementCase{"wide cropped to a square shows the middle",
                                    {400, 200},
                                    {0, 0, 100, 100},
                                    0,
                                    {100, 0, 200, 200},
                                    {0, 0, 100, 100}},
                      PlacementCase{"wide scaled into a square is centred",
                                    {400, 200},
                                    {0, 0, 100, 100},
                                    3,
                                    {0, 0, 400, 200},
                                    {0, 25, 100, 50}},
                      PlacementCase{"tall, method 1 shows the top",
                                    {100, 400},
                                    {0, 0, 100, 100},
                                    1,
                                    {0, 0, 100, 100},
                                    {0, 0, 100, 100}},
                      PlacementCase{"tall, method 2 shows the bottom",
                                    {100, 400},
                                    {0, 0, 100, 100},
                                    2,
                                    {0, 300, 100, 100},
                                    {0, 0, 100, 100}},
                      PlacementCase{"wide, method 1 shows the left",
                                    {400, 100},
                                    {0, 0, 100, 100},
                                    1,
                                    {0, 0, 100, 100},
                                    {0, 0, 100, 100}},
                      PlacementCase{"wide, method 2 shows the right",
                                    {400, 100},
                                    {0, 0, 100, 100},
                                    2,
                                    {300, 0, 100, 100},
                                    {0, 0, 100, 100}},
                      PlacementCase{"tall scaled into a wide box",
                                    {100, 200},
                                    {10, 20, 200, 100},
                                    3,
                                    {0, 0, 100, 200},
                                    {85, 20, 50, 100}}));

TEST(ImageScaling, UndefinedMethodsDrawNothing) {
    EXPECT_FALSE(fitPlacement({400, 200}, {0, 0, 100, 100}, 4).has_value());
    EXPECT_FALSE(fitPlacement({400, 200}, {0, 0, 100, 100}, -1).has_value());
    EXPECT_FALSE(fitPlacement({0, 0}, {0, 0, 100, 100}, 0).has_value());
}

TEST(ImageScaling, CroppedToFitShowsTheMiddle) {
    const QImage image = stripes({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 100, 200);
    const QImage cropped = straight(imageCroppedToFitSize(image, QSize(100, 100)));
    ASSERT_EQ(cropped.size(), QSize(100, 100));
    // The middle 200 columns, 100 to 299, survive the crop and are halved: green fills columns 0
    // to 49 and blue 50 to 99.
    EXPECT_TRUE(nearColour(cropped.pixel(20, 50), Qt::green));
    EXPECT_TRUE(nearColour(cropped.pixel(80, 50), Qt::blue));
}

TEST(ImageScaling, ScaledToFitLeavesTopAndBottomEmpty) {
    const QImage image = stripes({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 100, 200);
    const QImage scaled = straight(imageScaledToFitSize(image, QSize(100, 100)));
    ASSERT_EQ(scaled.size(), QSize(100, 100));
    // At a factor of 0.25 the picture is 100 x 50 and covers rows 25 to 74, so rows 10 and 90 stay
    // transparent.
    EXPECT_EQ(qAlpha(scaled.pixel(50, 10)), 0);
    EXPECT_EQ(qAlpha(scaled.pixel(50, 90)), 0);
    EXPECT_TRUE(nearColour(scaled.pixel(10, 50), Qt::red));
    EXPECT_TRUE(nearColour(scaled.pixel(90, 50), Qt::yellow));
}

TEST(ImageScaling, DrawInRectUsesOperationAndFraction) {
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QImage black(20, 20, QImage::Format_RGB888);
    black.fill(Qt::black);
    QPainter painter(&canvas);
    drawInRect(painter, black, QRectF(0, 0, 20, 20), QPainter::CompositionMode_SourceOver, 0.5f,
               FitInside);
    painter.end();
    EXPECT_NEAR(qRed(canvas.pixel(10, 10)), 128, 2);
}

struct RoundingCase {
    double value;
    double rounded;
};
void PrintTo(const RoundingCase& c, std::ostream* os) {
    *os << c.value;
}
class RoundHalfAwayTest : public ::testing::TestWithParam<RoundingCase> {};
TEST_P(RoundHalfAwayTest, HalvesAwayFromZero) {
    EXPECT_EQ(roundHalfAway(GetParam().value), GetParam().rounded);
    EXPECT_EQ(roundHalfAway(static_cast<float>(GetParam().value)),
              static_cast<float>(GetParam().rounded));
}
// Negative and small halves tell the rounding rules apart: floor(x + 0.5) would turn -2.5 into -2,
// and rounding to even would turn 2.5 into 2 and 0.5 into 0.
INSTANTIATE_TEST_SUITE_P(Values, RoundHalfAwayTest,
                         ::testing::Values(RoundingCase{2.5, 3}, RoundingCase{-2.5, -3},
                                           RoundingCase{0.5, 1}, RoundingCase{1.4, 1},
                                           RoundingCase{-0.4, 0}));

TEST(ImageScaling, HalfSizeAveragesTwoByTwoBlocks) {
    // Three by three leaves the last row and column without a partner. Red carries the varying
    // values and blue stays at 255, so swapped channels would show.
    QImage image(3, 3, QImage::Format_RGB888);
    const int values[3][3] = {{0, 40, 200}, {80, 120, 100}, {10, 30, 50}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) image.setPixel(x, y, qRgb(values[y][x], 0, 255));
    const QImage half = halfSizeImage(image);
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.format(), QImage::Format_RGB888);
    EXPECT_EQ(qRed(half.pixel(0, 0)), 60);   // (0 + 40 + 80 + 120 + 2) / 4
    EXPECT_EQ(qRed(half.pixel(1, 0)), 150);  // the odd column: (200 + 100 + 1) / 2
    EXPECT_EQ(qRed(half.pixel(0, 1)), 20);   // the odd row: (10 + 30 + 10 + 30 + 2) / 4
    EXPECT_EQ(qRed(half.pixel(1, 1)), 50);
    EXPECT_EQ(qBlue(half.pixel(1, 1)), 255);
}

TEST(ImageScaling, HalfSizeOfALargePictureMatchesRowByRow) {
    // Large enough to be split over threads: every strip must agree with a plain average.
    QImage image(1201, 901, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, (x + y) % 256));
    const QImage half = halfSizeImage(image);
    ASSERT_EQ(half.size(), QSize(601, 451));
    // Stops short of the last row and column of the result, whose blocks are cut off by the odd
    // size and would read outside the picture.
    for (int y = 0; y < 450; y += 37)
        for (int x = 0; x < 600; x += 41) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) sum += qRed(image.pixel(2 * x + dx, 2 * y + dy));
            // Adding 2 before dividing by 4 rounds to nearest: a sum of 10 gives 3, where plain
            // division gives 2.
            ASSERT_EQ(qRed(half.pixel(x, y)), (sum + 2) / 4) << x << "," << y;
        }
}

TEST(ImageScaling, HalfSizeConvertsOtherFormats) {
    // Pixels of this format pack three channels into 16 bits, so their bytes cannot be averaged
    // directly; the result comes back in a 32-bit format.
    QImage image(4, 4, QImage::Format_RGB16);
    image.fill(Qt::white);
    const QImage half = halfSizeImage(image);
    EXPECT_EQ(half.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_TRUE(halfSizeImage(QImage()).isNull());
}

}  // namespace

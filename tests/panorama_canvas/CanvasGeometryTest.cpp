// The canvas's spans, matrices and orientations, with numbers worked out by hand.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTransform>
#include <cmath>
#include <limits>

#include "PPGeometry.h"

namespace {

// Compares the canvas's geometry functions with results worked out by hand, and the orientation
// matrices also with pictures turned by Qt. A span is a start and a length. A matrix is two rows
// of three numbers, the last of each being the shift, and the orientation tests build on the
// point, rectangle and concat functions tested before them. The last test calls the GL helpers
// with no context current.
void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-4);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-4);
}

void expectNear(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-4);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-4);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-4);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-4);
}

// The order of a and b does not matter for an intersection, but for a subtraction a is what is
// covered and b is what is wanted.
struct SpanCase {
    PP_Span a, b, expected;
};

}  // namespace

// The result starts at the later start and runs to the earlier end. For {5, 10} and {0, 8} that is
// from 5 to 8, so {5, 3}. When the ends lie before that start, the length is 0 and never negative.
TEST(CanvasSpan, Intersection) {
    const SpanCase cases[] = {
        {{0, 10}, {10, 5}, {10, 0}},  // touching: empty at the later start
        {{5, 10}, {0, 8}, {5, 3}},
        {{0, 10}, {20, 5}, {20, 0}},  // apart
        {{2, 3}, {0, 100}, {2, 3}},   // inside
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(PP_SpanIntersection(c.a, c.b), c.expected)
            << c.a.start << "," << c.a.length << " and " << c.b.start << "," << c.b.length;
}

// The answer is one span, so it may include covered rows when the true remainder is in two parts
// or lies apart. With 5 to 15 covered and 2 to 8 wanted, rows 2 to 5 remain, {2, 3}. With 5 to 8
// covered and 20 to 24 wanted, the answer runs from 5 to 24, {5, 19}.
TEST(CanvasSpan, Subtract) {
    // covered, wanted, rows still to handle
    const SpanCase cases[] = {
        {{0, 4}, {0, 9}, {4, 5}},     {{0, 0}, {0, 9}, {0, 9}}, {{0, 9}, {0, 9}, {0, 0}},
        {{5, 10}, {2, 6}, {2, 3}},     // wanted ends inside covered: the rows before
        {{5, 10}, {7, 20}, {15, 12}},  // wanted begins inside: the rows after
        {{5, 3}, {20, 4}, {5, 19}},    // apart: the span over both
        {{5, 3}, {0, 20}, {0, 20}},    // wanted on both sides of covered
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(PP_SpanSubtract(c.a, c.b), c.expected)
            << c.a.start << "," << c.a.length << " minus " << c.b.start << "," << c.b.length;
}

TEST(CanvasMatrix, ConcatAppliesTheRightOneFirst) {
    const PP_Matrix scale{2, 0, 0, 0, 3, 0};
    const PP_Matrix shift{1, 0, 10, 0, 1, 20};
    // Shift first, then scale: (1, 1) -> (11, 21) -> (22, 63).
    expectNear(PP_TransformPoint(PP_MatrixConcat(scale, shift), {1, 1}), {22, 63});
    // The other way round: scale first, (1, 1) -> (2, 3), then shift, (12, 23).
    expectNear(PP_TransformPoint(PP_MatrixConcat(shift, scale), {1, 1}), {12, 23});
}

// The scale is target size over source size, 200 / 100 and 100 / 50, both 2. The source starts at
// the origin, so the shift is simply the target's corner, (10, 20).
TEST(CanvasMatrix, FromRectToRect) {
    PP_Matrix m;
    ASSERT_TRUE(PP_MatrixFromRectToRect({0, 0, 100, 50}, {10, 20, 200, 100}, m));
    expectNear(PP_TransformPoint(m, {0, 0}), {10, 20});
    expectNear(PP_TransformPoint(m, {100, 50}), {210, 120});
    EXPECT_EQ(m, (PP_Matrix{2, 0, 10, 0, 2, 20}));
}

TEST(CanvasMatrix, FromRectToRectRefusesADegenerateRectangleAndKeepsTheOldMatrix) {
    const PP_Matrix old{2, 0, 10, 0, 2, 20};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QRectF good(0, 0, 100, 50);
    const QRectF bad[] = {
        {0, 0, 0, 50}, {0, 0, 100, 0}, {0, 0, 0, 0}, {0, 0, -5, 50}, {0, 0, nan, 50}};
    // A NaN width makes every comparison false, so a test for "not above zero" catches it where
    // "zero or less" would let it through. Each bad rectangle is tried as source and as target,
    // and the matrix passed in must come back unchanged.
    for (const QRectF& r : bad) {
        PP_Matrix m = old;
        EXPECT_FALSE(PP_MatrixFromRectToRect(r, good, m)) << r.width() << "x" << r.height();
        EXPECT_EQ(m, old);
        EXPECT_FALSE(PP_MatrixFromRectToRect(good, r, m));
        EXPECT_EQ(m, old);
    }
}

// The mirror sends x to 100 - x, so the edges 10 and 30 land on 90 and 70. The left edge is the
// smaller, 70, and the width stays 20 instead of turning negative.
TEST(CanvasMatrix, TransformRectTakesTheSmallerCornerAndTheSize) {
    const PP_Matrix mirror{-1, 0, 100, 0, 1, 0};
    expectNear(PP_TransformRect(mirror, {10, 5, 20, 30}), {70, 5, 20, 30});
}

// The rows 1 2 3 and 4 5 6 are written out by columns: 1 4, then 2 5, then the z column, with the
// shift 3 6 in the last four.
TEST(CanvasMatrix, GLMatrixIsColumnMajor) {
    const std::array<float, 16> m = PP_GLMatrix({1, 2, 3, 4, 5, 6});
    const std::array<float, 16> expected = {1, 4, 0, 0, 2, 5, 0, 0, 0, 0, 1, 0, 3, 6, 0, 1};
    EXPECT_EQ(m, expected);
}

// For a stored height of 300 the turn sends (x, y) to (300 - y, x). The stored corner (400, 300)
// therefore lands on (0, 400), and the 400 by 300 picture becomes 300 by 400.
TEST(CanvasOrientation, QuarterTurnClockwiseWithTheNumbersWorkedOut) {
    const PP_Matrix m = PP_OrientationMatrix(6, 400, 300);
    expectNear(PP_TransformPoint(m, {0, 0}), {300, 0});
    expectNear(PP_TransformPoint(m, {400, 300}), {0, 400});
    expectNear(PP_TransformRect(m, {0, 0, 400, 300}), {0, 0, 300, 400});
}

TEST(CanvasOrientation, ValuesOutsideOneToEightAreUpright) {
    // Includes 0, the values just past 8 and the largest unsigned number, so a range check that
    // subtracts first or converts to a signed type is tried as well.
    for (uint32_t orientation : {0u, 1u, 9u, 10u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(PP_OrientationMatrix(orientation, 400, 300), PP_Matrix{}) << orientation;
        EXPECT_FALSE(PP_OrientationSwapsSize(orientation)) << orientation;
        EXPECT_EQ(PP_NormalizedOrientation(orientation), 1u);
    }
    for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(PP_NormalizedOrientation(orientation), orientation);
        // Orientations 5 to 8 contain a quarter turn, so width and height change places. 2 to 4
        // only mirror or turn by half.
        EXPECT_EQ(PP_OrientationSwapsSize(orientation), orientation >= 5) << orientation;
    }
}

namespace {

// A 4 by 3 picture whose every pixel has its own colour, stored as a photo with that
// orientation tag would store it.
QImage numberedPicture() {
    QImage image(4, 3, QImage::Format_RGB32);
    // Red gives the column, up to 180, and green the row, up to 200. Both stay within 255, so the
    // 12 colours differ and each names its pixel.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgb(x * 60, y * 100, 7));
    return image;
}

// The picture turned by hand the way each EXIF orientation asks to show it.
QImage turnedByHand(const QImage& stored, uint32_t orientation) {
    // The arguments of mirrored are horizontal, then vertical. A positive angle turns clockwise on
    // screen, because y grows downwards.
    switch (orientation) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.mirrored(true, true);
        case 4:
            return stored.mirrored(false, true);
        case 5:
            // The order matters: turning first and mirroring after swaps x and y. Mirroring before
            // the turn would give orientation 7.
            return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6:
            return stored.transformed(QTransform().rotate(90));
        case 7:
            return stored.transformed(QTransform().rotate(-90)).mirrored(true, false);
        case 8:
            return stored.transformed(QTransform().rotate(-90));
        default:
            return stored;
    }
}

}  // namespace

// Every stored pixel's centre lands on the centre of the pixel that holds the same colour in
// the picture turned by hand, and the stored rectangle fills the upright one.
TEST(CanvasOrientation, EachOrientationMatchesThePictureTurnedByHand) {
    const QImage stored = numberedPicture();
    for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QImage upright = turnedByHand(stored, orientation);
        const PP_Matrix m = PP_OrientationMatrix(orientation, 4, 3);
        expectNear(PP_TransformRect(m, {0, 0, 4, 3}),
                   {0, 0, double(upright.width()), double(upright.height())});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Centres are used because corners fall on pixel edges. Mirrored across a width of
                // 4, the corner x = 0 goes to 4, outside the picture, while the centre 0.5 goes to
                // 3.5, which is pixel 3.
                const QPointF p = PP_TransformPoint(m, {x + 0.5, y + 0.5});
                const int ux = static_cast<int>(std::floor(p.x()));
                const int uy = static_cast<int>(std::floor(p.y()));
                // Stops before reading a colour outside the turned picture.
                ASSERT_TRUE(upright.valid(ux, uy)) << x << "," << y;
                EXPECT_EQ(upright.pixel(ux, uy), stored.pixel(x, y)) << x << "," << y;
            }
    }
}

TEST(CanvasOrientation, EachMatrixTimesItsInverseIsTheIdentity) {
    // 0 and 9 are included so that the upright fallback is inverted too.
    for (uint32_t orientation = 0; orientation <= 9; ++orientation) {
        const PP_Matrix m = PP_OrientationMatrix(orientation, 400, 300);
        // Both orders are tried, since a wrong shift in the inverse can show up differently on
        // each side. The shifts get a wider tolerance because they run into the hundreds.
        for (const PP_Matrix& product :
             {PP_MatrixConcat(m, PP_MatrixInvert(m)), PP_MatrixConcat(PP_MatrixInvert(m), m)}) {
            EXPECT_NEAR(product.a, 1, 1e-5) << orientation;
            EXPECT_NEAR(product.b, 0, 1e-5) << orientation;
            EXPECT_NEAR(product.tx, 0, 1e-3) << orientation;
            EXPECT_NEAR(product.c, 0, 1e-5) << orientation;
            EXPECT_NEAR(product.d, 1, 1e-5) << orientation;
            EXPECT_NEAR(product.ty, 0, 1e-3) << orientation;
        }
    }
}

TEST(CanvasColour, ClearComponents) {
    const std::array<float, 4> grey = PP_GLClearComponents(QColor(51, 102, 153, 255));
    EXPECT_FLOAT_EQ(grey[0], 0.2f);
    EXPECT_FLOAT_EQ(grey[1], 0.4f);
    EXPECT_FLOAT_EQ(grey[2], 0.6f);
    EXPECT_FLOAT_EQ(grey[3], 1.0f);
    // Hue 0 at full saturation and value is pure red. The components must come out as RGB even
    // when the colour is held as HSV.
    const std::array<float, 4> fromHsv = PP_GLClearComponents(QColor::fromHsvF(0, 1, 1, 0.5f));
    EXPECT_FLOAT_EQ(fromHsv[0], 1.0f);
    EXPECT_NEAR(fromHsv[3], 0.5f, 1e-4);
    // An invalid QColor gives four zeros, alpha included.
    const std::array<float, 4> none = PP_GLClearComponents(QColor());
    EXPECT_EQ(none, (std::array<float, 4>{0, 0, 0, 0}));
}

// Reaching the last line is the whole check: both calls must return without touching GL.
TEST(CanvasColour, GLCallsWithoutAContextDoNothing) {
    glSetForClear(Qt::red);
    PP_GLMultMatrix({});
    SUCCEED();
}

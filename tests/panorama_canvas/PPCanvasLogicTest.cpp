// The canvas's plain rules without a window: tile grids, buffer descriptions and their OpenGL
// formats, zoom and scroll, keys, wheel steps and arrow scrolling.
#include <gtest/gtest.h>
#include <qopengl.h>

#include <QKeyEvent>
#include <cmath>
#include <limits>

#include "PPBitmapFormat.h"
#include "PPCanvasGeometry.h"
#include "PPCanvasInput.h"
#include "PPTileImage.h"
#include "PPTileLayout.h"

namespace {

std::vector<std::int32_t> widthsOfRow(const std::vector<PPTileRect>& tiles, std::int32_t y) {
    std::vector<std::int32_t> widths;
    for (const auto& t : tiles) {
        if (t.y == y) widths.push_back(t.width);
    }
    return widths;
}

std::vector<std::int32_t> rowHeights(const std::vector<PPTileRect>& tiles) {
    std::vector<std::int32_t> heights;
    for (const auto& t : tiles) {
        if (t.x == 0) heights.push_back(t.height);
    }
    return heights;
}

// Every pixel lies in exactly one tile.
void expectCovers(const std::vector<PPTileRect>& tiles, std::int32_t w, std::int32_t h) {
    std::int64_t area = 0;
    for (const auto& t : tiles) {
        EXPECT_GE(t.x, 0);
        EXPECT_GE(t.y, 0);
        EXPECT_LE(static_cast<std::int64_t>(t.x) + t.width, w);
        EXPECT_LE(static_cast<std::int64_t>(t.y) + t.height, h);
        area += static_cast<std::int64_t>(t.width) * t.height;
    }
    EXPECT_EQ(area, static_cast<std::int64_t>(w) * h);
}

}  // namespace

TEST(PPTileLayout, RectangleTilesTakeTheRemainderInTheLastColumnAndRow) {
    const auto tiles = PPTileLayout::rectangleTiles(1300, 700, 512);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(widthsOfRow(tiles, 0), (std::vector<std::int32_t>{512, 512, 276}));
    EXPECT_EQ(rowHeights(tiles), (std::vector<std::int32_t>{512, 188}));
    // Row by row from the top, left to right.
    EXPECT_EQ(tiles[2], (PPTileRect{1024, 0, 276, 512}));
    EXPECT_EQ(tiles[3], (PPTileRect{0, 512, 512, 188}));
    expectCovers(tiles, 1300, 700);
}

TEST(PPTileLayout, PowerOfTwoTilesHalveTowardsTheEdges) {
    const auto tiles = PPTileLayout::powerOfTwoTiles(1000, 700, 512);
    EXPECT_EQ(rowHeights(tiles), (std::vector<std::int32_t>{512, 128, 32, 16, 8, 4}));
    for (const auto& t : tiles) {
        if (t.x == 0) {
            EXPECT_EQ(widthsOfRow(tiles, t.y),
                      (std::vector<std::int32_t>{512, 256, 128, 64, 32, 8}));
        }
    }
    expectCovers(tiles, 1000, 700);
}

TEST(PPTileLayout, TilesNeverExceedTheDriversLargestTexture) {
    struct Case {
        std::int32_t driverMax, limit, expected;
    } cases[] = {{16384, 0, 512}, {256, 0, 256}, {0, 0, 512}, {16384, 64, 64}, {100, 200, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(PPTileLayout::tileSize(c.driverMax, c.limit), c.expected)
            << c.driverMax << " " << c.limit;
    }
    // A panorama far wider than any texture is still cut whole.
    const auto tiles = PPTileLayout::rectangleTiles(100000, 5000, 512);
    EXPECT_EQ(tiles.size(), 196u * 10u);
    expectCovers(tiles, 100000, 5000);
    for (const auto& t : tiles) {
        ASSERT_LE(t.width, 512);
        ASSERT_LE(t.height, 512);
    }
}

TEST(PPTileLayout, NoTilesForAnEmptyImage) {
    EXPECT_TRUE(PPTileLayout::rectangleTiles(0, 10, 512).empty());
    EXPECT_TRUE(PPTileLayout::powerOfTwoTiles(10, 0, 512).empty());
}

TEST(PPTileLayout, UnpackWalksTheBuffersOwnStride) {
    struct Case {
        std::int32_t bytesPerRow, bytesPerPixel, rowLength, alignment;
        bool exact;
    } cases[] = {
        {4004, 4, 1001, 4, true},  // 32-bit pixels
        {3004, 3, 1001, 4, true},  // 24-bit rows padded to 4
        {3000, 3, 1000, 8, true},  {1004, 1, 1004, 4, true}, {3003, 3, 1001, 1, true},
        {3002, 3, 1000, 2, false},  // 2 bytes past 1000 pixels: no alignment gives that
    };
    for (const auto& c : cases) {
        const auto u = PPTileLayout::unpackFor(c.bytesPerRow, c.bytesPerPixel);
        EXPECT_EQ(u.rowLength, c.rowLength) << c.bytesPerRow;
        EXPECT_EQ(u.alignment, c.alignment) << c.bytesPerRow;
        EXPECT_EQ(u.exact, c.exact) << c.bytesPerRow;
    }
}

TEST(PPBitmapFormat, TypeWordsOfTheProgram) {
    const auto premultiplied =
        PPBitmapFormat::decodeType(PPBitmapFormat::kTypeRGBPremultipliedFirst);
    EXPECT_EQ(premultiplied.mode, 1);
    EXPECT_EQ(premultiplied.bitsPerComponent, 8);
    EXPECT_EQ(premultiplied.alphaType, 2);
    const auto skip = PPBitmapFormat::decodeType(PPBitmapFormat::kTypeRGBSkipFirst);
    EXPECT_EQ(skip.alphaType, 6);
    const auto grey = PPBitmapFormat::decodeType(PPBitmapFormat::kTypeGrey);
    EXPECT_EQ(grey.mode, 0);
    EXPECT_EQ(grey.bitsPerComponent, 8);
    EXPECT_EQ(grey.alphaType, 0);
}

TEST(PPBitmapFormat, ChecksRefuseWhatCannotBeUploaded) {
    using D = PPBitmapFormat::Description;
    struct Case {
        const char* what;
        D d;
        bool accepted;
    } cases[] = {
        {"RGB 24", {10, 2, 24, 8, 32, 1, 0, 0}, true},
        {"RGB32 skip first", {10, 2, 32, 8, 40, 1, 6, 0}, true},
        {"grey", {10, 2, 8, 8, 12, 0, 0, 0}, true},
        {"colour mode 2", {10, 2, 24, 8, 32, 2, 0, 0}, false},
        {"20 bits per pixel", {10, 2, 20, 5, 32, 1, 0, 0}, false},
        {"24 bits with alpha", {10, 2, 24, 8, 32, 1, 1, 0}, false},
        {"alpha first 16 bits", {10, 2, 64, 16, 80, 1, 2, 0}, false},
        {"short row", {10, 2, 24, 8, 29, 1, 0, 0}, false},
        {"alpha type 7", {10, 2, 32, 8, 40, 1, 7, 0}, false},
        {"12 bits per component", {10, 2, 48, 12, 80, 1, 3, 0}, false},
        {"negative width", {-1, 2, 24, 8, 32, 1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PPBitmapFormat::check(c.d).has_value(), c.accepted) << c.what;
    }
}

TEST(PPBitmapFormat, OpenGLFormatsByModeAndAlpha) {
    using F = PPBitmapFormat::GLFormat;
    struct Case {
        std::int32_t mode, bits, alpha, flags;
        F expected;
    } cases[] = {
        {1, 8, 0, 0, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, false}},
        {1, 16, 3, 0, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_SHORT, false}},
        {1, 32, 1, 0, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, false}},
        {1, 32, 1, 1, {GL_RGBA8, GL_RGBA, GL_FLOAT, false}},
        // The native 0xAARRGGBB word of QImage RGB32: B, G, R, A in memory.
        {1, 8, 2, 0, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false}},
        {1, 8, 6, 0, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false}},
        {0, 8, 0, 0, {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false}},
        {0, 16, 5, 0, {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, false}},
        {0, 8, 4, 0, {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true}},
    };
    for (const auto& c : cases) {
        const auto f = PPBitmapFormat::glFormat(c.mode, c.bits, c.alpha, c.flags);
        ASSERT_TRUE(f.has_value()) << c.mode << " " << c.bits << " " << c.alpha;
        EXPECT_EQ(*f, c.expected) << c.mode << " " << c.bits << " " << c.alpha;
    }
    EXPECT_FALSE(PPBitmapFormat::glFormat(1, 16, 2, 0).has_value());
}

// --- zoom and scroll ---

namespace {

PPCanvasGeometry viewOf(double w, double h, double imageW, double imageH, double scale = 1.0) {
    PPCanvasGeometry g;
    g.setScale(scale);
    g.setViewSize(w, h);
    g.setImage(imageW, imageH);
    return g;
}

}  // namespace

TEST(PPCanvasGeometry, AHalfSizeImageIsCentredAndCannotScroll) {
    auto g = viewOf(600, 400, 400, 300);
    ASSERT_TRUE(g.zoom(0.5));
    EXPECT_EQ(g.imageRect(), QRectF(200, 125, 200, 150));
    EXPECT_FALSE(g.moveFocusDelta(QPointF(-50, -50)));
    EXPECT_EQ(g.imageRect(), QRectF(200, 125, 200, 150));
}

TEST(PPCanvasGeometry, ZoomWithoutAnImageChangesNothing) {
    PPCanvasGeometry g;
    g.setViewSize(600, 400);
    g.setZoomValue(0.7);
    EXPECT_FALSE(g.zoom(1.5));
    EXPECT_EQ(g.zoomValue(), 0.7);
    EXPECT_EQ(g.imageRect(), QRectF());
}

TEST(PPCanvasGeometry, FitNeverEnlargesAndRecordsItsFactor) {
    struct Case {
        double w, h, imageW, imageH, scale, fit;
    } cases[] = {
        {600, 400, 1200, 400, 1, 0.5},
        {600, 400, 100, 50, 1, 1.0},    // smaller than the view: shown 1:1
        {600, 400, 1200, 400, 2, 1.0},  // device pixels: twice as many
        {600, 400, 100000, 5000, 1, 0.006},
    };
    for (const auto& c : cases) {
        auto g = viewOf(c.w, c.h, c.imageW, c.imageH, c.scale);
        g.zoomToFit();
        EXPECT_TRUE(g.isFitin());
        EXPECT_EQ(g.slideMin(), static_cast<float>(c.fit));
        EXPECT_EQ(g.zoomValue(), static_cast<double>(g.slideMin()));
        EXPECT_LE(g.imgwidth(), static_cast<std::int32_t>(c.w));
        EXPECT_LE(g.imgheight(), static_cast<std::int32_t>(c.h));
    }
}

TEST(PPCanvasGeometry, ActualSizeCentresTheImage) {
    auto g = viewOf(600, 400, 2000, 1000);
    g.zoomToFit();
    g.zoomToActual();
    EXPECT_FALSE(g.isFitin());
    EXPECT_EQ(g.zoomValue(), 1.0);
    EXPECT_EQ(g.imgwidth(), 2000);
    EXPECT_EQ(g.focus(), QPointF(1000, 500));
    EXPECT_EQ(g.imageRect(), QRectF(-700, -300, 2000, 1000));
}

TEST(PPCanvasGeometry, ZoomKeepsThePointAtTheCentre) {
    auto g = viewOf(600, 400, 2000, 1000);
    g.zoomToActual();
    ASSERT_TRUE(g.setFocus(QPointF(500, 300)));
    EXPECT_EQ(g.focus(), QPointF(500, 300));
    g.zoom(2.0);
    EXPECT_EQ(g.focus(), QPointF(1000, 600));
}

TEST(PPCanvasGeometry, ScrollStaysInsideTheImage) {
    auto g = viewOf(600, 400, 2000, 1000);
    g.zoomToActual();
    g.setFocus(QPointF(99999, -99999));
    EXPECT_EQ(g.x(), 1400);
    EXPECT_EQ(g.y(), 0);
    EXPECT_FALSE(g.setFocus(QPointF(99999, -99999)));  // unchanged: no redraw
    EXPECT_TRUE(g.moveFocusDelta(QPointF(100, -50)));  // the image follows the pointer
    EXPECT_EQ(g.x(), 1300);
    EXPECT_EQ(g.y(), 50);
}

TEST(PPCanvasGeometry, DevicePixelRatioZoomsAgain) {
    // Fitted: fits again at the new ratio.
    auto fitted = viewOf(600, 400, 2400, 800, 1.0);
    fitted.zoomToFit();
    EXPECT_EQ(fitted.imgwidth(), 600);
    ASSERT_TRUE(fitted.setScale(2.0));
    fitted.rezoom();
    EXPECT_EQ(fitted.slideMin(), 0.5f);
    EXPECT_EQ(fitted.imgwidth(), 600);
    EXPECT_TRUE(fitted.isFitin());
    // At 1:1 device pixels: the same factor, half the points.
    auto actual = viewOf(600, 400, 2400, 800, 1.0);
    actual.zoomToActual();
    actual.setScale(2.0);
    actual.rezoom();
    EXPECT_EQ(actual.zoomValue(), 1.0);
    EXPECT_EQ(actual.imgwidth(), 1200);
    EXPECT_FALSE(actual.setScale(2.0));
    EXPECT_TRUE(PPCanvasGeometry().setScale(0.0) == false);  // 0 counts as 1
}

TEST(PPCanvasGeometry, KeyZoomSteps) {
    EXPECT_EQ(PPCanvasGeometry::zoomInFactor(1.8), 2.0);
    EXPECT_EQ(PPCanvasGeometry::zoomInFactor(1.0), 1.2000000476837158);
    EXPECT_EQ(PPCanvasGeometry::zoomOutFactor(1.1, 1.0f), 1.0);
    EXPECT_DOUBLE_EQ(PPCanvasGeometry::zoomOutFactor(1.0, 0.5f), 0.8);
}

TEST(PPCanvasGeometry, WheelStepsRoundToHundredthsOnce) {
    struct Case {
        double z;
        float fit;
        int direction;
        double expected;
    } cases[] = {
        {0.23f, 0.23f, 1, 0.30f},  // from the fit to the next tenth
        {0.30f, 0.23f, 1, 0.40f},
        {0.25f, 0.25f, 1, 0.40f},  // hundredths digit 5 or more: the tenth after
        {1.95f, 0.23f, 1, 2.0},
        {2.0, 0.23f, 1, 2.0},
        {0.30f, 0.23f, -1, 0.23f},  // not below the fit
        {0.23f, 0.23f, -1, 0.23f},  // at the fit: unchanged
        {0.70f, 0.23f, -1, 0.60f},
        {1.0, 1.0f, 1, 1.1f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PPCanvasGeometry::wheelFactor(c.z, c.fit, c.direction), c.expected)
            << c.z << " " << c.fit << " " << c.direction;
    }
}

TEST(PPCanvasGeometry, PinchStopsAtTwoAndAtTheFit) {
    EXPECT_EQ(PPCanvasGeometry::pinchFactor(1.5, 1.0, 0.3f), 2.0);
    EXPECT_FALSE(PPCanvasGeometry::pinchFactor(-0.8, 1.0, 0.3f).has_value());
    EXPECT_EQ(PPCanvasGeometry::pinchFactor(0.25, 1.0, 0.3f), 1.25);
}

// --- input ---

TEST(PPCanvasKeys, CommandKeysZoomAndArrowsScroll) {
    using K = PPCanvasKey;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        K expected;
    } cases[] = {
        {Qt::Key_Equal, Qt::ControlModifier, K::ZoomIn},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, K::ZoomIn},
        {Qt::Key_Minus, Qt::ControlModifier, K::ZoomOut},
        {Qt::Key_Equal, Qt::NoModifier, K::None},
        {Qt::Key_Minus, Qt::NoModifier, K::None},
        {Qt::Key_Escape, Qt::NoModifier, K::PassOn},
        {Qt::Key_Left, Qt::NoModifier, K::Left},
        {Qt::Key_Right, Qt::ShiftModifier, K::Right},
        {Qt::Key_Up, Qt::NoModifier, K::Up},
        {Qt::Key_Down, Qt::NoModifier, K::Down},
        {Qt::Key_A, Qt::ControlModifier, K::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PPCanvasKeys::classify(c.key, c.modifiers), c.expected) << c.key;
    }
    // The desktop's own zoom bindings count too.
    EXPECT_EQ(PPCanvasKeys::classify(Qt::Key_F13, Qt::NoModifier, true, false), K::ZoomIn);
    const QKeyEvent zoomIn(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, "+");
    EXPECT_EQ(PPCanvasKeys::classify(&zoomIn), K::ZoomIn);
}

TEST(PPArrowScroll, FifteenHundredPointsASecondFractionsDropped) {
    PPArrowScroll s;
    s.setKey(PPCanvasKey::Right, true);
    s.start(10.0);
    double now = 10.0;
    std::int64_t moved = 0;
    for (int i = 0; i < 60; ++i) {
        now += 1.0 / 60.0;
        moved += s.tick(now).dx;
    }
    EXPECT_GE(moved, 1440);
    EXPECT_LE(moved, 1500);
    // Both of a pair cancel; a release stops.
    s.setKey(PPCanvasKey::Left, true);
    s.start(20.0);
    EXPECT_EQ(s.tick(20.5).dx, 0);
    s.releaseAll();
    EXPECT_FALSE(s.anyHeld());
    s.setKey(PPCanvasKey::Up, true);
    EXPECT_EQ(s.tick(20.75).dy, -375);
}

TEST(PPWheelSteps, SmallDeltasAddUpToOneStepPer120) {
    PPWheelSteps w;
    int steps = 0;
    for (int i = 0; i < 11; ++i) steps += w.add(12);  // a touchpad's trickle
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(w.pending(), 12);
    EXPECT_EQ(w.add(240), 2);
    EXPECT_EQ(w.add(-132), -1);
    EXPECT_EQ(w.pending(), 0);
    EXPECT_EQ(w.add(0), 0);
}

// --- the bitmap image without drawing ---

namespace {

struct NoticeLog : PPImageDelegate {
    void ppImageLoadingProgress(PPImage*) override { ++loading; }
    void ppImageDidChange(PPImage*) override { ++changed; }
    int loading = 0;
    int changed = 0;
};

}  // namespace

TEST(PPBitmapImage, OwnBuffersHaveRowsPaddedToFourBytes) {
    const auto rgb = PPBitmapImage::initWithType(PPBitmapFormat::kTypeRGBSkipFirst, 1001, 10);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->bytesPerRow(), 4004);
    EXPECT_EQ(rgb->bitmapInfoForCGImage(), 6u);
    const auto grey = PPBitmapImage::initWithType(PPBitmapFormat::kTypeGrey, 1001, 10);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->bytesPerRow(), 1004);
    EXPECT_EQ(grey->data()[1004 * 10 - 1], 0);
    // Colour mode 2, and a row too long for a signed 32-bit length.
    EXPECT_FALSE(PPBitmapImage::initWithType(0x4102, 10, 10));
    EXPECT_FALSE(PPBitmapImage::initWithType(PPBitmapFormat::kTypeRGBSkipFirst, 1 << 30, 1));
}

TEST(PPBitmapImage, ARefusedBufferChangesNothing) {
    std::vector<std::uint8_t> pixels(40 * 10 * 4);
    PPBitmapImage image;
    ASSERT_TRUE(image.setData(pixels.data(), false, 40, 10, 32, 8, 160, 1, 6, 0));
    std::vector<std::uint8_t> other(40 * 10 * 3);
    EXPECT_FALSE(image.setData(other.data(), false, 40, 10, 24, 8, 119, 1, 0, 0));  // short row
    EXPECT_EQ(image.data(), pixels.data());
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.bitsPerPixel(), 32);
}

TEST(PPBitmapImage, RowCompletionSendsLoadingThenChange) {
    auto image = PPBitmapImage::initWithType(PPBitmapFormat::kTypeGrey, 16, 700);
    ASSERT_TRUE(image);
    NoticeLog log;
    image->setDelegate(&log);
    image->setFirstCompletedRow(0, 20);
    EXPECT_EQ(log.loading, 0);  // fewer than 700 / 32 = 21 new rows
    image->setFirstCompletedRow(0, 21);
    EXPECT_EQ(log.loading, 1);
    EXPECT_EQ(image->completed(), (PP_Span{0, 21}));
    image->setFirstCompletedRow(-5, 2000);  // clipped to the image
    EXPECT_EQ(image->completed(), (PP_Span{0, 700}));
    EXPECT_EQ(log.changed, 1);
    image->setDelegate(nullptr);
}

TEST(PPBitmapImage, AnImageWithoutBufferDrawsNothing) {
    PPBitmapImage image;
    image.drawInRect(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10), false);
    EXPECT_EQ(image.tileCount(), 0u);
}

/*
 * Makes the test photos on disk and converts pictures between the forms the tests compare. A
 * layout goes through ViewCamera to a camera, the synthetic scene renders that view, ToRgb swaps
 * its B, G, R bytes, and the result is written as a PNG whose path goes back to the test. The
 * other converters bring engine blocks and QImages to the same top-down RGB form, so one set of
 * comparisons serves them all.
 */
#include "EditingTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "APPhotoStitchingEngine.h"
#include "ImageWriter.h"
#include "SyntheticScene.h"

namespace editingtest {

DibInfoHeader Header(const DIB* dib) {
    DibInfoHeader h;
    // Copied out rather than read through a cast pointer, so the block's alignment and declared
    // type don't matter.
    std::memcpy(&h, dib, sizeof h);
    return h;
}

imageio::RgbImage DibToRgb(const DIB* dib) {
    const DibInfoHeader h = Header(dib);
    imageio::RgbImage out = imageio::MakeRgbImage(h.width, h.height);
    // Rows are padded to a multiple of 4 bytes: a width of 1001 gives 3003 bytes of pixels and a
    // stride of 3004.
    const int64_t stride = (3 * h.width + 3) / 4 * 4;
    // The pixels follow the 80-byte header directly, with no colour table between them, so this
    // holds for 24-bit blocks.
    const auto* bits = reinterpret_cast<const uint8_t*>(dib) + 80;
    for (int64_t y = 0; y < h.height; ++y) {
        // The last row in memory is the top of the picture, so y = 0 reads row height - 1.
        const uint8_t* row = bits + (h.height - 1 - y) * stride;
        for (int64_t x = 0; x < h.width; ++x) {
            uint8_t* p = out.At(x, y);
            p[0] = row[3 * x + 2];
            p[1] = row[3 * x + 1];
            p[2] = row[3 * x];
        }
    }
    return out;
}

imageio::RgbImage QImageToRgb(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    imageio::RgbImage out = imageio::MakeRgbImage(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        // Copied row by row because QImage pads its RGB888 rows to 4 bytes; one copy of the whole
        // buffer would shift each row after the first when 3 * width is not a multiple of 4.
        std::memcpy(out.Row(y), rgb.constScanLine(y), static_cast<size_t>(out.stride));
    }
    return out;
}

QImage RgbToQImage(const imageio::RgbImage& rgb) {
    QImage out(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y) {
        std::memcpy(out.scanLine(y), rgb.Row(y), static_cast<size_t>(rgb.stride));
    }
    return out;
}

constexpr double kPi = std::numbers::pi;

namespace {

imageio::RgbImage ToRgb(const testhost::Photo& photo) {
    imageio::RgbImage out = imageio::MakeRgbImage(photo.width, photo.height);
    for (int64_t y = 0; y < photo.height; ++y) {
        for (int64_t x = 0; x < photo.width; ++x) {
            const uint8_t* bgr = photo.At(x, y);
            uint8_t* rgb = out.At(x, y);
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
    }
    return out;
}

}  // namespace

namespace {

// The camera of the view at (column, row) of a layout; columns may be fractional.
testhost::SceneCamera ViewCamera(const StyleCase& c, double col, int64_t row) {
    testhost::SceneCamera base;
    base.focal = c.lens;
    base.width = kW;
    base.height = kH;
    // The columns share out the full circle evenly, so 8 columns stand 45 degrees apart. The row
    // plays no part in this style.
    if (c.style == APEngine360) return testhost::TurnedRight(base, 2.0 * kPi * col / c.cols);
    // The angle a view spans across its width: a lens of 120 with 240 pixels gives 90 degrees.
    // Steps of 0.6 of it, here 54 degrees, leave neighbouring views an overlap to be matched on.
    const double fov = 2.0 * std::atan(kW / 2.0 / c.lens);
    const double tilt = 2.0 * std::atan(kH / 2.0 / c.lens) * 0.6;
    testhost::SceneCamera cam = testhost::TurnedRight(base, fov * 0.6 * col);
    cam.rotation = testhost::Multiply3(cam.rotation, testhost::RotationAboutX(tilt * row));
    return cam;
}

}  // namespace

QStringList WriteViews(const std::string& dir, const StyleCase& c, uint32_t seed) {
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, seed, c.lens);
    QStringList paths;
    for (int64_t r = 0; r < c.rows; ++r) {
        for (int64_t col = 0; col < c.cols; ++col) {
            const std::string path = dir + "/view" + std::to_string(seed) + "_" +
                                     std::to_string(r) + std::to_string(col) + ".png";
            // WritePng returns something true on failure. EXPECT is used because ASSERT can't
            // return from a function with a value, so the path is listed even when the write
            // failed.
            EXPECT_FALSE(imageio::WritePng(
                path, ToRgb(scene.Render(ViewCamera(c, static_cast<double>(col), r)))));
            paths.push_back(QString::fromStdString(path));
        }
    }
    return paths;
}

QString WriteViewAt(const std::string& path, const StyleCase& c, double column) {
    // Seed 5 is also the default of WriteViews, so this view shows the same scene as a layout
    // written with that default. A column of 0.5 looks halfway between the first two views.
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 5, c.lens);
    EXPECT_FALSE(imageio::WritePng(path, ToRgb(scene.Render(ViewCamera(c, column, 0)))));
    return QString::fromStdString(path);
}

}  // namespace editingtest

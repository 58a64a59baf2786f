// Pictures for the colour-adjustment step's tests and benchmark: a made-up panorama, and the
// colour engine run directly on a picture, as the reference a page's run must match.
#pragma once

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "IIBGRData.h"
#include "IILomoEngine.h"
#include "IILomoEngineParam.h"

namespace colourstep {

// A wide landscape: a sky graded from deep blue to haze, a warm sun glow, two ridges of hills,
// a green valley floor with texture and a lake. RGB888, rows from the top.
inline QImage panoramaPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) return image;
    const double w = std::max(1, width - 1), h = std::max(1, height - 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        const double v = y / h;
        for (int x = 0; x < width; ++x) {
            const double u = x / w;
            const double ridge1 = 0.52 + 0.07 * std::sin(u * 9.0) + 0.03 * std::sin(u * 31.0 + 1);
            const double ridge2 = 0.62 + 0.05 * std::sin(u * 5.0 + 2) + 0.02 * std::sin(u * 47.0);
            double r, g, b;
            if (v < ridge1) {
                const double t = v / ridge1;
                r = 40 + 150 * t;
                g = 90 + 120 * t;
                b = 170 + 70 * t;
                const double du = u - 0.7, dv = v - 0.35;
                const double glow = std::exp(-(du * du * 40 + dv * dv * 90));
                r += 90 * glow;
                g += 60 * glow;
                b -= 30 * glow;
            } else if (v < ridge2) {
                const double t = (v - ridge1) / (ridge2 - ridge1);
                r = 70 + 30 * t;
                g = 80 + 30 * t;
                b = 105 - 20 * t;
            } else if (v > 0.82 && u > 0.25 && u < 0.55) {
                r = 50 + 40 * std::sin(x * 0.3) * 0.5;
                g = 90 + 20 * v;
                b = 140 + 30 * std::sin(y * 0.5) * 0.5;
            } else {
                const double tex = ((x * 7 + y * 13) % 17) - 8;
                r = 70 + 40 * v + tex;
                g = 110 + 50 * (1 - v) + 1.5 * tex;
                b = 40 + 10 * v + tex;
            }
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        }
    }
    return image;
}

// The colour engine run directly on an RGB888 picture with the settings: a fresh engine, the
// pixels handed over blue-green-red, the result turned back to red-green-blue.
inline QImage engineReference(const QImage& rgb, const IILomoEngineParam& settings) {
    const int width = rgb.width(), height = rgb.height();
    auto data = IIBGRData::bgrData(width, height);
    if (!data) return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb.constScanLine(y);
        std::uint8_t* out = data->imageData + static_cast<std::int64_t>(y) * data->imageLineBytes;
        std::fill(out, out + data->imageLineBytes, std::uint8_t{0});
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    IILomoEngine engine(width, height);
    engine.setParameters(std::make_shared<IILomoEngineParam>(settings));
    engine.runLomo(data->imageData, width, height, data->imageLineBytes);
    QImage result(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in =
            data->imageData + static_cast<std::int64_t>(y) * data->imageLineBytes;
        std::uint8_t* out = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return result;
}

// The pixels of two pictures, row by row up to the last pixel (padding bytes aside).
inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    const int row = a.width() * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (!std::equal(a.constScanLine(y), a.constScanLine(y) + row, b.constScanLine(y)))
            return false;
    }
    return true;
}

}  // namespace colourstep

// Pictures for the 360-degree view's tests: a ring of colours with fine stripes, so that a
// turn, a seam or a stretch shows in the grabbed frame.
#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace viewer360test {

inline QImage RingPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    const int band = std::max(1, height / 40);
    // Hue once round the ring, every 16th column a dark line.
    std::vector<QColor> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] =
            x % 16 == 0 ? QColor(20, 20, 20)
                        : QColor::fromHsvF(static_cast<float>(x) / width, 0.7f, 1.0f);
    }
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        // White lines across, a quarter of the height apart; brighter at the top.
        const bool line = (y - height / 8 + 4 * height) % std::max(1, height / 4) < band;
        const double light = 0.6 + 0.35 * (height - y) / height;
        for (int x = 0; x < width; ++x) {
            const QColor& c = columns[static_cast<std::size_t>(x)];
            uchar* p = row + 3 * x;
            p[0] = line ? 250 : static_cast<uchar>(c.red() * light);
            p[1] = line ? 250 : static_cast<uchar>(c.green() * light);
            p[2] = line ? 250 : static_cast<uchar>(c.blue() * light);
        }
    }
    return image;
}

// The largest difference of one colour channel between two pictures of one size.
inline int MaxDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            worst = std::max({worst, std::abs(qRed(p[c]) - qRed(q[c])),
                              std::abs(qGreen(p[c]) - qGreen(q[c])),
                              std::abs(qBlue(p[c]) - qBlue(q[c]))});
        }
    }
    return worst;
}

}  // namespace viewer360test

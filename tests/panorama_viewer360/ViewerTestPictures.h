// Pictures for the 360-degree view's tests: a ring of colours with fine stripes, so that a
// turn, a seam or a stretch shows in the grabbed frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace viewer360test {

inline QImage RingPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    for (int x = 0; x < width; ++x) {
        // Hue once round the ring; every 16th column a dark line; brighter at the top.
        const QColor base = QColor::fromHsvF(static_cast<float>(x) / width, 0.7f, 0.9f);
        painter.setPen(x % 16 == 0 ? QColor(20, 20, 20) : base);
        painter.drawLine(x, 0, x, height - 1);
    }
    painter.setPen(QPen(QColor(250, 250, 250), std::max(1, height / 40)));
    for (int y = height / 8; y < height; y += height / 4) painter.drawLine(0, y, width, y);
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

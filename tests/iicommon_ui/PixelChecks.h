#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

// Whether a grabbed pixel matches a colour within a few levels per channel, alpha included.
inline bool nearColour(QRgb pixel, const QColor& expected, int tolerance = 3) {
    const QColor got = QColor::fromRgba(pixel);
    return std::abs(got.red() - expected.red()) <= tolerance &&
           std::abs(got.green() - expected.green()) <= tolerance &&
           std::abs(got.blue() - expected.blue()) <= tolerance &&
           std::abs(got.alpha() - expected.alpha()) <= tolerance;
}

// A grab in straight (not premultiplied) ARGB, one device pixel per logical pixel.
inline QImage straight(const QImage& grab) {
    return grab.convertToFormat(QImage::Format_ARGB32);
}

#include "EditingTestFiles.h"

#include <cstring>

namespace editingtest {

DibInfoHeader Header(const DIB* dib) {
    DibInfoHeader h;
    std::memcpy(&h, dib, sizeof h);
    return h;
}

imageio::RgbImage DibToRgb(const DIB* dib) {
    const DibInfoHeader h = Header(dib);
    imageio::RgbImage out = imageio::MakeRgbImage(h.width, h.height);
    const int64_t stride = (3 * h.width + 3) / 4 * 4;
    const auto* bits = reinterpret_cast<const uint8_t*>(dib) + 80;
    for (int64_t y = 0; y < h.height; ++y) {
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

}  // namespace editingtest

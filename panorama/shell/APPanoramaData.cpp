/*
 * Keeps the stitched bitmap with its crop and cuts the result image from it on the first request,
 * then hands out that same result until a new bitmap, a replacement result or finish() displaces
 * it.
 */
#include "APPanoramaData.h"

#include <cstring>

APPanoramaData& APPanoramaData::sharedAPPanoramaData() {
    static APPanoramaData instance;
    return instance;
}

void APPanoramaData::setBitmapImageRep(const QImage& bitmap, const tagRECT& cropRect) {
    result_ = QImage();
    // right and bottom are exclusive: in a bitmap 100 wide, left 10 and right 100 give 90 columns,
    // while right 101 is refused.
    const bool inside = !bitmap.isNull() && cropRect.left >= 0 && cropRect.left < cropRect.right &&
                        cropRect.right <= bitmap.width() && cropRect.top >= 0 &&
                        cropRect.top < cropRect.bottom && cropRect.bottom <= bitmap.height();
    if (!inside) {
        bitmap_ = QImage();
        crop_ = {0, 0, 0, 0};
        return;
    }
    bitmap_ = bitmap.format() == QImage::Format_RGB888
                  ? bitmap
                  : bitmap.convertToFormat(QImage::Format_RGB888);
    crop_ = cropRect;
}

QImage APPanoramaData::croppedBitmap() const {
    if (bitmap_.isNull()) return QImage();
    const int w = static_cast<int>(crop_.right - crop_.left);
    const int h = static_cast<int>(crop_.bottom - crop_.top);
    QImage copy(w, h, QImage::Format_RGB888);
    if (copy.isNull()) return QImage();
    // Rows go one at a time because QImage pads scan lines to 4 bytes: 5 pixels use 15 bytes, but
    // the next row starts at 16.
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        const uchar* src = bitmap_.constScanLine(static_cast<int>(crop_.top) + y) + crop_.left * 3;
        std::memcpy(copy.scanLine(y), src, rowBytes);
    }
    return copy;
}

QImage APPanoramaData::resultBitmapRep() {
    if (result_.isNull()) result_ = croppedBitmap();
    return result_;
}

// A null image makes the next resultBitmapRep() cut the crop again.
void APPanoramaData::setResultBitmapRep(const QImage& result) {
    result_ = result;
}

void APPanoramaData::finish() {
    bitmap_ = QImage();
    result_ = QImage();
    crop_ = {0, 0, 0, 0};
}

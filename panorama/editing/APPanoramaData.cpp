/*
 * Keeps the stitched bitmap, its crop and the result image derived from them for the whole
 * process. Storing a new stitched bitmap empties the result, and the next request for the result
 * cuts it again from the bitmap, so the two cannot drift apart at that point.
 */
#include "APPanoramaData.h"

#include <algorithm>
#include <cstring>
#include <mutex>

APPanoramaData& APPanoramaData::sharedAPPanoramaData() {
    static std::mutex lock;
    static APPanoramaData* instance = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // The instance is never deleted, so it stays usable until the process ends.
    if (!instance) instance = new APPanoramaData;
    return *instance;
}

void APPanoramaData::setBitmapImageRep(QImage bitmap, const tagRECT& corpRect) {
    m_bitmapImageRep = std::move(bitmap);
    m_bitmapRect = corpRect;
    m_resultBitmapRep = QImage();
}

QImage* APPanoramaData::resultBitmapRep() {
    // The crop is made only while no result is stored, so a result set by setResultBitmapRep is
    // kept.
    if (m_resultBitmapRep.isNull() && !m_bitmapImageRep.isNull()) {
        m_resultBitmapRep = croppedBitmap(m_bitmapImageRep, m_bitmapRect);
    }
    return m_resultBitmapRep.isNull() ? nullptr : &m_resultBitmapRep;
}

void APPanoramaData::setResultBitmapRep(QImage result) {
    m_resultBitmapRep = std::move(result);
}

void APPanoramaData::finish() {
    m_bitmapImageRep = QImage();
    m_resultBitmapRep = QImage();
    m_bitmapRect = tagRECT{0, 0, 0, 0};
}

QImage APPanoramaData::croppedBitmap(const QImage& bitmap, const tagRECT& crop) {
    if (bitmap.isNull() || bitmap.format() != QImage::Format_RGB888) return QImage();
    // Clipping keeps the row copies inside the bitmap: left -5 and right 120 on a bitmap 100 wide
    // become 0 and 100.
    const int64_t left = std::max<int64_t>(crop.left, 0);
    const int64_t top = std::max<int64_t>(crop.top, 0);
    const int64_t right = std::min<int64_t>(crop.right, bitmap.width());
    const int64_t bottom = std::min<int64_t>(crop.bottom, bitmap.height());
    if (right <= left || bottom <= top) return QImage();
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    QImage out(w, h, QImage::Format_RGB888);
    if (out.isNull()) return QImage();
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        const uchar* src = bitmap.constScanLine(static_cast<int>(top) + y) + left * 3;
        uchar* dst = out.scanLine(y);
        std::memcpy(dst, src, rowBytes);
        // QImage rows are padded to 4 bytes: 5 pixels take 15 bytes of 16, and the last one is
        // zeroed.
        std::memset(dst + rowBytes, 0, static_cast<size_t>(out.bytesPerLine()) - rowBytes);
    }
    return out;
}

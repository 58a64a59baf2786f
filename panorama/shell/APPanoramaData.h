// The process-wide holder of the current panorama: the stitched bitmap, its crop rectangle and
// the result image that is shown, saved and adjusted (by default the cropped stitched bitmap).
#pragma once

#include <QImage>
#include <mutex>

#include "StitchEngine.h"

class APPanoramaData {
  public:
    static APPanoramaData& sharedAPPanoramaData();

    APPanoramaData(const APPanoramaData&) = delete;
    APPanoramaData& operator=(const APPanoramaData&) = delete;

    // Stores the stitched bitmap (RGB888, rows from the top) with its crop and drops the result
    // image, so the next resultBitmapRep is a fresh crop. A null image and a zero rectangle clear
    // it. A crop that does not lie inside the bitmap is refused and clears the store instead, so no
    // reader ever copies outside the bitmap.
    void setBitmapImageRep(const QImage& bitmap, const tagRECT& cropRect);
    const QImage& bitmapImageRep() const { return bitmap_; }
    // Write access for tools that edit the stitched pixels in place.
    QImage& mutableBitmapImageRep() { return bitmap_; }
    tagRECT bitmapRect() const { return crop_; }

    // The stored result image, made from the crop on first use; null without a stitched bitmap.
    QImage resultBitmapRep();
    void setResultBitmapRep(const QImage& result);

    bool hasResult() const { return !result_.isNull() || !bitmap_.isNull(); }
    void finish();

  private:
    APPanoramaData() = default;
    QImage croppedBitmap() const;

    QImage bitmap_;
    QImage result_;
    tagRECT crop_{0, 0, 0, 0};
};

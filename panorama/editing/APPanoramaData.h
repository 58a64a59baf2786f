// The process-wide holder of the current panorama: the stitched bitmap as the engine gave it
// (with the seam tool's edits made in place), its crop rectangle, and the result image that is
// shown, printed, saved and colour-adjusted (by default the cropped stitched bitmap).
//
// The store is the one owner of both images and hands out pointers to them, never copies: a
// copy of a QImage shares its pixels until the first write, so an edit made through a copy
// would land in a private image and never reach the store.
//
// No lock guards the fields: the stitch worker stores while the stitching window covers the
// main window and before it reports success; everyone else reads and writes on the main thread.
#pragma once

#include <QImage>

#include "StitchEngine.h"

class APPanoramaData {
  public:
    // Made on first use, under a lock.
    static APPanoramaData& sharedAPPanoramaData();

    APPanoramaData(const APPanoramaData&) = delete;
    APPanoramaData& operator=(const APPanoramaData&) = delete;

    // Stores the stitched bitmap (RGB888, rows from the top) and its crop (y from the top)
    // and drops the result image, so the next resultBitmapRep is a fresh crop. A null image
    // with the zero rectangle clears the stitched part.
    void setBitmapImageRep(QImage bitmap, const tagRECT& corpRect);
    // The stored stitched bitmap itself (the seam tool writes into it); null when none.
    QImage* bitmapImageRep() { return m_bitmapImageRep.isNull() ? nullptr : &m_bitmapImageRep; }
    const QImage* bitmapImageRep() const {
        return m_bitmapImageRep.isNull() ? nullptr : &m_bitmapImageRep;
    }
    tagRECT bitmapRect() const { return m_bitmapRect; }

    // The stored result image, made from the crop on first use; null without a stitched
    // bitmap or when the crop holds no pixel of it.
    QImage* resultBitmapRep();
    void setResultBitmapRep(QImage result);

    // A stitched bitmap or a result image is stored.
    bool hasResult() const { return !m_bitmapImageRep.isNull() || !m_resultBitmapRep.isNull(); }

    // New panorama: everything cleared.
    void finish();

    // The crop of a bitmap, the crop clipped to the bitmap first; null when nothing is left.
    static QImage croppedBitmap(const QImage& bitmap, const tagRECT& crop);

  private:
    APPanoramaData() = default;

    QImage m_bitmapImageRep;
    QImage m_resultBitmapRep;
    tagRECT m_bitmapRect{0, 0, 0, 0};
};

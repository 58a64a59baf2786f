/*
 * Prepares and checks the panoramas that the manual tool's window tests work on. StitchAndStore
 * has to succeed before ShowPanorama, which reads the picture back from the shared APPanoramaData
 * store and puts it on a canvas without copying it. The host's engine must also be set by then,
 * since the seams come from it. The two comparison functions then tell whether an edit changed
 * pixels within a rectangle and left the rest alone.
 */
#include "ManualTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "APPanoramaData.h"
#include "PPImageView.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "WaitFor.h"

namespace manualtest {

Stitched StitchAndStore(const editingtest::StyleCase& c, QStringList photos) {
    Stitched s;
    auto bridge = std::make_unique<APPhotoStitchingEngine>(c.style, 0);
    bridge->prepareStitch();
    APStitchMessage message;
    QImage panorama = bridge->DoStitch(&photos, &s.crop, &message);
    // The bridge is still null in this result, which is how callers recognise a failed stitch;
    // nothing has been stored.
    if (panorama.isNull()) return s;
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(std::move(panorama), s.crop);
    s.bridge = std::move(bridge);
    // Copied after DoStitch, which receives the list by pointer, so this holds the order the
    // engine left.
    s.photos = photos;
    return s;
}

void PaintDisc(const QString& path, int x, int y, int r, QRgb colour) {
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_RGB888);
    {
        QPainter painter(&image);
        // Without smoothing, each painted pixel has exactly the given colour, so tests can find
        // the disc by colour thresholds.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(colour));
        painter.drawEllipse(QPoint(x, y), r, r);
    }
    // Saved once the painter's scope has closed, as PNG so that no colour is altered by lossy
    // compression.
    ASSERT_TRUE(image.save(path, "PNG"));
}

Canvas ShowPanorama(RecordingHost* host, int width, int height) {
    Canvas c;
    c.view = std::make_unique<PPImageView>();
    c.view->setBackgroundColor(QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    c.view->resize(width, height);
    c.view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(c.view.get()));
    uitest::waitFor([&] { return c.view->hasContext(); }, 5000);
    QImage* stored = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    EXPECT_NE(stored, nullptr);
    if (stored == nullptr) return c;
    auto bitmap = std::make_unique<PPBitmapImage>();
    // The row stride is passed because QImage may pad rows: 5 pixels of 3 bytes take 16 bytes, not
    // 15.
    EXPECT_TRUE(bitmap->setData(stored->bits(), false, stored->width(), stored->height(), 24, 8,
                                static_cast<int32_t>(stored->bytesPerLine()), 1, 0, 0));
    bitmap->setCompleted();
    // Taken before the move below, which empties the unique_ptr; the multi-image then owns the
    // bitmap.
    c.bitmap = bitmap.get();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(bitmap));
    c.view->setImage(multi);
    c.view->zoomToFit();
    c.tool = std::make_shared<PPManualTool>(c.view.get(), host);
    c.view->setTool(c.tool);
    if (APPhotoStitchingEngine* e = host->stitchEngine()) {
        c.tool->setOverlapRects(e->GetOverlapsRect(), e->GetOverlapsCount());
        c.tool->setPaths(e->GetDividingPath(), e->GetPathCount());
    }
    uitest::drainEvents();
    return c;
}

// Assumes 3 bytes per pixel and a `b` at least as large as `a`.
bool DiffersInside(const QImage& a, const QImage& b, const tagRECT& rect) {
    for (int64_t y = std::max<int64_t>(rect.top, 0); y < std::min<int64_t>(rect.bottom, a.height());
         ++y) {
        const int64_t left = std::max<int64_t>(rect.left, 0);
        const int64_t right = std::min<int64_t>(rect.right, a.width());
        // A rectangle spanning 12 to 20 on a picture 10 wide clamps to 12 and 10; the negative
        // length would become a huge size_t.
        if (left >= right) continue;
        if (std::memcmp(a.constScanLine(static_cast<int>(y)) + 3 * left,
                        b.constScanLine(static_cast<int>(y)) + 3 * left,
                        static_cast<size_t>(3 * (right - left))) != 0) {
            return true;
        }
    }
    return false;
}

bool EqualOutside(const QImage& a, const QImage& b, const tagRECT& rect) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        const bool rowInside = y >= rect.top && y < rect.bottom;
        for (int x = 0; x < a.width(); ++x) {
            // Right and bottom are exclusive, so a pixel at x == rect.right is still compared.
            if (rowInside && x >= rect.left && x < rect.right) continue;
            if (std::memcmp(ra + 3 * x, rb + 3 * x, 3) != 0) return false;
        }
    }
    return true;
}

}  // namespace manualtest

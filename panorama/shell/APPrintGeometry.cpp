/*
 * Turns the page to suit the picture, fits the picture into the printable rectangle and cuts it
 * into strips for drawing. APPrintPageLayout comes first, since APPrintGeometryFor takes the
 * layout's orientation and margins as they stand. The placed rectangle it returns can then be the
 * target of APPrintBands. No state is kept between calls.
 */
#include "APPrintGeometry.h"

#include <algorithm>

QPageLayout::Orientation APPrintOrientation(QSize image) {
    return image.height() <= image.width() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QRectF APPrintFit(QSize image, const QRectF& area) {
    if (image.isEmpty() || area.isEmpty()) return QRectF();
    // A 4000 x 1000 picture in an 800 x 600 area gets min(0.2, 0.6) = 0.2 and is placed as 800 x
    // 160, with 220 free above and below.
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

APPrintGeometry APPrintGeometryFor(QSize image, const QPageLayout& layout) {
    APPrintGeometry g;
    g.orientation = layout.orientation();
    g.paper = layout.fullRect(QPageLayout::Point);
    g.printable = layout.paintRect(QPageLayout::Point);
    g.placed = APPrintFit(image, g.printable);
    if (!g.placed.isEmpty()) g.scale = g.placed.width() / image.width();
    return g;
}

QPageLayout APPrintPageLayout(QSize image, QPageLayout layout) {
    layout.setOrientation(APPrintOrientation(image));
    // The minimum margins follow the orientation; read them after turning the page.
    layout.setMargins(layout.minimumMargins());
    return layout;
}

std::vector<APPrintBand> APPrintBands(QSize image, const QRectF& target, qint64 maxPixels) {
    std::vector<APPrintBand> bands;
    if (image.isEmpty() || target.isEmpty()) return bands;
    // The lower bound of 1 keeps the loop below moving. A 1000 x 5 picture with maxPixels 2500
    // gets step 2 and bands of 3, 3 and 1 rows; the overlap row comes on top of the limit.
    const int step = static_cast<int>(
        std::clamp<qint64>(maxPixels / image.width(), 1, static_cast<qint64>(image.height())));
    const double rowHeight = target.height() / image.height();
    for (int first = 0; first < image.height(); first += step) {
        const int end = std::min(first + step, image.height());
        // Each band reaches one row into the next, which draws over it: no hairline between.
        const int drawnEnd = std::min(end + 1, image.height());
        APPrintBand band;
        band.firstRow = first;
        band.rows = drawnEnd - first;
        const double top = target.top() + first * rowHeight;
        // The last band takes the target's own bottom edge, so rounding in rowHeight cannot leave
        // it short.
        const double bottom =
            drawnEnd == image.height() ? target.bottom() : target.top() + drawnEnd * rowHeight;
        band.target = QRectF(target.left(), top, target.width(), bottom - top);
        bands.push_back(band);
    }
    return bands;
}

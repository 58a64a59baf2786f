// Where the panorama lands on the printed page: the page turned to the picture's better
// orientation, the picture scaled to fill what the printer can reach and centred in it, and the
// bands it is drawn in. Plain arithmetic, apart from any printer.
#pragma once

#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <vector>

struct APPrintGeometry {
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    QRectF paper;      // the whole sheet in points, as it lies in the orientation
    QRectF printable;  // what the printer reaches, in points from the paper's top-left corner
    QRectF placed;     // the picture, fitted and centred in printable
    double scale = 0;  // points per image pixel

    // Nothing can be printed: no picture or no printable area.
    bool isEmpty() const { return placed.isEmpty(); }
};

// Landscape when the picture is at most as high as it is wide (a square one too).
QPageLayout::Orientation APPrintOrientation(QSize image);

// The picture scaled by the smaller of the two ratios (enlarged too) and centred in the area;
// empty for an empty picture or area.
QRectF APPrintFit(QSize image, const QRectF& area);

// The geometry on a page laid out as given (its orientation and margins are taken as they
// stand): the printable rectangle is the paper less the margins.
APPrintGeometry APPrintGeometryFor(QSize image, const QPageLayout& layout);

// The page layout the rule asks for: the picture's orientation and, as margins, the minimum
// margins the printer needs in that orientation, so nothing is placed where it clips.
QPageLayout APPrintPageLayout(QSize image, QPageLayout layout);

// One strip of picture rows and where it goes.
struct APPrintBand {
    int firstRow = 0;
    int rows = 0;   // the rows drawn, one row of the next band included (hides the seam)
    QRectF target;  // in the same units as the placed rectangle
};

// Strips of at most about maxPixels each (at least one row) that together draw every row of
// the picture into the target; empty for an empty picture or target.
std::vector<APPrintBand> APPrintBands(QSize image, const QRectF& target, qint64 maxPixels);

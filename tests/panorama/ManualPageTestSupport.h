// Places a control point on the manual page as the user does: the pointer moved into an
// overlap on the canvas, then a click, in seam mode.
#pragma once

#include <QTest>
#include <algorithm>

#include "APBlendPolyLine.h"
#include "APManualFineTuneViewController.h"
#include "PPManualImageView.h"
#include "PPManualTool.h"

namespace shelltest {

// A click on seam `seam` at the middle of its path, moved `across` image pixels to the side
// (kept inside the overlap's margin); true when the seam has one more control point.
inline bool clickOnSeam(APManualFineTuneViewController* page, int seam, double across) {
    PPManualTool* tool = page->manualTool();
    const APBlendPolyLine* line = tool ? tool->seams().line(seam) : nullptr;
    if (!line || line->nPts() < 1) return false;
    const size_t before = tool->seams().controlPoints(seam).size();
    const tagPOINT middle = line->pts()[line->nPts() / 2];
    const QRectF rect = tool->seams().rectF(seam);
    const double margin = 8.0;
    QPointF image(static_cast<double>(middle.x) + across, static_cast<double>(middle.y));
    image.setX(std::clamp(image.x(), rect.left() + margin, rect.right() - margin));
    const QPoint view = tool->viewPoint(image + QPointF(0.5, 0.5)).toPoint();
    PPManualImageView* canvas = page->imageView();
    QTest::mouseMove(canvas, view - QPoint(1, 0));
    QTest::mouseMove(canvas, view);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, view);
    return tool->seams().controlPoints(seam).size() == before + 1;
}

}  // namespace shelltest

/*
 * Pans a zoomed picture by way of PPMoveTool and picks the pointer's shape. Presses, releases and
 * moves go to the base class first, so clicking() is current when the view is invalidated and
 * cursor() is asked.
 */
#include "PPZoomTool.h"

#include "PPImageView.h"

bool PPZoomTool::isInHudWindowRect(QPointF p) const {
    // The area counts y up from the bottom, the point counts it down. With a height of 600, y 20
    // and area height 100, points from 480 to 580 are inside, edges included.
    const double h = view() != nullptr ? view()->height() : 0.0;
    const QRectF& r = hudWindowRect_;
    const bool outside = p.x() < r.x() || p.x() > r.x() + r.width() ||
                         p.y() < h - r.y() - r.height() || p.y() > h - r.y();
    return !outside;
}

void PPZoomTool::mouseDownAt(QPointF point) {
    PPMoveTool::mouseDownAt(point);
    if (view() != nullptr) view()->invalidate();
}

void PPZoomTool::mouseUpAt(QPointF point) {
    PPMoveTool::mouseUpAt(point);
    if (view() != nullptr) view()->invalidate();
}

void PPZoomTool::mouseMovedTo(QPointF point, QPointF movement) {
    PPMoveTool::mouseMovedTo(point, movement);
    // Outside the window the in-button flag can't hold; left set, it would keep cursor() on the
    // arrow.
    if (!isInHudWindowRect(point)) setBInButton(false);
    if (clicking() && view() != nullptr) view()->invalidate();
}

void PPZoomTool::mouseDraggedTo(QPointF point, QPointF movement) {
    if (clicking()) PPMoveTool::mouseDraggedTo(point, movement);
}

std::optional<QCursor> PPZoomTool::cursor() const {
    if (view() == nullptr) return QCursor(Qt::ArrowCursor);
    // Compared as the canvas keeps its fit factor, in single precision.
    const bool zoomedAway = static_cast<float>(view()->zoomValue()) != view()->getSlideMinValue();
    // A running drag is tested first, so the closed hand stays even with the in-button flag set.
    if (clicking() && zoomedAway) return QCursor(Qt::ClosedHandCursor);
    if (zoomedAway && !bInButton()) return QCursor(Qt::OpenHandCursor);
    return QCursor(Qt::ArrowCursor);
}

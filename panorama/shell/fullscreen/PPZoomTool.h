// The flat full-screen view's pan tool: drags the zoomed panorama with the hand and shows the
// arrow at the fit and while the pointer works the heads-up window's buttons.
#pragma once

#include <QRectF>

#include "PPEditingTool.h"

class PPZoomTool : public PPMoveTool {
  public:
    using PPMoveTool::PPMoveTool;

    // The heads-up window's area in the canvas, y up from the canvas's bottom edge.
    QRectF hudWindowRect() const { return hudWindowRect_; }
    void setHudWindowRect(const QRectF& rect) { hudWindowRect_ = rect; }
    // Whether a canvas point (y down) lies inside that area.
    bool isInHudWindowRect(QPointF point) const;

    void mouseDownAt(QPointF point) override;
    void mouseUpAt(QPointF point) override;
    void mouseMovedTo(QPointF point, QPointF movement) override;
    void mouseDraggedTo(QPointF point, QPointF movement) override;
    std::optional<QCursor> cursor() const override;

  private:
    QRectF hudWindowRect_;
};

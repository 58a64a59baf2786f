// The tool of one control-point pane: the three numbered points of the pane's photo, each
// shown as a marker (APImageBox) over the canvas. Dragging a marker moves its point; dragging
// elsewhere pans the photo. Points are image points of the photo: upright pixels, y from the
// top row. The tool knows nothing of the engine beyond the y flip of setAlignPoints.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <vector>

#include "APImageBox.h"
#include "PPEditingTool.h"
#include "StitchEngine.h"

class PPFineTunePointTool : public PPEditingTool {
  public:
    // `pane` is the canvas the tool works on (a PPFineTunePointChildView of the container).
    explicit PPFineTunePointTool(PPImageView* pane);
    ~PPFineTunePointTool() override;

    // Makes the three markers, hidden until points are drawn.
    void loadBox();
    // Stores the photo's upright size; with points, takes the three engine points (y from the
    // bottom row) as image points (x, height - y). Null points keep the stored ones.
    void setAlignPoints(const tagPOINT* points, QSizeF imageSize);
    // The point at `index`, each coordinate truncated toward zero; (0, 0) outside the points.
    tagPOINT getAlignPoints(int index) const;
    tagPOINT getActivePoint(int index) const;
    // Replaces the point at `index` (image coordinates) and redraws; another index changes
    // nothing.
    void setActivePointPos(int index, tagPOINT point);
    // The marker last pressed, -1 for none.
    int getLatestActivePointIndex() const { return latestActivePointIndex_; }

    // The markers' rectangles again from the points and the pane's current mapping.
    void updatePointsRect();
    // area() becomes 1 over a marker, else 0.
    void findAreaForPosition(QPointF p);
    // The first marker containing p, -1 for none.
    int whichRectSel(QPointF p) const;

    int area() const { return area_; }
    bool isPtRectBeDragged() const { return isPtRectBeDragged_; }
    QSizeF imageSize() const { return imageSize_; }
    QPointF lastPoint() const { return lastPoint_; }
    const std::vector<QPointF>& points() const { return pointsArray_; }
    const std::vector<QRectF>& pointsRects() const { return pointsRectArray_; }
    // Marker i, or null.
    APImageBox* box(int i) const;
    int boxCount() const { return static_cast<int>(boxArray_.size()); }

    // PPEditingTool
    void mouseDownAt(QPointF p) override;
    void mouseUpAt(QPointF p) override;
    void mouseMovedTo(QPointF p, QPointF movement) override;
    void mouseDraggedTo(QPointF p, QPointF movement) override;
    std::optional<QCursor> cursor() const override;
    void draw() override;

  private:
    APImageBox* makeBox(int index, const QRectF& frame);
    void propertiesChanged();

    int area_ = 0;
    std::vector<QPointF> pointsArray_;
    std::vector<QRectF> pointsRectArray_;
    std::vector<QPointer<APImageBox>> boxArray_;
    int latestActivePointIndex_ = -1;
    QPointF lastPoint_;
    bool isPtRectBeDragged_ = false;
    QSizeF imageSize_;
};

// The programs' view geometry has y pointing up from the bottom-left corner of the container;
// Qt's points down from the top-left. One conversion serves both directions: flipping twice
// gives the value back.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;

namespace platform {

// y-up to y-down (or back) inside a container of the given height.
QRectF flipRect(const QRectF& rect, double containerHeight);
QPointF flipPoint(const QPointF& point, double containerHeight);
QRect flipRect(const QRect& rect, int containerHeight);
QPoint flipPoint(const QPoint& point, int containerHeight);
// A y-up delta (scroll, drag) as a y-down one.
QPointF flipDelta(const QPointF& delta);

// Places `widget` at a y-up frame inside its parent (the parent's current height; the whole
// frame rounded to integers). Without a parent, the frame is taken as given.
void setFrameYUp(QWidget* widget, const QRectF& frame);
// The widget's frame inside its parent, y-up.
QRectF frameYUp(const QWidget* widget);

}  // namespace platform

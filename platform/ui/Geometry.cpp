/*
 * Converts between y-up and y-down coordinates by mirroring inside a container height, and applies
 * that to widget frames. Child widgets are mirrored in their parent's height; windows and
 * parentless widgets keep their coordinates unflipped, both when set and when read.
 */
#include "Geometry.h"

#include <QWidget>
#include <cmath>

namespace platform {

// The height is subtracted too, because the origin moves to the opposite edge: in a container of
// 100, y 10 with height 20 becomes 70, and 70 becomes 10 again.
QRectF flipRect(const QRectF& rect, double containerHeight) {
    return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(),
                  rect.height());
}

QPointF flipPoint(const QPointF& point, double containerHeight) {
    return QPointF(point.x(), containerHeight - point.y());
}

QRect flipRect(const QRect& rect, int containerHeight) {
    return QRect(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QPoint flipPoint(const QPoint& point, int containerHeight) {
    return QPoint(point.x(), containerHeight - point.y());
}

QPointF flipDelta(const QPointF& delta) {
    return QPointF(delta.x(), -delta.y());
}

void setFrameYUp(QWidget* widget, const QRectF& frame) {
    if (widget == nullptr) return;
    QWidget* parent = widget->parentWidget();
    const QRectF down = parent != nullptr && !widget->isWindow()
                            ? flipRect(frame, static_cast<double>(parent->height()))
                            : frame;
    // Round the edges, not the size, so neighbouring frames still meet.
    const int left = static_cast<int>(std::lround(down.left()));
    const int top = static_cast<int>(std::lround(down.top()));
    // With left 10.4 and width 10.4 the edges become 10 and 21, and a neighbour starting at 20.8
    // also starts at 21.
    const int right = static_cast<int>(std::lround(down.left() + down.width()));
    const int bottom = static_cast<int>(std::lround(down.top() + down.height()));
    widget->setGeometry(left, top, right - left, bottom - top);
}

QRectF frameYUp(const QWidget* widget) {
    if (widget == nullptr) return {};
    const QRectF down(widget->geometry());
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr || widget->isWindow()) return down;
    return flipRect(down, static_cast<double>(parent->height()));
}

}  // namespace platform

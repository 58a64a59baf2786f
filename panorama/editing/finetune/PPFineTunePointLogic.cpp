/*
 * Converts between engine and image points, and decides drags, marker hits and wheel steps,
 * without keeping any state. Both conversions truncate the height the same way, so a
 * whole-numbered point survives the trip there and back.
 */
#include "PPFineTunePointLogic.h"

#include <cmath>

namespace finetune {

QPointF engineToImage(const tagPOINT& p, double height) {
    return QPointF(static_cast<double>(p.x), std::trunc(height) - static_cast<double>(p.y));
}

tagPOINT truncated(QPointF p) {
    return tagPOINT{static_cast<int64_t>(std::trunc(p.x())),
                    static_cast<int64_t>(std::trunc(p.y()))};
}

tagPOINT imageToEngine(QPointF p, double height) {
    // Truncated before the flip, as the order matters: at height 100, y 10.6 becomes 10 and then
    // 90, while flipping first would give 89.4 and then 89.
    const tagPOINT t = truncated(p);
    return tagPOINT{t.x, static_cast<int64_t>(std::trunc(height)) - t.y};
}

bool isTakenByDrag(QPointF imagePoint, QSizeF imageSize) {
    if (!std::isfinite(imagePoint.x()) || !std::isfinite(imagePoint.y())) return false;
    // A point left of 0 or above 0 by less than a pixel truncates to 0: refuse it before that.
    if (imagePoint.x() < 0.0 || imagePoint.y() < 0.0) return false;
    const double w = std::trunc(imageSize.width());
    const double h = std::trunc(imageSize.height());
    if (w < 1.0 || h < 1.0) return false;
    // Nor below the photo's bottom edge, where it would truncate back inside.
    if (imagePoint.y() > h) return false;
    // At height 100, y 1 gives 99 and y 100 gives 0, both accepted; y 0.5 truncates to 0 and gives
    // 100, one past the top row, so it is refused.
    const tagPOINT e = imageToEngine(imagePoint, h);
    return e.x >= 0 && e.x <= static_cast<int64_t>(w) - 1 && e.y >= 0 &&
           e.y <= static_cast<int64_t>(h) - 1;
}

QRectF markerRect(QPointF viewPoint) {
    return QRectF(viewPoint, QSizeF(kMarkerWidth, kMarkerHeight));
}

int whichRect(const std::vector<QRectF>& rects, QPointF p) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return static_cast<int>(i);
    }
    return -1;
}

WheelZoom wheelZoom(double dy, double z, float fit) {
    const double m = static_cast<double>(fit);
    if (dy > 0.0 && z < 2.0) {
        // The last step is shortened to land exactly on the limit: 1.95 goes to 2.0, not 2.05.
        return WheelZoom{WheelZoom::Action::Zoom, z + 0.1 >= 2.0 ? 2.0 : z + 0.1};
    }
    if (dy < 0.0 && z > m) {
        // With a fit of 0.5, zoom 0.7 steps down to about 0.6, but 0.55 would drop below the fit,
        // so the pane is fitted instead.
        if (z - 0.1 > m) return WheelZoom{WheelZoom::Action::Zoom, z - 0.1};
        return WheelZoom{WheelZoom::Action::Fit, 0.0};
    }
    return WheelZoom{};
}

int followingPane(int sender) {
    if (sender == 1) return 2;
    if (sender == 2) return 1;
    return 0;
}

}  // namespace finetune

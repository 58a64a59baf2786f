// The rules of the control-point panes as plain functions: the conversion of the engine's
// points (y from the bottom row) to the panes' image points (y from the top), the range a
// dragged point may take, the marker rectangles and which of them a press hits, the wheel
// zoom of the two panes and which pane follows which.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "StitchEngine.h"

namespace finetune {

// A marker's size in view points; its top-left corner sits on its point.
inline constexpr double kMarkerWidth = 23.0;
inline constexpr double kMarkerHeight = 22.0;
// The points of one photo.
inline constexpr int kPointCount = 3;

// An engine point (y counted from the bottom row) of a photo `height` pixels high as an image
// point (y from the top), and back; height is the photo's upright height truncated.
QPointF engineToImage(const tagPOINT& p, double height);
tagPOINT imageToEngine(QPointF p, double height);
// Each coordinate truncated toward zero.
tagPOINT truncated(QPointF p);

// Whether an image point may be taken by a drag: once truncated and turned into the engine's
// form it must name a pixel of the photo, 0..W-1 across and 0..H-1 up from the bottom (so
// the image y runs 1..H). W and H are the upright size truncated.
bool isTakenByDrag(QPointF imagePoint, QSizeF imageSize);

// The marker rectangle of a point already mapped into view coordinates.
QRectF markerRect(QPointF viewPoint);
// The first rectangle that contains p (edges: left and top in, right and bottom out); -1 when
// none does.
int whichRect(const std::vector<QRectF>& rects, QPointF p);

// One wheel event of the two panes, from the zoom z of pane 1 and its fit zoom.
struct WheelZoom {
    enum class Action { None, Zoom, Fit };
    Action action = Action::None;
    double zoom = 0.0;  // for Zoom
    bool operator==(const WheelZoom&) const = default;
};
// dy > 0 zooms in by 0.1 up to 2.0; dy < 0 zooms out by 0.1 while that stays above the fit,
// else fits; at 2.0, at the fit, or with dy = 0 nothing.
WheelZoom wheelZoom(double dy, double z, float fit);

// Which pane follows a zoom the user made: 2 when pane 1 (`sender` 1) zoomed, 1 when pane 2
// did, 0 (none) for any other sender.
int followingPane(int sender);

}  // namespace finetune

/*
 * Converts points for the tools with the view's matrices, leaving them unchanged when there is no
 * view, and pans by handing each drag movement to the view.
 */
#include "PPEditingTool.h"

#include "PPImageView.h"

QPointF PPEditingTool::imagePoint(QPointF viewPoint) const {
    return view_ != nullptr ? PP_TransformPoint(view_->viewToImageTransformMatrix(), viewPoint)
                            : viewPoint;
}

QPointF PPEditingTool::viewPoint(QPointF imagePoint) const {
    return view_ != nullptr ? PP_TransformPoint(view_->imageToViewTransformMatrix(), imagePoint)
                            : imagePoint;
}

void PPMoveTool::mouseDraggedTo(QPointF, QPointF movement) {
    if (view() != nullptr) view()->moveFocusDelta(movement);
}

std::optional<QCursor> PPMoveTool::cursor() const {
    // clicking() is set at the press, so the hand closes before the pointer moves.
    return QCursor(clicking() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

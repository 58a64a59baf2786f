/*
 * Keeps a pane's control points in image pixels and derives what is shown from them:
 * updatePointsRect maps the points through the view's current matrix to marker rectangles, draw
 * puts the marker widgets on those rectangles, and hit tests read the same rectangles. A press
 * picks a marker and starts its drag, drag steps move the point or pan the photo, and the release
 * ends the drag. Index i means the same point in the points and in the rectangles. The rectangles
 * are a cache, so they must be rebuilt after the points or the mapping change and before a hit
 * test.
 */
#include "PPFineTunePointTool.h"

#include "APCustomCurror.h"
#include "PPFineTunePointLogic.h"
#include "PPFineTunePointView.h"
#include "PPImageView.h"

PPFineTunePointTool::PPFineTunePointTool(PPImageView* pane) : PPEditingTool(pane) {}

PPFineTunePointTool::~PPFineTunePointTool() {
    // A marker already destroyed elsewhere reads as null through its QPointer, and deleting null
    // does nothing, so no marker is freed twice.
    for (const QPointer<APImageBox>& b : boxArray_) delete b.data();
}

APImageBox* PPFineTunePointTool::makeBox(int index, const QRectF& frame) {
    if (view() == nullptr) return nullptr;
    auto* b = new APImageBox(view());
    b->setMarker(index + 1);
    b->setGeometry(frame.toRect());
    b->hide();
    boxArray_.emplace_back(b);
    return b;
}

APImageBox* PPFineTunePointTool::box(int i) const {
    if (i < 0 || i >= boxCount()) return nullptr;
    return boxArray_[static_cast<std::size_t>(i)].data();
}

void PPFineTunePointTool::loadBox() {
    while (boxCount() < finetune::kPointCount) makeBox(boxCount(), QRectF());
}

void PPFineTunePointTool::setAlignPoints(const tagPOINT* points, QSizeF imageSize) {
    imageSize_ = imageSize;
    if (points != nullptr) {
        pointsArray_.clear();
        // The array must hold at least kPointCount points; its length cannot be checked here.
        for (int i = 0; i < finetune::kPointCount; ++i)
            pointsArray_.push_back(finetune::engineToImage(points[i], imageSize.height()));
    }
    // Rebuilt at once, so that a hit test before the next frame already sees the new points.
    updatePointsRect();
    // The markers move in the next frame.
    if (view() != nullptr) view()->invalidate();
}

tagPOINT PPFineTunePointTool::getAlignPoints(int index) const {
    if (index < 0 || index >= static_cast<int>(pointsArray_.size())) return tagPOINT{0, 0};
    return finetune::truncated(pointsArray_[static_cast<std::size_t>(index)]);
}

tagPOINT PPFineTunePointTool::getActivePoint(int index) const {
    return getAlignPoints(index);
}

void PPFineTunePointTool::setActivePointPos(int index, tagPOINT point) {
    if (index < 0 || index >= static_cast<int>(pointsArray_.size())) return;
    // Stored as given, without the isTakenByDrag test that a dragged point has to pass.
    pointsArray_[static_cast<std::size_t>(index)] =
        QPointF(static_cast<double>(point.x), static_cast<double>(point.y));
    if (view() != nullptr) view()->invalidate();
}

void PPFineTunePointTool::updatePointsRect() {
    pointsRectArray_.clear();
    const PP_Matrix m = view() != nullptr ? view()->imageToViewTransformMatrix() : PP_Matrix{};
    for (const QPointF& p : pointsArray_)
        pointsRectArray_.push_back(finetune::markerRect(PP_TransformPoint(m, p)));
}

void PPFineTunePointTool::findAreaForPosition(QPointF p) {
    area_ = whichRectSel(p) != -1 ? 1 : 0;
}

int PPFineTunePointTool::whichRectSel(QPointF p) const {
    return finetune::whichRect(pointsRectArray_, p);
}

void PPFineTunePointTool::propertiesChanged() {
    if (view() != nullptr && view()->image() != nullptr)
        view()->image()->triggerPropertyChangeAction();
}

void PPFineTunePointTool::mouseDownAt(QPointF p) {
    PPEditingTool::mouseDownAt(p);
    lastPoint_ = p;
    if (view() != nullptr) {
        if (auto* container = qobject_cast<PPFineTunePointView*>(view()->parentWidget())) {
            // These names are set in the constructor of PPFineTunePointView; a name changed in one
            // place alone would stop the active pane from following the press.
            if (view()->objectName() == QLatin1String("childleft"))
                container->setNActiveChildView(1);
            if (view()->objectName() == QLatin1String("childright"))
                container->setNActiveChildView(2);
        }
    }
    // The rectangles of the pane as it is now, not as it was last drawn.
    updatePointsRect();
    // A press beside the markers stores -1 and so clears the earlier choice. The release leaves
    // the index alone, so the last pressed marker can still be asked for afterwards.
    latestActivePointIndex_ = whichRectSel(p);
    if (latestActivePointIndex_ != -1) isPtRectBeDragged_ = true;
    findAreaForPosition(p);
    propertiesChanged();
}

// Adds the pointer's step, measured in image pixels, to the point instead of placing the point
// under the pointer, so a marker grabbed off its centre does not jump. With the photo shown at
// twice its size, a step of 10 in the view moves the point by 5 pixels.
void PPFineTunePointTool::mouseDraggedTo(QPointF p, QPointF movement) {
    const QPointF a = imagePoint(lastPoint_);
    const QPointF b = imagePoint(p);
    // Advances even when the step is refused below, so the next event measures just its own step.
    lastPoint_ = p;
    const int i = latestActivePointIndex_;
    if (isPtRectBeDragged_ && i >= 0 && i < static_cast<int>(pointsArray_.size())) {
        const QPointF moved = pointsArray_[static_cast<std::size_t>(i)] + (b - a);
        if (finetune::isTakenByDrag(moved, imageSize_)) {
            pointsArray_[static_cast<std::size_t>(i)] = moved;
            draw();
        }
    }
    if (clicking() && area_ == 0 && view() != nullptr) {
        view()->moveFocusDelta(movement);
        propertiesChanged();
    }
}

void PPFineTunePointTool::mouseUpAt(QPointF p) {
    PPEditingTool::mouseUpAt(p);
    isPtRectBeDragged_ = false;
    area_ = 0;
    findAreaForPosition(p);
    if (view() != nullptr) view()->invalidate();
    propertiesChanged();
}

void PPFineTunePointTool::mouseMovedTo(QPointF p, QPointF) {
    const int before = area_;
    findAreaForPosition(p);
    // Crossing a marker's edge asks for a redraw; moves that stay on one side of it do not.
    if (area_ != before && view() != nullptr) view()->invalidate();
}

std::optional<QCursor> PPFineTunePointTool::cursor() const {
    if (area_ == 1) return APCustomCurror::crossCursor();
    if (view() == nullptr) return QCursor(Qt::ArrowCursor);
    const double z = view()->zoomValue();
    const double fit = static_cast<double>(view()->getSlideMinValue());
    if (clicking() && z != fit) return QCursor(Qt::ClosedHandCursor);
    if (!clicking() && z > fit) return QCursor(Qt::OpenHandCursor);
    return QCursor(Qt::ArrowCursor);
}

void PPFineTunePointTool::draw() {
    updatePointsRect();
    // An empty pane shows no markers: without a photo they would all sit in its corner.
    const bool shown =
        view() != nullptr && view()->image() != nullptr && view()->image()->width() > 0;
    for (int i = 0; i < static_cast<int>(pointsRectArray_.size()); ++i) {
        const QRectF& r = pointsRectArray_[static_cast<std::size_t>(i)];
        APImageBox* b = box(i);
        if (b == nullptr) b = makeBox(i, r);
        if (b == nullptr) continue;
        // Widget geometry is in whole pixels, so the rectangle is rounded first; a marker that has
        // not moved then compares equal and is left alone.
        const QRect frame(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
        if (b->geometry() != frame) b->setGeometry(frame);
        if (b->isVisible() != shown) {
            b->setVisible(shown);
            // Raised just when it turns visible, so ordinary redraws do not restack the markers.
            if (shown) b->raise();
        }
    }
}

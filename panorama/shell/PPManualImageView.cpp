/*
 * Turns wheel movement into zoom steps for one canvas. wheelEvent collects the wheel's angle into
 * whole steps, wheelStep decides each one from plain numbers, and applyWheelStep carries it out,
 * so several steps in one event each start from the zoom the last one left.
 */
#include "PPManualImageView.h"

#include <QWheelEvent>
#include <cstdlib>

namespace {
constexpr double kWheelStep = 0.1;
}

PPManualImageView::PPManualImageView(QWidget* parent) : PPImageView(parent) {}

PPManualImageView::WheelStep PPManualImageView::wheelStep(double z, float m, float dy) {
    const double most = PPCanvasGeometry::kMaximumZoom;
    if (dy > 0 && z <= most) {
        // Going up from 1.95 gives 2.05, which is cut to 2.0. Going down from 0.35 with a fit of
        // 0.3 gives 0.25, which becomes a return to the fit.
        const double up = z + kWheelStep;
        return {WheelStep::Zoom, up >= most ? most : up};
    }
    if (dy < 0 && z >= m) {
        const double down = z - kWheelStep;
        if (down > m) return {WheelStep::Zoom, down};
        return {WheelStep::Fit, 0.0};
    }
    return {};
}

void PPManualImageView::applyWheelStep(float dy) {
    const WheelStep step = wheelStep(zoomValue(), slideMin(), dy);
    if (step.kind == WheelStep::Zoom) {
        zoom(step.zoom);
    } else if (step.kind == WheelStep::Fit) {
        zoomToFit();
    }
}

void PPManualImageView::wheelEvent(QWheelEvent* event) {
    const int steps = wheel_.add(event->angleDelta().y());
    for (int i = 0; i < std::abs(steps); ++i) applyWheelStep(steps > 0 ? 1.0f : -1.0f);
    // The page around the canvas sees the wheel too; no zoom notice, unlike the base canvas.
    event->ignore();
}

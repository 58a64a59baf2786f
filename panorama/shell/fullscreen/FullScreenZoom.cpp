/*
 * Plain arithmetic without state: turns the fit factor and a zoom into the next step or the button
 * states.
 */
#include "FullScreenZoom.h"

namespace FullScreenZoom {

float step(float zoomMin) {
    return (kMaximumZoom - zoomMin) / 10.0f;
}

FullScreenZoomStep zoomIn(float currentValue, float zoomMin) {
    FullScreenZoomStep s;
    s.zoomValue = currentValue + step(zoomMin);
    // With zoomMin 0.5 a step is 0.15: from 1.9 the aim is 2.05 and the zoom 2.0.
    s.zoom = s.zoomValue >= kMaximumZoom ? kMaximumZoom : s.zoomValue;
    return s;
}

FullScreenZoomStep zoomOut(float currentValue, float zoomMin) {
    FullScreenZoomStep s;
    s.zoomValue = currentValue - step(zoomMin);
    s.toFit = zoomMin >= s.zoomValue;
    s.zoom = s.toFit ? zoomMin : s.zoomValue;
    return s;
}

FullScreenZoomButtons buttons(float zoomMin, double canvasZoom) {
    // Narrowed first, so both limits are compared in the precision they are kept in.
    const auto z = static_cast<float>(canvasZoom);
    return {z<kMaximumZoom, z> zoomMin};
}

}  // namespace FullScreenZoom

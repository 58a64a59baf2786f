// The flat full-screen view's zoom steps and the state of the heads-up zoom buttons, apart
// from any widget. Zooms are in single precision, as the viewer keeps them.
#pragma once

struct FullScreenZoomStep {
    float zoomValue = 0.0f;  // what the step aims at
    bool toFit = false;      // zoom the canvas to fit
    float zoom = 0.0f;       // otherwise the zoom to set
};

struct FullScreenZoomButtons {
    bool zoomIn = false;
    bool zoomOut = false;
};

namespace FullScreenZoom {

inline constexpr float kMaximumZoom = 2.0f;

// A tenth of the span from the fit factor to the largest zoom.
float step(float zoomMin);
// One step in from `currentValue`; reaching or passing the largest zoom lands on it exactly.
FullScreenZoomStep zoomIn(float currentValue, float zoomMin);
// One step out; reaching or passing the fit factor fits.
FullScreenZoomStep zoomOut(float currentValue, float zoomMin);
// The buttons for the canvas's zoom now, whatever zoomed it: Zoom In below the largest zoom,
// Zoom Out above the fit factor.
FullScreenZoomButtons buttons(float zoomMin, double canvasZoom);

}  // namespace FullScreenZoom

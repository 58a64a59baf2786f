// Which of the main window's commands are enabled, from the state they depend on.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "APTypes.h"

enum class APMenuAction {
    New,
    Import,
    Save,
    Print,
    FullScreen,
    FitActual,
    FitIn,
    ZoomIn,
    ZoomOut,
    About,
    Help,
    FAQ,
    Support,
};
inline constexpr int kAPMenuActionCount = static_cast<int>(APMenuAction::Support) + 1;

struct APMenuState {
    APPage page = APPage::Wizard;
    bool fullScreen = false;      // the full-screen viewer is open
    bool fullScreenMenu = false;  // a result can be shown
    bool saveMenu = false;        // the save manager allows Save and Print
    // A cover (stitching window, wait window) lies over the pages: nothing that touches the
    // engine or the result may start until it has gone.
    bool coverShown = false;
    // The zoom states of the page on top; all off while its controller has none.
    bool zoomActual = false, zoomFit = false, zoomIn = false, zoomOut = false;
    // The canvas of the manual or control-point page on top: its zoom and its fit factor.
    bool hasCanvas = false;
    double canvasZoom = 0.0;
    float canvasSlideMin = 0.0f;
};

bool APMenuEnabled(APMenuAction action, const APMenuState& state);

// What the View menu reads of and does to the canvas of the manual or the control-point page.
struct APPageCanvas {
    double zoomValue = 0.0;
    float slideMin = 0.0f;
    std::function<void(double)> zoom;
    std::function<void()> zoomToFit;
    std::function<void()> zoomToActual;
};

// Any view with zoomValue, slideMin, zoom, zoomToFit and zoomToActual; the view must outlive
// the calls.
template <class View>
APPageCanvas APCanvasOf(View& view) {
    return {static_cast<double>(view.zoomValue()), static_cast<float>(view.slideMin()),
            [&view](double z) { view.zoom(z); }, [&view] { view.zoomToFit(); },
            [&view] { view.zoomToActual(); }};
}

// The View menu's Zoom In and Zoom Out on such a canvas, from its zoom z and fit factor.
struct APCanvasStep {
    enum class Kind { None, Zoom, Fit };
    Kind kind = Kind::None;
    double zoom = 0.0;  // for Kind::Zoom
};
// Nothing above 2.0; else z x 1.2, at most 2.0.
APCanvasStep APCanvasStepIn(double z);
// Nothing below the fit factor; else z x 0.8, or the fit when that would pass it.
APCanvasStep APCanvasStepOut(double z, float slideMin);
// Carries a step out on the canvas.
void APApplyCanvasStep(const APCanvasStep& step, const APPageCanvas& canvas);

// Takes a page's zoom state dictionary ("ZOOM_1_1_KEY", "ZOOM_FIT_IN_KEY", "ZOOM_IN_KEY",
// "ZOOM_OUT_KEY"; a missing key reads as off) into the menu state.
void APSetZoomState(APMenuState& state, const std::map<std::string, bool>& zoomStatus);

/*
 * Decides from a snapshot of page, zoom and save state which commands are enabled, and works out
 * the zoom steps of the page canvases. APSetZoomState fills the flags viewEnabled reads on the
 * result and colour pages; the manual and control-point pages go by canvas zoom and fit factor.
 * The step functions only compute, and APApplyCanvasStep acts.
 */
#include "APMenuValidation.h"

#include "IIZoomMachine.h"

namespace {

constexpr double kCanvasMaxZoom = 2.0;

// The View commands on the result and colour pages (their zoom states) and on the correction
// pages (their canvas).
bool viewEnabled(APMenuAction action, const APMenuState& s) {
    const bool statePage = s.page == APPage::Editing || s.page == APPage::Enhancement;
    const bool canvasPage = s.page == APPage::ManualFineTune || s.page == APPage::FineTunePoint;
    const double z = s.canvasZoom;
    const double fit = static_cast<double>(s.canvasSlideMin);
    // Without a canvas the zoom may still be its default 0.0, which differs from 1.0 and would
    // enable FitActual with nothing to act on.
    if (canvasPage && !s.hasCanvas) return false;
    switch (action) {
        case APMenuAction::FitActual:
            return statePage ? s.zoomActual : canvasPage && z != 1.0;
        case APMenuAction::FitIn:
            return statePage ? s.zoomFit : canvasPage && z != fit;
        case APMenuAction::ZoomIn:
            return statePage ? s.zoomIn : canvasPage && z < kCanvasMaxZoom;
        case APMenuAction::ZoomOut:
            return statePage ? s.zoomOut : canvasPage && z > fit;
        default:
            return false;
    }
}

}  // namespace

bool APMenuEnabled(APMenuAction action, const APMenuState& s) {
    switch (action) {
        case APMenuAction::Help:
        case APMenuAction::FAQ:
        case APMenuAction::Support:
            return true;
        case APMenuAction::About:
            return !s.fullScreen;
        default:
            break;
    }
    // Placed after the first switch, so Help, FAQ, Support and About stay usable under a cover
    // while everything below is off.
    if (s.coverShown) return false;
    switch (action) {
        case APMenuAction::Save:
        case APMenuAction::Print:
            return !s.fullScreen && s.saveMenu;
        case APMenuAction::New:
            // Its save question is a sheet on the main window: never behind the viewer.
            return !s.fullScreen && (s.page == APPage::Editing || s.page == APPage::Enhancement) &&
                   s.fullScreenMenu;
        case APMenuAction::FullScreen:
            return !s.fullScreen && s.fullScreenMenu;
        case APMenuAction::Import:
            return !s.fullScreen && (s.page == APPage::Wizard || s.page == APPage::MediaSelection);
        case APMenuAction::FitActual:
        case APMenuAction::FitIn:
            return !s.fullScreen && viewEnabled(action, s);
        case APMenuAction::ZoomIn:
        case APMenuAction::ZoomOut:
            // The viewer's heads-up window takes them, whatever page lies underneath.
            return s.fullScreen || viewEnabled(action, s);
        default:
            return false;
    }
}

void APSetZoomState(APMenuState& state, const std::map<std::string, bool>& zoomStatus) {
    const auto read = [&zoomStatus](const char* key) {
        const auto it = zoomStatus.find(key);
        return it != zoomStatus.end() && it->second;
    };
    state.zoomActual = read(IIZoomMachine::kActualKey);
    state.zoomFit = read(IIZoomMachine::kFitKey);
    state.zoomIn = read(IIZoomMachine::kZoomInKey);
    state.zoomOut = read(IIZoomMachine::kZoomOutKey);
}

// From 1.8 the product is 2.16, so the step is cut to 2.0; at exactly 2.0 it is still a Zoom step,
// to 2.0 again.
APCanvasStep APCanvasStepIn(double z) {
    if (z > kCanvasMaxZoom) return {};
    const double next = z * 1.2;
    return {APCanvasStep::Kind::Zoom, next > kCanvasMaxZoom ? kCanvasMaxZoom : next};
}

// With a fit of 0.5, a zoom of 1.0 steps to 0.8, while 0.6 would give 0.48 and so becomes a Fit
// step.
APCanvasStep APCanvasStepOut(double z, float slideMin) {
    const double fit = static_cast<double>(slideMin);
    if (z < fit) return {};
    const double next = z * 0.8;
    if (next >= fit) return {APCanvasStep::Kind::Zoom, next};
    return {APCanvasStep::Kind::Fit, fit};
}

// An empty callback is skipped, since calling an empty std::function throws; a None step does
// nothing.
void APApplyCanvasStep(const APCanvasStep& step, const APPageCanvas& canvas) {
    if (step.kind == APCanvasStep::Kind::Zoom && canvas.zoom) canvas.zoom(step.zoom);
    if (step.kind == APCanvasStep::Kind::Fit && canvas.zoomToFit) canvas.zoomToFit();
}

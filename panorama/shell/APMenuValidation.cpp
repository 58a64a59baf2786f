#include "APMenuValidation.h"

#include "IIZoomMachine.h"

bool APMenuEnabled(APMenuAction action, const APMenuState& s) {
    const bool imagePage = s.page == APPage::Editing || s.page == APPage::Enhancement ||
                           s.page == APPage::ManualFineTune || s.page == APPage::FineTunePoint;
    switch (action) {
        case APMenuAction::Help:
            return true;
        case APMenuAction::About:
            return !s.fullScreen;
        default:
            break;
    }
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
            return !s.fullScreen && imagePage && s.zoomActual;
        case APMenuAction::FitIn:
            return !s.fullScreen && imagePage && s.zoomFit;
        case APMenuAction::ZoomIn:
            return s.fullScreen || (imagePage && s.zoomIn);
        case APMenuAction::ZoomOut:
            return s.fullScreen || (imagePage && s.zoomOut);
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

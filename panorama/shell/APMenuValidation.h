// Which of the main window's commands are enabled, from the state they depend on.
#pragma once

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
};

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
};

bool APMenuEnabled(APMenuAction action, const APMenuState& state);

// Takes a page's zoom state dictionary ("ZOOM_1_1_KEY", "ZOOM_FIT_IN_KEY", "ZOOM_IN_KEY",
// "ZOOM_OUT_KEY"; a missing key reads as off) into the menu state.
void APSetZoomState(APMenuState& state, const std::map<std::string, bool>& zoomStatus);

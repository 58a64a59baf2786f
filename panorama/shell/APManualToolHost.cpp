/*
 * Passes the seam tool's calls on to the main window or to the page. The window is looked up on
 * every call, so without one the queries give null or an empty list and a picked pair is dropped.
 */
#include "APManualToolHost.h"

#include "APManualFineTuneViewController.h"
#include "ZQVWindowController.h"

APManualToolHost::APManualToolHost(APManualFineTuneViewController& page) : page_(page) {}

ZQVWindowController* APManualToolHost::window() {
    return ZQVWindowController::getInstance();
}

APPhotoStitchingEngine* APManualToolHost::stitchEngine() const {
    ZQVWindowController* w = window();
    return w ? w->stitchEngine() : nullptr;
}

QStringList APManualToolHost::stitchPhotos() const {
    ZQVWindowController* w = window();
    return w ? w->stitchPhotosArray() : QStringList();
}

void APManualToolHost::openFineTunePair(const PPFineTunePairRequest& request) {
    if (ZQVWindowController* w = window()) w->openFineTunePair(request);
}

void APManualToolHost::setRestoreEnabled(bool enabled) {
    page_.setRestoreEnabled(enabled);
}

// The page hears of the edit even without a window, so its session still counts as changed.
void APManualToolHost::panoramaEdited() {
    // Marked unsaved at once: quitting from the page must ask.
    if (ZQVWindowController* w = window()) w->pageSwitcher().panoramaEdited();
    page_.panoramaEdited();
}

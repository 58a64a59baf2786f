/*
 * Passes the colour page's requests on to the shared panorama store, the shared save manager and
 * the main window, keeping no state of its own but the callback of a save that still waits for its
 * answer.
 */
#include "APEnhancementHost.h"

#include <QTimer>

#include "APPanoramaData.h"
#include "ZQVWindowController.h"

APEnhancementHost::APEnhancementHost(ZQVWindowController& window) : window_(window) {}

QImage APEnhancementHost::resultBitmapRep() {
    const QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep();
    return result ? *result : QImage();
}

void APEnhancementHost::setResultBitmapRep(const QImage& bitmap) {
    APPanoramaData::sharedAPPanoramaData().setResultBitmapRep(bitmap);
}

bool APEnhancementHost::isNeedSave() const {
    return APSaveManager::sharedAPSaveManager().isNeedSave();
}

void APEnhancementHost::setIsNeedSave(bool value) {
    APSaveManager::sharedAPSaveManager().setIsNeedSave(value);
}

void APEnhancementHost::savePotoFile(const QImage& bitmap) {
    APSaveManager::sharedAPSaveManager().savePotoFile(bitmap, &window_, false);
}

void APEnhancementHost::savePhoto(const QImage& bitmap, std::function<void(int64_t)> done) {
    // Stored before the manager is called, so an answer given from inside savePhoto still finds
    // it. There is one slot: a second call replaces a callback still waiting.
    pending_ = std::move(done);
    APSaveManager::sharedAPSaveManager().savePhoto(bitmap, &window_, this);
}

void APEnhancementHost::didFinishSaved(int64_t result) {
    // Once: a later answer belongs to another question.
    std::function<void(int64_t)> done = std::move(pending_);
    // A moved-from std::function has no defined content, hence the explicit null. It is set before
    // the call, so done may start another savePhoto without losing the new callback.
    pending_ = nullptr;
    if (done) done(result);
}

void APEnhancementHost::windowControllerFinished(int64_t code) {
    window_.windowController(nullptr, code);
}

void APEnhancementHost::closeEnhancementView() {
    // The page may be asking from inside its own handler; the switch drops it deferred.
    window_.closeEnhancementView();
}

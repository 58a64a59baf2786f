#include "AppDelegate.h"

#include <QCoreApplication>

#include "APPanoramaData.h"
#include "ModalLoop.h"
#include "ZQVWindowController.h"

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    terminator_ = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
}

void AppDelegate::setWindowController(ZQVWindowController* controller) {
    if (windowController_) disconnect(windowController_, nullptr, this, nullptr);
    windowController_ = controller;
    if (controller)
        connect(controller, &ZQVWindowController::terminateRequested, this,
                &AppDelegate::terminate);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (!windowController_) return;
    windowController_->show();
    windowController_->raise();
    windowController_->activateWindow();
}

void AppDelegate::openFiles(const QStringList& paths) {
    if (!windowController_) return;
    applicationDidFinishLaunching();
    if (!paths.isEmpty()) windowController_->importFilesArray(paths);
}

void AppDelegate::terminate() {
    // A second Quit while the question (its own or New's) is up asks nothing more.
    if (pending_ != Pending::None || APSaveManager::sharedAPSaveManager().isBusy()) return;
    if (!windowController_ || !windowController_->isNeedToSave()) {
        terminateNow();
        return;
    }
    pending_ = Pending::Quit;
    APSaveManager::sharedAPSaveManager().savePhoto(
        APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), windowController_, this);
}

void AppDelegate::didFinishSaved(int64_t result) {
    const Pending pending = pending_;
    pending_ = Pending::None;
    if (pending == Pending::Logout) {
        logoutAnswer_ = result;
        if (logoutLoop_) logoutLoop_->stop();
        return;
    }
    if (pending != Pending::Quit) return;
    if (result == APSaveNotSaved || result == APSaveWritten) terminateNow();
}

bool AppDelegate::commitData(bool allowsInteraction) {
    if (!windowController_ || !windowController_->isNeedToSave()) return true;
    // Nobody can be asked: keep the session rather than lose the panorama without a word.
    if (!allowsInteraction || pending_ != Pending::None ||
        APSaveManager::sharedAPSaveManager().isBusy())
        return false;
    pending_ = Pending::Logout;
    logoutAnswer_ = 0;
    // The session manager wants the answer before this returns.
    platform::ModalLoop loop;
    logoutLoop_ = &loop;
    APSaveManager::sharedAPSaveManager().savePhoto(
        APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), windowController_, this);
    loop.run();
    logoutLoop_ = nullptr;
    return logoutAnswer_ == APSaveNotSaved || logoutAnswer_ == APSaveWritten;
}

void AppDelegate::terminateNow() {
    // The stitch worker goes first: nothing may call into the window once it is destroyed.
    if (windowController_) windowController_->stopStitching();
    if (terminator_) terminator_();
}

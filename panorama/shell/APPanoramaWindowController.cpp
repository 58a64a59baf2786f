#include "APPanoramaWindowController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "APStitchWorker.h"
#include "IIContentOverlay.h"
#include "ZQVWindowController.h"

APPanoramaWindowController::APPanoramaWindowController(QObject* parent) : QObject(parent) {}

APPanoramaWindowController::~APPanoramaWindowController() {
    // The cover lives in the main window; it goes with this controller.
    if (overlay_) overlay_->deleteLater();
}

void APPanoramaWindowController::setDelegate(ZQVWindowController* delegate) {
    delegate_ = delegate;
}

ZQVWindowController* APPanoramaWindowController::delegate() const {
    return delegate_;
}

void APPanoramaWindowController::showOver(QWidget* mainWindow) {
    if (!overlay_) {
        overlay_ = new IIContentOverlay();
        overlay_->setObjectName("APPanoramaWindow");
        // Black at 0.8 over the pages.
        overlay_->setCoverColor(QColor::fromRgbF(0, 0, 0, 0.8f));
        auto* panel = new QWidget();
        auto* layout = new QVBoxLayout(panel);
        progressLabel_ = new QLabel(panel);
        progressLabel_->setAlignment(Qt::AlignCenter);
        progressLabel_->setStyleSheet("color: #d8d8d8; font-size: 22px; font-weight: 600;");
        layout->addWidget(progressLabel_);
        overlay_->setPanel(panel);
        overlay_->installEventFilter(this);
        panel->installEventFilter(this);
    }
    overlay_->attach(mainWindow);
    overlay_->show();
    overlay_->raise();
}

void APPanoramaWindowController::close() {
    if (!overlay_) return;
    overlay_->detach();
    overlay_->hide();
}

bool APPanoramaWindowController::isOpen() const {
    return overlay_ && overlay_->isAttached() && overlay_->isVisible();
}

void APPanoramaWindowController::cancelStitching() {
    cancelled_ = true;
    if (worker_) worker_->cancelStitching();
}

void APPanoramaWindowController::viewControllerFinished(int64_t code) {
    if (delegate_) delegate_->windowController(this, code);
}

bool APPanoramaWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelStitching();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Runs one stitch at a time behind a cover on the main window and turns its outcome into a result
 * code for the delegate. showOver() has to come before stitch(), which needs the cover's panel to
 * hold the progress page. The run reports percentages to that page and its outcome to
 * stitchEnded(), which waits for the worker, dismisses the page and informs the delegate.
 * Cancelling is just a request: the page stays up until the outcome arrives.
 */
#include "APPanoramaWindowController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "APPanoramaViewController.h"
#include "APStitchWorker.h"
#include "Alerts.h"
#include "IIContentOverlay.h"
#include "Strings.h"
#include "ZQVWindowController.h"

APPanoramaWindowController::APPanoramaWindowController(QObject* parent) : QObject(parent) {}

APPanoramaWindowController::~APPanoramaWindowController() {
    // The worker posts to this window: it ends before the window does.
    if (worker_) {
        // The cancel comes first, or the wait could last for the rest of the stitch.
        worker_->cancelStitching();
        worker_->waitForFinished();
    }
    // The cover lives in the main window; it goes with this controller.
    if (overlay_) overlay_->deleteLater();
}

void APPanoramaWindowController::setDelegate(ZQVWindowController* delegate) {
    delegate_ = delegate;
}

ZQVWindowController* APPanoramaWindowController::delegate() const {
    return delegate_;
}

// The cover is built on the first call and kept by close(), so later calls just attach and show it
// again.
void APPanoramaWindowController::showOver(QWidget* mainWindow) {
    if (!overlay_) {
        overlay_ = new IIContentOverlay();
        overlay_->setObjectName("APPanoramaWindow");
        // Black at 0.8 over the pages.
        overlay_->setCoverColor(QColor::fromRgbF(0, 0, 0, 0.8f));
        // The progress page goes on this panel when the stitch starts.
        auto* panel = new QWidget();
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        overlay_->setPanel(panel);
        // Both the cover and its panel are watched, so Escape is caught whichever of the two
        // receives the key.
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

void APPanoramaWindowController::stitch(const QStringList& photos, int engineStyle,
                                        APStitchRun::WorkerObserver observer) {
    // A second request during a running stitch is ignored and leaves the current page and worker
    // as they are.
    if (worker_ && worker_->isRunning()) return;
    cancelled_ = false;
    if (!overlay_ || !overlay_->panel()) return;
    // A page left from an earlier stitch hides at once but is deleted later, so the new page is a
    // separate object.
    if (panoramaViewController_) panoramaViewController_->dismiss();
    panoramaViewController_ = new APPanoramaViewController(overlay_->panel());
    overlay_->panel()->layout()->addWidget(panoramaViewController_);
    connect(panoramaViewController_, &APPanoramaViewController::cancelRequested, this,
            &APPanoramaWindowController::cancelStitching);
    panoramaViewController_->startShowing();
    // Centred at its new size.
    QWidget* panel = overlay_->panel();
    panel->adjustSize();
    overlay_->setPanel(panel);

    // The callbacks hold guarded pointers, since the page or this window may be gone when a posted
    // percentage or outcome arrives.
    QPointer<APPanoramaViewController> view = panoramaViewController_;
    QPointer<APPanoramaWindowController> self(this);
    auto run = std::make_shared<APStitchRun>(
        photos, engineStyle, this,
        [view](int percent) {
            if (view) view->setProgress(percent);
        },
        [self](APStitchOutcome outcome) {
            if (self) self->stitchEnded(std::move(outcome));
        });
    // The observer is handed over before start(), so it is in place when the worker begins.
    run->setWorkerObserver(std::move(observer));
    worker_ = run;
    run->start();
}

// Branches on the outcome's kind, not on cancelled_: a stitch that succeeded despite a late cancel
// request still counts as a success.
void APPanoramaWindowController::stitchEnded(APStitchOutcome outcome) {
    // The worker posted this as its last act: it is gone or about to be.
    if (worker_) worker_->waitForFinished();
    // The view may have sent the cancel from one of its own signals: it goes later.
    if (panoramaViewController_) {
        if (outcome.kind == APStitchOutcome::Kind::Succeeded)
            panoramaViewController_->setProgress(100);
        panoramaViewController_->dismiss();
    }
    switch (outcome.kind) {
        case APStitchOutcome::Kind::Succeeded:
            // The delegate gets the outcome before the code, so it already has the panorama when
            // it handles APFinishEdit.
            if (delegate_) delegate_->stitchSucceeded(std::move(outcome));
            viewControllerFinished(APFinishEdit);
            return;
        case APStitchOutcome::Kind::Cancelled:
            // The engine handle ends here, on the main thread, before anything else starts.
            outcome.bridge.reset();
            viewControllerFinished(APFinishStitchCancelled);
            return;
        case APStitchOutcome::Kind::Failed:
            break;
    }
    // The engine handle is released before the message opens, not when the user closes it.
    outcome.bridge.reset();
    if (delegate_) delegate_->stitchFailed();
    const QString text = outcome.message.text(platform::Strings::get(outcome.message.key));
    QPointer<APPanoramaWindowController> self(this);
    // The failure code waits for the message to be closed. An empty text falls back to the general
    // failure string.
    platform::Alerts::message(overlay_, text.isEmpty() ? platform::IDS("IDS_STITCH_FAILED") : text,
                              [self] {
                                  if (self) self->viewControllerFinished(APFinishStitchFailed);
                              });
}

// Sets the flag and asks the worker to stop without waiting; stitchEnded() does the rest once the
// outcome comes.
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
        // Escape is consumed here, so it goes no further; other events pass through.
        cancelStitching();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

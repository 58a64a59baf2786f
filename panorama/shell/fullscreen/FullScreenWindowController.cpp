/*
 * Builds one window over the main window's screen and fills it with the flat or the turning view
 * plus the matching heads-up panel. The constructor picks the first view from the engine style,
 * and makeKeyWindowController then brings the window up. The panels call back into
 * showFullScreenMOV and showFullScreenImage to switch: the flat view is hidden and reused, while
 * the turning view is released and made anew. Keys from the window or the turning view arrive at
 * keyDown. Closing goes through closeWindow, which releases the parts and then runs the callback.
 */
#include "FullScreenWindowController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "FullScreenImageViewController.h"
#include "FullScreenWindow.h"
#include "HudWindowController.h"
#include "Keys.h"
#include "PPImageView.h"

FullScreenWindowController::FullScreenWindowController(const QImage& bitmap, int engineStyle,
                                                       QWidget* mainWindow,
                                                       std::function<void()> closed)
    : QObject(mainWindow),
      panoramaBitmapImageRep_(bitmap),
      engineStyle_(engineStyle),
      closed_(std::move(closed)) {
    fullScreenWindow_ = new FullScreenWindow(mainWindow);
    fullScreenWindow_->setKeyTarget(this);
    QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        fullScreenWindow_->setScreen(screen);
        fullScreenWindow_->setGeometry(screen->geometry());
    }
    connect(fullScreenWindow_, &FullScreenWindow::resized, this,
            &FullScreenWindowController::placeHuds);
    connect(fullScreenWindow_, &FullScreenWindow::closeRequested, this,
            &FullScreenWindowController::closeWindow);
    // Style 2 opens the turning view; 0, 1, 3 and up open the flat one, where 1 also selects the
    // vertical panel. A style of -1 matches neither branch.
    if (engineStyle_ == kEngine360) {
        showFullScreenMOV();
    } else if (engineStyle_ >= 0) {
        showFullScreenImage();
    }
}

// Goes past closeWindow, so deleting the viewer does not run the closed_ callback.
FullScreenWindowController::~FullScreenWindowController() {
    releaseViews();
}

void FullScreenWindowController::makeKeyWindowController() {
    // The pointer is null once the viewer has closed, and there is nothing left to show.
    if (!fullScreenWindow_) return;
    fullScreenWindow_->showFullScreen();
    fullScreenWindow_->raise();
    fullScreenWindow_->activateWindow();
    // Sized only now that it shows: the panels go where the window really is.
    placeHuds();
    // The keyboard to the view that shows: the window took it as it came up.
    if (fullScreenMOV_ && fullScreenMOV_->qcView()) {
        fullScreenMOV_->qcView()->setFocus();
    } else if (fullScreenImageViewController_ && fullScreenImageViewController_->isVisible()) {
        fullScreenImageViewController_->ppImageView()->setFocus();
    }
}

void FullScreenWindowController::showFullScreenImage() {
    if (!fullScreenWindow_) return;
    if (fullScreenMOV_) {
        // deleteLater keeps the view alive until the event loop runs again, so it is cut off from
        // this controller first and sends it no key in the meantime.
        fullScreenMOV_->setMainController(nullptr);
        fullScreenMOV_->hide();
        fullScreenMOV_->deleteLater();
        fullScreenMOV_ = nullptr;
    }
    releaseHud(paranomaHudWindowController_);
    // Made on first use and kept while the turning view shows. Connecting in here also means one
    // closeRequested connection for each view, however often the user switches.
    if (!fullScreenImageViewController_) {
        fullScreenImageViewController_ =
            new FullScreenImageViewController(panoramaBitmapImageRep_, fullScreenWindow_);
        fullScreenImageViewController_->setGeometry(fullScreenWindow_->rect());
        connect(fullScreenImageViewController_, &FullScreenImageViewController::closeRequested,
                this, &FullScreenWindowController::closeWindow);
        fullScreenImageViewController_->updateImageView();
    }
    FullScreenImageViewController* flat = fullScreenImageViewController_;
    flat->ppImageView()->zoomToFit();
    // The step values are kept apart from the canvas's own zoom, so they are set back to the fit
    // factor together with it; otherwise the panel's click checks would go by an old zoom.
    flat->setCurrentValue(flat->zoomMin());
    flat->setZoomValue(flat->zoomMin());
    flat->show();
    flat->ppImageView()->setFocus();
    // The panel comes after the view: its constructor connects to the flat view's zoomChanged and
    // would skip that if the view did not exist yet.
    if (engineStyle_ == kEngineVertical) {
        verHudWindowLoaded();
    } else {
        horHudWindowLoaded();
    }
}

void FullScreenWindowController::showFullScreenMOV() {
    if (!fullScreenWindow_ || engineStyle_ == kEngineVertical) return;
    // The flat view goes back to fit before it is hidden, and stays alive for the way back.
    if (FullScreenImageViewController* flat = fullScreenImageViewController_) {
        flat->ppImageView()->zoomToFit();
        const float fit = flat->ppImageView()->slideMin();
        flat->setCurrentValue(fit);
        flat->setZoomValue(fit);
        flat->hide();
    }
    fullScreenMOV_ = new FullScreenMOV(panoramaBitmapImageRep_, fullScreenWindow_);
    fullScreenMOV_->setGeometry(fullScreenWindow_->rect());
    fullScreenMOV_->setMainController(this);
    fullScreenMOV_->show();
    // Only after setGeometry, since updateQCView takes the child's size from the view's size at
    // this moment.
    fullScreenMOV_->updateQCView();
    // The vertical style has returned above, so only the horizontal panel can be there; releaseHud
    // passes over a null pointer.
    releaseHud(horHudWindowController_);
    releaseHud(verHudWindowController_);
    if (!paranomaHudWindowController_) paranomaHudWindowLoaded();
    // The child holds the focus. Keys it leaves unhandled go up to its parent, FullScreenMOV,
    // which hands Space and Escape to keyDown.
    if (QWidget* view = fullScreenMOV_->qcView()) view->setFocus();
}

// A template, because a QPointer to a derived panel cannot be passed as a reference to a QPointer
// to the base, and the caller's own pointer has to be cleared.
template <class Hud>
void FullScreenWindowController::releaseHud(QPointer<Hud>& hud) {
    if (!hud) return;
    hud->hide();
    hud->deleteLater();
    hud = nullptr;
}

// Placed before it shows, so that the horizontal panel, which reports its rectangle from
// showEvent, already has its position.
void FullScreenWindowController::placeHud(HudWindowController* hud) {
    hud->placeInParent();
    hud->show();
    hud->raise();
}

// Runs on each resize of the window and once more after it is shown. The views fill the window;
// the panels are then placed anew, and placeInParent raises them above the views.
void FullScreenWindowController::placeHuds() {
    if (fullScreenImageViewController_)
        fullScreenImageViewController_->setGeometry(fullScreenWindow_->rect());
    if (fullScreenMOV_) fullScreenMOV_->setGeometry(fullScreenWindow_->rect());
    for (HudWindowController* hud :
         {static_cast<HudWindowController*>(horHudWindowController_.data()),
          static_cast<HudWindowController*>(verHudWindowController_.data()),
          static_cast<HudWindowController*>(paranomaHudWindowController_.data())})
        if (hud) hud->placeInParent();
}

void FullScreenWindowController::horHudWindowLoaded() {
    // showFullScreenImage may be called while the flat view already shows; without this release a
    // second panel would lie over the first.
    releaseHud(horHudWindowController_);
    horHudWindowController_ = new HorHudWindowController(this, fullScreenWindow_);
    placeHud(horHudWindowController_);
}

void FullScreenWindowController::verHudWindowLoaded() {
    releaseHud(verHudWindowController_);
    verHudWindowController_ = new VerHudWindowController(this, fullScreenWindow_);
    placeHud(verHudWindowController_);
}

// Releases no earlier panel: its one caller checks that there is none.
void FullScreenWindowController::paranomaHudWindowLoaded() {
    paranomaHudWindowController_ = new ParanomaHudWindowController(this, fullScreenWindow_);
    placeHud(paranomaHudWindowController_);
}

void FullScreenWindowController::zoomInAction() {
    // Null when the viewer opened with the turning view and has not been flat yet.
    if (fullScreenImageViewController_) fullScreenImageViewController_->zoomInAction();
}

void FullScreenWindowController::zoomOutAction() {
    if (fullScreenImageViewController_) fullScreenImageViewController_->zoomOutAction();
}

void FullScreenWindowController::keyDown(QKeyEvent* event) {
    const int code = platform::Keys::codeOf(event);
    if (code == platform::keycode::kSpace) {
        // A held key plays and pauses once.
        if (event->isAutoRepeat()) return;
        // Goes through the panel and not straight to the view, so that the button's icon changes
        // along with the playing. With the flat view showing there is no such panel and Space does
        // nothing.
        if (paranomaHudWindowController_) paranomaHudWindowController_->playPauseAction();
    } else if (code == platform::keycode::kEscape) {
        closeWindow();
    }
}

void FullScreenWindowController::closeWindow() {
    // The flag is set before anything is released and is not cleared again, so a second Escape or
    // a call from inside the release returns here, and closed_ runs at most once.
    if (closing_) return;
    closing_ = true;
    releaseViews();
    if (closed_) closed_();
}

// Each block tests its pointer and clears it, so a second call, such as the destructor's after
// closeWindow, finds nothing to do.
void FullScreenWindowController::releaseViews() {
    if (fullScreenImageViewController_) {
        fullScreenImageViewController_->hide();
        fullScreenImageViewController_->deleteLater();
        fullScreenImageViewController_ = nullptr;
    }
    if (fullScreenMOV_) {
        fullScreenMOV_->setMainController(nullptr);
        fullScreenMOV_->hide();
        fullScreenMOV_->deleteLater();
        fullScreenMOV_ = nullptr;
    }
    releaseHud(horHudWindowController_);
    releaseHud(verHudWindowController_);
    releaseHud(paranomaHudWindowController_);
    if (fullScreenWindow_) {
        // The window may outlive this controller until its deferred deletion, for instance when
        // the destructor calls here; a key arriving then must not reach a dangling target.
        fullScreenWindow_->setKeyTarget(nullptr);
        fullScreenWindow_->hide();
        fullScreenWindow_->deleteLater();
        fullScreenWindow_ = nullptr;
    }
}

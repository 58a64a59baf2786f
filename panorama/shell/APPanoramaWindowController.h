// The stitching window: a cover over the main window's content area while a stitch runs. It
// takes the keyboard focus (Escape cancels), keeps the pages and the engine's commands off until
// it closes. Its progress page runs one stitch on a worker and reports the outcome to the main
// window controller: code 1 after a success, 3 after the failure's message, 4 after a cancel.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "APPanoramaViewController.h"
#include "APStitchRun.h"
#include "IIContentOverlay.h"

class APStitchWorker;
class ZQVWindowController;

class APPanoramaWindowController : public QObject {
    Q_OBJECT
  public:
    explicit APPanoramaWindowController(QObject* parent = nullptr);
    ~APPanoramaWindowController() override;

    void setDelegate(ZQVWindowController* delegate);
    ZQVWindowController* delegate() const;

    void setStitchWorker(std::shared_ptr<APStitchWorker> worker) { worker_ = std::move(worker); }
    const std::shared_ptr<APStitchWorker>& stitchWorker() const { return worker_; }

    // Lays the window over the content area of the main window and gives it the focus.
    void showOver(QWidget* mainWindow);
    // Takes the cover away (the pages come back) and hides it; safe to repeat.
    void close();
    bool isOpen() const;

    // Shows the progress page and starts the stitch of the photos with the engine style.
    // observer: see APStitchRun::WorkerObserver (tests); may be empty.
    void stitch(const QStringList& photos, int engineStyle,
                APStitchRun::WorkerObserver observer = {});
    APPanoramaViewController* panoramaViewController() const { return panoramaViewController_; }

    void cancelStitching();
    bool isCancelStitching() const { return cancelled_; }

    // Sends windowController:finished: with this window and the code to the delegate.
    void viewControllerFinished(int64_t code);

    IIContentOverlay* overlay() const { return overlay_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The worker's outcome, on the main thread.
    void stitchEnded(APStitchOutcome outcome);

    QPointer<ZQVWindowController> delegate_;
    QPointer<APPanoramaViewController> panoramaViewController_;
    QPointer<IIContentOverlay> overlay_;
    std::shared_ptr<APStitchWorker> worker_;
    bool cancelled_ = false;
};

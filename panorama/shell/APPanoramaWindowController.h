// The stitching window: a cover over the main window's content area while a stitch runs. It
// takes the keyboard focus (Escape cancels), keeps the pages and the engine's commands off until
// it closes and reports the outcome to the main window controller. The progress page and its
// worker come with the stitch run; until then it shows its cover and passes cancel on.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <memory>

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

    void cancelStitching();
    bool isCancelStitching() const { return cancelled_; }

    // Sends windowController:finished: with this window and the code to the delegate.
    void viewControllerFinished(int64_t code);

    IIContentOverlay* overlay() const { return overlay_; }
    QLabel* progressLabel() const { return progressLabel_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<ZQVWindowController> delegate_;
    QPointer<IIContentOverlay> overlay_;
    QPointer<QLabel> progressLabel_;
    std::shared_ptr<APStitchWorker> worker_;
    bool cancelled_ = false;
};

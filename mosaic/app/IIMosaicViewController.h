// Step 3 of Peltrane's window: builds the mosaic under the wait window each time the step is
// shown, shows it zoomable with its pixel size beside the settings panel, builds again on the
// panel's Create, asks before quitting with an unsaved mosaic, and leads back to the tiles or
// to the start.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "IIAdjustViewControllerDelegate.h"
#include "QDWaitingWindowController.h"
#include "TessaraEngine.h"

class IIGradientView;
class IIImageClip;
class IIImageView;
class IIZoomBar;
class IIZoomControls;
class QLabel;
class QPushButton;

namespace peltrane {

class IIAdjustViewController;
class IISaveViewController;

class IIMosaicViewController : public QWidget, public IIAdjustViewControllerDelegate {
    Q_OBJECT
  public:
    // The answers of terminate().
    enum TerminateReply : quint64 { TerminateNow = 1, TerminateLater = 2 };

    // The engine and dispatcher must outlive the page (the shared engine and PLDispatcher by
    // default).
    explicit IIMosaicViewController(QWidget* parent = nullptr);
    IIMosaicViewController(mosaic::TessaraEngine& engine, mosaic::TessaraDispatcher& dispatcher,
                           QWidget* parent = nullptr);
    ~IIMosaicViewController() override;

    // Each time the step is shown: reloadData, then runMosaic.
    void reloadData();
    // The first run, with default settings cut to the background's transparency. Returns once
    // the wait window has closed.
    void runMosaic();

    // IIAdjustViewControllerDelegate.
    void adjustStarted() override;
    void adjustFinished(const QImage& image) override;
    void adjustFailed(const IIMosaicError& error) override;
    void adjustShapeUnavailable(const QString& path) override;

    // Quitting: TerminateNow, or TerminateLater after asking; the answer then comes through
    // replyToApplicationShouldTerminate.
    quint64 terminate();
    bool needSave() const { return m_isDirty; }
    // After a successful save of the shown mosaic.
    void setSaved() { m_isDirty = false; }
    // The save panel's options, for Save in the unsaved-mosaic question (the shell's). Without
    // them, Save in the question stays on the page.
    void setSaveAccessory(IISaveViewController* accessory);

    // Back and Start Over ask first when the mosaic is unsaved (the question quitting asks);
    // the page goes only once it was saved or discarded.
    void back();
    void startOver();

    void zoomIn();
    void zoomOut();
    void zoomFit();
    void zoomActual();
    // The zoom table's next factor above (or below) the current one; the same when none. Zoom
    // Out stops at the fit.
    static double nextZoom(double factor, bool in);
    double zoomFactor() const;

    // Save As, Print and the zoom commands need a shown mosaic.
    bool hasMosaic() const;
    // The shown mosaic, for saving and printing.
    QImage mosaic() const;

    // A one-button alert on the page's window; returns at once.
    void showWarning(const QString& text);

    // Parts, for the shell and tests.
    IIAdjustViewController* adjustViewController() const { return m_adjust; }
    IIImageView* imageView() const { return m_imageView; }
    IIImageClip* imageClip() const { return m_imageClip; }
    IIZoomControls* zoomControls() const { return m_zoom; }
    QLabel* mosaicSizeField() const { return m_mosaicSizeField; }
    QPushButton* saveButton() const { return m_saveButn; }
    QPushButton* backButton() const { return m_backButn; }
    QPushButton* startOverButton() const { return m_startOverButn; }
    // The wait window of the run under way, else null.
    QDWaitingWindowController* waitingWindowController() const { return m_waiting; }

  signals:
    // Back: to the tiles; Start Over: to the background.
    void backRequested();
    void startOverRequested();
    // The Save button.
    void saveRequested();
    void replyToApplicationShouldTerminate(bool quit);
    // Whether a mosaic is shown changed (menus re-validate).
    void mosaicChanged();

  private:
    void buildView();
    void showWaitingWindow();
    void closeWaitingWindow();
    void clearImage();
    // Leaves the step (emitting `leave`) once nothing unsaved is left behind.
    void leaveAfterAsking(void (IIMosaicViewController::*leave)());

    mosaic::TessaraEngine& m_engine;
    mosaic::TessaraDispatcher& m_dispatcher;
    bool m_isDirty = false;
    QPointer<IISaveViewController> m_saveAccessory;
    std::shared_ptr<bool> m_alive;

    IIAdjustViewController* m_adjust = nullptr;
    IIGradientView* m_gradient = nullptr;
    IIImageClip* m_imageClip = nullptr;
    IIImageView* m_imageView = nullptr;
    IIZoomControls* m_zoom = nullptr;
    IIZoomBar* m_zoomBar = nullptr;
    QLabel* m_stepField = nullptr;
    QLabel* m_mosaicSizeField = nullptr;
    QPushButton* m_backButn = nullptr;
    QPushButton* m_saveButn = nullptr;
    QPushButton* m_startOverButn = nullptr;
    QPointer<QDWaitingWindowController> m_waiting;
};

}  // namespace peltrane

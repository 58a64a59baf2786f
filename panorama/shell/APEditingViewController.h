// The result page: page 2 of the main window. It shows the stored panorama in a zoomable clip
// view with a zoom bar, and from it the user opens the manual fine-tune page, goes on to the
// colour step, views the result full screen or starts a new panorama (asked first to save an
// unsaved result). The main window's View menu reads its zoom state and calls its zoom
// actions; its New and Full Screen commands call newPanorama and fullScreenAction.
#pragma once

#include <QImage>
#include <QPointer>
#include <map>
#include <string>

#include "APMenuValidation.h"
#include "APSaveManager.h"
#include "IIGradientView.h"
#include "IIImageClipDelegate.h"
#include "IIZoomMachine.h"

class IIImageClip;
class IIImageView;
class IIZoomBar;
class IIZoomControls;
class QAbstractButton;
class QPushButton;
class QSlider;
class QToolButton;
class ZQVWindowController;

class APEditingViewController : public IIGradientView,
                                public IIImageClipDelegate,
                                public APSaveManagerDelegate {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "APEditingViewController";

    // Takes the stored result; shows it once updateEditingImageUI is called.
    explicit APEditingViewController(QWidget* parent = nullptr);
    ~APEditingViewController() override;

    // The page as the main window's content area takes it.
    static APEditingViewController* createPage(QWidget* parent);

    // The result shown: the stored result when the page was made or last updated (its pixels
    // shared with the store); null when there is none.
    const QImage& bitmapRep() const { return bitmapRep_; }
    // Takes the current stored result.
    void updateEditingImage();
    // Shows bitmapRep fitted, the zoom reset.
    void updateEditingImageUI();

    // The buttons, and the main window's commands on this page.
    void manualbtnClicked(QObject* sender = nullptr);
    void nextButnClicked(QObject* sender = nullptr);
    void fullScreenAction(QObject* sender = nullptr);
    void newPanorama(QObject* sender = nullptr);
    // APSaveManagerDelegate: 1 (not saved) and 3 (saved) close the page; 2 and 4 keep it.
    void didFinishSaved(int64_t result) override;

    // The View menu's commands.
    void zoomInbtnClicked(QObject* sender = nullptr);
    void zoomOutbtnClicked(QObject* sender = nullptr);
    void zoomToFitAction(QObject* sender = nullptr);
    void zoomToActualAction(QObject* sender = nullptr);
    // The zoom state the View menu reads: "ZOOM_FIT_IN_KEY", "ZOOM_1_1_KEY", "ZOOM_IN_KEY",
    // "ZOOM_OUT_KEY"; empty until a picture was first shown. A missing key reads as NO.
    const std::map<std::string, bool>& zoomStatus() const;
    bool zoomStatus(const char* key) const;
    const IIZoomMachine& zoom() const;
    // The zoom state as the menus' enable table takes it.
    void fillMenuState(APMenuState& state) const;

    // IIImageClipDelegate: a pinch zooms, a double click does nothing.
    void imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) override;
    void imageClipDoubleClick(IIImageClip* clip) override;

    IIImageClip* imageClip() const { return imageClip_; }
    IIImageView* imageView() const { return imageView_; }
    QSlider* zoomSlide() const;
    IIZoomBar* zoomBar() const { return zoomBar_; }
    QPushButton* manualButton() const { return manualButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* fullscreenButton() const { return fullscreenButton_; }

  signals:
    // The zoom state changed: the main window recomputes its View menu.
    void zoomChanged();

  private:
    void loadView();
    static ZQVWindowController* mainWindow();

    QImage bitmapRep_;
    IIImageClip* imageClip_ = nullptr;
    IIImageView* imageView_ = nullptr;
    IIZoomControls* zoomControls_ = nullptr;
    IIGradientView* buttonBar_ = nullptr;
    IIZoomBar* zoomBar_ = nullptr;
    QPushButton* manualButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* fullscreenButton_ = nullptr;
};

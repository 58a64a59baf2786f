// The full-screen viewer: shows the panorama alone over the main window's screen, flat with
// pan and zoom or as the turning 360-degree view, each with its heads-up window, and switches
// between them any number of times. Escape or the flat view's close button end it.
//
// Every part it lets go is released later (deleteLater) and its pointer cleared at once: the
// release may be asked from inside that part's own handler.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>

#include "FullScreenImageViewController.h"
#include "FullScreenMOV.h"
#include "FullScreenWindow.h"
#include "HudWindowController.h"

class FullScreenWindowController : public QObject, public FullScreenKeyTarget {
    Q_OBJECT
  public:
    // The engine styles that choose the view.
    static constexpr int kEngineVertical = 1;
    static constexpr int kEngine360 = 2;

    // engineStyle: the stitch's engine style (360 degrees opens turning, vertical has no 360
    // view); a negative one leaves the window empty. `closed` runs once when the viewer
    // closes itself.
    FullScreenWindowController(const QImage& bitmap, int engineStyle, QWidget* mainWindow,
                               std::function<void()> closed = {});
    ~FullScreenWindowController() override;

    // Shows the window full screen on the main window's screen and gives it the keyboard.
    void makeKeyWindowController();

    void showFullScreenImage();
    void showFullScreenMOV();
    void zoomInAction();
    void zoomOutAction();
    // Space plays or pauses the 360 view; Escape closes.
    void keyDown(QKeyEvent* event) override;
    // Lets every part go and tells the main window.
    void closeWindow();
    // Lets every part go without telling anyone.
    void releaseViews();

    FullScreenWindow* fullScreenWindow() const { return fullScreenWindow_; }
    const QImage& panoramaBitmapImageRep() const { return panoramaBitmapImageRep_; }
    int engineStyle() const { return engineStyle_; }
    FullScreenImageViewController* fullScreenImageViewController() const {
        return fullScreenImageViewController_;
    }
    FullScreenMOV* fullScreenMOV() const { return fullScreenMOV_; }
    HorHudWindowController* horHudWindowController() const { return horHudWindowController_; }
    VerHudWindowController* verHudWindowController() const { return verHudWindowController_; }
    ParanomaHudWindowController* paranomaHudWindowController() const {
        return paranomaHudWindowController_;
    }

  private:
    void horHudWindowLoaded();
    void verHudWindowLoaded();
    void paranomaHudWindowLoaded();
    void placeHud(HudWindowController* hud);
    void placeHuds();
    template <class Hud>
    static void releaseHud(QPointer<Hud>& hud);

    QImage panoramaBitmapImageRep_;
    int engineStyle_ = 0;
    std::function<void()> closed_;
    QPointer<FullScreenWindow> fullScreenWindow_;
    QPointer<FullScreenImageViewController> fullScreenImageViewController_;
    QPointer<FullScreenMOV> fullScreenMOV_;
    QPointer<HorHudWindowController> horHudWindowController_;
    QPointer<VerHudWindowController> verHudWindowController_;
    QPointer<ParanomaHudWindowController> paranomaHudWindowController_;
    bool closing_ = false;
};

// The heads-up windows the full-screen viewer lays over the bottom of its window: a base that
// builds the dark panel with its buttons and places it, the zoom windows of the flat view
// (horizontal, with a button to the 360-degree view, and vertical) and the 360 view's window.
//
// They are overlays inside the full-screen window that never take the keyboard focus, so
// space and Escape keep reaching the view; each reaches the viewer through a weak reference and
// does nothing once it has gone.
#pragma once

#include <QPointer>
#include <QWidget>

class FullScreenWindowController;
class PPWindowView;
class QHBoxLayout;
class QToolButton;

class HudWindowController : public QWidget {
    Q_OBJECT
  public:
    // The gap between the panel and the bottom of the full-screen window.
    static constexpr int kBottomGap = 32;
    // Room around the panel for its shadow.
    static constexpr int kShadow = 12;

    HudWindowController(FullScreenWindowController* viewer, QWidget* parent);

    PPWindowView* windowView() const { return windowView_; }
    // Centred, its panel kBottomGap above the bottom of the parent.
    void placeInParent();
    // The panel in the parent's coordinates.
    QRect panelRect() const;

  protected:
    QToolButton* addButton(const char* name, const QString& imageName, const char* tipKey);
    void addSeparator();
    FullScreenWindowController* viewer() const;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<FullScreenWindowController> viewer_;
    PPWindowView* windowView_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// The zoom buttons of the flat view.
class ZoomHudWindowController : public HudWindowController {
    Q_OBJECT
  public:
    ZoomHudWindowController(FullScreenWindowController* viewer, QWidget* parent);

    QToolButton* zoomInButton() const { return zoomInButton_; }
    QToolButton* zoomOutButton() const { return zoomOutButton_; }

    void zoomInClick(QObject* sender = nullptr);
    void zoomOutClick(QObject* sender = nullptr);
    // Both buttons again from the canvas's zoom, whatever zoomed it.
    void updateZoomButtons();

  protected:
    // Tells the flat view's pan tool where this window lies.
    void tellZoomTool();

  private:
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* zoomInButton_ = nullptr;
};

class HorHudWindowController : public ZoomHudWindowController {
    Q_OBJECT
  public:
    HorHudWindowController(FullScreenWindowController* viewer, QWidget* parent);

    QToolButton* paranomaButton() const { return paranomaButton_; }
    void paranomaClick(QObject* sender = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QToolButton* paranomaButton_ = nullptr;
};

class VerHudWindowController : public ZoomHudWindowController {
    Q_OBJECT
  public:
    VerHudWindowController(FullScreenWindowController* viewer, QWidget* parent);
};

class ParanomaHudWindowController : public HudWindowController {
    Q_OBJECT
  public:
    // The 360 view starts turning by itself this long after the window loads.
    static constexpr int kAutoStartMs = 100;

    ParanomaHudWindowController(FullScreenWindowController* viewer, QWidget* parent);

    QToolButton* playPauseButton() const { return playPauseButton_; }
    QToolButton* showImageButton() const { return showImageButton_; }
    bool isPLay() const { return isPLay_; }

    void playPauseAction(QObject* sender = nullptr);
    void showImageAction(QObject* sender = nullptr);

  private:
    QToolButton* playPauseButton_ = nullptr;
    QToolButton* showImageButton_ = nullptr;
    bool isPLay_ = false;
};

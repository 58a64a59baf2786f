// The turning 360-degree view of the full-screen viewer: a dark view holding the composition
// view (CustomQCView) that turns the panorama, with free strips above (100 px) and below
// (150 px) for the heads-up window. Created paused; the heads-up window starts it. Space and
// Escape, wherever the focus is inside, go to the main controller.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class CustomQCView;
class QKeyEvent;

// The viewer that owns this view: it hears Space (play or pause) and Escape (close).
class FullScreenKeyTarget {
  public:
    virtual ~FullScreenKeyTarget() = default;
    virtual void keyDown(QKeyEvent* event) = 0;
};

class FullScreenMOV : public QWidget {
    Q_OBJECT
  public:
    // Keeps the panorama (any QImage format; it is converted when the textures are made).
    explicit FullScreenMOV(const QImage& bitmap, QWidget* parent = nullptr);
    ~FullScreenMOV() override;

    // The viewer that hears Space and Escape; null clears it (the viewer does so on closing).
    void setMainController(FullScreenKeyTarget* controller) { controller_ = controller; }
    FullScreenKeyTarget* mainController() const { return controller_; }

    // Builds the composition view over the panorama, paused; a second call builds it anew.
    void updateQCView();
    // Toggles playing.
    void playPauseAction();
    bool isPlay() const { return isPlay_; }
    // The composition view (the viewer gives it the keyboard focus); null before updateQCView.
    QWidget* qcView() const;
    // The same as the GL view; null also where the display has no OpenGL (a dark stand-in).
    CustomQCView* compositionView() const;

    const QImage& bitmap() const { return bitmap_; }

    // Where the composition sits inside a view of `size`: the strips above and below stay free.
    static QRect compositionRect(QSize size);
    static constexpr int kTopStrip = 100;
    static constexpr int kBottomStrip = 150;
    // The view's and the composition's surround: device white 0.1.
    static QColor surroundColor();

    // Space and Escape go to the controller.
    void keyDown(QKeyEvent* event);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    FullScreenKeyTarget* controller_ = nullptr;
    QPointer<QWidget> qcView_;
    QImage bitmap_;
    bool isPlay_ = false;
};

// Stand-in for the turning view until its own library lands (same interface).
#pragma once

#include <QImage>
#include <QWidget>

class QKeyEvent;

// Lets the window and the turning view pass keys on without knowing the controller's class.
class FullScreenKeyTarget {
  public:
    virtual ~FullScreenKeyTarget() = default;
    virtual void keyDown(QKeyEvent* event) = 0;
};

class FullScreenMOV : public QWidget {
    Q_OBJECT
  public:
    explicit FullScreenMOV(const QImage& bitmap, QWidget* parent = nullptr);
    void setMainController(FullScreenKeyTarget* controller) { controller_ = controller; }
    void updateQCView();
    // Flips the flag alone; the panel keeps a play flag of its own and flips both together.
    void playPauseAction() { isPlay_ = !isPlay_; }
    bool isPlay() const { return isPlay_; }
    QWidget* qcView() const { return qcView_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage bitmap_;
    // Not owned. The controller sets it to null before letting the view go, as the view lives on
    // until its deferred deletion.
    FullScreenKeyTarget* controller_ = nullptr;
    QWidget* qcView_ = nullptr;
    bool isPlay_ = false;
};

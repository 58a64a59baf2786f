// The composition "Panoramic": the panorama on the inside of a cylinder, seen from its centre
// through a perspective camera that turns slowly while playing. Inputs "texture" (the panorama)
// and "pause" (1 paused, 0 playing). Dragging turns and tilts, the wheel zooms, the arrow keys
// turn and tilt; Space and Escape go on to the parent view.
#pragma once

#include <QImage>
#include <QOpenGLWidget>

class CustomQCView : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit CustomQCView(QWidget* parent = nullptr);
    ~CustomQCView() override;

    // "texture": a QImage; "pause": a number, nonzero pauses. Unknown keys are ignored.
    void setInputValue(const QString& key, const QVariant& value);
    void setTexture(const QImage& image);
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QImage texture_;
    bool paused_ = true;
};

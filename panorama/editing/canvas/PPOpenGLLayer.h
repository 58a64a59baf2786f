// The OpenGL surface of a canvas view: a QOpenGLWidget of the canvas format whose context
// shares with PVShareGLContext, handing its work to a delegate (the view). Drawing happens
// only in paintGL; a request to draw is an update(), which Qt merges.
#pragma once

#include <QOpenGLWidget>

class PPOpenGLLayer;
class QOpenGLContext;

class PPOpenGLLayerDelegate {
  public:
    virtual ~PPOpenGLLayerDelegate() = default;
    // The layer made its context, which is current.
    virtual void prepareDrawContent(PPOpenGLLayer* layer) = 0;
    // Draws one frame with the layer's context current.
    virtual void drawLayer(PPOpenGLLayer* layer, QOpenGLContext* context) = 0;
};

class PPOpenGLLayer : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit PPOpenGLLayer(QWidget* parent = nullptr);

    PPOpenGLLayerDelegate* openGLLayerDelegate() const { return delegate_; }
    void setOpenGLLayerDelegate(PPOpenGLLayerDelegate* delegate) { delegate_ = delegate; }
    // The layer's context once made (null before and without OpenGL).
    QOpenGLContext* glContextObj() const { return context(); }
    // Whether the context was made and offers the fixed-function pipeline.
    bool hasContext() const { return ready_; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    PPOpenGLLayerDelegate* delegate_ = nullptr;
    bool ready_ = false;
};

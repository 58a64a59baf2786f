// The composition "Panoramic": the panorama on the inside of a ring (PanoramicCylinder) seen
// from its centre through a perspective camera (PanoramicCamera) that turns slowly while
// playing. Inputs "texture" (the panorama, any QImage format) and "pause" (1 paused, 0
// playing). Dragging turns and tilts, the wheel and plus/minus zoom, the arrow keys turn and
// tilt; Space and Escape are left to the parent view.
//
// The textures live in the program's share group, so they outlast this view's context: they
// are deleted here, with the context current, on destruction and whenever the context goes.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "PanoramicCamera.h"
#include "PanoramicCylinder.h"
#include "PanoramicTexturePlan.h"

class QOpenGLShaderProgram;

class CustomQCView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
  public:
    explicit CustomQCView(QWidget* parent = nullptr);
    ~CustomQCView() override;

    // "texture": a QImage; "pause": a number, nonzero pauses. Other keys are ignored.
    void setInputValue(const QString& key, const QVariant& value);
    void setTexture(const QImage& image);
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    const PanoramicCamera& camera() const { return camera_; }
    PanoramicCamera& camera() { return camera_; }
    // The plan of the textures now made (empty before the first frame with a picture).
    const PanoramicTexturePlan& texturePlan() const { return plan_; }
    const std::vector<unsigned>& textureIds() const { return textures_; }
    // Frames drawn so far.
    int frameCount() const { return frames_; }
    // Textures that every composition view together holds now.
    static int liveTextureCount() { return liveTextures_; }

    // A limit below the context's largest texture (0: none); the textures are made again.
    void setMaxTextureSizeLimit(int limit);
    void setTexelBudget(std::int64_t texels);

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void turn();
    void makeTextures();
    // The plan's textures; false (and none kept) when the memory ran out.
    bool uploadTextures();
    void releaseTextures();
    void releaseGL();

    QImage texture_;
    bool paused_ = true;
    bool dirty_ = true;
    bool newPicture_ = true;
    bool ready_ = false;
    int maxTextureLimit_ = 0;
    std::int64_t texelBudget_ = PanoramicTexturePlan::kDefaultTexelBudget;
    PanoramicCamera camera_;
    PanoramicTexturePlan plan_;
    PanoramicCylinder cylinder_;
    std::vector<unsigned> textures_;
    unsigned vertexBuffer_ = 0;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    QTimer turnTimer_;
    QElapsedTimer clock_;
    bool dragging_ = false;
    QPointF lastPointer_;
    int frames_ = 0;

    static inline int liveTextures_ = 0;
};

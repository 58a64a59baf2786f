// The OpenGL canvas: shows one canvas image at a zoom factor (device pixels per image pixel),
// scrolled to a focus point, and hands the mouse to its current tool, which draws over the
// image. Zooms to fit, to actual pixels, by Command-plus/minus, the wheel and the pinch (the
// last two post "MouseScrollZoom"); scrolls by the arrow keys and on request of its tools.
//
// The view is a plain widget that draws through a PPOpenGLLayer child filling it (transparent
// for the mouse, so every event reaches the view). Without OpenGL (isOpenGLAvailable() false)
// no layer is made and no OpenGL call happens: a QOpenGLWidget shown on such a display takes
// the window down. The view then shows its background only; the page shows a message. The zoom and
// scroll rules are PPCanvasGeometry's; work is in logical pixels, and a change of the device pixel
// ratio zooms again (fits again when fitted).
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

#include "PPCanvasGeometry.h"
#include "PPCanvasInput.h"
#include "PPEditingTool.h"
#include "PPGeometry.h"
#include "PPImage.h"
#include "PPOpenGLLayer.h"

class PPImageView;

class PPImageViewDelegate {
  public:
    virtual ~PPImageViewDelegate() = default;
    virtual void ppImageViewImageDidChange(PPImageView* view, PPImage* image) {
        (void)view, (void)image;
    }
    virtual void ppImageViewImagePropertiesDidChange(PPImageView* view, PPImage* image) {
        (void)view, (void)image;
    }
};

class PPImageView : public QWidget, public PPOpenGLLayerDelegate, public PPImageDelegate {
    Q_OBJECT
  public:
    explicit PPImageView(QWidget* parent = nullptr);
    ~PPImageView() override;

    // Whether a canvas can draw at all on this display.
    static bool isOpenGLAvailable();
    // The layer this view draws through; null without OpenGL.
    PPOpenGLLayer* openGLLayer() const { return openGLLayer_; }
    // Whether the layer has made its context (after the view first showed).
    bool hasContext() const { return openGLLayer_ != nullptr && openGLLayer_->hasContext(); }
    // The frame as last drawn, in device pixels; null without OpenGL.
    QImage grabFramebuffer();

    // --- content ---
    PPImage* image() const { return image_.get(); }
    // The image now shown (owned); the old one is freed. The zoom is kept: fit afterwards.
    void setImage(std::shared_ptr<PPImage> image);
    PPEditingTool* tool() const { return tool_.get(); }
    void setTool(std::shared_ptr<PPEditingTool> tool);
    void setBackgroundColor(const QColor& colour);
    void setDelegate(PPImageViewDelegate* delegate) { delegate_ = delegate; }

    // --- zoom ---
    void zoom(double z);
    void setImageSize(QSizeF deviceSize);
    void zoomToFit();
    void zoomToActual();
    float getSlideMinValue();
    double zoomValue() const { return geometry_.zoomValue(); }
    void setZoomValue(double z) { geometry_.setZoomValue(z); }
    float slideMin() const { return geometry_.slideMin(); }
    void setSlideMin(float m) { geometry_.setSlideMin(m); }
    bool isFitin() const { return geometry_.isFitin(); }

    // --- scrolling (view points) ---
    using QWidget::setFocus;
    QPointF focus() const { return geometry_.focus(); }
    void setFocus(QPointF p);
    virtual void moveFocusDelta(QPointF d);
    void clampCoords() { geometry_.clampCoords(); }
    QRectF imageRect() const { return geometry_.imageRect(); }
    // Upright image pixels to view points and back.
    PP_Matrix imageToViewTransformMatrix() const;
    PP_Matrix viewToImageTransformMatrix() const;
    const PPCanvasGeometry& geometry() const { return geometry_; }

    // --- redraws; all merge into one update() ---
    void invalidate() { redraw(); }
    void displayData() { redraw(); }
    void reDisplay() { redraw(); }
    // The pointer again to the tool, so it sees what lies under it after the image moved.
    void invalidateTool();
    void invalidateImageAndTool();

    // Rotation about the focus point and the straightening grid (no page sets them).
    void setRotation(float degrees);
    void setShowStraightenGrid(bool show);

    bool isScrolling() const { return scrollTimer_.isActive(); }
    bool lowQuality() const { return lowquality_; }

    // PPImageDelegate
    void ppImageLoadingProgress(PPImage* image) override;
    void ppImageDidChange(PPImage* image) override;
    void ppImagePropertiesDidChange(PPImage* image) override;

  signals:
    // Image tiles that OpenGL could not make in the frame just drawn.
    void tilesFailed(int count);
    // Any zoom: wheel, pinch, keys, or a call (menus that follow the zoom listen here).
    void zoomChanged();

  protected:
    // PPOpenGLLayerDelegate
    void prepareDrawContent(PPOpenGLLayer* layer) override;
    void drawLayer(PPOpenGLLayer* layer, QOpenGLContext* context) override;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void updateCursorForMousePosition(QPointF p);
    void startScrolling();
    void stopScrolling();
    void scroll();
    void pinch(double magnification);
    // Takes the window's device pixel ratio; zooms again when it changed.
    void syncScale();

  private:
    void redraw();
    bool makeLayerCurrent();
    void doneLayerCurrent();
    void syncImageSize();
    void scheduleToolUpdate();
    void postZoomNotice();
    double now() const;

    PPOpenGLLayer* openGLLayer_ = nullptr;
    PPCanvasGeometry geometry_;
    std::shared_ptr<PPImage> image_;
    std::shared_ptr<PPEditingTool> tool_;
    PPImageViewDelegate* delegate_ = nullptr;
    std::optional<QColor> background_;
    float degree_ = 0.0f;
    bool showStraightenGrid_ = false;
    bool clicking_ = false;
    bool lowquality_ = false;
    bool inside_ = false;
    bool toolUpdatePending_ = false;
    QPointF lastMouse_;
    PPArrowScroll arrows_;
    PPWheelSteps wheel_;
    PPClickCount clicks_;
    bool doubleDelivered_ = false;
    QTimer scrollTimer_;
    QElapsedTimer clock_;
};

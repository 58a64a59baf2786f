/*
 * Shows an image through an OpenGL child layer and turns keys, wheel, pinch and mouse into
 * zooming, panning and tool calls. Input changes geometry_, which holds zoom and offset; when it
 * reports a change the view redraws and gives the tool the pointer again, because other image
 * pixels now lie under it. Zooms defer that tool update to the event loop, while pans do it at
 * once. Arrow scrolling and mouse drags share lowquality_, which drawLayer() passes to the image.
 * The image holds a plain pointer back to the view, so it must be cleared before the view lets go.
 */
#include "PPImageView.h"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>
#include <QtDebug>
#include <utility>

#include "Notifications.h"
#include "PPTileImage.h"
#include "PVShareGLContext.h"

PPImageView::PPImageView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent() has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without OpenGL openGLLayer_ stays null, and the methods below have to allow for that.
    if (isOpenGLAvailable()) {
        openGLLayer_ = new PPOpenGLLayer(this);
        openGLLayer_->setOpenGLLayerDelegate(this);
        // The layer covers the view: mouse events must pass through it, and it must not take the
        // focus, or the handlers below would not get their input.
        openGLLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        openGLLayer_->setFocusPolicy(Qt::NoFocus);
        openGLLayer_->setGeometry(rect());
    }
    clock_.start();
    scrollTimer_.setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms. The scroll distance comes from the clock, not from this
    // interval, so late ticks do not slow the scrolling.
    scrollTimer_.setInterval(1000 / 60);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { scroll(); });
    geometry_.setScale(devicePixelRatioF());
    geometry_.setViewSize(width(), height());
}

PPImageView::~PPImageView() {
    scrollTimer_.stop();
    // The image is shared and may outlive the view, so its pointer back is cleared first.
    if (image_) image_->setDelegate(nullptr);
    // Textures go while this view's context can still be made current.
    const bool current = makeLayerCurrent();
    image_.reset();
    if (current) doneLayerCurrent();
}

// Callers pair this with doneLayerCurrent() only when it returns true, since that method uses the
// layer without a null check.
bool PPImageView::makeLayerCurrent() {
    if (!hasContext()) return false;
    openGLLayer_->makeCurrent();
    return true;
}

void PPImageView::doneLayerCurrent() {
    openGLLayer_->doneCurrent();
}

void PPImageView::redraw() {
    if (openGLLayer_ != nullptr) {
        openGLLayer_->update();
    } else {
        update();
    }
}

QImage PPImageView::grabFramebuffer() {
    return openGLLayer_ != nullptr ? openGLLayer_->grabFramebuffer() : QImage();
}

void PPImageView::paintEvent(QPaintEvent*) {
    // Only without OpenGL: the layer covers the view otherwise.
    QPainter painter(this);
    painter.fillRect(rect(), background_.value_or(palette().color(QPalette::Window)));
}

bool PPImageView::isOpenGLAvailable() {
    return PVShareGLContext::isOpenGLAvailable();
}

void PPImageView::setImage(std::shared_ptr<PPImage> image) {
    // Cleared even when the same image comes back, and set again below. That case skips
    // freeData(), so the image keeps its data while its size is read anew.
    if (image_) image_->setDelegate(nullptr);
    if (image != image_) {
        if (image_) {
            // The old textures are deleted with this view's context current when it has one.
            const bool current = makeLayerCurrent();
            image_->freeData();
            image_.reset();
            if (current) doneLayerCurrent();
        }
        image_ = std::move(image);
    }
    if (image_) image_->setDelegate(this);
    syncImageSize();
    invalidate();
}

void PPImageView::setTool(std::shared_ptr<PPEditingTool> tool) {
    if (tool == tool_) return;
    // The local pointer keeps the old tool alive until its end() has returned; by then tool_
    // already holds the new one.
    std::shared_ptr<PPEditingTool> old = std::move(tool_);
    tool_ = std::move(tool);
    if (old) old->end();
    if (tool_) tool_->begin();
    invalidateImageAndTool();
}

void PPImageView::setBackgroundColor(const QColor& colour) {
    background_ = colour;
    invalidate();
}

// The image's upright size can change after setImage(), for example with its orientation, so the
// zoom methods call this before they calculate.
void PPImageView::syncImageSize() {
    geometry_.setImage(image_ ? image_->width() : 0, image_ ? image_->height() : 0);
}

void PPImageView::zoom(double z) {
    syncImageSize();
    // A refused zoom ends here, with no redraw and no zoomChanged.
    if (!geometry_.zoom(z)) return;
    displayData();
    scheduleToolUpdate();
    emit zoomChanged();
}

// Unlike the zoom methods this emits no zoomChanged, so a caller that shows the zoom value has to
// update it itself.
void PPImageView::setImageSize(QSizeF deviceSize) {
    geometry_.setImageSize(deviceSize.width(), deviceSize.height());
    displayData();
    scheduleToolUpdate();
}

void PPImageView::zoomToFit() {
    syncImageSize();
    if (!geometry_.hasImage()) return;
    geometry_.zoomToFit();
    displayData();
    scheduleToolUpdate();
    emit zoomChanged();
}

void PPImageView::zoomToActual() {
    syncImageSize();
    if (!geometry_.hasImage()) return;
    geometry_.zoomToActual();
    displayData();
    scheduleToolUpdate();
    emit zoomChanged();
}

float PPImageView::getSlideMinValue() {
    syncImageSize();
    return geometry_.getSlideMinValue();
}

void PPImageView::setFocus(QPointF p) {
    if (geometry_.setFocus(p)) invalidateImageAndTool();
}

void PPImageView::moveFocusDelta(QPointF d) {
    // During a drag PPMoveTool calls this, and invalidateTool() then calls the tool again with a
    // movement of (0, 0), which leads back here. The recursion ends because the geometry must
    // answer false when nothing moved; keep that test.
    if (geometry_.moveFocusDelta(d)) invalidateImageAndTool();
}

// A scale and a shift only: the rotation in degree_ is not part of it, so tools work in the
// unrotated image. Without an image, or when the rectangles cannot be mapped, the result is the
// identity.
PP_Matrix PPImageView::imageToViewTransformMatrix() const {
    PP_Matrix m;
    if (geometry_.hasImage()) {
        (void)PP_MatrixFromRectToRect(QRectF(0, 0, geometry_.imageWidth(), geometry_.imageHeight()),
                                      imageRect(), m);
    }
    return m;
}

// Built by exchanging the two rectangles rather than by inverting the other matrix. With a 4000 by
// 3000 image shown at (100, 50, 800, 600), view point (500, 350) becomes image point (2000, 1500).
PP_Matrix PPImageView::viewToImageTransformMatrix() const {
    PP_Matrix m;
    if (geometry_.hasImage()) {
        (void)PP_MatrixFromRectToRect(
            imageRect(), QRectF(0, 0, geometry_.imageWidth(), geometry_.imageHeight()), m);
    }
    return m;
}

void PPImageView::invalidateTool() {
    if (!tool_) return;
    // No mouse event is at hand here, so the pointer is asked for its position. The movement is
    // zero because the image moved under it, not the pointer.
    const QPointF p = mapFromGlobal(QCursor::pos());
    if (clicking_) {
        tool_->mouseDraggedTo(p, QPointF(0, 0));
    } else {
        tool_->mouseMovedTo(p, QPointF(0, 0));
    }
    updateCursorForMousePosition(p);
}

void PPImageView::invalidateImageAndTool() {
    invalidate();
    invalidateTool();
}

void PPImageView::scheduleToolUpdate() {
    // One pass for any number of zooms in this turn; dropped with the view.
    if (toolUpdatePending_) return;
    toolUpdatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so that a zoom made by the tool in response can schedule
        // another pass.
        toolUpdatePending_ = false;
        invalidateTool();
    });
}

void PPImageView::setRotation(float degrees) {
    degree_ = degrees;
    invalidate();
}

void PPImageView::setShowStraightenGrid(bool show) {
    showStraightenGrid_ = show;
    invalidate();
}

void PPImageView::ppImageLoadingProgress(PPImage*) {
    // Only a repaint is needed while rows arrive; the view's delegate is not told until the image
    // has changed.
    redraw();
}

void PPImageView::ppImageDidChange(PPImage* image) {
    invalidate();
    if (delegate_ != nullptr) delegate_->ppImageViewImageDidChange(this, image);
}

void PPImageView::ppImagePropertiesDidChange(PPImage* image) {
    // Nothing is redrawn here: the notice goes to the view's delegate, or ends here when there is
    // none.
    if (delegate_ != nullptr) delegate_->ppImageViewImagePropertiesDidChange(this, image);
}

// --- drawing ---

void PPImageView::prepareDrawContent(PPOpenGLLayer*) {}

// Draws one frame in this order: clear, image turned about the focus, tool, grid. The tool and
// grid come after the matrix is popped, so they stay upright over a rotated image.
void PPImageView::drawLayer(PPOpenGLLayer*, QOpenGLContext*) {
    QOpenGLFunctions_2_1* gl = PVShareGLContext::currentFunctions();
    if (gl == nullptr) return;
    const int w = geometry_.width();
    const int h = geometry_.height();
    const QRectF r = imageRect();
    // With no background set, the clear colour already held by the context applies.
    if (background_) glSetForClear(*background_);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const QRectF b(0, 0, w, h);
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The viewport is in device pixels while the projection is in view points: an 800 by 600 view
    // at ratio 2 gets a 1600 by 1200 viewport, and drawing code still uses 800 by 600.
    gl->glViewport(static_cast<GLint>(b.x() * scale), static_cast<GLint>(b.y() * scale),
                   static_cast<GLsizei>(b.width() * scale),
                   static_cast<GLsizei>(b.height() * scale));
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    // Bottom and top are given as height and 0, which makes y run downward as in widget
    // coordinates.
    gl->glOrtho(b.left(), b.right(), b.bottom(), b.top(), -1.0, 1.0);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glPushMatrix();
    const QPointF f = focus();
    // OpenGL applies the last call first: the focus moves to the origin, the image is turned
    // there, then moved back. In another order it would turn about the view's corner. With y
    // downward, positive degrees turn clockwise.
    gl->glTranslatef(static_cast<float>(f.x()), static_cast<float>(f.y()), 0.0f);
    gl->glRotatef(degree_, 0.0f, 0.0f, 1.0f);
    gl->glTranslatef(static_cast<float>(-f.x()), static_cast<float>(-f.y()), 0.0f);
    // Discards failures counted before this frame, so that the count taken after drawInRect()
    // belongs to this image alone.
    PPTileImage::takeDrawFailures();
    if (image_) image_->drawInRect(r, b, lowquality_);
    const std::int32_t failed = PPTileImage::takeDrawFailures();
    gl->glPopMatrix();
    if (tool_) tool_->draw();
    if (showStraightenGrid_) {
        // The image leaves blending off, and the half-transparent grid lines need it; it is
        // switched off again afterwards.
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl->glEnable(GL_LINE_STIPPLE);
        // Each pattern bit covers 3 pixels, and the bits alternate, so the lines are dashed 3 off,
        // 3 on.
        gl->glLineStipple(3, 0xAAAA);
        gl->glLineWidth(1.0f);
        gl->glColor4f(0.67f, 0.67f, 0.67f, 0.5f);
        gl->glBegin(GL_LINES);
        // Eleven lines make 12 columns, and the five below make 6 rows; the outer edges get none.
        // At width 1200 the lines stand at 100, 200 and so on to 1100.
        for (int i = 1; i < 12; ++i) {
            const float x = static_cast<float>(width() * i / 12.0);
            gl->glVertex2f(x, 0.0f);
            gl->glVertex2f(x, static_cast<float>(height()));
        }
        for (int i = 1; i < 6; ++i) {
            const float y = static_cast<float>(height() * i / 6.0);
            gl->glVertex2f(0.0f, y);
            gl->glVertex2f(static_cast<float>(width()), y);
        }
        gl->glEnd();
        gl->glDisable(GL_LINE_STIPPLE);
        gl->glDisable(GL_BLEND);
    }
    if (failed > 0) {
        // Reported after the frame, never from inside the OpenGL pass.
        QTimer::singleShot(0, this, [this, failed] { emit tilesFailed(failed); });
    }
}

// --- size and screen ---

bool PPImageView::event(QEvent* event) {
    // Pinches are taken before QWidget sees them; other gestures and events go on to the base
    // class.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinch(gesture->value());
            event->accept();
            return true;
        }
    }
    const bool handled = QWidget::event(event);
    // The pixel ratio may now differ from the one read in the constructor. The base class handles
    // the event first.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
        syncScale();
    }
    return handled;
}

void PPImageView::syncScale() {
    // Nothing is recalculated when the ratio is unchanged, so showing the view again on the same
    // screen keeps zoom and offset.
    if (geometry_.setScale(devicePixelRatioF())) {
        syncImageSize();
        geometry_.rezoom();
        reDisplay();
    }
}

void PPImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (openGLLayer_ != nullptr) openGLLayer_->setGeometry(rect());
    // Scale, view size and image size are all stored before the zoom or offset is worked out from
    // them. The answer is kept because the choice below still needs it.
    const bool rescaled = geometry_.setScale(devicePixelRatioF());
    geometry_.setViewSize(width(), height());
    syncImageSize();
    // A fitted image stays fitted as the window is sized, and a new pixel ratio zooms again;
    // otherwise the offset only stays inside the image.
    if (rescaled || geometry_.isFitin()) {
        geometry_.rezoom();
    } else {
        geometry_.clampCoords();
    }
}

// --- keys ---

void PPImageView::keyPressEvent(QKeyEvent* event) {
    const PPCanvasKey key = PPCanvasKeys::classify(event);
    if (key == PPCanvasKey::PassOn) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    // X11 repeats a held key as release and press pairs: the timer already scrolls.
    if (event->isAutoRepeat() && PPCanvasKeys::isArrow(key)) return;
    // Repeats of the zoom keys do get here, so holding one keeps zooming. None falls to the
    // default branch, where setKey() ignores it.
    switch (key) {
        case PPCanvasKey::ZoomIn:
            zoom(PPCanvasGeometry::zoomInFactor(zoomValue()));
            break;
        case PPCanvasKey::ZoomOut:
            zoom(PPCanvasGeometry::zoomOutFactor(zoomValue(), slideMin()));
            break;
        default:
            arrows_.setKey(key, true);
            break;
    }
    // Also reached by a zoom key pressed while an arrow is held; startScrolling() then finds the
    // timer running and returns.
    if (arrows_.anyHeld()) startScrolling();
}

void PPImageView::keyReleaseEvent(QKeyEvent* event) {
    // Only arrows matter at release, so the platform's zoom bindings need not be matched.
    const PPCanvasKey key = PPCanvasKeys::classify(event->key(), event->modifiers());
    if (!PPCanvasKeys::isArrow(key)) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // An auto-repeat release does not mean the key is up; acting on it would stop the scrolling at
    // each repeat.
    if (event->isAutoRepeat()) return;
    arrows_.setKey(key, false);
    if (!arrows_.anyHeld()) stopScrolling();
}

void PPImageView::focusOutEvent(QFocusEvent* event) {
    // The key releases go elsewhere now: stop rather than scroll on.
    arrows_.releaseAll();
    stopScrolling();
    QWidget::focusOutEvent(event);
}

double PPImageView::now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

void PPImageView::startScrolling() {
    // A second arrow must not restart the clock, or the time since the last tick would be lost.
    if (scrollTimer_.isActive()) return;
    // Set before the timer runs, so the first tick measures from the key press and not from an
    // older scroll.
    arrows_.start(now());
    scrollTimer_.start();
    lowquality_ = true;
}

void PPImageView::stopScrolling() {
    // Focus can be lost without any scrolling. Returning here then leaves lowquality_ alone, which
    // a mouse drag may have set.
    if (!scrollTimer_.isActive()) return;
    scrollTimer_.stop();
    lowquality_ = false;
    // The last frame was drawn in low quality, so one more is needed at full quality.
    invalidate();
}

void PPImageView::scroll() {
    const auto step = arrows_.tick(now());
    // When the offset does not change, nothing is redrawn, but the timer runs on while a key is
    // held.
    if (geometry_.scrollBy(step.dx, step.dy)) invalidateImageAndTool();
}

// --- wheel and pinch ---

void PPImageView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->accept();
        return;
    }
    const int steps = wheel_.add(delta);
    // A partial step is kept and the event accepted: three deltas of 50 zoom once, at the third,
    // and leave 30 pending.
    if (steps == 0) {
        event->accept();
        return;
    }
    // Each step reads zoomValue() again, so a delta of 240 builds its second factor on the result
    // of the first. The tool is still updated once, through scheduleToolUpdate().
    for (int i = 0; i < std::abs(steps); ++i) {
        zoom(PPCanvasGeometry::wheelFactor(zoomValue(), slideMin(), steps > 0 ? 1 : -1));
    }
    // As the platform does: the parent sees the event too.
    event->ignore();
    postZoomNotice();
}

void PPImageView::pinch(double magnification) {
    // An empty result stands for fitting the image to the view, not for leaving the zoom as it is.
    const auto z = PPCanvasGeometry::pinchFactor(magnification, zoomValue(), slideMin());
    if (z) {
        zoom(*z);
    } else {
        zoomToFit();
    }
    postZoomNotice();
}

// Sent once for each zooming wheel event or pinch, however many steps it made. Keys and direct
// zoom() calls emit zoomChanged alone.
void PPImageView::postZoomNotice() {
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, this);
}

// --- mouse ---

void PPImageView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Other buttons are accepted but leave clicking_ unset, so moving with one of them held
    // reaches the tool as mouseMovedTo().
    if (event->button() != Qt::LeftButton) return;
    const QStyleHints* hints = QGuiApplication::styleHints();
    const int count =
        clicks_.press(event->timestamp(), event->position().x(), event->position().y(),
                      hints->mouseDoubleClickInterval(), hints->mouseDoubleClickDistance());
    // Remembers that the tool gets its double click from this press, so mouseDoubleClickEvent()
    // does not deliver it twice. A single press clears a leftover flag.
    doubleDelivered_ = count == 2;
    clicking_ = true;
    lowquality_ = true;
    // The first drag movement is measured from the press.
    lastMouse_ = event->position();
    if (tool_) {
        if (count == 2) {
            tool_->mouseDoubleClickedAt(event->position());
        } else {
            tool_->mouseDownAt(event->position());
        }
    }
    updateCursorForMousePosition(event->position());
}

void PPImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // The press before it was taken as the double click already.
    if (std::exchange(doubleDelivered_, false)) return;
    // Reached when the press was not counted as a double click: this event then does the work of a
    // press as well.
    clicking_ = true;
    lowquality_ = true;
    lastMouse_ = event->position();
    if (tool_) tool_->mouseDoubleClickedAt(event->position());
    updateCursorForMousePosition(event->position());
}

void PPImageView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = event->position();
    // From (100, 50) to (104, 47) the movement is (4, -3), in view points.
    const QPointF movement = p - lastMouse_;
    lastMouse_ = p;
    if (tool_) {
        if (clicking_) {
            tool_->mouseDraggedTo(p, movement);
        } else {
            tool_->mouseMovedTo(p, movement);
        }
    }
    updateCursorForMousePosition(p);
}

void PPImageView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // Cleared before the tool and cursor calls, so that a release outside the view is tested
    // against its rectangle and gets the arrow.
    clicking_ = false;
    lowquality_ = false;
    lastMouse_ = event->position();
    if (tool_) tool_->mouseUpAt(event->position());
    updateCursorForMousePosition(event->position());
    // Redraws at full quality what the drag showed in low quality.
    invalidate();
}

void PPImageView::leaveEvent(QEvent* event) {
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void PPImageView::updateCursorForMousePosition(QPointF p) {
    bool wasInside = inside_;
    if (clicking_) {
        // During a drag the pointer counts as inside wherever it goes, so the tool keeps its
        // cursor beyond the view's edge.
        inside_ = true;
    } else {
        inside_ = rect().contains(p.toPoint());
        if (!inside_) {
            // The arrow is set only on the change from inside to outside, not at every move out
            // there.
            if (wasInside) setCursor(Qt::ArrowCursor);
            return;
        }
    }
    if (!tool_) return;
    if (const auto c = tool_->cursor()) setCursor(*c);
}

/*
 * Shows a picture on a cylinder around a camera that turns by timer and is steered by keys, mouse
 * and wheel. Setting the picture or a limit marks dirty_ and asks for a repaint; the GL work waits
 * for paintGL(), where the context is current. There makeTextures() plans the tiles, uploads them
 * and builds the geometry from the same plan, so textures_ and plan_.tiles share one order.
 * releaseGL() frees it all while the context still lives, and initializeGL() starts afresh for the
 * next one.
 */
#include "CustomQCView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>

#include "FullScreenMOV.h"
#include "PVShareGLContext.h"

namespace {

const char* const kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec2 texCoord;
uniform mat4 matrix;
varying vec2 st;
void main() {
    st = texCoord;
    gl_Position = matrix * vec4(position, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 120
uniform sampler2D picture;
varying vec2 st;
void main() {
    gl_FragColor = vec4(texture2D(picture, st).rgb, 1.0);
}
)";

// Rows of the tile's texels (`first` to `first + count` of its texture): its part of the
// panorama with the margins, wrapping round left and right, as opaque RGBX whatever the
// panorama's own layout (transparent parts over the surround).
QImage TileRows(const QImage& source, const PanoramicTile& tile, int first, int count) {
    QImage out(tile.textureWidth(), count, QImage::Format_RGBX8888);
    if (out.isNull()) return out;
    out.fill(FullScreenMOV::surroundColor());
    QPainter painter(&out);
    const int width = source.width();
    // Counted from the top margin, so row 0 of the texture is the first margin row, not the tile's
    // first own row.
    const int top = tile.y - tile.padTop + first;
    int x = tile.x - tile.padLeft;
    int dest = 0;
    // Each pass copies up to the panorama's right edge, then goes on at its left edge.
    while (dest < out.width()) {
        // C++ keeps the sign in a remainder, hence the second step: with a width of 1000, x = -2
        // gives 998, two columns are copied, and the next pass starts at 0.
        const int from = ((x % width) + width) % width;
        const int run = std::min(width - from, out.width() - dest);
        painter.drawImage(QPoint(dest, 0), source, QRect(from, top, run, count));
        dest += run;
        x += run;
    }
    return out;
}

// Converted and sent a band at a time, so that no second copy of a whole tile is ever held.
constexpr int kBandRows = 256;

// Where the memory runs out, the smallest budget still tried.
constexpr std::int64_t kSmallestBudget = 1 << 20;

}  // namespace

CustomQCView::CustomQCView(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(PVShareGLContext::canvasFormat());
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    turnTimer_.setTimerType(Qt::PreciseTimer);
    // About 60 ticks a second; the turn is scaled by measured time, so a late tick does not slow
    // it.
    turnTimer_.setInterval(16);
    connect(&turnTimer_, &QTimer::timeout, this, &CustomQCView::turn);
}

CustomQCView::~CustomQCView() {
    releaseGL();
    // The base class destroys the context: this part of the object is gone by then.
    if (context() != nullptr) disconnect(context(), nullptr, this, nullptr);
}

// Inputs arrive by name, and unknown keys are ignored. A number other than 0 under "pause" pauses.
void CustomQCView::setInputValue(const QString& key, const QVariant& value) {
    if (key == QLatin1String("texture")) {
        setTexture(value.value<QImage>());
    } else if (key == QLatin1String("pause")) {
        setPaused(value.toDouble() != 0.0);
    }
}

void CustomQCView::setTexture(const QImage& image) {
    texture_ = image;
    // Tells a new picture from a mere rebuild: makeTextures() resets the view for the first and
    // keeps it for the second.
    newPicture_ = true;
    dirty_ = true;
    update();
}

void CustomQCView::setMaxTextureSizeLimit(int limit) {
    maxTextureLimit_ = limit;
    // The limit takes part in the tile plan, so a change needs a complete rebuild of textures and
    // geometry.
    dirty_ = true;
    update();
}

void CustomQCView::setTexelBudget(std::int64_t texels) {
    texelBudget_ = texels;
    dirty_ = true;
    update();
}

void CustomQCView::setPaused(bool paused) {
    paused_ = paused;
    if (paused_) {
        turnTimer_.stop();
    } else if (!turnTimer_.isActive()) {
        // Started anew, so the time spent paused does not count as turning time. A repeated
        // unpause leaves the running clock alone.
        clock_.start();
        turnTimer_.start();
    }
}

void CustomQCView::turn() {
    // Restarted on each tick, even during a drag, so the held time does not add up into a jump. A
    // tick of 16 ms gives 0.016 s.
    const double dt = clock_.isValid() ? clock_.restart() / 1000.0 : 0.0;
    if (paused_) return;
    if (!dragging_) camera_.advance(dt);
    update();
}

void CustomQCView::initializeGL() {
    // Resolves the GL functions for the current context; no gl call may come before it.
    initializeOpenGLFunctions();
    // A new window means a new context: what the old one made goes with it, deleted first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &CustomQCView::releaseGL,
            Qt::DirectConnection);
    auto program = std::make_unique<QOpenGLShaderProgram>();
    ready_ = program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
             program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    if (ready_) {
        // Locations take effect at link time, so they are bound first. paintGL() relies on 0 for
        // the position and 1 for the texture coordinates.
        program->bindAttributeLocation("position", 0);
        program->bindAttributeLocation("texCoord", 1);
        ready_ = program->link();
    }
    // After a failed compile or link the program is dropped and ready_ stays false; paintGL() then
    // just clears to the surround colour.
    if (ready_) program_ = std::move(program);
    // The textures belonged to the previous context, if there was one, and must be uploaded again.
    dirty_ = true;
}

void CustomQCView::resizeGL(int, int) {
    // Uses the widget's own size in device-independent pixels, as the pointer positions do, rather
    // than the arguments.
    camera_.setViewport(width(), height());
}

// Rebuilds everything derived from the picture: plan, textures, cylinder and vertex buffer. It
// needs a current context and is called from paintGL().
void CustomQCView::makeTextures() {
    releaseTextures();
    // Cleared before the attempt, so a picture that cannot be uploaded is not tried again on every
    // frame.
    dirty_ = false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The limit can lower the driver's maximum but not raise it; 0 or less means no limit of our
    // own.
    if (maxTextureLimit_ > 0) maxSize = std::min(maxSize, maxTextureLimit_);
    // Where the memory runs out, the picture is scaled down further rather than refused.
    std::int64_t budget = texelBudget_;
    while (true) {
        plan_ = PanoramicTexturePlan::make(texture_.width(), texture_.height(), maxSize, budget);
        if (plan_.isEmpty() || uploadTextures()) break;
        // A quarter of the texels just tried, computed in 64 bits. A failed 8192 x 4096 plan
        // leaves a budget of 8388608, and later failures shrink it until it falls below 1048576
        // and the picture is given up.
        budget = std::int64_t{plan_.scaledWidth} * plan_.scaledHeight / 4;
        if (budget < kSmallestBudget) {
            // An empty plan matches the empty textures_, so the code below and paintGL() see a
            // consistent state with nothing to draw.
            plan_ = PanoramicTexturePlan();
            break;
        }
    }
    cylinder_ = PanoramicCylinder::make(plan_);
    camera_.setViewport(width(), height());
    // A new context or texture limit shows the same picture: the view stays.
    camera_.setRing(cylinder_.halfHeight, !newPicture_);
    newPicture_ = false;
    // No vertex buffer without textures; vertexBuffer_ stays 0 and paintGL() stops at its check.
    if (textures_.empty()) return;

    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(cylinder_.vertices.size() * sizeof(PanoramicVertex)),
                 cylinder_.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Uploads one texture per tile of plan_, in order. Success leaves all of them in textures_,
// failure none, so the caller can retry with a smaller plan.
bool CustomQCView::uploadTextures() {
    // The scaled copy lives only for this call; texture_ keeps full size, so a later rebuild does
    // not scale an already reduced picture.
    const QImage source = plan_.scale < 1.0
                              ? texture_.scaled(plan_.scaledWidth, plan_.scaledHeight,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : texture_;
    if (source.isNull()) return false;
    // GL errors stay set until read. Old ones are drained here so that the checks below report
    // this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Rows of four-byte texels are multiples of 4, so the bands have no padding that GL would
    // misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    bool complete = true;
    for (const PanoramicTile& tile : plan_.tiles) {
        GLuint id = 0;
        glGenTextures(1, &id);
        complete = id != 0;
        if (!complete) break;
        // Recorded before the storage is allocated, so releaseTextures() also deletes a texture
        // whose upload fails.
        textures_.push_back(id);
        ++liveTextures_;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Trilinear: a turning, minified picture must not shimmer.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Allocates storage without data; the error check that follows catches running out of
        // memory before any band is converted.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tile.textureWidth(), tile.textureHeight(), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        complete = glGetError() == GL_NO_ERROR;
        // A texture 600 rows high goes up as bands of 256, 256 and 88 rows.
        for (int row = 0; row < tile.textureHeight() && complete; row += kBandRows) {
            const int count = std::min(kBandRows, tile.textureHeight() - row);
            const QImage band = TileRows(source, tile, row, count);
            complete = !band.isNull();
            if (complete) {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, band.width(), count, GL_RGBA,
                                GL_UNSIGNED_BYTE, band.constBits());
            }
        }
        if (complete) {
            // Built after the last band, since the smaller levels are computed from level 0; the
            // minifying filter needs them for the texture to be usable.
            glGenerateMipmap(GL_TEXTURE_2D);
            complete = glGetError() == GL_NO_ERROR;
        }
        if (!complete) break;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // No picture rather than textures of undefined texels.
    if (!complete) releaseTextures();
    return complete;
}

void CustomQCView::paintGL() {
    ++frames_;
    const QColor surround = FullScreenMOV::surroundColor();
    glClearColor(surround.redF(), surround.greenF(), surround.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!ready_) return;
    if (dirty_) makeTextures();
    // Draws nothing unless every planned tile has its texture, because the strips index textures_
    // by tile number.
    if (textures_.size() != plan_.tiles.size() || vertexBuffer_ == 0) return;

    // Set on every frame, as QPainter or other GL code sharing the context may leave different
    // state behind. Without culling, the winding of the strips does not matter.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    program_->bind();
    program_->setUniformValue("matrix", camera_.viewProjection());
    // The sampler takes a texture unit's number, not a texture id; 0 matches the unit activated
    // next.
    program_->setUniformValue("picture", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PanoramicVertex), nullptr);
    // With a buffer bound, the pointer is read as a byte offset into it: s and the value after it
    // are the two texture coordinates.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(PanoramicVertex),
                          reinterpret_cast<const void*>(offsetof(PanoramicVertex, s)));
    for (const PanoramicStrip& strip : cylinder_.strips) {
        glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(strip.tile)]);
        glDrawArrays(GL_TRIANGLE_STRIP, strip.first, strip.count);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    program_->release();
}

// Deletes the textures and the vertex buffer. The context must be current; a second call finds
// nothing left and does no harm.
void CustomQCView::releaseTextures() {
    if (!textures_.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        liveTextures_ -= static_cast<int>(textures_.size());
        textures_.clear();
    }
    if (vertexBuffer_ != 0) {
        glDeleteBuffers(1, &vertexBuffer_);
        vertexBuffer_ = 0;
    }
}

void CustomQCView::releaseGL() {
    // With nothing to free, for instance before the first paint or on a second call, the context
    // is not touched.
    if (context() == nullptr || (textures_.empty() && vertexBuffer_ == 0 && !program_)) return;
    makeCurrent();
    releaseTextures();
    // Destroyed while the context is current, as its GL program belongs to it.
    program_.reset();
    doneCurrent();
    ready_ = false;
    // If a new context follows, initializeGL() makes the program again and the next paint uploads
    // the picture again.
    dirty_ = true;
}

void CustomQCView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Escape:
            // The parent view's, and on to the viewer.
            event->ignore();
            return;
        case Qt::Key_Left:
            // Keys change the yaw and pitch directly and do not stop the timed turn, which goes on
            // from the new angle.
            camera_.setYaw(camera_.yaw() - PanoramicCamera::kKeyTurn);
            break;
        case Qt::Key_Right:
            camera_.setYaw(camera_.yaw() + PanoramicCamera::kKeyTurn);
            break;
        case Qt::Key_Up:
            camera_.setPitch(camera_.pitch() + PanoramicCamera::kKeyTilt);
            break;
        case Qt::Key_Down:
            camera_.setPitch(camera_.pitch() - PanoramicCamera::kKeyTilt);
            break;
        case Qt::Key_Plus:
        // On many layouts plus is Shift with the equals key, so zooming in works without Shift.
        case Qt::Key_Equal:
            camera_.zoomSteps(1.0);
            break;
        case Qt::Key_Minus:
            camera_.zoomSteps(-1.0);
            break;
        default:
            break;
    }
    // Every other key is the composition's, whether it reacts or not.
    event->accept();
    update();
}

void CustomQCView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // While this is set, turn() does not advance the camera, so the picture stays under the
    // pointer.
    dragging_ = true;
    lastPointer_ = event->position();
    event->accept();
}

void CustomQCView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPointF delta = event->position() - lastPointer_;
    // Moved along with each event, so the camera gets the step since the last one, not the whole
    // way from the press.
    lastPointer_ = event->position();
    camera_.drag(delta.x(), delta.y());
    update();
}

void CustomQCView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    // The turn goes on from here, not from where the time would have taken it.
    if (clock_.isValid()) clock_.restart();
}

void CustomQCView::wheelEvent(QWheelEvent* event) {
    // A notch of a common wheel reports 120, one zoom step like the plus key; finer devices send
    // parts of it, so 30 gives a quarter step.
    camera_.zoomSteps(event->angleDelta().y() / 120.0);
    update();
    event->accept();
}

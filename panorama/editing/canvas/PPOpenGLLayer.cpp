/*
 * Makes both delegate calls depend on ready_, which initializeGL sets from whether the shared
 * OpenGL functions exist, so paintGL draws nothing on a context without them.
 */
#include "PPOpenGLLayer.h"

#include <QOpenGLContext>

#include "PVShareGLContext.h"

PPOpenGLLayer::PPOpenGLLayer(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(PVShareGLContext::canvasFormat());
    // Each frame is drawn whole.
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
}

void PPOpenGLLayer::initializeGL() {
    ready_ = PVShareGLContext::currentFunctions() != nullptr;
    if (ready_ && delegate_ != nullptr) delegate_->prepareDrawContent(this);
}

void PPOpenGLLayer::paintGL() {
    if (ready_ && delegate_ != nullptr) delegate_->drawLayer(this, context());
}

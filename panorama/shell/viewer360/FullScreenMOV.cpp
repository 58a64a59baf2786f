#include "FullScreenMOV.h"

#include <QKeyEvent>
#include <QPainter>

#include "CustomQCView.h"

FullScreenMOV::FullScreenMOV(const QImage& bitmap, QWidget* parent)
    : QWidget(parent), bitmap_(bitmap) {
    setFocusPolicy(Qt::StrongFocus);
}

FullScreenMOV::~FullScreenMOV() {
    delete qcView_.data();
}

QWidget* FullScreenMOV::qcView() const {
    return qcView_.data();
}

QColor FullScreenMOV::surroundColor() {
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
}

QRect FullScreenMOV::compositionRect(QSize size) {
    return QRect(0, kTopStrip, size.width(), std::max(0, size.height() - kTopStrip - kBottomStrip));
}

void FullScreenMOV::updateQCView() {
    delete qcView_.data();
    isPlay_ = false;
    auto* view = new CustomQCView(this);
    view->setGeometry(compositionRect(size()));
    view->setTexture(bitmap_);
    view->setPaused(true);
    view->show();
    qcView_ = view;
}

void FullScreenMOV::playPauseAction() {
    isPlay_ = !isPlay_;
    if (!qcView_.isNull()) qcView_->setPaused(!isPlay_);
}

void FullScreenMOV::keyDown(QKeyEvent* event) {
    if (controller_ != nullptr) controller_->keyDown(event);
}

void FullScreenMOV::keyPressEvent(QKeyEvent* event) {
    keyDown(event);
}

void FullScreenMOV::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), surroundColor());
}

void FullScreenMOV::resizeEvent(QResizeEvent*) {
    if (!qcView_.isNull()) qcView_->setGeometry(compositionRect(size()));
}

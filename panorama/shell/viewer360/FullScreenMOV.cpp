/*
 * Hosts a panorama view as a child widget and keeps it placed between the two free strips on each
 * resize. The constructor only stores the picture; updateQCView makes the child, either the GL
 * composition or a plain dark widget, and until then the play toggle flips its flag alone.
 * Pictures and the pause state reach the composition as keyed inputs, while keys go the other way,
 * to the controller.
 */
#include "FullScreenMOV.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>

#include "CustomQCView.h"
#include "PVShareGLContext.h"

FullScreenMOV::FullScreenMOV(const QImage& bitmap, QWidget* parent)
    : QWidget(parent), bitmap_(bitmap) {
    setFocusPolicy(Qt::StrongFocus);
}

FullScreenMOV::~FullScreenMOV() {
    // Deleting the child here clears the QPointer and removes it from the parent's children, so
    // the QWidget destructor does not delete it again.
    delete qcView_.data();
}

QWidget* FullScreenMOV::qcView() const {
    return qcView_.data();
}

CustomQCView* FullScreenMOV::compositionView() const {
    return qobject_cast<CustomQCView*>(qcView_.data());
}

QColor FullScreenMOV::surroundColor() {
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
}

QRect FullScreenMOV::compositionRect(QSize size) {
    // A height of 1000 leaves 750 rows from y = 100; below 250 the height stops at 0 instead of
    // going negative.
    return QRect(0, kTopStrip, size.width(), std::max(0, size.height() - kTopStrip - kBottomStrip));
}

void FullScreenMOV::updateQCView() {
    delete qcView_.data();
    // The new composition starts with pause 1, so the flag must restart with it or the next toggle
    // would go the wrong way.
    isPlay_ = false;
    QWidget* view = nullptr;
    if (PVShareGLContext::isOpenGLAvailable()) {
        auto* composition = new CustomQCView(this);
        composition->setInputValue(QStringLiteral("texture"), bitmap_);
        composition->setInputValue(QStringLiteral("pause"), 1);
        view = composition;
    } else {
        // Shown, an OpenGL widget takes such a display's window down: the dark area only, still
        // passing Space and Escape on.
        view = new QWidget(this);
        view->setFocusPolicy(Qt::StrongFocus);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, surroundColor());
        view->setPalette(palette);
    }
    view->setGeometry(compositionRect(size()));
    // A child added to an already visible parent stays hidden until shown.
    view->show();
    qcView_ = view;
}

void FullScreenMOV::playPauseAction() {
    isPlay_ = !isPlay_;
    if (CustomQCView* view = compositionView())
        view->setInputValue(QStringLiteral("pause"), isPlay_ ? 0 : 1);
}

void FullScreenMOV::keyDown(QKeyEvent* event) {
    if (controller_ != nullptr) {
        controller_->keyDown(event);
    } else {
        // An ignored key event travels on to the parent widget.
        event->ignore();
    }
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

/*
 * Paints a dark backdrop and hands Space and Escape to the key target. The child view exists only
 * after updateQCView, which reads the widget's size at that moment, so give the widget its
 * geometry first.
 */
#include "FullScreenMOV.h"

#include <QKeyEvent>
#include <QPainter>

FullScreenMOV::FullScreenMOV(const QImage& bitmap, QWidget* parent)
    : QWidget(parent), bitmap_(bitmap) {}

void FullScreenMOV::updateQCView() {
    qcView_ = new QWidget(this);
    qcView_->setFocusPolicy(Qt::StrongFocus);
    // In a widget 1080 high the child is 830 high: 100 stay free above it and 150 below.
    qcView_->setGeometry(0, 100, width(), height() - 250);
    qcView_->show();
}

void FullScreenMOV::keyPressEvent(QKeyEvent* event) {
    if (controller_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape))
        controller_->keyDown(event);
}

void FullScreenMOV::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));
}

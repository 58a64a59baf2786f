/*
 * Decides when a slider value counts as chosen and then emits valueCommitted. Key steps and mouse
 * releases commit at once, while wheel turns start a single-shot timer that commits when it runs
 * out. Each direct commit stops that timer first, so a pending wheel turn is not reported a second
 * time.
 */
#include "IIAdjustmentSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

IIAdjustmentSlider::IIAdjustmentSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    m_wheelPause.setSingleShot(true);
    m_wheelPause.setInterval(kWheelPauseMs);
    connect(&m_wheelPause, &QTimer::timeout, this, [this] {
        // A drag that began meanwhile commits on its release.
        if (!isSliderDown()) commit();
    });
}

void IIAdjustmentSlider::setValueQuietly(int value) {
    m_wheelPause.stop();
    // Blocks valueChanged for the listeners; the handle still moves.
    const QSignalBlocker block(this);
    setValue(value);
}

void IIAdjustmentSlider::commitPending() {
    if (!m_wheelPause.isActive()) return;
    m_wheelPause.stop();
    commit();
}

void IIAdjustmentSlider::commit() {
    emit valueCommitted(value());
}

void IIAdjustmentSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    QSlider::keyPressEvent(event);
    // A key that leaves the value alone, such as a step up at the maximum, commits nothing.
    if (value() != before) {
        m_wheelPause.stop();
        commit();
    }
}

void IIAdjustmentSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Read first, because the base class clears the pressed state on release.
    const bool wasDown = isSliderDown();
    QSlider::mouseReleaseEvent(event);
    // A click on the groove steps without a drag; both settle on release.
    if (event->button() == Qt::LeftButton || wasDown) {
        m_wheelPause.stop();
        commit();
    }
}

void IIAdjustmentSlider::wheelEvent(QWheelEvent* event) {
    const int before = value();
    QSlider::wheelEvent(event);
    // Starting a running timer restarts it, so the pause is measured from the last notch that
    // changed the value.
    if (value() != before) m_wheelPause.start();
}

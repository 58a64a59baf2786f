/*
 * Draws a ring of spokes and turns it by a timer. Each timeout runs advance(), which hands the
 * next value to setValue(); that stores it, asks for a repaint and emits valueChanged.
 * paintEvent() derives the picture from the value, the colour, the widget's size and whether the
 * timer runs.
 */
#include "IISpinner.h"

#include <QPainter>
#include <cmath>

IISpinner::IISpinner(QWidget* parent)
    : QWidget(parent), m_color(QColor::fromRgbF(0.85f, 0.85f, 0.85f)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &IISpinner::advance);
}

void IISpinner::setValue(double value) {
    double wrapped = std::fmod(value, 1.0);
    // fmod keeps the sign of its argument: -0.25 stays -0.25 and becomes 0.75 here.
    if (wrapped < 0.0) wrapped += 1.0;
    if (!std::isfinite(wrapped)) wrapped = 0.0;
    m_value = wrapped;
    update();
    emit valueChanged(m_value);
}

void IISpinner::advance() {
    setValue(std::fmod(m_value + 1.0 / kSteps, 1.0));
}

void IISpinner::startAnimation() {
    if (!m_timer.isActive()) m_timer.start();
    show();
}

void IISpinner::stopAnimation() {
    m_timer.stop();
    update();
}

void IISpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IISpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side * 0.5;
    const double inner = outer * 0.48;
    const double thickness = std::max(1.5, side * 0.085);
    painter.translate(width() * 0.5, height() * 0.5);
    // The leading spoke is the one the value points at; the others fade behind it clockwise.
    const int lead = static_cast<int>(std::lround(m_value * kSteps)) % kSteps;
    QPen pen(m_color, thickness, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSteps; ++spoke) {
        // Adding kSteps keeps the difference non-negative: with lead 2, spoke 11 is (2 - 11 + 12)
        // % 12 = 3 steps behind.
        const int behind = (lead - spoke + kSteps) % kSteps;
        QColor tint = m_color;
        // While running, opacity falls evenly from 1.0 at the leading spoke to 0.15 at the one
        // furthest behind.
        tint.setAlphaF(isAnimating() ? std::max(0.15, 1.0 - behind * (0.85 / (kSteps - 1))) : 0.35);
        pen.setColor(tint);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / kSteps);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(outer - thickness * 0.5)));
        painter.restore();
    }
}

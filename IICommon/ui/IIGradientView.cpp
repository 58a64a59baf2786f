/*
 * Paints a widget background from an optional pair of colours. The setters here store their value
 * and call update(), which only queues a repaint, and paintEvent reads the stored pair when that
 * repaint comes.
 */
#include "IIGradientView.h"

#include <QLinearGradient>
#include <QPainter>

#include "IIProgramSettings.h"

IIGradientView::IIGradientView(QWidget* parent) : QWidget(parent) {}

void IIGradientView::setGradientColor(const QColor& color1, const QColor& color2) {
    setGradient(std::pair{color1, color2});
}

void IIGradientView::setGradient(std::optional<std::pair<QColor, QColor>> gradient) {
    m_gradient = std::move(gradient);
    update();
}

void IIGradientView::setGradientAngle(qint64 angle) {
    m_angle = angle;
    update();
}

bool IIGradientView::allowsVibrancy() const {
    return IIProgramSettings::current().gradientAllowsVibrancy;
}

void IIGradientView::paintEvent(QPaintEvent*) {
    // Without a pair the widget draws nothing of its own, and no painter is opened.
    if (!m_gradient) return;
    QPainter painter(this);
    // Always vertical: the first colour on the bottom row, the second on the top row.
    const QRectF bounds = rect();
    QLinearGradient fill(bounds.bottomLeft(), bounds.topLeft());
    fill.setColorAt(0.0, m_gradient->first);
    fill.setColorAt(1.0, m_gradient->second);
    painter.fillRect(bounds, fill);
}

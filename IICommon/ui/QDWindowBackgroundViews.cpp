#include "QDWindowBackgroundViews.h"

#include <QPainter>
#include <QPainterPath>

QDRoundedBackgroundView::QDRoundedBackgroundView(const QColor& fill, QWidget* parent)
    : QWidget(parent), m_fill(fill) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void QDRoundedBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In a translucent window the corners must let the desktop through, so what the window
    // drew there is wiped first. An opaque window has nothing to wipe: its parent shows.
    if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, m_fill);
}

QDModalWindowBackgroundView::QDModalWindowBackgroundView(QWidget* parent)
    : QDRoundedBackgroundView(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.8f), parent) {}

QDBordlessWindowBackgroundView::QDBordlessWindowBackgroundView(QWidget* parent)
    : QDRoundedBackgroundView(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.3f), parent) {}

#include "PPWindowView.h"

#include <QPainter>
#include <QPainterPath>

PPWindowView::PPWindowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void PPWindowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The rim is stroked on the rectangle's edge: inset it by half its width to keep it whole.
    const double inset = kRimWidth / 2.0;
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius,
                         kCornerRadius);
    p.fillPath(panel, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f));
    p.setPen(QPen(QColor::fromRgbF(0.56f, 0.56f, 0.56f, 1.0f), kRimWidth));
    p.drawPath(panel);
}

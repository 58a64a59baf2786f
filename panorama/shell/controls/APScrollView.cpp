/*
 * Gives a scroll area APScroller bars and one background colour. The colour lives both in the
 * member that paintEvent fills with and in the palette's Window role, and setBackgroundColor
 * changes the two together.
 */
#include "APScrollView.h"

#include <QPaintEvent>
#include <QPainter>

#include "APScroller.h"

APScrollView::APScrollView(QWidget* parent)
    : QScrollArea(parent), m_backgroundColor(QColor::fromRgbF(0.12f, 0.12f, 0.12f)) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new APScroller(Qt::Vertical, this));
    setHorizontalScrollBar(new APScroller(Qt::Horizontal, this));
    viewport()->setAutoFillBackground(false);
    setBackgroundColor(m_backgroundColor);
}

void APScrollView::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    // The scrollers' strips and the corner between them show the same colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    viewport()->update();
}

void APScrollView::paintEvent(QPaintEvent* event) {
    // Paint events of the viewport arrive here, so the painter opens on the viewport, not on this.
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
}

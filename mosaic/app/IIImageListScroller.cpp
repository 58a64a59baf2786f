/*
 * Paints the scroll bar entirely by itself: a filled slot and, when there is something to scroll,
 * a rounded knob. The style still decides where the knob lies, so the drawing follows the geometry
 * that QScrollBar uses for the mouse.
 */
#include "IIImageListScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace peltrane {

IIImageListScroller::IIImageListScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setObjectName("imageListScroller");
    if (orientation == Qt::Vertical)
        setFixedWidth(14);
    else
        setFixedHeight(14);
}

QRect IIImageListScroller::insetKnob(const QRect& knob, Qt::Orientation orientation) {
    // Only the sides across the bar move in, so a knob 14 wide becomes 8 while its length stays
    // true.
    if (orientation == Qt::Vertical) return knob.adjusted(kKnobInset, 0, -kKnobInset, 0);
    return knob.adjusted(0, kKnobInset, 0, -kKnobInset);
}

QRect IIImageListScroller::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return insetKnob(knob, orientation());
}

void IIImageListScroller::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(this);
    p.fillRect(rect(), slotColor());
    // Without a range there is nothing to scroll, and the bare slot remains.
    if (maximum() <= minimum()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isSliderDown() ? knobColor().lighter(130) : knobColor());
    p.drawRoundedRect(QRectF(knobRect()), kKnobRadius, kKnobRadius);
}

}  // namespace peltrane

/*
 * Paints a scroll bar wholly from images, while QScrollBar keeps the input handling and the style
 * supplies the geometry. The style sheet set in the constructor fixes the thickness, removes the
 * arrow buttons and limits how short the knob gets. On each paint the slot is drawn first and the
 * knob over it, both through the same narrowing and three-part drawing. The choice between
 * vertical and horizontal images follows the widget's current shape, not its orientation().
 */
#include "APScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <cmath>

APScroller::APScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The images make the whole bar: no arrow buttons, a knob that stays grabbable.
    setStyleSheet(QStringLiteral(
        "QScrollBar { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 15px; } QScrollBar:horizontal { height: 15px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"
        "QScrollBar::handle:vertical { min-height: 28px; }"
        "QScrollBar::handle:horizontal { min-width: 28px; }"));
}

QImage APScroller::resourceImage(const QString& name) {
    return QImage(QStringLiteral(":/tarvisso/images/%1.png").arg(name));
}

// A null slot means not loaded yet, so an image that fails to load is tried again at each call.
// The returned reference points into this scroller and lives as long as it does.
const QImage& APScroller::cached(QImage& slot, const char* name) {
    if (slot.isNull()) slot = resourceImage(QString::fromLatin1(name));
    return slot;
}

const QImage& APScroller::knobImageT() {
    return cached(m_knobImageT, "thumb_album_T");
}
const QImage& APScroller::knobImageM() {
    return cached(m_knobImageM, "thumb_album_M");
}
const QImage& APScroller::knobImageB() {
    return cached(m_knobImageB, "thumb_album_B");
}
const QImage& APScroller::knobImageHT() {
    return cached(m_knobImageHT, "thumb_albumH_T");
}
const QImage& APScroller::knobImageHM() {
    return cached(m_knobImageHM, "thumb_albumH_M");
}
const QImage& APScroller::knobImageHB() {
    return cached(m_knobImageHB, "thumb_albumH_B");
}
const QImage& APScroller::barImageV() {
    return cached(m_barImageV, "scroll_tree_V");
}
const QImage& APScroller::barImageH() {
    return cached(m_barImageH, "scroll_tree_H");
}

QRectF APScroller::knobDrawRect(const QRectF& knob, const QSizeF& middleImage, bool vertical) {
    QRectF narrowed = knob;
    if (vertical) {
        // QRectF::setX moves the left edge and keeps the right one, which changes the width, so
        // setWidth has to come after it. A knob 15 wide at x = 0 with an image 8 wide gives
        // ceil(3.5) = 4, so it covers 4 to 12.
        narrowed.setX(knob.x() + std::ceil((knob.width() - middleImage.width()) / 2));
        narrowed.setWidth(middleImage.width());
    } else {
        narrowed.setY(knob.y() + std::ceil((knob.height() - middleImage.height()) / 2));
        narrowed.setHeight(middleImage.height());
    }
    return narrowed;
}

QRectF APScroller::slotDrawRect(const QRectF& slot, const QSizeF& barImage, bool vertical) {
    return knobDrawRect(slot, barImage, vertical);
}

void APScroller::drawThreePart(QPainter& painter, const QRectF& rect, const QImage& start,
                               const QImage& middle, const QImage& end, bool vertical) {
    // A missing middle image has size 0, which narrows the rectangle to nothing, so the whole knob
    // or slot is then left out here.
    if (rect.isEmpty()) return;
    auto along = [vertical](const QSizeF& size) { return vertical ? size.height() : size.width(); };
    const double length = along(rect.size());
    double head = along(start.deviceIndependentSize());
    double tail = along(end.deviceIndependentSize());
    // Caps that do not fit share the length between them.
    if (head + tail > length) {
        // Caps of 10 and 10 on a length of 15 give a scale of 0.75: each becomes 7.5 long and the
        // middle gets 0.
        const double scale = length / std::max(1.0, head + tail);
        head *= scale;
        tail *= scale;
    }
    // The part of the rectangle from `offset` along the bar, `extent` long.
    auto piece = [&](double offset, double extent) {
        return vertical ? QRectF(rect.x(), rect.y() + offset, rect.width(), extent)
                        : QRectF(rect.x() + offset, rect.y(), extent, rect.height());
    };
    painter.drawImage(piece(0, head), start);
    painter.drawImage(piece(head, length - head - tail), middle);
    painter.drawImage(piece(length - tail, tail), end);
}

void APScroller::drawKnob(QPainter& painter) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style honours the style sheet's minimum length, so the painted knob has the length and
    // position that the style gives the slider.
    const QRectF knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool vertical = isVertical();
    if (vertical) {
        const QImage& middle = knobImageM();
        drawThreePart(painter, knobDrawRect(knob, middle.deviceIndependentSize(), true),
                      knobImageT(), middle, knobImageB(), true);
    } else {
        const QImage& middle = knobImageHM();
        drawThreePart(painter, knobDrawRect(knob, middle.deviceIndependentSize(), false),
                      knobImageHT(), middle, knobImageHB(), false);
    }
}

void APScroller::drawKnobSlot(QPainter& painter, const QRectF& slot, bool) {
    const bool vertical = isVertical();
    const QImage& bar = vertical ? barImageV() : barImageH();
    // One image serves as both caps and middle. A slot shorter than two image lengths is split
    // evenly between the caps, with no middle.
    drawThreePart(painter, slotDrawRect(slot, bar.deviceIndependentSize(), vertical), bar, bar, bar,
                  vertical);
}

void APScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF slot =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    drawKnobSlot(painter, slot, false);
    // With an empty range there is nothing to scroll, so only the slot shows.
    if (maximum() > minimum()) drawKnob(painter);
}

/*
 * Paints a checkable button from two pixmaps, chosen by showsOnState at each paint. The setters
 * call update(), so a change shows without the caller's help.
 */
#include "SLStateButton.h"

#include <QPainter>
#include <QPainterPath>

SLStateButton::SLStateButton(QWidget* parent)
    : QAbstractButton(parent),
      m_highlightColor(QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f)) {
    setCheckable(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SLStateButton::setHighlightColor(const QColor& color) {
    m_highlightColor = color;
    update();
}

void SLStateButton::setOnImage(const QPixmap& image) {
    m_onImage = image;
    update();
}

void SLStateButton::setNormalImage(const QPixmap& image) {
    m_normalImage = image;
    update();
}

QSize SLStateButton::sizeHint() const {
    // The normal image sets the size and the on image stands in for it. The added 4 matches the 2
    // pixel margin that paintEvent leaves on each side: a 24 x 24 image asks for 28 x 28.
    const QPixmap& image = m_normalImage.isNull() ? m_onImage : m_normalImage;
    if (image.isNull()) return {48, 48};
    return image.deviceIndependentSize().toSize() + QSize(4, 4);
}

void SLStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2.0, 2.0);
    const bool on = showsOnState();
    if (on) painter.fillPath(path, m_highlightColor);
    // The image is stretched to the widget less its margins, whatever its proportions.
    const QPixmap& image = on ? m_onImage : m_normalImage;
    if (!image.isNull())
        painter.drawPixmap(QRectF(rect()).adjusted(2, 2, -2, -2), image, QRectF(image.rect()));
}

/*
 * Paints a push button by hand from three colours chosen by its state. paintEvent asks the
 * current... methods for fill, title and border at each paint, so enabled and pressed changes need
 * no stored copy.
 */
#include "MLColoredButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor darkGrey() {
    return QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
}

}  // namespace

MLColoredButton::MLColoredButton(QWidget* parent) : MLColoredButton(QString(), parent) {}

MLColoredButton::MLColoredButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent), m_backgroundColor(Qt::transparent), m_textColor(Qt::black) {
    setFlat(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor MLColoredButton::pressedFillColor() {
    return QColor::fromRgbF(0.23f, 0.6f, 1.0f, 1.0f);
}
QColor MLColoredButton::disabledFillColor() {
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f);
}
QColor MLColoredButton::borderColor() {
    return QColor::fromRgbF(0.23f, 0.6f, 0.99f, 1.0f);
}

// Disabled is tested first and wins over pressed; the button's own background shows only when it
// is enabled and up.
QColor MLColoredButton::currentFillColor() const {
    if (!isEnabled()) return disabledFillColor();
    return isDown() ? pressedFillColor() : m_backgroundColor;
}

QColor MLColoredButton::currentTitleColor() const {
    if (isEnabled()) return m_textColor;
    // Without a colour set for the disabled title, dark grey stands in.
    return m_disableTextColor.value_or(darkGrey());
}

QColor MLColoredButton::currentBorderColor() const {
    return isEnabled() ? borderColor() : darkGrey();
}

void MLColoredButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the outline within the widget: a width of 100 runs from
    // 0.5 to 99.5.
    const QRectF inset = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(inset, 5.0, 5.0);
    painter.fillPath(path, currentFillColor());

    // The title hangs from the top edge, wrapped at words.
    painter.setFont(font());
    painter.setPen(currentTitleColor());
    painter.drawText(inset, static_cast<int>(m_alignment | Qt::AlignTop | Qt::TextWordWrap),
                     text());

    if (m_drawBorder) {
        painter.setPen(QPen(currentBorderColor(), 0.3));
        // The painter has no brush set, so this strokes the outline and leaves the fill as it is.
        painter.drawPath(path);
    }
}

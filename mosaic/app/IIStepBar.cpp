/*
 * Builds the horizontal bars that frame a step page and the styled buttons and labels that go into
 * them. A bar paints its background through IIGradientView, adds one dark line on the side facing
 * the content, and leaves its layout row for the page to fill. The static makers only style a
 * widget and give it the parent passed in; the caller sets the text and adds it to a row.
 */
#include "IIStepBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace peltrane {

namespace {

const char* kSecondaryStyle =
    "QPushButton { color: #e4e4e4; background: #383838; border: 1px solid #4a4a4a;"
    " border-radius: 6px; padding: 7px 16px; font-size: 13px; }"
    "QPushButton:hover { background: #424242; border-color: #5a5a5a; }"
    "QPushButton:pressed { background: #2e2e2e; }"
    "QPushButton:disabled { color: #767676; background: #303030; border-color: #3a3a3a; }"
    "QPushButton:focus { outline: none; }";

const char* kPrimaryStyle =
    "QPushButton { color: white; background: #3b82d6; border: none; border-radius: 6px;"
    " padding: 8px 26px; font-size: 13px; font-weight: 600; }"
    "QPushButton:hover { background: #4a90e2; }"
    "QPushButton:pressed { background: #2f6fba; }"
    "QPushButton:disabled { background: #3a3a3a; color: #777; }"
    "QPushButton:focus { outline: none; }";

}  // namespace

IIStepBar::IIStepBar(Edge edge, QWidget* parent) : IIGradientView(parent), m_edge(edge) {
    // Two equal colours make the gradient a flat fill.
    setGradientColor(pageGrey(), pageGrey());
    // With the margins below, the row keeps 44 - 6 - 6 = 32 pixels in a top bar and 60 - 10 - 12 =
    // 38 in a bottom one, so heights and margins should change together.
    setFixedHeight(edge == Edge::Top ? 44 : 60);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(18, edge == Edge::Top ? 6 : 10, 18, edge == Edge::Top ? 6 : 12);
    m_row->setSpacing(10);
}

void IIStepBar::paintEvent(QPaintEvent* event) {
    // The background goes first, or it would cover the line. A top bar has its line on the last
    // pixel row, height() - 1, and a bottom bar on row 0.
    IIGradientView::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(22, 22, 22));
    const int y = m_edge == Edge::Top ? height() - 1 : 0;
    p.drawLine(0, y, width(), y);
}

QPushButton* IIStepBar::primaryButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setStyleSheet(kPrimaryStyle);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(112);
    return button;
}

QPushButton* IIStepBar::secondaryButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setStyleSheet(kSecondaryStyle);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* IIStepBar::captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet("color: #e6e6e6; font-size: 15px; font-weight: 600;");
    return label;
}

QLabel* IIStepBar::noteLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet("color: #a8a8a8; font-size: 12px;");
    return label;
}

}  // namespace peltrane

/*
 * Builds the pieces of a page's bottom bar and puts them together. createBar gives the bar,
 * createButton and createHint make children of it, layOut arranges them in three columns, and
 * stack sets working area, hairline and bar one above the other. The widgets belong to their Qt
 * parents, so nothing here is deleted by hand.
 */
#include "APPageBar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "IIGradientView.h"

namespace APPageBar {

QColor pageGrey() {
    return QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
}

// The padding fills %1: a sidePadding of 18 gives "padding: 7px 18px".
QString secondaryButtonStyle(int sidePadding) {
    return QStringLiteral(
               "QPushButton { color: #e4e4e4; background: #383838; border: 1px solid #4a4a4a;"
               " border-radius: 6px; padding: 7px %1px; font-size: 13px; }"
               "QPushButton:hover { background: #424242; border-color: #5a5a5a; }"
               "QPushButton:pressed { background: #2e2e2e; }"
               "QPushButton:disabled { color: #767676; background: #303030;"
               " border-color: #3a3a3a; }"
               "QPushButton:focus { outline: none; }")
        .arg(sidePadding);
}

// With no border, 8px of vertical padding equals the secondary button's 7px plus its 1px border,
// so the two looks add the same height around their text.
QString primaryButtonStyle(int sidePadding) {
    return QStringLiteral(
               "QPushButton { color: white; background: #3b82d6; border: none; border-radius: 6px;"
               " padding: 8px %1px; font-size: 13px; font-weight: 600; }"
               "QPushButton:hover { background: #4a90e2; }"
               "QPushButton:pressed { background: #2f6fba; }"
               "QPushButton:disabled { background: #3a3a3a; color: #777; }"
               "QPushButton:focus { outline: none; }")
        .arg(sidePadding);
}

IIGradientView* createBar(QWidget* page, const char* name) {
    auto* bar = new IIGradientView(page);
    bar->setObjectName(name);
    bar->setGradientColor(pageGrey(), pageGrey());
    bar->setFixedHeight(60);
    return bar;
}

QPushButton* createButton(QWidget* bar, const char* name, const QString& style) {
    auto* button = new QPushButton(bar);
    button->setObjectName(name);
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

namespace {

// Asks for one line when there is room and wraps only when the bar is too narrow for it (a
// wrapping label would otherwise ask for a guessed, narrower width and wrap anyway).
class HintLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // The text's one-line width wins over the wrapped guess: with no margin, a 300 px text and a
    // guess of 180 give 304, the 4 being slack. The height asked for is one line as well.
    QSize sizeHint() const override {
        const QSize wrapped = QLabel::sizeHint();
        const int line = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 4;
        return {std::max(wrapped.width(), line), fontMetrics().height() + 2 * margin()};
    }
};

}  // namespace

QLabel* createHint(QWidget* bar) {
    auto* hint = new HintLabel(bar);
    hint->setObjectName("hintLabel");
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet("QLabel { color: #9a9a9a; font-size: 12px; }");
    return hint;
}

// The bar must not have a layout yet, as a widget holds only one.
void layOut(QWidget* bar, QWidget* left, QWidget* middle, std::initializer_list<QWidget*> right) {
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(18, 10, 18, 12);
    grid->setHorizontalSpacing(10);
    grid->addWidget(left, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(middle, 0, 1, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The stretch in front pushes the buttons to the right edge, in the order of the list.
    buttons->addStretch(1);
    for (QWidget* button : right) buttons->addWidget(button);
    grid->addLayout(buttons, 0, 2);
    // Only the outer columns stretch, and equally; a stretch on one side alone would push the
    // middle off centre.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
}

void stack(QWidget* page, QLayout* area, QWidget* bar) {
    auto* rule = new QWidget(page);
    rule->setObjectName("rule");
    rule->setFixedHeight(1);
    // A plain child widget does not paint its palette's window colour unless this is on, and the
    // hairline would not show.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, QColor(22, 22, 22));
    rule->setPalette(rulePalette);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The area alone has a stretch factor, so it takes the height left over by the fixed rule and
    // bar.
    column->addLayout(area, 1);
    column->addWidget(rule);
    column->addWidget(bar);
}

}  // namespace APPageBar

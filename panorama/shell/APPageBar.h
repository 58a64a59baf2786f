// The bar along the bottom of Tarvisso's working pages (result, seams, control points): one
// flat grey with the page, a dark hairline above it, and the house's two button looks.
#pragma once

#include <QColor>
#include <QString>
#include <initializer_list>

class IIGradientView;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace APPageBar {

// The pages, their canvases and their bars: one flat dark grey.
QColor pageGrey();

// The secondary button (cancel, restore, manual) and the blue step-forward button; the side
// padding is the one thing the pages vary.
QString secondaryButtonStyle(int sidePadding);
QString primaryButtonStyle(int sidePadding);

// The bar itself, in the page's grey and at the bar's height, for `page` to fill.
IIGradientView* createBar(QWidget* page, const char* name);

// A button of the bar with its look and the pointing hand over it.
QPushButton* createButton(QWidget* bar, const char* name, const QString& style);

// The quiet hint in the middle of a bar; on a narrow window it wraps rather than being cut.
QLabel* createHint(QWidget* bar);

// One control on the left, the buttons on the right, `middle` between them: the two sides share
// what is left over, so the middle stays in the bar's middle whatever the sides measure.
void layOut(QWidget* bar, QWidget* left, QWidget* middle, std::initializer_list<QWidget*> right);

// The page from top to bottom: its working area, the hairline, the bar.
void stack(QWidget* page, QLayout* area, QWidget* bar);

}  // namespace APPageBar

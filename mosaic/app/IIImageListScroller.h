// The dark scroll bar of the image lists: a slot in the pages' grey (white 0.16) and a dark grey
// rounded knob, inset 3 points across its length.
#pragma once

#include <QColor>
#include <QRect>
#include <QScrollBar>

namespace peltrane {

class IIImageListScroller : public QScrollBar {
    Q_OBJECT
  public:
    explicit IIImageListScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    static constexpr int kKnobInset = 3;
    static constexpr double kKnobRadius = 3.0;
    static QColor knobColor() { return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3); }
    static QColor slotColor() { return QColor::fromRgbF(0.16f, 0.16f, 0.16f); }

    // The knob's rectangle as drawn: the style's knob inset across the bar's length.
    QRect knobRect() const;
    // The knob rectangle `knob` inset across the length of a bar of this orientation.
    static QRect insetKnob(const QRect& knob, Qt::Orientation orientation);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace peltrane

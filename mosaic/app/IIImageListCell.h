// How one thumbnail of an IIImageListView is drawn: the picture fitted into the cell, its title
// below, and when selected a 2-point blue border with rounded corners 4 points outside it.
#pragma once

#include <QColor>
#include <QRectF>
#include <QStyledItemDelegate>

namespace peltrane {

class IIImageListCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor selectionColor() { return QColor::fromRgbF(0.0f, 0.58f, 0.90f, 1.0f); }
    static constexpr double kBorderWidth = 2.0;
    static constexpr double kCornerRadius = 3.0;
    static constexpr double kSelectionOutset = 4.0;

    // Where the thumbnail of a picture of `imageSize` lies in a cell rectangle (the title row
    // taken off the bottom), fitted and centred, never enlarged.
    static QRectF imageFrame(const QRectF& cell, const QSizeF& imageSize, int titleHeight);
    // The image frame grown by kSelectionOutset on each side.
    static QRectF selectionFrame(const QRectF& imageFrame);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace peltrane

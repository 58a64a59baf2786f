/*
 * Paints a thumbnail cell from scratch, without calling the base delegate's painting, so no style
 * highlight is drawn here. paint() asks the model for the image, which may start its loading, fits
 * it with imageFrame() and derives the selection border from that same frame. sizeHint() and
 * paint() must agree on the title height, the font height plus 4, or the picture area no longer
 * matches the thumbnail side.
 */
#include "IIImageListCell.h"

#include <QPainter>
#include <QPainterPath>

#include "IIImageListView.h"

namespace peltrane {

QRectF IIImageListCell::imageFrame(const QRectF& cell, const QSizeF& imageSize, int titleHeight) {
    // The extra 4 keeps the selection border clear of the cell's edge and the title: a cell 184
    // wide leaves a box 168 wide.
    const QRectF box =
        cell.adjusted(kSelectionOutset + 4, kSelectionOutset + 4, -(kSelectionOutset + 4),
                      -(kSelectionOutset + 4 + titleHeight));
    if (imageSize.isEmpty() || box.isEmpty()) return QRectF(box.center(), QSizeF(0, 0));
    // The 1.0 stops enlarging: 320 x 200 in a box of 168 x 168 is scaled by 0.525 to 168 x 105,
    // while 100 x 50 keeps its size.
    const double scale =
        std::min({box.width() / imageSize.width(), box.height() / imageSize.height(), 1.0});
    const QSizeF size(std::max(1.0, imageSize.width() * scale),
                      std::max(1.0, imageSize.height() * scale));
    // Pictures stand on a common base line, centred across.
    return QRectF(box.center().x() - size.width() / 2, box.bottom() - size.height(), size.width(),
                  size.height());
}

QRectF IIImageListCell::selectionFrame(const QRectF& imageFrame) {
    return imageFrame.adjusted(-kSelectionOutset, -kSelectionOutset, kSelectionOutset,
                               kSelectionOutset);
}

QSize IIImageListCell::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    (void)option;
    // An invalid index has no model, as when fitGrid() asks about an empty list; 160, the model's
    // default side, then stands in.
    const auto* model = qobject_cast<const IIImageListModel*>(index.model());
    const int side = model ? model->thumbnailSide() : 160;
    return QSize(side + 24, side + 24 + option.fontMetrics.height() + 4);
}

void IIImageListCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell = option.rect;
    const int titleHeight = option.fontMetrics.height() + 4;
    const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
    const QSizeF placeholder(4, 3);
    // Only the 4:3 shape of the placeholder matters once it exceeds the box: 400 x 300 in 168 x
    // 168 becomes 168 x 126.
    const QRectF frame =
        imageFrame(cell, thumb.isNull() ? placeholder * 100 : QSizeF(thumb.size()), titleHeight);
    if (thumb.isNull()) {
        // Still loading (or unreadable): a quiet frame where the picture will be.
        painter->setPen(QColor(70, 70, 70));
        painter->setBrush(QColor(52, 52, 52));
        painter->drawRoundedRect(frame, 2, 2);
    } else {
        painter->drawImage(frame, thumb);
    }
    if (option.state & QStyle::State_Selected) {
        QPen pen(selectionColor(), kBorderWidth);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving in by half its width keeps the whole stroke
        // inside the selection frame, from 2 to 4 outside the picture.
        const double half = kBorderWidth / 2;
        painter->drawRoundedRect(selectionFrame(frame).adjusted(half, half, -half, -half),
                                 kCornerRadius, kCornerRadius);
    }
    const QRectF titleRect(cell.left() + 4, cell.bottom() - titleHeight, cell.width() - 8,
                           titleHeight);
    painter->setPen((option.state & QStyle::State_Selected) ? QColor(255, 255, 255)
                                                            : QColor(190, 190, 190));
    const QString title =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                      static_cast<int>(titleRect.width()));
    painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
    painter->restore();
}

}  // namespace peltrane

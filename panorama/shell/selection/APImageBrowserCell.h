// Draws one cell of the photo grid: the thumbnail fitted into the cell's image frame, the file
// name and the pixel size under it, and for a selected photo a rounded blue border around the
// whole cell over a faint tint. A thumbnail still loading shows a quiet placeholder, one that
// could not be decoded a broken-photo mark.
#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

class APImageBrowserCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // The cell side (the image frame's width) at zoom 0 and 1.
    static constexpr int kMinSide = 96;
    static constexpr int kMaxSide = 320;
    static constexpr int kPadding = 8;
    static constexpr double kBorderWidth = 3.0;
    static constexpr double kBorderRadius = 3.0;

    explicit APImageBrowserCell(QObject* parent = nullptr);

    static QColor selectionBorderColor() { return QColor::fromRgbF(0.2f, 0.6f, 0.95f, 1.0f); }
    static QColor selectionColor() { return QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.8f); }
    static QColor titleColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f); }
    static QColor subtitleColor() { return QColor::fromRgbF(0.72f, 0.72f, 0.72f); }

    // Zoom 0..1 (clamped) onto the side.
    static int sideForZoom(double zoom);

    void setSide(int side);
    int side() const { return side_; }
    // The whole cell at the current side.
    QSize cellSize() const;
    // Where the thumbnail is fitted inside a cell.
    QRect imageFrame(const QRect& cell) const;
    // The picture's size fitted into the frame, aspect kept, centred.
    static QRectF fitRect(const QSizeF& picture, const QRectF& frame);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    int frameHeight() const;
    void paintPlaceholder(QPainter* painter, const QRectF& frame, bool broken) const;

    int side_ = sideForZoom(0.5);
    QFont titleFont_;
    QFont subtitleFont_;
};

/*
 * Paints grid cells whose geometry follows from one number, the side set by setSide(). cellSize()
 * adds padding and two text lines to the image frame, and sizeHint(), imageFrame() and paint()
 * build on it, so layout and drawing agree. paint() reads the thumbnail state, picture and texts
 * through the model's roles and falls back to paintPlaceholder() when there is no picture to draw.
 * After the side changes, the view must fetch the size again and lay out anew.
 */
#include "APImageBrowserCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "APImageBrowserModel.h"
#include "APThumbnailLoader.h"

namespace {

// Picture frames a little wider than tall: most photos are landscape, and a portrait one
// still reads well at this height.
constexpr double kFrameAspect = 0.78;
constexpr int kTextGap = 6;

QColor white(double level, double alpha = 1.0) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level),
                            static_cast<float>(level), static_cast<float>(alpha));
}

}  // namespace

APImageBrowserCell::APImageBrowserCell(QObject* parent) : QStyledItemDelegate(parent) {
    titleFont_ = QApplication::font();
    // A font set in pixels reports a point size of -1; the floor of 9 covers that too and leaves
    // the subtitle at least 8.
    titleFont_.setPointSizeF(std::max(titleFont_.pointSizeF(), 9.0));
    subtitleFont_ = titleFont_;
    subtitleFont_.setPointSizeF(titleFont_.pointSizeF() - 1.0);
}

int APImageBrowserCell::sideForZoom(double zoom) {
    // std::clamp lets NaN through, so a non-finite zoom becomes the middle one first.
    if (!std::isfinite(zoom)) zoom = 0.5;
    zoom = std::clamp(zoom, 0.0, 1.0);
    // Linear between the two sides: zoom 0.5 gives 96 + 0.5 * 224 = 208.
    return static_cast<int>(std::lround(kMinSide + zoom * (kMaxSide - kMinSide)));
}

void APImageBrowserCell::setSide(int side) {
    side_ = std::clamp(side, kMinSide, kMaxSide);
}

int APImageBrowserCell::frameHeight() const {
    // A side of 208 gives 162.24, rounded to 162.
    return static_cast<int>(std::lround(side_ * kFrameAspect));
}

QSize APImageBrowserCell::cellSize() const {
    // The text lines' heights come from the font metrics, so the cell grows with the application's
    // font. At side 208 it is 208 + 2 * 8 = 224 wide.
    const QFontMetrics title(titleFont_);
    const QFontMetrics subtitle(subtitleFont_);
    return {side_ + 2 * kPadding,
            kPadding + frameHeight() + kTextGap + title.height() + subtitle.height() + kPadding};
}

QRect APImageBrowserCell::imageFrame(const QRect& cell) const {
    const QSize size = cellSize();
    // The rectangle passed in may be wider than the cell, as the view spreads spare width over its
    // columns. The content is centred across and kept at the top: in a width of 240, a 224 wide
    // cell starts 8 in and its frame 16 in.
    const QRect box(cell.x() + (cell.width() - size.width()) / 2, cell.y(), size.width(),
                    size.height());
    return {box.x() + kPadding, box.y() + kPadding, side_, frameHeight()};
}

QRectF APImageBrowserCell::fitRect(const QSizeF& picture, const QRectF& frame) {
    // An empty picture or frame gives an empty rectangle at the frame's centre and avoids a
    // division by zero below.
    if (picture.isEmpty() || frame.isEmpty()) return {frame.center(), QSizeF()};
    // The tighter direction decides. For 4000 x 3000 in 208 x 162 the scales are 0.052 and 0.054,
    // so the picture becomes 208 x 156 with 3 free above and below. The scale isn't capped at 1:
    // small pictures are enlarged.
    const double scale =
        std::min(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return {frame.x() + (frame.width() - size.width()) / 2,
            frame.y() + (frame.height() - size.height()) / 2, size.width(), size.height()};
}

// The index plays no part: all cells share one size, which the view's uniform item sizes rely on.
QSize APImageBrowserCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return cellSize();
}

void APImageBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The view uses the same painter for the next cell, so the pen, brush, font and hints set here
    // must be undone by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const QSize size = cellSize();
    const QRectF cell(option.rect.x() + (option.rect.width() - size.width()) / 2.0, option.rect.y(),
                      size.width(), size.height());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

    // The selection: a faint tint of the selection colour and the blue border, inside the cell
    // so neighbours never overlap it.
    const double half = kBorderWidth / 2.0;
    // Half of the 3 wide pen, 1.5, falls outside the outline; this inset puts the stroke's outer
    // edge on the cell's edge.
    const QRectF borderRect = cell.adjusted(half, half, -half, -half);
    if (selected) {
        QPainterPath tint;
        tint.addRoundedRect(borderRect, kBorderRadius, kBorderRadius);
        // The opacity multiplies with the colour's own alpha, 0.16 * 0.8 = 0.128. The inner save
        // and restore keep it from dimming the photo and the text.
        painter->save();
        painter->setOpacity(0.16);
        painter->fillPath(tint, selectionColor());
        painter->restore();
    } else if (hovered) {
        QPainterPath tint;
        tint.addRoundedRect(borderRect, kBorderRadius, kBorderRadius);
        painter->fillPath(tint, white(1.0, 0.05));
    }

    const QRectF frame = imageFrame(cell.toRect());
    // Asking for the state is also what gets the thumbnail loaded, so it is read on each paint;
    // the picture is requested only once it is ready.
    const auto state = static_cast<APThumbnailLoader::State>(
        index.data(APImageBrowserModel::ThumbnailStateRole).toInt());
    const QImage image = state == APThumbnailLoader::State::Ready
                             ? index.data(APImageBrowserModel::ThumbnailRole).value<QImage>()
                             : QImage();
    if (!image.isNull()) {
        const QRectF target = fitRect(image.deviceIndependentSize(), frame);
        // A hairline of shadow lifts the photo off the background.
        painter->setPen(Qt::NoPen);
        painter->setBrush(white(0.0, 0.45));
        // Drawn before the photo, which covers all but a rim of 1 at the top and sides and 2 at
        // the bottom.
        painter->drawRect(target.adjusted(-1, -1, 1, 2));
        painter->drawImage(target, image);
    } else {
        paintPlaceholder(painter, frame, state == APThumbnailLoader::State::Failed);
    }

    // Title and subtitle, centred under the frame, elided in the middle (the extension stays).
    const QRectF textRect(cell.x() + kPadding - 2, frame.bottom() + kTextGap,
                          cell.width() - 2 * kPadding + 4, cell.bottom() - frame.bottom());
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics subtitleMetrics(subtitleFont_);
    // The width is measured with the title's own metrics, so the painter must use that same font
    // when the text is drawn.
    const QString title =
        titleMetrics.elidedText(index.data(APImageBrowserModel::TitleRole).toString(),
                                Qt::ElideMiddle, static_cast<int>(textRect.width()));
    painter->setFont(titleFont_);
    painter->setPen(titleColor());
    painter->drawText(QRectF(textRect.x(), textRect.y(), textRect.width(), titleMetrics.height()),
                      Qt::AlignHCenter | Qt::AlignTop, title);
    painter->setFont(subtitleFont_);
    painter->setPen(subtitleColor());
    painter->drawText(QRectF(textRect.x(), textRect.y() + titleMetrics.height(), textRect.width(),
                             subtitleMetrics.height()),
                      Qt::AlignHCenter | Qt::AlignTop,
                      index.data(APImageBrowserModel::SubtitleRole).toString());

    // The border comes last so that neither the photo nor the text can cover it.
    if (selected) {
        QPen pen(selectionBorderColor(), kBorderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(borderRect, kBorderRadius, kBorderRadius);
    }
    painter->restore();
}

void APImageBrowserCell::paintPlaceholder(QPainter* painter, const QRectF& frame,
                                          bool broken) const {
    // A photo-shaped card in the frame's middle.
    const QRectF card = fitRect(QSizeF(4, 3), frame.adjusted(4, 4, -4, -4));
    painter->setPen(QPen(white(1.0, 0.10), 1.0));
    painter->setBrush(white(1.0, 0.04));
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    // A small landscape mark: a sun over two hills; a broken photo gets a crack across it.
    const double unit = std::min(card.width(), card.height()) / 6.0;
    // The mark is laid out in sixths of the card's shorter side, 25 for a card 150 high, so it
    // scales with the zoom. Smaller y is higher up.
    const QPointF c = card.center();
    const QColor ink = broken ? QColor::fromRgbF(0.85f, 0.45f, 0.42f, 0.75f) : white(1.0, 0.22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawEllipse(QPointF(c.x() + unit * 1.2, c.y() - unit * 0.9), unit * 0.42, unit * 0.42);
    QPainterPath hills;
    hills.moveTo(c.x() - unit * 2.2, c.y() + unit * 1.3);
    hills.lineTo(c.x() - unit * 0.8, c.y() - unit * 0.3);
    hills.lineTo(c.x() + unit * 0.1, c.y() + unit * 0.6);
    hills.lineTo(c.x() + unit * 0.8, c.y() + unit * 0.1);
    hills.lineTo(c.x() + unit * 2.2, c.y() + unit * 1.3);
    hills.closeSubpath();
    painter->drawPath(hills);
    if (broken) {
        // An opaque dark grey, drawn over the finished mark so that it reads as a gap through it.
        QPen crack(white(0.16), unit * 0.28);
        crack.setCapStyle(Qt::RoundCap);
        crack.setJoinStyle(Qt::RoundJoin);
        painter->setPen(crack);
        painter->setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c.x() - unit * 0.2, c.y() - unit * 1.7);
        path.lineTo(c.x() + unit * 0.3, c.y() - unit * 0.4);
        path.lineTo(c.x() - unit * 0.3, c.y() + unit * 0.4);
        path.lineTo(c.x() + unit * 0.2, c.y() + unit * 1.7);
        painter->drawPath(path);
    }
}

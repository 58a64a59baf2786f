/*
 * Shows the photo grid, scales it with a zoom value and takes photo files dropped from other
 * programs. The zoom sets the delegate's side, from which updateGridSize() works out the columns;
 * a resize repeats just that second step. The drag handlers share acceptedDropPaths() as their one
 * test, and dropTarget_ carries the drag's state to paintEvent(), which draws the drop frame and
 * the empty grid's picture over what QListView painted. The view never adds photos itself: dropped
 * paths go to dropHandler_ and right clicks out as a signal.
 */
#include "APImageBrowserView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "APImageBrowserCell.h"
#include "APImageItem.h"
#include "APScroller.h"

namespace {

// Kept as a margin around the grid and as the least gap between cells; the list's own spacing
// stays 0 so that it isn't counted twice.
constexpr int kSpacing = 6;

}  // namespace

APImageBrowserView::APImageBrowserView(QWidget* parent)
    : QListView(parent), cell_(new APImageBrowserCell(this)) {
    setItemDelegate(cell_);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Holds because the delegate gives one size for all indexes; Qt can then skip measuring each
    // item.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Must follow setMovement() and setDragDropMode(), which both switch drops off as a side
    // effect.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Hover events and mouse tracking bring the delegate its mouse-over state.
    viewport()->setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Set before applyCellSize(), since updateGridSize() reads this scroller's width.
    setVerticalScrollBar(new APScroller(Qt::Vertical, this));
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(kSpacing, kSpacing, 0, kSpacing);
    setSpacing(0);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, backgroundColor());
    palette.setColor(QPalette::Window, backgroundColor());
    palette.setColor(QPalette::Highlight, APImageBrowserCell::selectionColor());
    palette.setColor(QPalette::Text, APImageBrowserCell::titleColor());
    setPalette(palette);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    applyCellSize();
}

void APImageBrowserView::setZoomValue(double zoom) {
    // NaN would pass through the clamp, so a non-finite value leaves the current zoom alone.
    if (!std::isfinite(zoom)) return;
    zoom_ = std::clamp(zoom, 0.0, 1.0);
    applyCellSize();
}

void APImageBrowserView::applyCellSize() {
    // The side comes first: the grid is computed from the delegate's cell size, and the layout
    // from the grid.
    cell_->setSide(APImageBrowserCell::sideForZoom(zoom_));
    updateGridSize();
    doItemsLayout();
    viewport()->update();
}

void APImageBrowserView::updateGridSize() {
    // As many columns as fit, sharing the row's spare width so the grid fills it evenly.
    const QSize cell = cell_->cellSize() + QSize(kSpacing, kSpacing);
    // Measured without the scroller, so that showing it never changes the grid (and back).
    const int width = std::max(
        contentsRect().width() - kSpacing - verticalScrollBar()->sizeHint().width(), cell.width());
    // At zoom 0.5 a cell takes 224 + 6 = 230. A usable width of 1000 holds 4 columns, each widened
    // to 250, and the delegate centres its content in them. A single column keeps the cell's own
    // width.
    const int columns = std::max(1, width / cell.width());
    const QSize grid(columns > 1 ? width / columns : cell.width(), cell.height());
    // Setting the grid size makes the list lay out again, so an unchanged one is left alone.
    if (grid != gridSize()) setGridSize(grid);
    // A scroll step is a sixth of a row, but at least 8 pixels.
    verticalScrollBar()->setSingleStep(std::max(8, grid.height() / 6));
}

void APImageBrowserView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGridSize();
}

QStringList APImageBrowserView::acceptedDropPaths(const QMimeData* mime, const QObject* source) {
    // A drag that started in this program (cells, other pages) is never an import.
    if (source != nullptr || mime == nullptr || !mime->hasUrls()) return {};
    QStringList paths;
    bool anyPhoto = false;
    // One supported photo is enough to pass on all the local paths, others included: a photo and a
    // text file give both, the text file alone gives none. Web addresses are left out.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        paths.push_back(path);
        anyPhoto = anyPhoto || APIsSupportedPhoto(path);
    }
    return anyPhoto ? paths : QStringList();
}

void APImageBrowserView::setEmptyText(const QString& title, const QString& hint) {
    emptyTitle_ = title;
    emptyHint_ = hint;
    viewport()->update();
}

void APImageBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // Beside the photos there is nothing to act on, and an ignored event goes on to the parent
    // widget.
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    // A right click beside the selection (say, from the keyboard's menu key) picks that photo.
    if (!selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // A click on a photo already selected leaves a multiple selection whole for the menu to act
    // on.
    event->accept();
    emit cellRightClicked(index.row(), event->globalPos());
}

void APImageBrowserView::dragEnterEvent(QDragEnterEvent* event) {
    // Without a handler the drag is refused at once. The frame is switched on here and off again
    // by a leave or a drop.
    if (dropHandler_ && !acceptedDropPaths(event->mimeData(), event->source()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        dropTarget_ = true;
        viewport()->update();
    } else {
        event->ignore();
    }
}

void APImageBrowserView::dragMoveEvent(QDragMoveEvent* event) {
    // The whole grid is one target: on a photo or between photos alike.
    if (dropHandler_ && !acceptedDropPaths(event->mimeData(), event->source()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void APImageBrowserView::dragLeaveEvent(QDragLeaveEvent* event) {
    dropTarget_ = false;
    viewport()->update();
    event->accept();
}

void APImageBrowserView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the frame must be cleared here too, whether or
    // not the files are taken.
    dropTarget_ = false;
    viewport()->update();
    const QStringList paths = acceptedDropPaths(event->mimeData(), event->source());
    // The handler is called last, once there is one and it has paths to get; its result decides
    // whether the drag's source sees the drop as accepted.
    if (dropHandler_ && !paths.isEmpty() && dropHandler_(paths)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void APImageBrowserView::startDrag(Qt::DropActions) {
    // Nothing leaves the grid.
}

void APImageBrowserView::paintEvent(QPaintEvent* event) {
    // The cells go first, so that the frame lies on top of them.
    QListView::paintEvent(event);
    const bool empty = model() == nullptr || model()->rowCount() == 0;
    if (!empty && !dropTarget_) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (empty) paintEmptyState(painter);
    if (dropTarget_) {
        QPen pen(APImageBrowserCell::selectionBorderColor(), 2.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

void APImageBrowserView::paintEmptyState(QPainter& painter) const {
    // The title switches the whole empty state: without it the hint and the picture aren't drawn
    // either.
    if (emptyTitle_.isEmpty()) return;
    const QRectF area = viewport()->rect();
    // The picture sits 40 above the middle, and the title, 52 below this point, starts 12 under
    // the middle.
    const QPointF c(area.center().x(), area.center().y() - 40);

    // Two stacked photo cards with a landscape on the front one.
    const QColor line = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.28f);
    const QColor fill = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.05f);
    painter.save();
    painter.setPen(QPen(line, 2.0));
    painter.setBrush(fill);
    painter.translate(c);
    // The inner save and restore confine the back card's tilt; otherwise the front card's 5
    // degrees would add to the -8 and leave it at -3.
    painter.save();
    painter.rotate(-8);
    painter.drawRoundedRect(QRectF(-40, -34, 80, 60), 5, 5);
    painter.restore();
    painter.rotate(5);
    // An opaque fill, so the back card's outline doesn't show through the front one.
    painter.setBrush(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    painter.drawRoundedRect(QRectF(-36, -26, 80, 60), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    painter.drawEllipse(QPointF(22, -10), 6, 6);
    QPainterPath hills;
    hills.moveTo(-28, 26);
    hills.lineTo(-8, 0);
    hills.lineTo(6, 16);
    hills.lineTo(18, 6);
    hills.lineTo(36, 26);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.restore();

    QFont title = font();
    title.setPointSizeF(title.pointSizeF() + 4);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    // The title gets a strip 30 high, and the hint's box of 40 starts 4 below it, inset by 20 on
    // both sides and wrapped at words.
    const QRectF titleRect(area.left(), c.y() + 52, area.width(), 30);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, emptyTitle_);
    QFont hint = font();
    painter.setFont(hint);
    painter.setPen(QColor::fromRgbF(0.62f, 0.62f, 0.62f));
    painter.drawText(QRectF(area.left() + 20, titleRect.bottom() + 4, area.width() - 40, 40),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyHint_);
}

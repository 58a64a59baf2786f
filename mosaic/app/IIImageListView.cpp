/*
 * Holds the image items and shows them in a grid, loading thumbnails only when they are asked for.
 * Painting a cell calls data(), which looks in the cache and otherwise queues a load on the
 * model's thread pool; the result returns through the event loop to thumbnailLoaded(), whose
 * dataChanged makes the view paint the cell again. Workers touch none of the model's containers,
 * so these need no lock. The view adds its look, the key handler, the placeholder and a grid
 * refitted at each resize.
 */
#include "IIImageListView.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>

#include "IIImageListCell.h"
#include "IIImageListScroller.h"
#include "ImageReader.h"

namespace peltrane {

IIImageListModel::IIImageListModel(QObject* parent)
    : QAbstractListModel(parent), m_pool(std::make_unique<QThreadPool>()) {
    // Half the cores, within 1 to 4: a single core gives 0, raised to 1, and 16 give 8, cut to 4.
    m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
}

IIImageListModel::~IIImageListModel() {
    // No load may deliver to a model that is gone.
    m_pool->clear();
    // clear() drops only loads that have not started. The running ones hold a bare pointer to this
    // model, so they must finish before it goes.
    m_pool->waitForDone();
}

int IIImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant IIImageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const IIImageItem& item = m_items[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return role == Qt::DisplayRole ? item.imageTitle() : item.imagePath();
        case Qt::DecorationRole: {
            // Asking for the picture is what starts its load, so rows that are never painted or
            // queried cost no decoding.
            const QImage image = thumbnail(item.imageRepresentation());
            return image.isNull() ? QVariant() : QVariant(image);
        }
        case PathRole:
            return item.imagePath();
        default:
            return {};
    }
}

Qt::ItemFlags IIImageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_items[static_cast<size_t>(index.row())].isSelectable()) flags |= Qt::ItemIsSelectable;
    return flags;
}

void IIImageListModel::addObjects(const std::vector<IIImageItem>& items) {
    // beginInsertRows() needs a last row not before the first, which an empty list would break.
    // Adding 3 items to 10 announces rows 10 to 12.
    if (items.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(items.size()) - 1);
    m_items.insert(m_items.end(), items.begin(), items.end());
    endInsertRows();
}

void IIImageListModel::removeObjectsAtArrangedObjectIndexes(QList<int> rows) {
    // Sorting brings duplicates together for unique(): 5, 2, 2 becomes 2, 5, and row 5 is then
    // removed before row 2. Without this a repeated row would take a neighbour with it.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the back, so the rows still to go keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= rowCount()) continue;
        beginRemoveRows(QModelIndex(), *it, *it);
        m_items.erase(m_items.begin() + *it);
        endRemoveRows();
    }
}

// Thumbnails are kept by path, not by row, so those already loaded survive the reset and serve the
// new items.
void IIImageListModel::setItems(std::vector<IIImageItem> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

QImage IIImageListModel::thumbnail(const QString& path) const {
    const auto found = m_thumbnails.constFind(path);
    if (found != m_thumbnails.constEnd()) return *found;
    // A path that is done but has no thumbnail failed to load. It is not asked for again, or each
    // repaint would start another load, whose dataChanged would cause the next repaint.
    if (!m_done.contains(path)) requestThumbnail(path);
    return {};
}

void IIImageListModel::requestThumbnail(const QString& path) const {
    if (m_pending.contains(path)) return;
    m_pending.insert(path);
    // data() is const, so the load is started from a const method; the delivery needs the
    // non-const model.
    auto* self = const_cast<IIImageListModel*>(this);
    const int side = m_side;
    // Path and side are copied into the task, so the worker reads no member that the model's
    // thread may change meanwhile.
    m_pool->start([self, path, side] {
        imageio::ReadResult read = imageio::ReadThumbnail(path.toStdString(), side);
        QImage image;
        if (read.Ok() && !read.image.Empty()) {
            // This QImage only borrows the pixels of `read`, which end with the task; copy() gives
            // the image its own.
            image = QImage(read.image.pixels.data(), static_cast<int>(read.image.width),
                           static_cast<int>(read.image.height),
                           static_cast<qsizetype>(read.image.stride), QImage::Format_RGB888)
                        .copy();
        }
        // Queued to the model's thread; the model waits for its loads before it goes.
        QMetaObject::invokeMethod(
            self, [self, path, image] { self->thumbnailLoaded(path, image); },
            Qt::QueuedConnection);
    });
}

void IIImageListModel::thumbnailLoaded(const QString& path, const QImage& image) {
    m_pending.remove(path);
    m_done.insert(path);
    if (!image.isNull()) m_thumbnails.insert(path, image);
    // The row is looked up afresh, since items may have come or gone during the load, and the scan
    // goes on after a match because several items may share a path.
    for (int row = 0; row < rowCount(); ++row) {
        if (m_items[static_cast<size_t>(row)].imageRepresentation() == path) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
    }
}

void IIImageListModel::waitForLoads() {
    // This waits for the workers only. Their results are still queued, so the model's thread must
    // process events before loadedCount() and the thumbnails show them.
    m_pool->waitForDone();
}

IIImageListView::IIImageListView(QWidget* parent)
    : QListView(parent), m_model(new IIImageListModel(this)) {
    // setModel() creates a new selection model, so the connection to it has to come afterwards.
    setModel(m_model);
    setup();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IIImageListView::selectionDidChange);
}

void IIImageListView::setup() {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Items stay where the layout puts them: no reordering by dragging.
    setMovement(QListView::Static);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // The delegate's size depends on the model's side and the font, not on the item, so measuring
    // one item is enough.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSpacing(4);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setItemDelegate(new IIImageListCell(this));
    setVerticalScrollBar(new IIImageListScroller(Qt::Vertical, this));
    setHorizontalScrollBar(new IIImageListScroller(Qt::Horizontal, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Clear, so the page's grey shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; border: none; }");
}

QList<int> IIImageListView::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void IIImageListView::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    viewport()->update();
}

void IIImageListView::keyPressEvent(QKeyEvent* event) {
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void IIImageListView::resizeEvent(QResizeEvent* event) {
    // Done before the base class handles the resize, so that its layout finds the new grid.
    fitGrid();
    QListView::resizeEvent(event);
}

void IIImageListView::fitGrid() {
    QStyleOptionViewItem option;
    option.initFrom(this);
    const QSize cell = itemDelegate()->sizeHint(option, m_model->index(0, 0));
    // The grid takes the place of the spacing.
    const QSize least = cell + QSize(2 * spacing(), 2 * spacing());
    // Example with side 160 and spacing 4: a cell is 184 wide and takes at least 192. A viewport
    // of 1000 leaves 999, which holds 5 columns of 199 each. If not even one fits, the grid keeps
    // its least width.
    const int available = viewport()->width() - 1;
    if (cell.width() <= 0 || available <= 0) return;
    const int columns = std::max(1, available / least.width());
    const QSize grid(std::max(least.width(), available / columns), least.height());
    // Setting the grid starts a new layout, which can show or hide the scroll bar and so resize
    // the viewport again; an unchanged grid is therefore left alone.
    if (gridSize() != grid) setGridSize(grid);
}

void IIImageListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (m_model->rowCount() > 0 || m_placeholder.isEmpty()) return;
    QPainter p(viewport());
    p.setPen(QColor(140, 140, 140));
    QFont font = p.font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    p.setFont(font);
    p.drawText(viewport()->rect().adjusted(40, 0, -40, 0), Qt::AlignCenter | Qt::TextWordWrap,
               m_placeholder);
}

}  // namespace peltrane

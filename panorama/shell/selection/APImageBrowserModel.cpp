/*
 * Keeps the photo records in a vector and serves them to the grid as rows. Additions go to the end
 * and are then sorted by capture date; removals and clear() also tell the thumbnail loader to
 * forget the records that go. Thumbnails are not stored here: data() asks the loader, and the
 * loader's change signal comes back through thumbnailChanged(), which turns the record into a row
 * and announces it to the views.
 */
#include "APImageBrowserModel.h"

#include <QImage>
#include <algorithm>
#include <numeric>

APImageBrowserModel::APImageBrowserModel(QObject* parent) : QAbstractListModel(parent) {}

void APImageBrowserModel::setThumbnailLoader(APThumbnailLoader* loader) {
    // The previous loader must be cut off first, or its signals would go on repainting rows. The
    // QPointer turns null when a loader is destroyed, hence the checks before each use.
    if (thumbnails_) disconnect(thumbnails_, nullptr, this, nullptr);
    thumbnails_ = loader;
    if (loader)
        connect(loader, &APThumbnailLoader::thumbnailChanged, this,
                &APImageBrowserModel::thumbnailChanged);
}

APImageItemPtr APImageBrowserModel::record(int row) const {
    // A row out of range gives a null record, which data() relies on.
    if (row < 0 || row >= static_cast<int>(records_.size())) return {};
    return records_[static_cast<size_t>(row)];
}

int APImageBrowserModel::rowOf(const APImageItem* record) const {
    // Found by address, not by content, in a walk over the list.
    const auto found =
        std::find_if(records_.begin(), records_.end(),
                     [record](const APImageItemPtr& r) { return r.get() == record; });
    return found == records_.end() ? -1 : static_cast<int>(found - records_.begin());
}

bool APImageBrowserModel::capturedBefore(const APImageItemPtr& a, const APImageItemPtr& b) {
    const bool aDated = a->imageEXIFDate().isValid();
    const bool bDated = b->imageEXIFDate().isValid();
    // If just one has a date, that one goes first. Two undated records are not before each other
    // in either direction, so they count as equal, as a sort's comparison requires.
    if (aDated != bDated) return aDated;
    return aDated && a->imageEXIFDate() < b->imageEXIFDate();
}

void APImageBrowserModel::appendAndSort(const std::vector<APImageItemPtr>& records) {
    // An empty batch would announce a range ending before it starts, so the insertion is skipped;
    // the sort below still runs.
    if (!records.empty()) {
        const int first = static_cast<int>(records_.size());
        beginInsertRows({}, first, first + static_cast<int>(records.size()) - 1);
        for (const APImageItemPtr& r : records)
            if (r) records_.push_back(r);
        endInsertRows();
    }

    // order[newRow] = oldRow.
    std::vector<int> order(records_.size());
    // Row numbers are sorted instead of the records, because the permutation is needed to move the
    // persistent indexes.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return capturedBefore(records_[static_cast<size_t>(a)], records_[static_cast<size_t>(b)]);
    });
    // Row numbers still ascending mean nothing moved, so the views are spared a layout change.
    if (std::is_sorted(order.begin(), order.end())) return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<APImageItemPtr> sorted;
    sorted.reserve(order.size());
    // With order {2, 0, 1}, old row 2 comes first and newRowOf becomes {1, 2, 0}: the inverse,
    // looked up by old row.
    for (size_t newRow = 0; newRow < order.size(); ++newRow) {
        newRowOf[static_cast<size_t>(order[newRow])] = static_cast<int>(newRow);
        sorted.push_back(records_[static_cast<size_t>(order[newRow])]);
    }
    records_ = std::move(sorted);
    // Read after layoutAboutToBeChanged, since selection models and views may create persistent
    // indexes in answer to that signal. The indexes still hold their old rows here.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.push_back(index.isValid() ? this->index(newRowOf[static_cast<size_t>(index.row())])
                                     : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void APImageBrowserModel::removeRowsAt(QList<int> rows) {
    // The run search below needs ascending rows without repeats, and rows outside the list are
    // dropped.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = static_cast<int>(records_.size());
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    // From the end, one contiguous run at a time.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        // For rows {1, 2, 3, 7} this removes 7 and then 1 to 3 in one step. Working from the end
        // keeps the smaller row numbers valid.
        const int last = rows[i];
        qsizetype j = i;
        while (j > 0 && rows[j - 1] == rows[j] - 1) --j;
        const int first = rows[j];
        i = j - 1;
        beginRemoveRows({}, first, last);
        // The loader is told while records_ still holds the records, before the erase.
        for (int row = first; row <= last; ++row)
            if (thumbnails_) thumbnails_->forget(records_[static_cast<size_t>(row)].get());
        records_.erase(records_.begin() + first, records_.begin() + last + 1);
        endRemoveRows();
    }
}

void APImageBrowserModel::clear() {
    // A reset invalidates all indexes, so the views drop their selection as well.
    beginResetModel();
    if (thumbnails_)
        for (const APImageItemPtr& r : records_) thumbnails_->forget(r.get());
    records_.clear();
    endResetModel();
}

int APImageBrowserModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant APImageBrowserModel::data(const QModelIndex& index, int role) const {
    const APImageItemPtr r = index.isValid() ? record(index.row()) : APImageItemPtr();
    if (!r) return {};
    switch (role) {
        case TitleRole:
            return r->imageTitle();
        case SubtitleRole:
            return r->imageSubtitle();
        case PathRole:
            return r->imagePath();
        case Qt::ToolTipRole:
            return r->imagePath();
        case ThumbnailStateRole:
            return static_cast<int>(thumbnails_ ? thumbnails_->state(r)
                                                : APThumbnailLoader::State::Loading);
        case ThumbnailRole:
            return thumbnails_ ? thumbnails_->thumbnail(r.get()) : QImage();
        default:
            return {};
    }
}

Qt::ItemFlags APImageBrowserModel::flags(const QModelIndex& index) const {
    // Selectable, never dragged out: the shown order is the stitch order.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

void APImageBrowserModel::thumbnailChanged(const APImageItem* record) {
    // A thumbnail may finish for a record that is not in the list; there is no row to repaint
    // then.
    const int row = rowOf(record);
    if (row < 0) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {ThumbnailStateRole, ThumbnailRole});
}

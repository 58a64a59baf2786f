// The grid's items: the page's photo records in display order. Sorting moves the rows through
// a layout change that carries every persistent index (and so the grid's selection) along with
// its record.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <vector>

#include "APImageItem.h"
#include "APThumbnailLoader.h"

class APImageBrowserModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        PathRole,
        // APThumbnailLoader::State as an int; asking starts the thumbnail's loading.
        ThumbnailStateRole,
        // QImage once the state is Ready.
        ThumbnailRole,
    };

    explicit APImageBrowserModel(QObject* parent = nullptr);

    // Not owned; without one every thumbnail reads as loading.
    void setThumbnailLoader(APThumbnailLoader* loader);
    APThumbnailLoader* thumbnailLoader() const { return thumbnails_; }

    const std::vector<APImageItemPtr>& records() const { return records_; }
    APImageItemPtr record(int row) const;
    // The row of a record; -1 when it is not in the model.
    int rowOf(const APImageItem* record) const;

    // Appends the records, then orders the whole list by capture date (stable; photos without
    // a date last).
    void appendAndSort(const std::vector<APImageItemPtr>& records);
    // Removes the rows (any order, repeats ignored).
    void removeRowsAt(QList<int> rows);
    void clear();

    // The display order: ascending capture date, records without a valid date after the rest;
    // equal dates keep their order.
    static bool capturedBefore(const APImageItemPtr& a, const APImageItemPtr& b);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void thumbnailChanged(const APImageItem* record);

    std::vector<APImageItemPtr> records_;
    QPointer<APThumbnailLoader> thumbnails_;
};

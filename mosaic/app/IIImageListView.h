// The thumbnail list of Peltrane's dark pages (the tiles of step 2, the mask shapes of the
// settings panel): a transparent icon grid over the page's grey, no reordering by dragging, a
// blue rounded selection border (IIImageListCell) and a dark scroller (IIImageListScroller).
// Thumbnails are decoded on worker threads and appear as they arrive, so a list of thousands
// never holds up the window.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

#include "IIImageItem.h"

class QThreadPool;

namespace peltrane {

// The list's content: IIImageItem objects in order, with their thumbnails.
class IIImageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit IIImageListModel(QObject* parent = nullptr);
    ~IIImageListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<IIImageItem>& items() const { return m_items; }
    // Appends the items after the existing ones, in their order.
    void addObjects(const std::vector<IIImageItem>& items);
    // Removes the items at these rows (any order, duplicates ignored).
    void removeObjectsAtArrangedObjectIndexes(QList<int> rows);
    void setItems(std::vector<IIImageItem> items);

    // The largest side of a thumbnail in pixels.
    void setThumbnailSide(int side) { m_side = side; }
    int thumbnailSide() const { return m_side; }
    // The thumbnail of a path once it is loaded; null before (the load is then started).
    QImage thumbnail(const QString& path) const;
    // Paths whose thumbnail load finished, failed ones included (for tests).
    int loadedCount() const { return static_cast<int>(m_done.size()); }
    // Waits until no thumbnail load is under way (tests, shutdown).
    void waitForLoads();

    // The roles data() answers besides Qt's: the item's path.
    static constexpr int PathRole = Qt::UserRole + 1;

  private:
    void requestThumbnail(const QString& path) const;
    void thumbnailLoaded(const QString& path, const QImage& image);

    std::vector<IIImageItem> m_items;
    int m_side = 160;
    mutable QHash<QString, QImage> m_thumbnails;
    mutable QSet<QString> m_pending;
    QSet<QString> m_done;
    std::unique_ptr<QThreadPool> m_pool;
};

class IIImageListView : public QListView {
    Q_OBJECT
  public:
    explicit IIImageListView(QWidget* parent = nullptr);
    // The look and settings: icon grid, transparent background, no reordering, no Quick Look.
    void setup();

    IIImageListModel* listModel() const { return m_model; }
    // The selected rows, ascending.
    QList<int> selectedRows() const;

    // Keys go to this handler first (the page's imageBrowser:keyDownEvent:); when it answers
    // true the list does nothing more with the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) {
        m_keyHandler = std::move(handler);
    }

    // Drawn in the middle of an empty list.
    void setPlaceholderText(const QString& text);

  signals:
    void selectionDidChange();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Spreads the columns over the whole width: the cells share what one more would not fill.
    void fitGrid();

    IIImageListModel* m_model;
    std::function<bool(QKeyEvent*)> m_keyHandler;
    QString m_placeholder;
};

}  // namespace peltrane

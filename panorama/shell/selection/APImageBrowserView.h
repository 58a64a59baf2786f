// The photo grid: an icon-mode list of the page's photo records, in a dark scroll area with the
// program's scrollers. The shown order is the stitch order, so cells never move and nothing is
// dragged out. Several photos may be selected; files from other programs may be dropped
// anywhere on the grid, on a photo or between photos.
#pragma once

#include <QListView>
#include <QStringList>
#include <functional>

class APImageBrowserCell;
class QMimeData;

class APImageBrowserView : public QListView {
    Q_OBJECT
  public:
    explicit APImageBrowserView(QWidget* parent = nullptr);

    static QColor backgroundColor() { return QColor::fromRgbF(0.16f, 0.16f, 0.16f); }

    APImageBrowserCell* cell() const { return cell_; }

    // 0..1, clamped: the cell size from smallest to largest.
    void setZoomValue(double zoom);
    double zoomValue() const { return zoom_; }

    // Takes the dropped photo files; answers whether it took any. Without a handler no drop is
    // accepted.
    using DropHandler = std::function<bool(const QStringList& paths)>;
    void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }

    // The local files of a drag that the grid offers to take: none when the drag started inside
    // this program (`source` set) or when no file is a supported photo; otherwise every local
    // path in the drag's order (the page sorts out the rest).
    static QStringList acceptedDropPaths(const QMimeData* mime, const QObject* source);

    // The texts shown while the grid is empty; empty title: none.
    void setEmptyText(const QString& title, const QString& hint);

  signals:
    // A right click on a photo (after the click has updated the selection).
    void cellRightClicked(int row, const QPoint& globalPos);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void applyCellSize();
    void updateGridSize();
    void paintEmptyState(QPainter& painter) const;

    APImageBrowserCell* cell_ = nullptr;
    double zoom_ = 0.5;
    DropHandler dropHandler_;
    bool dropTarget_ = false;
    QString emptyTitle_;
    QString emptyHint_;
};

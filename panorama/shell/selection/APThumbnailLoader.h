// Decodes the grid's thumbnails on a small pool of its own threads. A thumbnail is asked for
// when its cell is first drawn, so the visible cells load first; the picture comes back on the
// main thread and is kept per record until the record is forgotten. Pending jobs are dropped and
// running ones waited for when the loader goes, so the program may quit mid-load.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>

#include "APImageItem.h"

class APThumbnailLoader : public QObject {
    Q_OBJECT
  public:
    enum class State { Loading, Failed, Ready };

    // Long enough for the largest cell.
    static constexpr int kMaxSide = 320;

    explicit APThumbnailLoader(QObject* parent = nullptr);
    ~APThumbnailLoader() override;

    // Longest side the thumbnails are decoded at, in device pixels; changing it drops the
    // cached pictures. kMaxSide by default.
    void setMaxSide(int side);
    int maxSide() const { return maxSide_; }

    // The state of a record's thumbnail; a record never asked for starts loading now.
    State state(const APImageItemPtr& record);
    // The picture once Ready, else a null image. Does not start loading.
    QImage thumbnail(const APImageItem* record) const;
    // Drops a record's picture and its pending job (the record left the grid).
    void forget(const APImageItem* record);
    // Drops every pending job and waits for the running ones; later requests are refused.
    void shutdown();

    // Jobs queued or running; for tests.
    int pendingJobs() const { return jobs_; }

  signals:
    // On the main thread, when a record's thumbnail became Ready or Failed.
    void thumbnailChanged(const APImageItem* record);

  private:
    struct Entry {
        State state = State::Loading;
        QImage image;
        uint64_t job = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    void deliver(const APImageItem* record, uint64_t job, QImage image, bool ok);

    QThreadPool pool_;
    QHash<const APImageItem*, Entry> entries_;
    uint64_t nextJob_ = 1;
    int jobs_ = 0;
    int maxSide_ = kMaxSide;
    bool shutDown_ = false;
};

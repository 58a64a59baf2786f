// Reads the records of imported photos on a loader thread. One batch runs at a time: starting a
// new batch cancels the running one, which stops before its next file and hands back nothing.
// The hand-back is queued to the loader's thread of birth (the main thread), tagged with its
// batch, and never blocks the loader. Every loader thread is joined by cancelAndJoin() and by the
// destructor, so the page may go (or the program quit) mid-import.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "APImageItem.h"

class APPhotoLoader : public QObject {
    Q_OBJECT
  public:
    // Decides on the loader thread whether a file is a photo the page takes.
    using Filter = std::function<bool(const QString& path)>;

    explicit APPhotoLoader(QObject* parent = nullptr);
    ~APPhotoLoader() override;

    // The default filter takes JPEG, TIFF and camera raw files by content and name.
    void setFilter(Filter filter);

    // Cancels the running batch, if any, and starts a loader over a copy of `files`. Answers
    // the new batch's number (counting from 1).
    uint64_t start(const QStringList& files);
    // The batch whose hand-back the page waits for; 0 when none is running.
    uint64_t currentBatch() const { return current_; }
    bool isLoading() const { return current_ != 0; }
    // Cancels the running batch (its hand-back never comes) and joins every loader thread.
    void cancelAndJoin();

  signals:
    // On the main thread, for the current batch only: its records, in the order of its files,
    // unsupported and vanished files left out. After it the loader is idle.
    void loaded(uint64_t batch, std::vector<APImageItemPtr> records);

  private:
    struct Run;
    void finish(uint64_t batch, std::vector<APImageItemPtr> records);
    void joinFinished();

    Filter filter_;
    uint64_t nextBatch_ = 1;
    uint64_t current_ = 0;
    std::vector<std::shared_ptr<Run>> runs_;
};

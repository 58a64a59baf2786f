/*
 * Reads photo records on a thread per batch and hands them to the main thread in one signal.
 * start() flags older runs, launches a new one and makes its number current; the thread posts
 * finish(), which emits the records if that number still holds. runs_ owns each Run until its
 * thread is joined, so the thread can use a bare pointer to it.
 */
#include "APPhotoLoader.h"

#include <QMetaObject>

struct APPhotoLoader::Run {
    uint64_t batch = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

APPhotoLoader::APPhotoLoader(QObject* parent) : QObject(parent), filter_(APIsSupportedPhoto) {}

APPhotoLoader::~APPhotoLoader() {
    cancelAndJoin();
}

void APPhotoLoader::setFilter(Filter filter) {
    filter_ = filter ? std::move(filter) : Filter(APIsSupportedPhoto);
}

uint64_t APPhotoLoader::start(const QStringList& files) {
    // Flagged without waiting: a run still inside a file is joined by a later call.
    for (const std::shared_ptr<Run>& run : runs_) run->cancelled = true;
    joinFinished();

    auto run = std::make_shared<Run>();
    run->batch = nextBatch_++;
    current_ = run->batch;
    // The thread holds the run itself; the loader's members stay on the main thread.
    run->thread = std::thread([this, run = run.get(), files, filter = filter_] {
        std::vector<APImageItemPtr> records;
        for (const QString& path : files) {
            if (run->cancelled) break;
            if (!filter(path)) continue;
            auto item = std::make_shared<APImageItem>();
            item->updateImageItemWithPath(path);
            records.push_back(std::move(item));
        }
        if (!run->cancelled) {
            // Queued to the loader's thread; dropped with the loader if it goes first.
            QMetaObject::invokeMethod(
                this,
                [this, batch = run->batch, records = std::move(records)]() mutable {
                    finish(batch, std::move(records));
                },
                Qt::QueuedConnection);
        }
        // Set after the post, so finish() may run first; the run then stays in runs_ until the
        // next start() or cancelAndJoin().
        run->done = true;
    });
    runs_.push_back(std::move(run));
    return current_;
}

void APPhotoLoader::cancelAndJoin() {
    for (const std::shared_ptr<Run>& run : runs_) run->cancelled = true;
    // Joined after every flag is set, so that the threads wind down together.
    for (const std::shared_ptr<Run>& run : runs_)
        if (run->thread.joinable()) run->thread.join();
    runs_.clear();
    // Batches count from 1, so a hand-back already queued fails the check in finish().
    current_ = 0;
}

void APPhotoLoader::finish(uint64_t batch, std::vector<APImageItemPtr> records) {
    // A cancelled batch may have posted just before its flag was set.
    if (batch != current_) return;
    // Cleared before the signal, so a slot may call start() again.
    current_ = 0;
    joinFinished();
    emit loaded(batch, std::move(records));
}

void APPhotoLoader::joinFinished() {
    std::erase_if(runs_, [](const std::shared_ptr<Run>& run) {
        if (!run->done) return false;
        if (run->thread.joinable()) run->thread.join();
        return true;
    });
}

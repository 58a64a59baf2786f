/*
 * Turns records into small pictures on a thread pool and caches the results by record address.
 * state() makes an entry and queues a decode; the worker posts its image to deliver(), which fills
 * the entry on the loader's own thread and signals. entries_ is touched on that thread alone,
 * while workers see copies of the path and size and a shared cancel flag.
 */
#include "APThumbnailLoader.h"

#include <QFile>
#include <QMetaObject>
#include <QRunnable>
#include <algorithm>

#include "ImageReader.h"

namespace {

QImage toQImage(const imageio::RgbImage& rgb) {
    if (rgb.Empty()) return {};
    QImage image(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
    if (image.isNull()) return {};
    // Copied row by row because QImage pads its lines to 4 bytes: a width of 5 has 15 bytes of
    // pixels in a line of 16.
    for (int64_t y = 0; y < rgb.height; ++y)
        std::copy_n(rgb.Row(y), rgb.width * 3, image.scanLine(static_cast<int>(y)));
    // The painter's fast path.
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

APThumbnailLoader::APThumbnailLoader(QObject* parent) : QObject(parent) {
    // Half the cores, within 2 to 4: 2 cores give 2 threads, 6 give 3 and 16 give 4.
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
    pool_.setObjectName(QStringLiteral("thumbnails"));
}

APThumbnailLoader::~APThumbnailLoader() {
    shutdown();
}

void APThumbnailLoader::setMaxSide(int side) {
    side = std::max(side, 16);
    if (side == maxSide_) return;
    maxSide_ = side;
    // Decoded again at the new size when next drawn.
    for (Entry& entry : entries_)
        if (entry.cancelled) *entry.cancelled = true;
    entries_.clear();
}

APThumbnailLoader::State APThumbnailLoader::state(const APImageItemPtr& record) {
    if (!record) return State::Failed;
    const auto found = entries_.constFind(record.get());
    // Answered before the shutdown check, so known records keep their state afterwards.
    if (found != entries_.constEnd()) return found->state;
    if (shutDown_) return State::Loading;

    Entry& entry = entries_[record.get()];
    // Numbers are not reused, so a late result cannot land in the entry of a new record that
    // happens to have the same address.
    entry.job = nextJob_++;
    entry.cancelled = std::make_shared<std::atomic<bool>>(false);
    ++jobs_;
    // Serves as a lookup key; the job does not dereference it, so the record may be gone by then.
    const APImageItem* key = record.get();
    pool_.start([this, key, job = entry.job, cancelled = entry.cancelled,
                 path = record->imagePath(), side = maxSide_] {
        QImage image;
        bool ok = false;
        // Checked once before the decode; a decode under way runs to its end. A cancelled job
        // still posts its delivery, which keeps the job count right.
        if (!*cancelled) {
            const imageio::ReadResult read =
                imageio::ReadThumbnail(QFile::encodeName(path).toStdString(), side);
            if (read.Ok()) {
                image = toQImage(read.image);
                ok = !image.isNull();
            }
        }
        // The loader outlives its jobs (shutdown waits for them), so `this` is safe here; the
        // queued call is dropped if the loader goes before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, key, job, image = std::move(image), ok]() mutable {
                deliver(key, job, std::move(image), ok);
            },
            Qt::QueuedConnection);
    });
    return State::Loading;
}

QImage APThumbnailLoader::thumbnail(const APImageItem* record) const {
    const auto found = entries_.constFind(record);
    if (found == entries_.constEnd() || found->state != State::Ready) return {};
    return found->image;
}

void APThumbnailLoader::forget(const APImageItem* record) {
    const auto found = entries_.find(record);
    if (found == entries_.end()) return;
    if (found->cancelled) *found->cancelled = true;
    entries_.erase(found);
}

void APThumbnailLoader::shutdown() {
    shutDown_ = true;
    for (Entry& entry : entries_)
        if (entry.cancelled) *entry.cancelled = true;
    // Drops the jobs not yet started, so the wait below covers the running ones alone.
    pool_.clear();
    pool_.waitForDone();
}

void APThumbnailLoader::deliver(const APImageItem* record, uint64_t job, QImage image, bool ok) {
    // Counted down before the entry is looked up, since results for forgotten records were counted
    // too.
    jobs_ = std::max(jobs_ - 1, 0);
    const auto found = entries_.find(record);
    // A forgotten record, or an older job of a record asked for again.
    if (found == entries_.end() || found->job != job) return;
    found->state = ok ? State::Ready : State::Failed;
    found->image = std::move(image);
    found->cancelled.reset();
    emit thumbnailChanged(record);
}

// The selection page's loader thread: one batch at a time, a replaced batch hands back nothing,
// and the loader may go mid-import without waiting for its files.
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "APPhotoLoader.h"
#include "WaitFor.h"

namespace {

using uitest::waitFor;

struct Handed {
    uint64_t batch;
    QStringList paths;
};

// Collects each hand-over with its batch number. The connected lambda holds this object's address,
// so a Watch must not be copied or moved.
struct Watch {
    explicit Watch(APPhotoLoader& loader) {
        QObject::connect(&loader, &APPhotoLoader::loaded,
                         [this](uint64_t batch, const std::vector<APImageItemPtr>& records) {
                             QStringList paths;
                             for (const APImageItemPtr& r : records) paths << r->imagePath();
                             handed.push_back({batch, paths});
                         });
    }
    std::vector<Handed> handed;
};

TEST(PhotoLoader, HandsBackTheTakenFilesInTheirOrder) {
    APPhotoLoader loader;
    loader.setFilter([](const QString& path) { return !path.endsWith(".txt"); });
    Watch watch(loader);
    // None of these files needs to exist: the filter sees only the path, and a missing file still
    // gets a record.
    const uint64_t batch = loader.start({"/none/b.jpg", "/none/notes.txt", "/none/a.jpg"});
    EXPECT_TRUE(loader.isLoading());
    ASSERT_TRUE(waitFor([&] { return !watch.handed.empty(); }));
    EXPECT_EQ(watch.handed[0].batch, batch);
    EXPECT_EQ(watch.handed[0].paths, QStringList({"/none/b.jpg", "/none/a.jpg"}));
    EXPECT_FALSE(loader.isLoading());
}

TEST(PhotoLoader, AFileThatVanishedStillGetsAnEmptyRecord) {
    APPhotoLoader loader;
    loader.setFilter([](const QString&) { return true; });
    std::vector<APImageItemPtr> records;
    QObject::connect(&loader, &APPhotoLoader::loaded,
                     [&](uint64_t, const std::vector<APImageItemPtr>& r) { records = r; });
    loader.start({"/none/gone.jpg"});
    ASSERT_TRUE(waitFor([&] { return !records.empty(); }));
    EXPECT_EQ(records[0]->imageWidth(), 0);
    EXPECT_EQ(records[0]->imageHeight(), 0);
    EXPECT_TRUE(records[0]->canonicalPath().isEmpty());
}

TEST(PhotoLoader, ANewBatchReplacesTheRunningOne) {
    APPhotoLoader loader;
    // These two flags fix the timing. The first tells that the worker is inside the filter, the
    // second keeps it there, so the first batch cannot finish before it is replaced.
    std::atomic<bool> firstStarted{false}, release{false};
    loader.setFilter([&](const QString& path) {
        if (path.startsWith("/first/")) {
            firstStarted = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    Watch watch(loader);
    loader.start({"/first/a.jpg", "/first/b.jpg"});
    ASSERT_TRUE(waitFor([&] { return firstStarted.load(); }));
    // Has to return while the old worker is still held in the filter. If it waited for that
    // worker, release would never be set and the test would hang.
    const uint64_t second = loader.start({"/first/a.jpg", "/first/b.jpg", "/second/c.jpg"});
    release = true;
    ASSERT_TRUE(waitFor([&] { return !watch.handed.empty(); }));
    // Gives a late hand-over from the first batch the chance to arrive before the count is
    // checked.
    uitest::drainEvents();
    ASSERT_EQ(watch.handed.size(), 1u);
    EXPECT_EQ(watch.handed[0].batch, second);
    EXPECT_EQ(watch.handed[0].paths.size(), 3);
}

TEST(PhotoLoader, GoesMidImportWithoutWaitingForEveryFile) {
    // Declared outside the block because the workers write to it until the loader is gone.
    std::atomic<int> seen{0};
    {
        auto loader = std::make_unique<APPhotoLoader>();
        loader->setFilter([&](const QString&) {
            ++seen;
            // At 1 ms or more per file a full batch would take at least 100 seconds, so a
            // destructor that waited for all files could not go unnoticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
        QStringList many;
        for (int i = 0; i < 100000; ++i) many << QStringLiteral("/none/%1.jpg").arg(i);
        loader->start(many);
        loader->start(many);
        ASSERT_TRUE(waitFor([&] { return seen > 2; }));
    }
    // Both threads were cancelled and joined: nothing runs on.
    const int after = seen;
    // Long enough for a worker that was still running to raise the counter several times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen.load(), after);
    EXPECT_LT(after, 100000);
}

TEST(PhotoLoader, CancelledBatchNeverHandsBack) {
    APPhotoLoader loader;
    loader.setFilter([](const QString&) { return true; });
    Watch watch(loader);
    loader.start({"/none/a.jpg"});
    // Called straight after the start, so the batch may be at any stage, even finished. In no case
    // may its records arrive once the events are drained.
    loader.cancelAndJoin();
    uitest::drainEvents();
    EXPECT_TRUE(watch.handed.empty());
    EXPECT_FALSE(loader.isLoading());
}

}  // namespace

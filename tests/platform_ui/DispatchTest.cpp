/*
 * Pins down on which thread and for how long Dispatch runs the work it is given. The thread
 * running the tests counts as the main thread, and queued calls run there only while it serves
 * events, which waitFor and drainEvents do. Worker threads post to it synchronously,
 * asynchronously or after a delay, and work tied to an object is dropped once that object is gone.
 * The last tests cover the global pools and waiting for them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "Dispatch.h"
#include "WaitFor.h"

using platform::Dispatch;

TEST(Dispatch, MainSyncFromAWorkerRunsOnTheMainThreadAndWaits) {
    QThread* mainThread = QThread::currentThread();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> ranBeforeReturn{false};
    std::thread worker([&] {
        const bool ran = Dispatch::mainSync([&] {
            ranOnMain = QThread::currentThread() == mainThread;
            // The worker sets the flag only after mainSync comes back, so seeing it still false
            // here shows that the caller was being held.
            ranBeforeReturn = !returned.load();
        });
        EXPECT_TRUE(ran);
        returned = true;
    });
    // Events must be served before the join. The worker is blocked until its closure runs on this
    // thread, so joining first would leave each waiting for the other.
    EXPECT_TRUE(uitest::waitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(Dispatch, MainSyncOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    EXPECT_TRUE(Dispatch::mainSync([&] { ran = true; }));
    EXPECT_TRUE(ran);  // no event loop turn needed: waiting on ourselves cannot deadlock
}

TEST(Dispatch, MainSyncToADestroyedTargetRunsNothing) {
    auto* target = new QObject;
    delete target;
    QObject* gone = nullptr;
    bool ran = false;
    // With a null target the closure is skipped, and the false result tells the caller so.
    EXPECT_FALSE(Dispatch::mainSync(gone, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(Dispatch, MainAsyncRunsLaterOnTheMainThread) {
    bool ran = false;
    std::thread worker([&] { Dispatch::mainAsync([&] { ran = true; }); });
    worker.join();
    // The join proves the call was already posted, but this thread has not served events since, so
    // the closure cannot have run.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(uitest::waitFor([&] { return ran; }));
}

TEST(Dispatch, MainAsyncToADestroyedTargetDoesNothing) {
    auto* target = new QObject;
    int ran = 0;
    QPointer<QObject> weak(target);
    Dispatch::mainAsync(target, [&] { ++ran; });
    Dispatch::mainAsync(weak, [&] { ++ran; });
    delete target;  // gone before the main loop serves the posts
    bool marker = false;
    // Posted after the other two, so once the marker is set they have had their turn and a count
    // of 0 is meaningful.
    Dispatch::mainAsync([&] { marker = true; });
    EXPECT_TRUE(uitest::waitFor([&] { return marker; }));
    EXPECT_EQ(ran, 0);
}

TEST(Dispatch, MainAsyncToAnExpiredWeakPointerDoesNothing) {
    auto owner = std::make_shared<int>(7);
    int ran = 0;
    Dispatch::mainAsync(std::weak_ptr<int>(owner), [&] { ++ran; });
    owner.reset();
    auto alive = std::make_shared<int>(8);
    // The different step sizes tell the outcomes apart: 10 means only the live pointer's call ran,
    // 1 only the expired one's, 11 both.
    Dispatch::mainAsync(std::weak_ptr<int>(alive), [&] { ran += 10; });
    EXPECT_TRUE(uitest::waitFor([&] { return ran != 0; }));
    uitest::drainEvents();
    EXPECT_EQ(ran, 10);
}

TEST(Dispatch, DelayedCallToADestroyedTargetDoesNothing) {
    auto* target = new QObject;
    bool ran = false;
    bool later = false;
    Dispatch::after(0, target, [&] { ran = true; });
    // Due later than the zero delay above, so its arrival shows the first call's time has passed.
    Dispatch::after(1, [&] { later = true; });
    delete target;
    EXPECT_TRUE(uitest::waitFor([&] { return later; }));
    EXPECT_FALSE(ran);
}

TEST(Dispatch, DelayedCallFromAWorkerRunsOnTheMainThread) {
    QThread* mainThread = QThread::currentThread();
    QObject target;
    std::atomic<int> onMain{0};
    std::thread worker([&] {
        // A call on the right thread adds 1 and one on the wrong thread adds 100, so two good
        // calls give 2 and a single bad one gives 101. The worker runs no event loop, so a timer
        // living in it would never fire.
        Dispatch::after(1, [&] { onMain += QThread::currentThread() == mainThread ? 1 : 100; });
        Dispatch::after(1, &target,
                        [&] { onMain += QThread::currentThread() == mainThread ? 1 : 100; });
    });
    worker.join();
    EXPECT_TRUE(uitest::waitFor([&] { return onMain.load() >= 2; }));
    EXPECT_EQ(onMain.load(), 2);
}

TEST(Dispatch, RepeatingTimerStopsWithItsOwner) {
    auto* owner = new QObject;
    int ticks = 0;
    QPointer<QTimer> timer = Dispatch::every(1, owner, [&] { ++ticks; });
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(uitest::waitFor([&] { return ticks >= 3; }));
    delete owner;
    // The timer is destroyed together with its owner, not merely stopped, so the guarded pointer
    // is already null.
    EXPECT_TRUE(timer.isNull());
    const int seen = ticks;
    uitest::drainEvents();
    EXPECT_EQ(ticks, seen);
}

TEST(Dispatch, GlobalPoolsRunOnWorkersAtBothPriorities) {
    for (auto priority : {Dispatch::Priority::Default, Dispatch::Priority::Background}) {
        std::atomic<bool> onWorker{false};
        std::atomic<bool> done{false};
        QThread* mainThread = QThread::currentThread();
        Dispatch::global(
            [&] {
                onWorker = QThread::currentThread() != mainThread;
                done = true;
            },
            priority);
        // The closure holds references to this round's locals, so it has to finish before the
        // round ends.
        Dispatch::waitForGlobal();
        EXPECT_TRUE(done);
        EXPECT_TRUE(onWorker);
    }
    EXPECT_NE(&Dispatch::pool(Dispatch::Priority::Default),
              &Dispatch::pool(Dispatch::Priority::Background));
}

TEST(Dispatch, WaitingForTheGlobalPoolServesAWorkerInMainSync) {
    // A worker that hands its result over synchronously while the main thread waits for it
    // (quitting waits for the stitch worker): the wait must serve the main queue.
    std::atomic<int> steps{0};
    Dispatch::global([&] {
        Dispatch::mainSync([&] { ++steps; });
        ++steps;
    });
    // The closure takes steps to 1 on this thread, which frees the worker to raise it to 2 before
    // the wait returns. A wait that merely blocked would deadlock, with the worker stuck in
    // mainSync.
    Dispatch::waitForGlobal();
    EXPECT_EQ(steps.load(), 2);
}

/*
 * These tests check a loop that blocks its caller, keeps handling events, and returns the code
 * given to stop(). Code that has to run inside the loop is posted with Dispatch::mainAsync before
 * run() is called, so it is handled once the loop turns. A stop may come before the loop starts,
 * from inside it or from another thread, and loops may be nested, reused or deleted while running.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>

#include "Dispatch.h"
#include "ModalLoop.h"
#include "WaitFor.h"

using platform::Dispatch;
using platform::ModalLoop;

TEST(ModalLoop, StoppedBeforeItStartsReturnsAtOnce) {
    ModalLoop loop;
    loop.stop(5);  // the completion arrived first
    EXPECT_TRUE(loop.isStopPending());
    EXPECT_EQ(loop.run(), 5);
    // run() uses up the stored stop. If it stayed pending, the next run() would return at once
    // with the old code.
    EXPECT_FALSE(loop.isStopPending());
    EXPECT_FALSE(loop.isRunning());
}

TEST(ModalLoop, StopFromAPostedCallEndsTheRunningLoop) {
    ModalLoop loop;
    bool sawRunning = false;
    Dispatch::mainAsync([&] {
        sawRunning = loop.isRunning();
        EXPECT_EQ(ModalLoop::depth(), 1);
        loop.stop(3);
    });
    EXPECT_EQ(loop.run(), 3);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(ModalLoop::depth(), 0);
}

TEST(ModalLoop, TimersFireInsideTheLoop) {
    ModalLoop loop;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) loop.stop(1);
    });
    timer.start();
    EXPECT_EQ(loop.run(), 1);
    EXPECT_EQ(ticks, 3);
}

TEST(ModalLoop, StopFromAWorkerThreadEndsTheLoop) {
    ModalLoop loop;
    std::thread worker;
    // The thread is started from inside the loop, so its stop can't come before run(). run()
    // returns after that stop, so the thread exists by the time it is joined.
    Dispatch::mainAsync([&] { worker = std::thread([&] { loop.stop(9); }); });
    EXPECT_EQ(loop.run(), 9);
    worker.join();
}

TEST(ModalLoop, AWorkerStoppingBeforeTheLoopStartsStillEndsIt) {
    ModalLoop loop;
    std::thread worker([&] { loop.stop(4); });
    worker.join();
    // The stop is on its way to the main thread: either pending already or served by run().
    EXPECT_EQ(loop.run(), 4);
}

TEST(ModalLoop, NestedLoopsEndInnermostFirst) {
    ModalLoop outer;
    ModalLoop inner;
    std::vector<int> order;
    Dispatch::mainAsync([&] {
        // Posted before inner.run() blocks, so it is handled by the inner loop, where the depth is
        // 2. Only when that loop has returned 2 is the outer one stopped, which gives the order 2,
        // 1.
        Dispatch::mainAsync([&] {
            EXPECT_EQ(ModalLoop::depth(), 2);
            inner.stop(2);
        });
        order.push_back(inner.run());
        outer.stop(1);
    });
    order.push_back(outer.run());
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(ModalLoop, RunsAgainAfterItReturned) {
    ModalLoop loop;
    for (int code : {1, 2}) {
        // The code is captured by value and the loop by reference, as the same loop has to serve
        // both rounds.
        Dispatch::mainAsync([&loop, code] { loop.stop(code); });
        EXPECT_EQ(loop.run(), code);
    }
}

TEST(ModalLoop, DeletedFromInsideItsOwnRunReturnsSafely) {
    auto* loop = new ModalLoop;
    // The delete happens while run() is still on the stack, so run() can't rely on its own members
    // once its events have been handled.
    Dispatch::mainAsync([loop] { delete loop; });
    loop->run();  // must return without touching the freed loop
    SUCCEED();
}

TEST(ModalLoop, FinishedIsSignalledWithTheCode) {
    ModalLoop loop;
    int seen = -1;
    QObject::connect(&loop, &ModalLoop::finished, [&](int code) { seen = code; });
    // The stop comes before the run, and the signal still has to arrive with its code by the time
    // run() returns.
    loop.stop(6);
    loop.run();
    EXPECT_EQ(seen, 6);
}

/*
 * These tests check a notification centre that passes posts to observers by name and, if asked, by
 * posting object. A post on the main thread calls its handlers before it returns, so most tests
 * check the result on the next line. A registration ends with its observer, by token, or by
 * observer and name, even in the middle of a post. A post from another thread is carried over to
 * the main thread and needs the event loop.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <thread>

#include "Notifications.h"
#include "WaitFor.h"

using platform::Notification;
using platform::Notifications;

namespace {

// Each test uses its own centre so observers of one never see another's posts.
struct NotificationsTest : ::testing::Test {
    Notifications centre;
};

}  // namespace

TEST_F(NotificationsTest, DeliversByNameWithObjectAndInfo) {
    QObject observer;
    QObject poster;
    std::vector<QString> seen;
    centre.addObserver(&observer, platform::kStitchingNotification, [&](const Notification& n) {
        EXPECT_EQ(n.object.data(), &poster);
        seen.push_back(n.userInfo.value(QStringLiteral("step")).toString());
    });
    centre.post(platform::kStitchingNotification, &poster, {{QStringLiteral("step"), "align"}});
    // A second post under another name must not reach the observer: the list below still holds the
    // one "align".
    centre.post(platform::kMouseScrollZoomNotification, &poster);
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("align")});
}

TEST_F(NotificationsTest, ObjectFilterPassesOnlyThatObjectsPosts) {
    QObject observer;
    QObject mine;
    QObject other;
    int count = 0;
    centre.addObserver(
        &observer, platform::kMouseScrollZoomNotification, [&](const Notification&) { ++count; },
        &mine);
    centre.post(platform::kMouseScrollZoomNotification, &other);
    // A post without an object doesn't pass the filter either; of the three posts, just the one
    // from mine counts.
    centre.post(platform::kMouseScrollZoomNotification, nullptr);
    centre.post(platform::kMouseScrollZoomNotification, &mine);
    EXPECT_EQ(count, 1);
}

TEST_F(NotificationsTest, ObserverIsRemovedWhenDestroyed) {
    int count = 0;
    {
        QObject observer;
        centre.addObserver(&observer, "X", [&](const Notification&) { ++count; });
        EXPECT_EQ(centre.observerCount("X"), 1);
    }
    EXPECT_EQ(centre.observerCount("X"), 0);
    // Had the registration outlived its observer, this post would call the handler and raise the
    // count.
    centre.post("X");
    EXPECT_EQ(count, 0);
}

TEST_F(NotificationsTest, ObserverDestroyedByAnEarlierHandlerIsNotCalled) {
    auto* second = new QObject;
    QObject first;
    bool secondCalled = false;
    // The first handler deletes the second observer while the post is still going through its
    // observers, so the centre has to check that an observer is alive just before calling it. This
    // relies on handlers running in the order they were added.
    centre.addObserver(&first, "X", [&](const Notification&) { delete second; });
    centre.addObserver(second, "X", [&](const Notification&) { secondCalled = true; });
    centre.post("X");
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(centre.observerCount("X"), 1);
}

TEST_F(NotificationsTest, HandlerMayRemoveItselfAndAddOthers) {
    QObject observer;
    int first = 0;
    int added = 0;
    // Declared before the handler and captured by reference: the handler reads it during the post,
    // when addObserver has already returned the value.
    int token = 0;
    token = centre.addObserver(&observer, "X", [&](const Notification&) {
        ++first;
        // The handler goes on using its captures after removing itself, so the centre has to keep
        // it alive until the call ends.
        centre.removeObserver(token);
        centre.addObserver(&observer, "X", [&](const Notification&) { ++added; });
    });
    centre.post("X");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 0);  // an observer added during a post sees the next one
    centre.post("X");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 1);
}

TEST_F(NotificationsTest, RemoveByObserverAndName) {
    QObject observer;
    int a = 0;
    int b = 0;
    centre.addObserver(&observer, "A", [&](const Notification&) { ++a; });
    centre.addObserver(&observer, "B", [&](const Notification&) { ++b; });
    centre.removeObserver(&observer, "A");
    centre.post("A");
    centre.post("B");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // Without a name, all that is left of the observer's registrations goes, here the one for "B".
    centre.removeObserver(&observer);
    centre.post("B");
    EXPECT_EQ(b, 1);
}

TEST(NotificationCenter, PostFromAWorkerArrivesOnTheMainThread) {
    QObject observer;
    QThread* mainThread = QThread::currentThread();
    bool onMain = false;
    bool arrived = false;
    // This uses the shared centre, unlike the tests above. The registration goes when the local
    // observer is destroyed, so nothing is left for later tests.
    Notifications::center().addObserver(&observer, platform::kStitchingNotification,
                                        [&](const Notification&) {
                                            onMain = QThread::currentThread() == mainThread;
                                            arrived = true;
                                        });
    std::thread worker([] { Notifications::center().post(platform::kStitchingNotification); });
    // The thread has ended before the main thread handles events, so delivery can't depend on the
    // poster still being alive.
    worker.join();
    EXPECT_TRUE(uitest::waitFor([&] { return arrived; }));
    EXPECT_TRUE(onMain);
}

// A second launch hands its photos to the running instance over the per-user socket.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "APInstanceHandover.h"

namespace {

TEST(InstanceHandover, SecondLaunchHandsItsPathsToTheRunningOne) {
    QTemporaryDir dir;
    const QString name = dir.filePath("t.socket");
    APInstanceHandover running(name);
    ASSERT_FALSE(running.handOver({}, 200));  // nobody runs yet
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &APInstanceHandover::filesReceived);

    APInstanceHandover second(name);
    EXPECT_TRUE(second.handOver({"/photos/a.jpg", "b.tif"}));
    ASSERT_TRUE(received.wait(5000) || received.count() == 1);
    const QStringList paths = received.at(0).at(0).toStringList();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0], "/photos/a.jpg");
    // A relative path means the second launch's folder, not the running one's.
    EXPECT_EQ(paths[1], QDir::current().absoluteFilePath("b.tif"));
}

TEST(InstanceHandover, LaunchWithoutPhotosHandsAnEmptyList) {
    QTemporaryDir dir;
    APInstanceHandover running(dir.filePath("t.socket"));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &APInstanceHandover::filesReceived);
    APInstanceHandover second(dir.filePath("t.socket"));
    EXPECT_TRUE(second.handOver({}));
    ASSERT_TRUE(received.wait(5000) || received.count() == 1);
    EXPECT_TRUE(received.at(0).at(0).toStringList().isEmpty());
}

TEST(InstanceHandover, LeftoverSocketOfACrashedInstanceIsReplaced) {
    QTemporaryDir dir;
    const QString name = dir.filePath("t.socket");
    {
        // A plain file where the socket should be stands for what a crash leaves behind.
        QFile leftover(name);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    APInstanceHandover running(name);
    EXPECT_FALSE(running.handOver({"x.jpg"}, 200));
    EXPECT_TRUE(running.listen());
}

}  // namespace

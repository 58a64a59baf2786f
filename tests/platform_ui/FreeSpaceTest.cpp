#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QTemporaryDir>

#include "FreeSpace.h"

using platform::FreeSpace;

TEST(FreeSpace, TemporaryFolderLivesUnderTheProgramsDataFolder) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(FreeSpace::applicationSupportFolder(), data + QStringLiteral("/tarvisso"));
    EXPECT_EQ(FreeSpace::temporaryFolder(), data + QStringLiteral("/tarvisso/ZQV_Tmp"));
}

TEST(FreeSpace, AMissingFolderIsAskedThroughItsNearestExistingParent) {
    QTemporaryDir dir;
    const auto parent = FreeSpace::bytesAvailable(dir.path());
    const auto missing = FreeSpace::bytesAvailable(dir.filePath(QStringLiteral("a/b/ZQV_Tmp")));
    ASSERT_TRUE(parent.has_value());
    ASSERT_TRUE(missing.has_value());
    struct statvfs info {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &info), 0);
    const uint64_t blocks = static_cast<uint64_t>(info.f_frsize);
    // Same file system; other processes may write meanwhile, so allow some blocks of change.
    const uint64_t diff = *parent > *missing ? *parent - *missing : *missing - *parent;
    EXPECT_LT(diff, 1024 * blocks);
    EXPECT_FALSE(FreeSpace::bytesAvailable(QString()).has_value());
}

TEST(FreeSpace, StubReplacesTheFigureForTheTemporaryFiles) {
    {
        FreeSpace::ScopedStub stub(12345);
        EXPECT_EQ(FreeSpace::bytesAvailableForTemporaryFiles(), std::optional<uint64_t>(12345));
    }
    {
        FreeSpace::ScopedStub none(0);
        EXPECT_EQ(FreeSpace::bytesAvailableForTemporaryFiles(), std::optional<uint64_t>(0));
    }
    // Without the stub the real figure of the (not yet made) temporary folder's file system.
    EXPECT_TRUE(FreeSpace::bytesAvailableForTemporaryFiles().has_value());
}

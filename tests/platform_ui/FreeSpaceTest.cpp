/*
 * These tests check where the program puts its data and temporary files and how much room is left
 * there. The folder depends on XDG_DATA_HOME and HOME, and it has to agree with the folder the
 * stitching engine works out for itself. The space figure comes from the file system unless a
 * scoped stub is alive, which replaces it for the temporary files.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QTemporaryDir>

#include "FreeSpace.h"
#include "TempFile.h"

using platform::FreeSpace;

TEST(FreeSpace, TemporaryFolderIsTheOneTheEngineUses) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The test run has to set XDG_DATA_HOME; without it the expected path below would start at the
    // root folder.
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(FreeSpace::temporaryFolder(), data + QStringLiteral("/Tarvisso/ZQV_Tmp"));
    char engine[kStitchNameSize] = {};
    ASSERT_TRUE(stitch::GetApplicationSupportFolder(engine));
    EXPECT_EQ(FreeSpace::applicationSupportFolder(), QString::fromUtf8(engine));
}

TEST(FreeSpace, DataFolderFollowsTheEnginesRuleForXdgDataHome) {
    // The environment belongs to the whole process, so the value is kept here and put back at the
    // end for the tests that run later.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString home = qEnvironmentVariable("HOME");
    struct Case {
        const char* xdg;  // nullptr: unset
        QString expected;
    };
    const Case cases[] = {
        {"/data/x", QStringLiteral("/data/x/Tarvisso")},
        {"relative/x", home + QStringLiteral("/.local/share/Tarvisso")},  // not absolute
        {nullptr, home + QStringLiteral("/.local/share/Tarvisso")},
    };
    for (const Case& c : cases) {
        if (c.xdg != nullptr) {
            qputenv("XDG_DATA_HOME", c.xdg);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
        // The folder is worked out again on each call: the variable changes between cases and the
        // answer has to follow.
        EXPECT_EQ(FreeSpace::applicationSupportFolder(), c.expected) << (c.xdg ? c.xdg : "unset");
    }
    qputenv("XDG_DATA_HOME", saved);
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
    // The allowance is counted in file system units: with a unit of 4096 bytes, the two figures
    // may differ by just under 4 MiB.
    EXPECT_LT(diff, 1024 * blocks);
    EXPECT_FALSE(FreeSpace::bytesAvailable(QString()).has_value());
}

TEST(FreeSpace, StubReplacesTheFigureForTheTemporaryFiles) {
    {
        FreeSpace::ScopedStub stub(12345);
        EXPECT_EQ(FreeSpace::bytesAvailableForTemporaryFiles(), std::optional<uint64_t>(12345));
    }
    {
        // Zero is a figure like any other, a full disk, and must not be taken for "no stub set".
        // The braces end each stub before the next check.
        FreeSpace::ScopedStub none(0);
        EXPECT_EQ(FreeSpace::bytesAvailableForTemporaryFiles(), std::optional<uint64_t>(0));
    }
    // Without the stub the real figure of the (not yet made) temporary folder's file system.
    EXPECT_TRUE(FreeSpace::bytesAvailableForTemporaryFiles().has_value());
}

/*
 * Checks a store of typed settings kept in an INI file: defaults for missing keys, lenient reading
 * of booleans and numbers, and writes that reach the file at once. Most tests build a store on a
 * path in a temporary folder, change it, and compare its answers with what a separate QSettings
 * object reads from the same path. One test uses the process-wide standard store instead, and the
 * last one writes to a single store from several threads.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "UserDefaults.h"

using platform::UserDefaults;
using IfMissing = platform::UserDefaults::IfMissing;

namespace {

struct UserDefaultsTest : ::testing::Test {
    QTemporaryDir dir;
    // The subfolder "p" is not created here, so a store has to make it on its first write.
    QString path() const { return dir.filePath(QStringLiteral("p/p.conf")); }
    // What another process would read from the file right now.
    QVariant onDisk(const QString& key) const {
        QSettings fresh(path(), QSettings::IniFormat);
        return fresh.value(key);
    }
};

}  // namespace

TEST_F(UserDefaultsTest, MissingValueIsWrittenWithItsDefaultWhenAsked) {
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("NSGuide"), true, IfMissing::Write));
    EXPECT_TRUE(defaults.contains(QStringLiteral("NSGuide")));
    EXPECT_TRUE(onDisk(QStringLiteral("NSGuide")).toBool());
    EXPECT_EQ(defaults.intValue(QStringLiteral("count"), 4, IfMissing::Write), 4);
    EXPECT_EQ(onDisk(QStringLiteral("count")).toInt(), 4);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("zoom"), 0.25, IfMissing::Write), 0.25);
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("zoom")).toDouble(), 0.25);
    EXPECT_EQ(
        defaults.stringValue(QStringLiteral("folder"), QStringLiteral("/x"), IfMissing::Write),
        QStringLiteral("/x"));
    EXPECT_EQ(onDisk(QStringLiteral("folder")).toString(), QStringLiteral("/x"));
}

// Without the third argument the default is returned but not stored, so the key stays absent.
TEST_F(UserDefaultsTest, MissingValueIsNotWrittenByDefault) {
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("k"), false));
    EXPECT_EQ(defaults.intValue(QStringLiteral("n"), 3), 3);
    EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("n")));
}

TEST_F(UserDefaultsTest, StoredValueWinsOverTheDefault) {
    UserDefaults defaults(path());
    // A stored false differs from a missing key: neither the true default nor IfMissing::Write may
    // replace it.
    defaults.setBool(QStringLiteral("NSGuide"), false);
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("NSGuide"), true, IfMissing::Write));
    defaults.setInt(QStringLiteral("n"), -2);
    EXPECT_EQ(defaults.intValue(QStringLiteral("n"), 9), -2);
}

TEST_F(UserDefaultsTest, WritesAreOnDiskAtOnce) {
    UserDefaults defaults(path());
    defaults.setString(QStringLiteral("name"), QStringLiteral("Tarvisso"));
    defaults.setDouble(QStringLiteral("q"), 0.85);
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(onDisk(QStringLiteral("name")).toString(), QStringLiteral("Tarvisso"));
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("q")).toDouble(), 0.85);
    defaults.remove(QStringLiteral("name"));
    EXPECT_FALSE(onDisk(QStringLiteral("name")).isValid());
}

TEST_F(UserDefaultsTest, BoolReadsTheSpellingsAPersonMightWrite) {
    struct Case {
        const char* text;
        bool fallback;
        bool expected;
    };
    // Each readable spelling is paired with the opposite fallback, so a right answer cannot come
    // from the fallback. "maybe" is tried with both and must return whichever was given.
    const Case cases[] = {{"true", false, true},  {"YES", false, true},   {"1", false, true},
                          {"false", true, false}, {"no", true, false},    {"0", true, false},
                          {"maybe", true, true},  {"maybe", false, false}};
    // QFile::open does not create missing folders, so the subfolder has to exist before the file
    // is written by hand.
    QDir().mkpath(dir.filePath(QStringLiteral("p")));
    for (const Case& c : cases) {
        {
            // The inner block closes the file, and so flushes it, before the store below reads it.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // QSettings treats the [General] section as keys without a group, hence the plain
            // "flag" in the lookup.
            file.write(QByteArray("[General]\nflag=") + c.text + "\n");
        }
        UserDefaults defaults(path());
        EXPECT_EQ(defaults.boolValue(QStringLiteral("flag"), c.fallback), c.expected) << c.text;
    }
}

TEST_F(UserDefaultsTest, UnreadableNumberGivesTheDefault) {
    UserDefaults defaults(path());
    defaults.setString(QStringLiteral("n"), QStringLiteral("lots"));
    EXPECT_EQ(defaults.intValue(QStringLiteral("n"), 5), 5);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("n"), 1.5), 1.5);
}

TEST(StandardUserDefaults, LiveUnderTheConfigFolderOfTheProgram) {
    UserDefaults::reloadStandard();
    // The expected path is built from XDG_CONFIG_HOME, so the test environment has to set that
    // variable.
    const QString expected =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tarvisso/tarvisso.conf");
    EXPECT_EQ(UserDefaults::pathFor(QStringLiteral("tarvisso")), expected);
    EXPECT_EQ(UserDefaults::standard().filePath(), expected);
    UserDefaults::standard().setBool(QStringLiteral("probe"), true);
    EXPECT_TRUE(QFile::exists(expected));
    // The standard file is not in a temporary folder, so the probe key is taken out again.
    UserDefaults::standard().remove(QStringLiteral("probe"));
}

TEST_F(UserDefaultsTest, WritesFromSeveralThreadsAllArrive) {
    UserDefaults defaults(path());
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // The store is captured by reference because the threads share it, and t by value because
        // the loop goes on changing it.
        workers.emplace_back([&defaults, t] {
            for (int i = 0; i < 10; ++i) {
                // Each key has one writer, so the order of the threads does not matter: t = 2, i =
                // 7 stores 207 under "w2_7".
                defaults.setInt(QStringLiteral("w%1_%2").arg(t).arg(i), t * 100 + i);
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(onDisk(QStringLiteral("w%1_%2").arg(t).arg(i)).toInt(), t * 100 + i);
        }
    }
}

/*
 * Exercises a string table looked up by key: reading a program's table from compiled resources,
 * falling back on a shared table, parsing text lines and laying a file over the top. The lookups
 * answer from static state that outlives a test, so the fixture clears it after each one. Tests
 * that need program text call useProgram first and then compare single keys.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Strings.h"

using platform::IDS;
using platform::Strings;

namespace {

struct StringsTest : ::testing::Test {
    void TearDown() override { Strings::clear(); }
};

}  // namespace

TEST_F(StringsTest, MissingKeyIsEmpty) {
    ASSERT_TRUE(Strings::useProgram(QStringLiteral("uitest")));
    EXPECT_TRUE(Strings::get("IDS_NOT_THERE").isEmpty());
    EXPECT_TRUE(IDS("IDS_NOT_THERE").isEmpty());
    EXPECT_FALSE(Strings::contains(QStringLiteral("IDS_NOT_THERE")));
}

TEST_F(StringsTest, ProgramTableIsReadFromTheCompiledResource) {
    ASSERT_TRUE(Strings::useProgram(QStringLiteral("uitest")));
    EXPECT_EQ(IDS("IDS_OK"), QStringLiteral("Fine"));
    EXPECT_EQ(IDS("IDS_GREETING"), QStringLiteral("Hello, world"));
    EXPECT_EQ(IDS("IDS_TWO_LINES"), QStringLiteral("first\nsecond"));
}

TEST_F(StringsTest, ProgramTableWinsOverTheSharedOne) {
    ASSERT_TRUE(Strings::useProgram(QStringLiteral("uitest")));
    EXPECT_EQ(IDS("IDS_SHARED_ONLY"), QStringLiteral("shared text"));
    EXPECT_EQ(IDS("IDS_OVERRIDDEN"), QStringLiteral("from the program"));
}

TEST_F(StringsTest, UnknownProgramLeavesOnlyTheSharedTable) {
    // The failed call below must still drop this earlier entry, leaving the shared text readable.
    Strings::setTable({{QStringLiteral("IDS_OLD"), QStringLiteral("old")}});
    EXPECT_FALSE(Strings::useProgram(QStringLiteral("nosuchprogram")));
    EXPECT_TRUE(IDS("IDS_OLD").isEmpty());
    EXPECT_EQ(IDS("IDS_SHARED_ONLY"), QStringLiteral("shared text"));
}

TEST_F(StringsTest, ParsesLinesCommentsAndEscapes) {
    struct Case {
        const char* line;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"IDS_A = plain", "IDS_A", "plain"},
        {"  IDS_B=tight  ", "IDS_B", "tight"},
        {"IDS_C = a = b", "IDS_C", "a = b"},
        {"IDS_D = tab\\there", "IDS_D", "tab\there"},
        {"IDS_E = back\\\\slash", "IDS_E", "back\\slash"},
        {"IDS_F =", "IDS_F", ""},
        {"IDS_G = caf\xc3\xa9", "IDS_G", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // The first equals sign splits the line and the spaces around both halves go, so "IDS_C =
        // a = b" gives the text "a = b".
        const auto table = Strings::parse(QString::fromUtf8(c.line));
        ASSERT_TRUE(table.contains(QString::fromUtf8(c.key))) << c.line;
        EXPECT_EQ(table.value(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.line;
    }
    // Four lines that must add no entry: a comment, a blank line, an empty key and a line without
    // an equals sign.
    const auto skipped = Strings::parse(QStringLiteral("# IDS_X = no\n\n= nokey\nno equals\n"));
    EXPECT_TRUE(skipped.isEmpty());
    // A repeated key takes its later text, and no carriage return may stay at the end of it.
    const auto later = Strings::parse(QStringLiteral("IDS_A = one\r\nIDS_A = two\r\n"));
    EXPECT_EQ(later.value(QStringLiteral("IDS_A")), QStringLiteral("two"));
}

TEST_F(StringsTest, LoadFileOverlaysTheTable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("IDS_OK = Overlaid\n");
    // Closing flushes the buffered line, which loadFile, given only the path, could otherwise
    // miss.
    file.close();
    ASSERT_TRUE(Strings::useProgram(QStringLiteral("uitest")));
    EXPECT_TRUE(Strings::loadFile(path));
    EXPECT_EQ(IDS("IDS_OK"), QStringLiteral("Overlaid"));
    EXPECT_EQ(IDS("IDS_GREETING"), QStringLiteral("Hello, world"));
    EXPECT_FALSE(Strings::loadFile(dir.filePath(QStringLiteral("missing.txt"))));
}

/*
 * These tests check that a file's type can be told from its first bytes, from its name, or from a
 * file on disk where both count. Content is read first and the name refines or replaces it, so the
 * first two tests fix the separate rules and the disk tests fix how they combine. The last two
 * tests check the tables behind them: the identifier strings, the extension lists and the joined
 * list of photo extensions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "FileTypes.h"

using platform::FileType;
using platform::FileTypes;

namespace {

// Takes ints so that values above 0x7F and character literals can stand in one list without
// narrowing errors. Appending byte by byte also keeps the zero bytes inside a header, where
// building from a plain C string would stop at the first one.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list) out.append(static_cast<char>(b));
    return out;
}

}  // namespace

TEST(FileTypes, ByContent) {
    struct Case {
        QByteArray head;
        FileType expected;
    };
    // Both TIFF byte orders are covered: 42 is stored as 42, 0 after II and as 0, 42 after MM. Two
    // bytes of a JPEG start give Unknown, while the six-byte head above gives Jpeg.
    const Case cases[] = {
        {bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}), FileType::Jpeg},
        {bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), FileType::Png},
        {bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), FileType::Tiff},
        {bytes({'M', 'M', 0, 42, 0, 0, 0, 8}), FileType::Tiff},
        {bytes({0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), FileType::Jpeg2000},
        {bytes({0xFF, 0x4F, 0xFF, 0x51, 0, 0x2F}), FileType::Jpeg2000},
        {QByteArray("FUJIFILMCCD-RAW "), FileType::CameraRaw},
        {bytes({'I', 'I', 'R', 'O', 8, 0, 0, 0}), FileType::CameraRaw},
        {bytes({0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' '}), FileType::CameraRaw},
        {QByteArray("GIF89a"), FileType::Unknown},
        {bytes({0xFF, 0xD8}), FileType::Unknown},  // too short to tell
        {QByteArray(), FileType::Unknown},
    };
    for (const Case& c : cases) {
        // The head is printed in hex on failure because most of these bytes can't be shown as
        // text.
        EXPECT_EQ(FileTypes::ofContent(c.head), c.expected) << c.head.toHex().constData();
    }
}

TEST(FileTypes, ByExtension) {
    struct Case {
        const char* name;
        FileType expected;
    };
    // Upper case counts the same as lower case. In the last entry the dot belongs to a folder
    // name, so "/dir.jpg/file" has no extension and must stay Unknown.
    const Case cases[] = {
        {"a.jpg", FileType::Jpeg},      {"a.JPEG", FileType::Jpeg},
        {"a.tif", FileType::Tiff},      {"b.tiff", FileType::Tiff},
        {"c.png", FileType::Png},       {"d.jp2", FileType::Jpeg2000},
        {"e.j2k", FileType::Jpeg2000},  {"IMG_1.CR2", FileType::CameraRaw},
        {"x.nef", FileType::CameraRaw}, {"x.dng", FileType::CameraRaw},
        {"x.arw", FileType::CameraRaw}, {"x.gif", FileType::Unknown},
        {"noext", FileType::Unknown},   {"/dir.jpg/file", FileType::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTypes::ofExtension(QString::fromUtf8(c.name)), c.expected) << c.name;
    }
}

TEST(FileTypes, FileOnDiskByContentThenExtension) {
    QTemporaryDir dir;
    // The QFile is local, so it is closed and its data flushed before the path is returned and
    // ofFile reads it.
    auto make = [&](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        // An EXPECT is needed here: the ASSERT macros return without a value, which doesn't
        // compile in a lambda that returns a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    };
    const QByteArray tiff = bytes({'I', 'I', 42, 0, 8, 0, 0, 0});
    const QByteArray jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 0});
    // A TIFF-based raw file reads as raw; a JPEG named .tif reads as JPEG.
    EXPECT_EQ(FileTypes::ofFile(make("a.nef", tiff)), FileType::CameraRaw);
    // The same eight bytes gave CameraRaw under the name a.nef, so for TIFF content the extension
    // decides between the two.
    EXPECT_EQ(FileTypes::ofFile(make("b.tif", tiff)), FileType::Tiff);
    EXPECT_EQ(FileTypes::ofFile(make("c.tif", jpeg)), FileType::Jpeg);
    // JPEG content wins even over a raw extension; the name refines TIFF content but does not
    // overrule a JPEG head.
    EXPECT_EQ(FileTypes::ofFile(make("d.cr2", jpeg)), FileType::Jpeg);
    // The content matches no known head, so the type falls back to the extension.
    EXPECT_EQ(FileTypes::ofFile(make("e.png", QByteArray("nothing"))), FileType::Png);
    // The fallback needs a file that exists: a good name alone gives Unknown.
    EXPECT_EQ(FileTypes::ofFile(dir.filePath(QStringLiteral("missing.jpg"))), FileType::Unknown);
}

TEST(FileTypes, AFifoNamedLikeAPhotoIsNoPhotoAndIsNeverOpened) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("f.jpg"));
    // This must stop the test on failure. Without the fifo the path would simply be missing, which
    // also gives Unknown, and the check below would pass without testing anything.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening it for reading would wait for a writer for ever.
    EXPECT_EQ(FileTypes::ofFile(fifo), FileType::Unknown);
}

TEST(FileTypes, IdentifiersRoundTrip) {
    struct Case {
        FileType type;
        const char* id;
    };
    const Case cases[] = {{FileType::Jpeg, "public.jpeg"},
                          {FileType::Tiff, "public.tiff"},
                          {FileType::Png, "public.png"},
                          {FileType::Jpeg2000, "public.jpeg-2000"},
                          {FileType::CameraRaw, "public.camera-raw-image"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FileTypes::identifier(c.type), QString::fromLatin1(c.id));
        EXPECT_EQ(FileTypes::fromIdentifier(QString::fromLatin1(c.id)), c.type);
        EXPECT_FALSE(FileTypes::extensions(c.type).isEmpty());
    }
    EXPECT_TRUE(FileTypes::identifier(FileType::Unknown).isEmpty());
    EXPECT_EQ(FileTypes::fromIdentifier(QStringLiteral("public.gif")), FileType::Unknown);
    // The order of the list matters: "jpg" has to come first among the JPEG extensions.
    EXPECT_EQ(FileTypes::extensions(FileType::Jpeg).front(), QStringLiteral("jpg"));
}

TEST(FileTypes, PhotoExtensionsCoverEveryTypeOnce) {
    QStringList all = FileTypes::photoExtensions();
    // removeDuplicates changes the list in place and returns how many entries it dropped, so 0
    // means that no extension is listed twice, within a type or across types.
    EXPECT_EQ(all.removeDuplicates(), 0);
    for (const char* ext : {"jpg", "tif", "png", "jp2", "cr2", "nef", "dng", "raf", "orf"}) {
        EXPECT_TRUE(all.contains(QString::fromLatin1(ext))) << ext;
    }
}

// The record of an imported photo (capture date, upright size, identity) and the photo
// browser's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <ostream>
#include <string>

#include "APImageItem.h"
#include "APSettings.h"
#include "ImageWriter.h"
#include "RowName.h"
#include "TestImages.h"
#include "UserDefaults.h"

namespace {

// Sets the digitized date alone, so a test that reads it back knows which tag it came from.
imagetest::ExifTags Digitized(const char* date) {
    imagetest::ExifTags tags;
    tags.digitized = date;
    return tags;
}

imagetest::ExifTags Turned(int orientation) {
    imagetest::ExifTags tags;
    tags.orientation = orientation;
    return tags;
}

// A date text and whether it must parse; the name labels the row in the test output.
struct DateCase {
    const char* name;
    const char* text;
    bool valid;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class ExifDateTable : public testing::TestWithParam<DateCase> {};

TEST_P(ExifDateTable, ReadsTheFixedLayoutOnly) {
    EXPECT_EQ(APImageItem::parseExifDate(QString::fromLatin1(GetParam().text)).isValid(),
              GetParam().valid);
}

// The rejected rows fail for different reasons: 29 February in 2015, which is no leap year; zeros
// or spaces where numbers belong; dashes in place of the colons; an hour past 23; and no text at
// all. The last one must give an invalid date like the others.
INSTANTIATE_TEST_SUITE_P(Dates, ExifDateTable,
                         testing::Values(DateCase{"camera", "2014:07:21 16:05:09", true},
                                         DateCase{"leap_day", "2016:02:29 00:00:00", true},
                                         DateCase{"not_a_leap_day", "2015:02:29 00:00:00", false},
                                         DateCase{"all_zero", "0000:00:00 00:00:00", false},
                                         DateCase{"blank", "    :  :     :  :  ", false},
                                         DateCase{"dashes", "2014-07-21 16:05:09", false},
                                         DateCase{"hour_25", "2014:07:21 25:05:09", false},
                                         DateCase{"empty", "", false}),
                         RowName());

TEST(ExifDate, IsLocalTimeInTheGregorianCalendar) {
    const QDateTime date = APImageItem::parseExifDate("2014:07:21 16:05:09");
    // The date text carries no time zone, so it is taken as the local wall clock.
    EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(date.date(), QDate(2014, 7, 21));
    EXPECT_EQ(date.time(), QTime(16, 5, 9));
}

class PhotoRecord : public testing::Test {
  protected:
    // Writes a smooth test picture into the temporary folder and returns its path. The tags are
    // added in a second pass that reads the finished file and writes it back with the Exif block.
    QString writeJpeg(const char* name, int64_t w, int64_t h, const imagetest::ExifTags& tags) {
        const std::string path = QFile::encodeName(dir.filePath(name)).toStdString();
        const imageio::RgbImage image = imagetest::MakeSmooth(w, h);
        // WriteJpeg's return value converts to true on failure, hence the inverted check.
        EXPECT_FALSE(imageio::WriteJpeg(path, image, 0.9));
        // With no tag set the second pass is skipped, so the plain photo stays just as the writer
        // left it.
        if (tags.orientation || !tags.digitized.empty() || !tags.original.empty())
            imagetest::WriteAll(path, imagetest::WithExif(imagetest::ReadAll(path), tags));
        return dir.filePath(name);
    }
    // Deletes the folder with its files when the fixture goes, so each test starts with an empty
    // one.
    QTemporaryDir dir;
};

TEST_F(PhotoRecord, CaptureDateComesFromTheExifBlock) {
    const QString path = writeJpeg("dated.jpg", 64, 48, Digitized("2014:07:21 16:05:09"));
    APImageItem item;
    item.updateImageItemWithPath(path);
    EXPECT_EQ(item.imageEXIFDate(), QDateTime(QDate(2014, 7, 21), QTime(16, 5, 9)));
    EXPECT_EQ(item.imageTitle(), "dated.jpg");
    EXPECT_EQ(item.imageSubtitle(), "64x48");
}

TEST_F(PhotoRecord, WithoutADateTheFileTimeServes) {
    const QString path = writeJpeg("plain.jpg", 64, 48, {});
    APImageItem item;
    item.updateImageItemWithPath(path);
    // Checked first, because two invalid dates would compare equal and let the next line pass for
    // nothing.
    ASSERT_TRUE(item.imageModificationDate().isValid());
    EXPECT_EQ(item.imageEXIFDate(), item.imageModificationDate());
    EXPECT_EQ(item.imageEXIFDate(), QFileInfo(path).lastModified());
}

TEST_F(PhotoRecord, AnAllZeroDateFallsBackToTheFileTime) {
    const QString path = writeJpeg("zero.jpg", 64, 48, Digitized("0000:00:00 00:00:00"));
    APImageItem item;
    item.updateImageItemWithPath(path);
    // The tag is there but does not parse, as in the all_zero row above, and so is treated like a
    // missing one.
    EXPECT_EQ(item.imageEXIFDate(), item.imageModificationDate());
}

TEST_F(PhotoRecord, SizeIsTheUprightSize) {
    // Stored landscape, tagged to be turned a quarter: the stitch run sees a portrait photo.
    const QString path = writeJpeg("turned.jpg", 80, 60, Turned(6));
    APImageItem item;
    item.updateImageItemWithPath(path);
    // Width and height change places: the stored 80 by 60 becomes 60 by 80, in the subtitle too.
    EXPECT_EQ(item.imageWidth(), 60);
    EXPECT_EQ(item.imageHeight(), 80);
    EXPECT_EQ(item.imageSubtitle(), "60x80");
}

TEST_F(PhotoRecord, ADamagedPhotoHasNoSizeButADate) {
    QFile file(dir.filePath("broken.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Eleven bytes, far too few to hold a picture, so the size cannot be read and stays 0 by 0.
    file.write(QByteArray::fromHex("ffd8ffe000104a46494600"));
    file.close();
    APImageItem item;
    item.updateImageItemWithPath(file.fileName());
    EXPECT_EQ(item.imageWidth(), 0);
    EXPECT_EQ(item.imageHeight(), 0);
    EXPECT_TRUE(item.imageEXIFDate().isValid());
    // Being supported does not depend on a readable size, so a damaged photo can still be offered
    // for import.
    EXPECT_TRUE(APIsSupportedPhoto(file.fileName()));
}

TEST_F(PhotoRecord, IdentityResolvesLinksAndDots) {
    const QString path = writeJpeg("real.jpg", 64, 48, {});
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.jpg")));
    // The folder has to exist for the path through "sub/.." to resolve; otherwise its canonical
    // path would come back empty.
    QDir(dir.path()).mkdir("sub");
    APImageItem direct, linked, dotted;
    direct.updateImageItemWithPath(path);
    linked.updateImageItemWithPath(dir.filePath("link.jpg"));
    dotted.updateImageItemWithPath(dir.path() + "/sub/.././real.jpg");
    // Guards the two comparisons below, which would also hold if all the paths were empty.
    EXPECT_FALSE(direct.canonicalPath().isEmpty());
    EXPECT_EQ(linked.canonicalPath(), direct.canonicalPath());
    EXPECT_EQ(dotted.canonicalPath(), direct.canonicalPath());
    // The record keeps the path it was given; only the identity is resolved.
    EXPECT_EQ(linked.imagePath(), dir.filePath("link.jpg"));
}

TEST(BrowserSettings, FirstReadStoresTheDefault) {
    // The settings live in the process-wide defaults, so the three keys are removed first to make
    // the reads below true first reads, and again at the end to leave nothing for other tests.
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    for (const char* key : {"PhotoBrowserViewZoomValue", "AutoSelectByGroup", "GroupMinutes"})
        defaults.remove(key);
    APSettings& settings = APSettings::sharedAPSettings();
    EXPECT_FLOAT_EQ(settings.getPhotoBrowserViewZoomValue(), 0.5f);
    EXPECT_EQ(settings.getAutoSelectByGroup(), 0);
    EXPECT_EQ(settings.getGroupMinutes(), 10);
    // Reading alone has to write the default into the store.
    for (const char* key : {"PhotoBrowserViewZoomValue", "AutoSelectByGroup", "GroupMinutes"})
        EXPECT_TRUE(defaults.contains(key)) << key;

    // Zero is a value of its own here: it must come back as 0, not be taken for unset and replaced
    // by the default 0.5.
    settings.setPhotoBrowserViewZoomValue(0.0f);
    settings.setAutoSelectByGroup(1);
    EXPECT_FLOAT_EQ(settings.getPhotoBrowserViewZoomValue(), 0.0f);
    EXPECT_EQ(settings.getAutoSelectByGroup(), 1);
    // A fresh read of the file, as after a restart.
    platform::UserDefaults again(defaults.filePath());
    // The fallbacks passed here, 0.5 and 0, differ from the stored 0.0 and 1, so a value that
    // never reached the file would show up as its fallback.
    EXPECT_DOUBLE_EQ(again.doubleValue("PhotoBrowserViewZoomValue", 0.5), 0.0);
    EXPECT_EQ(again.intValue("AutoSelectByGroup", 0), 1);
    for (const char* key : {"PhotoBrowserViewZoomValue", "AutoSelectByGroup", "GroupMinutes"})
        defaults.remove(key);
}

}  // namespace

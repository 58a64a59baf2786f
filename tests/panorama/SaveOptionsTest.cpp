// The save panel's path from the chosen name to the file: the name checks, the type's
// extension, the replace question, every outcome code, the options accessory and the written
// files read back. Panels and alerts are scripted; one test grabs the real panel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <ostream>
#include <vector>

#include "APFileNameCheck.h"
#include "APSaveManager.h"
#include "APSaveViewController.h"
#include "Alerts.h"
#include "ImageReader.h"
#include "Panels.h"
#include "RowName.h"
#include "Strings.h"
#include "WidgetGrab.h"

namespace {

using Verdict = APFileNameCheck::Verdict;

// ---- names, without a window

struct NameCase {
    const char* name;
    // The raw bytes of the name, UTF-8 for the accented and Chinese rows.
    QByteArray fileName;
    bool valid;
};

void PrintTo(const NameCase& row, std::ostream* os) {
    *os << row.name;
}

class FileName : public testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsValidName) {
    EXPECT_EQ(APFileNameCheck::isValidName(GetParam().fileName), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileName,
    testing::Values(NameCase{"Plain", "pano.jpg", true}, NameCase{"Empty", "", false},
                    NameCase{"LeadingDot", ".pano", false},
                    NameCase{"InnerDot", "my.pano.jpg", true},
                    NameCase{"ThreeSpaces", "   ", false}, NameCase{"SpacesAround", " pano ", true},
                    NameCase{"Tab", "pa\tno", false}, NameCase{"Quote", "pa\"no", false},
                    NameCase{"Star", "pa*no", false}, NameCase{"Slash", "pa/no", false},
                    NameCase{"Colon", "pa:no", false}, NameCase{"Less", "pa<no", false},
                    NameCase{"Greater", "pa>no", false}, NameCase{"Question", "pano?", false},
                    NameCase{"Backslash", "pa\\no", false}, NameCase{"Bar", "pa|no", false},
                    NameCase{"Accented", "Panor\xc3\xa1mica \xc3\xa9t\xc3\xa9", true},
                    NameCase{"Cjk", "\xe5\x85\xa8\xe6\x99\xaf", true}),
    RowName());

struct PathCase {
    const char* name;
    QString path;
    Verdict verdict;
};

void PrintTo(const PathCase& row, std::ostream* os) {
    *os << row.name;
}

QString repeated(const QString& part, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += part;
    return out;
}

class SavePath : public testing::TestWithParam<PathCase> {};

TEST_P(SavePath, Check) {
    // A single name may have 255 bytes, so 127 two-byte letters pass with 254 and 128 fail with
    // 256. The limit holds for folders as well as for the file. A whole path may have 4095 bytes:
    // one slash, 20 folders of 199 letters with their slashes (4000) and a name of 94 make 4095,
    // and one letter more is refused.
    EXPECT_EQ(APFileNameCheck::check(GetParam().path), GetParam().verdict);
}

// Lengths count bytes on the file system, not characters: "é" is two.
INSTANTIATE_TEST_SUITE_P(
    Paths, SavePath,
    testing::Values(
        PathCase{"Plain", "/tmp/pano.jpg", Verdict::Ok},
        PathCase{"NoName", "/tmp/", Verdict::EmptyName},
        PathCase{"DotName", "/tmp/.pano.jpg", Verdict::InvalidName},
        PathCase{"ColonName", "/tmp/a:b.jpg", Verdict::InvalidName},
        PathCase{"Name255Bytes", "/tmp/" + repeated("a", 255), Verdict::Ok},
        PathCase{"Name256Bytes", "/tmp/" + repeated("a", 256), Verdict::TooLong},
        PathCase{"Name128TwoByteLetters", "/tmp/" + repeated(QString::fromUtf8("\xc3\xa9"), 128),
                 Verdict::TooLong},
        PathCase{"Name127TwoByteLetters", "/tmp/" + repeated(QString::fromUtf8("\xc3\xa9"), 127),
                 Verdict::Ok},
        PathCase{"LongFolder", "/tmp/" + repeated("d", 256) + "/pano.jpg", Verdict::TooLong},
        PathCase{"Path300Characters", "/tmp/" + repeated(repeated("d", 99) + "/", 3) + "pano.jpg",
                 Verdict::Ok},
        PathCase{"Path4095Bytes", "/" + repeated(repeated("d", 199) + "/", 20) + repeated("n", 94),
                 Verdict::Ok},
        PathCase{"Path4096Bytes", "/" + repeated(repeated("d", 199) + "/", 20) + repeated("n", 95),
                 Verdict::TooLong}),
    RowName());

TEST(SavePath, MessagesOfTheVerdicts) {
    EXPECT_STREQ(APFileNameCheck::messageKey(Verdict::EmptyName), "IDS_ENTER_NAME");
    EXPECT_STREQ(APFileNameCheck::messageKey(Verdict::InvalidName), "IDS_INVALID_FILENAME");
    EXPECT_STREQ(APFileNameCheck::messageKey(Verdict::TooLong), "IDS_SAVEFILETOOLONG");
    // Ok gives an empty string and not a null pointer; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(APFileNameCheck::messageKey(Verdict::Ok), "");
}

struct ExtensionCase {
    const char* name;
    QString path;
    // One of the type identifiers of APSaveViewController, which decides the extension whatever
    // the name already carries.
    QString type;
    QString expected;
};

void PrintTo(const ExtensionCase& row, std::ostream* os) {
    *os << row.name;
}

class TypeExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(TypeExtension, PutOnTheName) {
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(APSaveViewController::pathWithExtension(c.path, c.type), c.expected);
}

// An extension that belongs to the chosen type stays, in any spelling or case used here (TIFF,
// jpeg). One of another offered type is replaced. An unknown one such as .v2 counts as part of the
// name, so the type's own is added after it. A dot in a folder's name is not taken for an
// extension.
INSTANTIATE_TEST_SUITE_P(
    Names, TypeExtension,
    testing::Values(
        ExtensionCase{"Added", "/p/pano", APSaveViewController::kTiff, "/p/pano.tif"},
        ExtensionCase{"JpgUnderTiff", "/p/pano.jpg", APSaveViewController::kTiff, "/p/pano.tif"},
        ExtensionCase{"OwnKept", "/p/pano.TIFF", APSaveViewController::kTiff, "/p/pano.TIFF"},
        ExtensionCase{"JpegKept", "/p/pano.jpeg", APSaveViewController::kJpeg, "/p/pano.jpeg"},
        ExtensionCase{"Jp2UnderJpeg", "/p/pano.jp2", APSaveViewController::kJpeg, "/p/pano.jpg"},
        ExtensionCase{"OtherSuffixKept", "/p/pano.v2", APSaveViewController::kJpeg,
                      "/p/pano.v2.jpg"},
        ExtensionCase{"DotInFolder", "/p.d/pano", APSaveViewController::kJpeg2000,
                      "/p.d/pano.jp2"}),
    RowName());

// ---- the accessory

TEST(SaveAccessory, OpensOnJpegWithQuality085AndFollowsTheType) {
    // Has to exist before the panel is asked for, so that the request is answered here and no real
    // panel opens.
    platform::ScriptedPanels panels;
    APSaveViewController accessory;
    EXPECT_EQ(accessory.saveType(), APSaveViewController::kJpeg);
    // Tabs and filters are numbered differently. The tabs are 1 for JPEG, 2 for JPEG 2000 and 3
    // for TIFF, with 0 for a type that is not offered. The filters are 0 for JPEG, 1 for TIFF and
    // 2 for JPEG 2000.
    EXPECT_EQ(accessory.saveTab(), 1);
    EXPECT_FLOAT_EQ(accessory.saveQuality(), 0.85f);
    EXPECT_EQ(accessory.saveCompression(), 1);

    platform::PanelRequest request;
    // The filter numbers checked below are positions in this list, so its order and the
    // accessory's mapping have to change together.
    request.filters = APSaveViewController::panelFilters();
    bool prepared = false;
    platform::Panels::save(
        request, [](const platform::PanelResult&) {},
        [&](platform::PanelControl* panel) {
            // From here on the accessory is tied to the panel, and a change of its type has to
            // select the matching filter at once.
            prepared = accessory.prepareSavePanel(panel);
            EXPECT_EQ(panels.lastSelectedFilter(), 0);
            accessory.setSaveType(APSaveViewController::kTiff);
            EXPECT_EQ(panels.lastSelectedFilter(), 1);
            accessory.setSaveType(APSaveViewController::kJpeg2000);
            EXPECT_EQ(panels.lastSelectedFilter(), 2);
        });
    // Also shows that the preparing callback ran; otherwise the checks inside it would have been
    // skipped silently.
    EXPECT_TRUE(prepared);
    EXPECT_EQ(accessory.saveTab(), 2);
    EXPECT_EQ(accessory.fileTypeFromLastRunSavePanel(), APSaveViewController::kJpeg2000);
    accessory.setSaveType(APSaveViewController::kTiff);
    EXPECT_EQ(accessory.saveTab(), 3);
    accessory.setSaveCompression(5);
    EXPECT_EQ(accessory.saveCompression(), 5);
    accessory.setSaveCompression(32773);
    EXPECT_EQ(accessory.saveCompression(), 32773);
    // 1, 5 and 32773 are the accepted values. Anything else falls back to 1 and does not keep the
    // value set before, which was 32773.
    accessory.setSaveCompression(7);
    EXPECT_EQ(accessory.saveCompression(), 1);
    accessory.setSaveQuality(0.3f);
    EXPECT_FLOAT_EQ(accessory.saveMetaAndOpts().quality, 0.3f);
    accessory.setSaveType(QStringLiteral("public.png"));
    EXPECT_EQ(accessory.saveTab(), 0);
    // Gives whatever is still queued one turn of the event loop while the panel script and the
    // accessory still exist.
    QTest::qWait(0);
}

// ---- the save, from the chosen path to the file

QImage pattern(int width = 37, int height = 23) {
    // Each channel has its own slope, so swapped channels, swapped axes or a shifted row change
    // the samples. The odd default width matters too: 37 * 3 = 111 bytes are padded to 112, so
    // rows have to be reached through scanLine.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The cast wraps larger values at 256, for example 60 * 7 = 420 becomes 164 in the
            // wider pictures.
            row[x * 3] = static_cast<uchar>(x * 7);
            row[x * 3 + 1] = static_cast<uchar>(y * 11);
            row[x * 3 + 2] = static_cast<uchar>(255 - x * 3 - y * 2);
        }
    }
    return image;
}

class RecordingDelegate : public QObject, public APSaveManagerDelegate {
  public:
    void didFinishSaved(int64_t result) override { results.push_back(result); }
    std::vector<int64_t> results;
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, which differs from the old content, so a
    // vanished file fails those comparisons too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // In a helper this leaves just the helper and marks the test as failed. The file is flushed
    // and closed when it goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Deliberately not an image: if the file later reads as a picture, it really has been replaced.
const QByteArray kOld = "old panorama";

const char* const kKeys[] = {"IDS_SAVE_FILE_WARN",
                             "IDS_YES",
                             "IDS_NO",
                             "IDS_CANCEL",
                             "IDS_OK",
                             "IDS_SAVEFAILED_COMMON",
                             "IDS_SAVEFAILED",
                             "IDS_ENTER_NAME",
                             "IDS_INVALID_FILENAME",
                             "IDS_SAVEFILETOOLONG",
                             "IDS_SAVE_REPLACE_BUTTON"};

class SaveToFile : public testing::Test {
  protected:
    void SetUp() override {
        QHash<QString, QString> table;
        // Each key stands for itself, so the tests compare message keys and do not depend on any
        // wording.
        for (const char* key : kKeys) table.insert(QString::fromLatin1(key), key);
        // The one text with a place for the file name, filled in here so that the tests can see
        // which name the question used.
        table.insert("IDS_SAVE_REPLACE", "replace %@?");
        platform::Strings::setTable(table);
        ASSERT_TRUE(dir.isValid());
        // Without a writer of its own the manager goes through the save panel, which is the path
        // these tests follow.
        manager.setWriter(nullptr);
        manager.setIsNeedSave(true);
        manager.setIsEnableSaveMenu(true);
    }
    void TearDown() override {
        // The delegate is a member of the fixture while the manager lives on, so the link has to
        // be cut before the fixture is destroyed.
        manager.setDelegate(nullptr);
        manager.setIsNeedSave(false);
        manager.setIsEnableSaveMenu(false);
        platform::Strings::clear();
    }
    // Joined by hand and not cleaned up: an empty name leaves the folder with its trailing slash,
    // which is what the empty-name case needs.
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // The Save of a Yes (close YES) to the chosen path; the accessory's type set after the
    // panel has been asked, as a user picks it.
    void save(const QString& chosen, const QString& type = APSaveViewController::kJpeg,
              const QImage& image = pattern()) {
        manager.setDelegate(&delegate);
        // The answer is laid ready before the manager asks, because the panel is requested inside
        // the next call.
        panels.choose({chosen});
        manager.savePotoFile(image, &window, true);
        // The panel has been requested but its answer has not been handled yet. That gap is what
        // allows the type to be changed below; turning the event loop before then would save with
        // the default type.
        ASSERT_EQ(panels.count(), 1);
        auto* accessory = qobject_cast<APSaveViewController*>(panels.last().accessory.data());
        ASSERT_NE(accessory, nullptr);
        accessory->setSaveType(type);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
        // A failure message can follow the code, so the helper waits until no alert is open before
        // the caller looks at the messages.
        QTRY_VERIFY_WITH_TIMEOUT(!alerts.hasPending(), 5000);
        QTest::qWait(0);
    }
    // Lists questions and failure messages alike, in the order in which they were asked.
    QStringList messages() const {
        QStringList out;
        for (const platform::AlertRequest& alert : alerts.asked()) out << alert.message;
        return out;
    }

    // The manager is the shared object and everything below it belongs to one test, so SetUp and
    // TearDown have to put the manager's state right themselves.
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    QTemporaryDir dir;
    QWidget window;
    platform::ScriptedPanels panels;
    platform::ScriptedAlerts alerts;
    RecordingDelegate delegate;
};

TEST_F(SaveToFile, PanelOffersTheThreeTypesAndNoOther) {
    save(path("pano.jpg"));
    const platform::PanelRequest& request = panels.last();
    EXPECT_EQ(request.kind, platform::PanelRequest::Kind::Save);
    EXPECT_EQ(request.window, &window);
    EXPECT_FALSE(request.allowOtherTypes);
    // Stops the test before the filters are read by index.
    ASSERT_EQ(request.filters.size(), size_t{3});
    EXPECT_EQ(request.filters[0].extensions.front(), "jpg");
    EXPECT_EQ(request.filters[1].extensions.front(), "tif");
    EXPECT_EQ(request.filters[2].extensions.front(), "jp2");
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveWritten});
}

TEST_F(SaveToFile, WrittenReports3AndMarksTheResultSaved) {
    // Chosen without an extension. The file is expected as pano.jpg, since JPEG is the helper's
    // default type.
    save(path("pano"));
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveWritten});
    EXPECT_FALSE(manager.isNeedSave());
    EXPECT_TRUE(manager.isEnableSaveMenu());
    EXPECT_EQ(alerts.count(), 0);
    const imageio::ReadResult read = imageio::ReadImage(path("pano.jpg").toStdString());
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, imageio::ImageFormat::kJpeg);
}

TEST_F(SaveToFile, PanelCancelledReports4WithoutAMessage) {
    manager.setDelegate(&delegate);
    panels.cancel();
    manager.savePotoFile(pattern(), &window, true);
    // Checked before the event loop turns, while the panel still counts as open.
    EXPECT_FALSE(manager.isEnableSaveMenu());
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    EXPECT_EQ(delegate.results.front(), APSaveFailed);
    EXPECT_TRUE(manager.isNeedSave());
    EXPECT_TRUE(manager.isEnableSaveMenu());
    // A message could come after the code, so it gets a moment to appear before none is counted.
    QTest::qWait(10);
    EXPECT_EQ(alerts.count(), 0);
}

struct FailureCase {
    const char* name;
    // Relative to the temporary folder. An empty text leaves the folder itself with a trailing
    // slash.
    const char* chosen;  // inside the test's folder
    const char* message;
};

void PrintTo(const FailureCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveFailure : public SaveToFile, public testing::WithParamInterface<FailureCase> {};

// Each failure reports 4 and then tells the user, and writes nothing.
TEST_P(SaveFailure, Reports4AndTellsTheUser) {
    const FailureCase& c = GetParam();
    save(path(QString::fromUtf8(c.chosen)));
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
    EXPECT_TRUE(manager.isNeedSave());
    EXPECT_TRUE(manager.isEnableSaveMenu());
    // Compares the whole list, so a second message or a replace question would fail as well.
    EXPECT_EQ(messages(), QStringList{c.message});
    // Hidden files are listed too: a name with a leading dot or a leftover temporary file would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The rows up to NameTooLong are refused by the name check. MissingFolder has an acceptable name
// and fails when the file is written, hence the different message.
INSTANTIATE_TEST_SUITE_P(
    Checks, SaveFailure,
    testing::Values(FailureCase{"EmptyName", "", "IDS_ENTER_NAME"},
                    FailureCase{"LeadingDot", ".pano.jpg", "IDS_INVALID_FILENAME"},
                    FailureCase{"ThreeSpaces", "   ", "IDS_INVALID_FILENAME"},
                    FailureCase{"Colon", "pa:no.jpg", "IDS_INVALID_FILENAME"},
                    FailureCase{"Question", "pano?.jpg", "IDS_INVALID_FILENAME"},
                    FailureCase{"Tab", "pa\tno.jpg", "IDS_INVALID_FILENAME"},
                    FailureCase{"NameTooLong",
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.jpg",
                                "IDS_SAVEFILETOOLONG"},
                    FailureCase{"MissingFolder", "no/such/pano.jpg", "IDS_SAVEFAILED_COMMON"}),
    RowName());

TEST_F(SaveToFile, NameFitsOnlyWithoutTheExtension) {
    // 253 bytes pass as typed; with ".tif" the name passes the limit.
    save(path(QString(253, QLatin1Char('a'))), APSaveViewController::kTiff);
    // 253 + 4 = 257 bytes, over the 255 allowed for a name. The length has to be checked on the
    // name that will be written, after the type's extension has been added.
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
    EXPECT_EQ(messages(), QStringList{"IDS_SAVEFILETOOLONG"});
}

TEST_F(SaveToFile, ReadOnlyFileIsNotReplaced) {
    writeFile(path("pano.jpg"), kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(path("pano.jpg")).constData(), 0444), 0);
    save(path("pano.jpg"));
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
    // The single entry shows that the read-only file was noticed before the replace question: no
    // answer was scripted and no question appears in the list.
    EXPECT_EQ(messages(), QStringList{"IDS_SAVEFAILED"});
    EXPECT_EQ(contentOf(path("pano.jpg")), kOld);
    EXPECT_TRUE(manager.isNeedSave());
}

TEST_F(SaveToFile, ReplaceQuestionNamesTheFileWithTheTypesExtension) {
    writeFile(path("pano.tif"), kOld);
    // Both names exist, so the question could name either. The one written is pano.tif, and the
    // typed pano.jpg must be neither asked about nor touched.
    writeFile(path("pano.jpg"), kOld);
    alerts.answer(0);  // Replace
    save(path("pano.jpg"), APSaveViewController::kTiff);
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveWritten});
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, "replace pano.tif?");
    EXPECT_EQ(alerts.last().window, &window);
    EXPECT_EQ(contentOf(path("pano.jpg")), kOld);
    // The old content was not an image, so a file that reads as TIFF must be the new one.
    const imageio::ReadResult read = imageio::ReadImage(path("pano.tif").toStdString());
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, imageio::ImageFormat::kTiff);
}

TEST_F(SaveToFile, LinkIsWrittenThroughToItsFile) {
    writeFile(path("real.jpg"), kOld);
    ASSERT_TRUE(QFile::link(path("real.jpg"), path("pano.jpg")));
    alerts.answer(0);  // Replace
    save(path("pano.jpg"));
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveWritten});
    // Moving a new file onto the link's own name would have turned it into an ordinary file. The
    // write has to go to the file the link points to.
    EXPECT_TRUE(QFileInfo(path("pano.jpg")).isSymLink());
    const imageio::ReadResult read = imageio::ReadImage(path("real.jpg").toStdString());
    ASSERT_TRUE(read.Ok()) << read.error.message;
    // 37 is the default width of the pattern, so the linked file holds the new picture.
    EXPECT_EQ(read.image.width, 37);
}

TEST_F(SaveToFile, LinkToAReadOnlyFileIsNotReplaced) {
    writeFile(path("real.jpg"), kOld);
    // The permission is taken from the target and not from the link, so the check has to follow
    // the link.
    ASSERT_EQ(::chmod(QFile::encodeName(path("real.jpg")).constData(), 0444), 0);
    ASSERT_TRUE(QFile::link(path("real.jpg"), path("pano.jpg")));
    save(path("pano.jpg"));
    EXPECT_EQ(messages(), QStringList{"IDS_SAVEFAILED"});
    EXPECT_EQ(contentOf(path("real.jpg")), kOld);
}

TEST_F(SaveToFile, JpgNameWithTiffChosenGivesATifFile) {
    save(path("pano.jpg"), APSaveViewController::kTiff);
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveWritten});
    // Asking about the typed name would be wrong as well as needless: neither pano.jpg nor
    // pano.tif exists here.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(QFile::exists(path("pano.jpg")));
    const imageio::ReadResult read = imageio::ReadImage(path("pano.tif").toStdString());
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, imageio::ImageFormat::kTiff);
}

TEST_F(SaveToFile, ReplaceCancelledReports4AndKeepsTheOldFile) {
    writeFile(path("pano.jpg"), kOld);
    alerts.answer(1);  // Cancel
    save(path("pano.jpg"));
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
    // Just the question: a refused replacement reports the failure code but needs no message,
    // since the user chose it.
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(contentOf(path("pano.jpg")), kOld);
    EXPECT_TRUE(manager.isNeedSave());
}

TEST_F(SaveToFile, ReplaceIsNotTheDefaultButton) {
    writeFile(path("pano.jpg"), kOld);
    save(path("pano.jpg"));  // the unscripted alert presses its default
    // No answer was scripted, so the alert's default was pressed. The file surviving shows that
    // the default is not Replace.
    EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
    EXPECT_EQ(contentOf(path("pano.jpg")), kOld);
}

// The process may write files of at most `bytes` while it lives: a real write failure part
// way through.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with an error instead, and that is the case to be tested.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit and leaves the hard one alone, so the destructor can raise it
        // again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

TEST_F(SaveToFile, WriteFailingHalfWayKeepsTheOldFile) {
    for (const QString& type : {APSaveViewController::kJpeg, APSaveViewController::kTiff,
                                APSaveViewController::kJpeg2000}) {
        SCOPED_TRACE(type.toStdString());
        // The name the save is expected to arrive at, used to put the old file in its way.
        const QString target = APSaveViewController::pathWithExtension(path("pano"), type);
        writeFile(target, kOld);
        // The fixture is shared by the three rounds. The save helper waits for exactly one code
        // and one panel, so those of the round before have to go first.
        alerts.clear();
        panels.clear();
        delegate.results.clear();
        alerts.answer(0);  // Replace
        {
            // Covers the save alone and is lifted before the checks. 4096 bytes is small against
            // the 300 * 300 * 3 = 270,000 bytes of samples, so writing starts and then fails.
            FileSizeLimit limit(4096);
            save(path("pano"), type, pattern(300, 300));
        }
        EXPECT_EQ(delegate.results, std::vector<int64_t>{APSaveFailed});
        // First the question, answered with Replace, then the failure: the user had agreed to lose
        // the old file and it must survive all the same.
        EXPECT_EQ(messages(), QStringList({"replace " + QFileInfo(target).fileName() + "?",
                                           "IDS_SAVEFAILED_COMMON"}));
        EXPECT_EQ(contentOf(target), kOld);
        EXPECT_TRUE(manager.isNeedSave());
        // Hidden files are counted too, so a part-written temporary file left beside the old one
        // would make this two.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // Leaves the folder empty for the next type, whose count of files must again be one.
        QFile::remove(target);
    }
}

TEST_F(SaveToFile, WriteFailureOfTheSaveCommandStillReachesTheUser) {
    manager.setDelegate(&delegate);
    panels.choose({path("no/such/pano.jpg")});
    // With false as the last argument no code goes to the delegate, so the alert is the one sign
    // of failure the user gets.
    manager.savePotoFile(pattern(), &window, false);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, 5000);
    EXPECT_EQ(alerts.last().message, "IDS_SAVEFAILED_COMMON");
    EXPECT_EQ(alerts.last().window, &window);
    EXPECT_TRUE(delegate.results.empty());
    EXPECT_TRUE(manager.isNeedSave());
    EXPECT_TRUE(manager.isEnableSaveMenu());
}

struct QuestionCase {
    const char* name;
    bool choosePath;  // else the panel is cancelled
    const char* chosen;
    // The code the delegate receives; a cancelled panel, a bad name and a failed write share one.
    int64_t reported;
    int alerts;  // the question, a replace question, a failure's message
};

void PrintTo(const QuestionCase& row, std::ostream* os) {
    *os << row.name;
}

class QuestionThenPanel : public SaveToFile, public testing::WithParamInterface<QuestionCase> {};

// Every Yes to the question is answered, through the real save panel's path.
TEST_P(QuestionThenPanel, EveryPathReportsACode) {
    const QuestionCase& c = GetParam();
    // Answers the save question. No row leads to a replace question, so no further answer is
    // needed.
    alerts.answer(platform::SaveAnswer::Yes);
    if (c.choosePath)
        panels.choose({path(QString::fromUtf8(c.chosen))});
    else
        panels.cancel();
    // The delegate is passed with the call, unlike savePotoFile, which uses the one set on the
    // manager.
    manager.savePhoto(pattern(), &window, &delegate);
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), c.alerts, 5000);
    EXPECT_EQ(delegate.results.front(), c.reported);
    EXPECT_FALSE(manager.isBusy());
}

// The alert counts include the question itself: a successful save and a cancelled panel stop at 1,
// while a refused name and a failed write add their message.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, QuestionThenPanel,
    testing::Values(QuestionCase{"Written", true, "pano.jpg", APSaveWritten, 1},
                    QuestionCase{"PanelCancelled", false, "", APSaveFailed, 1},
                    QuestionCase{"InvalidName", true, ":pano.jpg", APSaveFailed, 2},
                    QuestionCase{"WriteFailed", true, "none/pano.jpg", APSaveFailed, 2}),
    RowName());

TEST_F(SaveToFile, YesWithoutAnImageAnswers4WithAMessage) {
    alerts.answer(platform::SaveAnswer::Yes);
    manager.savePhoto(QImage(), &window, &delegate);
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    EXPECT_EQ(delegate.results.front(), APSaveFailed);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 2, 5000);
    EXPECT_EQ(alerts.last().message, "IDS_SAVEFAILED_COMMON");
    // With nothing to save, the failure has to be reported without a panel asking for a name
    // first.
    EXPECT_EQ(panels.count(), 0);
}

// ---- the written files read back

struct ReadBackCase {
    const char* name;
    QString type;
    float quality;
    // The value as a TIFF file stores it: 1 for none, 5 for LZW, 32773 for PackBits. The JPEG and
    // JPEG 2000 rows pass 1.
    int compression;
    imageio::ImageFormat format;
    double meanTolerance;  // mean difference of the samples
    // 255 is the largest difference two samples can have, so the lossy rows are judged by their
    // mean alone.
    int largestTolerance;  // largest difference of one sample
};

void PrintTo(const ReadBackCase& row, std::ostream* os) {
    *os << row.name;
}

class ReadBack : public testing::TestWithParam<ReadBackCase> {};

struct Difference {
    double mean = 0;
    int largest = 0;
};

// Reads three bytes a pixel, so the expected picture has to be RGB888, and the other must be at
// least as large. The caller checks the size first.
Difference difference(const QImage& expected, const imageio::RgbImage& got) {
    Difference out;
    double sum = 0;
    for (int y = 0; y < expected.height(); ++y) {
        // Row pointers are fetched on both sides because the padding at the end of a row need not
        // be the same.
        const uchar* want = expected.constScanLine(y);
        const uint8_t* have = got.Row(y);
        for (int i = 0; i < expected.width() * 3; ++i) {
            const int d = std::abs(int{want[i]} - int{have[i]});
            out.largest = std::max(out.largest, d);
            sum += d;
        }
    }
    // The count is multiplied as a double, which keeps it from overflowing an int for a large
    // picture.
    out.mean = sum / (double(expected.width()) * expected.height() * 3);
    return out;
}

TEST_P(ReadBack, SizeAndPixels) {
    const ReadBackCase& c = GetParam();
    QTemporaryDir dir;
    // Has no extension, so the format of the file can come just from the type in the options.
    const QString file = dir.path() + "/pano";
    // 61 * 3 = 183 bytes are padded to 184, so a writer that took the rows as one unbroken block
    // would shift the picture.
    const QImage image = pattern(61, 29);
    APSaveOptions options{c.type, c.quality, c.compression};
    // Each source format, RGB888 handed out as it is and a 32-bit one row by row.
    for (const QImage& source : {image, image.convertToFormat(QImage::Format_RGB32)}) {
        SCOPED_TRACE(source.format());
        // The result is false on success, so a true one means an error.
        ASSERT_FALSE(APPanelSaveWriter::writeImage(file, source, options));
        const imageio::ReadResult read = imageio::ReadImage(file.toStdString());
        ASSERT_TRUE(read.Ok()) << read.error.message;
        EXPECT_EQ(read.properties.format, c.format);
        ASSERT_EQ(read.image.width, 61);
        ASSERT_EQ(read.image.height, 29);
        // Both rounds are compared with the RGB888 picture, so swapped channels in the 32-bit path
        // would show.
        const Difference d = difference(image, read.image);
        EXPECT_LE(d.mean, c.meanTolerance);
        EXPECT_LE(d.largest, c.largestTolerance);
    }
}

// The uncompressed, LZW and PackBits TIFFs must come back sample for sample, and so must JPEG 2000
// at quality 1.0. JPEG, and JPEG 2000 at 0.85, may differ by 6 levels on average.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadBack,
    testing::Values(ReadBackCase{"Jpeg", APSaveViewController::kJpeg, 0.85f, 1,
                                 imageio::ImageFormat::kJpeg, 6.0, 255},
                    ReadBackCase{"TiffNone", APSaveViewController::kTiff, 0.85f, 1,
                                 imageio::ImageFormat::kTiff, 0.0, 0},
                    ReadBackCase{"TiffLzw", APSaveViewController::kTiff, 0.85f, 5,
                                 imageio::ImageFormat::kTiff, 0.0, 0},
                    ReadBackCase{"TiffPackBits", APSaveViewController::kTiff, 0.85f, 32773,
                                 imageio::ImageFormat::kTiff, 0.0, 0},
                    ReadBackCase{"Jpeg2000Lossless", APSaveViewController::kJpeg2000, 1.0f, 1,
                                 imageio::ImageFormat::kJpeg2000, 0.0, 0},
                    ReadBackCase{"Jpeg2000Lossy", APSaveViewController::kJpeg2000, 0.85f, 1,
                                 imageio::ImageFormat::kJpeg2000, 6.0, 255}),
    RowName());

TEST_F(SaveToFile, TiffCompressionChosenInTheAccessoryIsWritten) {
    manager.setDelegate(&delegate);
    panels.choose({path("pano")});
    // The save helper sets just the type, so the steps are repeated here: type and compression
    // both have to be set before the event loop delivers the panel's answer.
    manager.savePotoFile(pattern(), &window, true);
    auto* accessory = qobject_cast<APSaveViewController*>(panels.last().accessory.data());
    ASSERT_NE(accessory, nullptr);
    accessory->setSaveType(APSaveViewController::kTiff);
    accessory->setSaveCompression(5);
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    EXPECT_EQ(delegate.results.front(), APSaveWritten);
    // A TIFF's compression tag: LZW (5) among the tags of the first directory.
    const QByteArray bytes = contentOf(path("pano.tif"));
    // The header takes 8 bytes, and the offset of the first directory is read from its second
    // half.
    ASSERT_GT(bytes.size(), 8);
    // A TIFF starts with II when its numbers are little endian and with MM when they are big
    // endian. The readers below follow this.
    const bool little = bytes.startsWith("II");
    const auto u16 = [&](qsizetype at) {
        const auto b0 = static_cast<uint8_t>(bytes[at]), b1 = static_cast<uint8_t>(bytes[at + 1]);
        return little ? b0 | (b1 << 8) : (b0 << 8) | b1;
    };
    const auto u32 = [&](qsizetype at) {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    const qsizetype ifd = u32(4);
    // Stays at -1 when the directory has no such tag, which then fails the comparison.
    int compression = -1;
    for (int i = 0; i < u16(ifd); ++i) {
        // The directory starts with a two-byte count, followed by entries of 12 bytes: tag, type,
        // number of values, and from byte 8 the value.
        const qsizetype entry = ifd + 2 + i * 12;
        // Compression is a 16-bit value, and such a value sits at the start of its four-byte field
        // in either byte order, so two bytes are read and not four.
        if (u16(entry) == 259) compression = u16(entry + 8);
    }
    EXPECT_EQ(compression, 5);
}

// ---- the real panel, grabbed for a look

TEST(SavePanelLook, PanelWithTheAccessory) {
    platform::Strings::useProgram(QStringLiteral("tarvisso"));
    QWidget window;
    window.resize(900, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    manager.setWriter(nullptr);
    // No panel script exists in this test, so a real dialog opens as a child of the window.
    manager.savePotoFile(pattern(), &window, false);
    QFileDialog* dialog = nullptr;
    // The dialog may appear a few turns later, so the search is repeated inside the macro and its
    // result kept.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<QFileDialog*>()) != nullptr, 5000);
    auto* accessory = dialog->findChild<APSaveViewController*>();
    ASSERT_NE(accessory, nullptr);
    // The accessory is a widget inside the dialog, which a native system panel could not hold.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // Qt's own question would ask about the name as typed. The replace question has to name the
    // file with the type's extension, so Qt's is switched off.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(accessory->isVisible());
    EXPECT_EQ(accessory->height(), 100);
    EXPECT_GE(accessory->width(), 400);
    QTest::qWait(50);
    EXPECT_FALSE(uitest::writeGrab(dialog, QStringLiteral("save-panel-jpeg")).isEmpty());
    accessory->setSaveType(APSaveViewController::kTiff);
    // Position 1 is the TIFF filter, so a change in the accessory has reached the dialog's own
    // menu.
    EXPECT_EQ(dialog->selectedNameFilter(), dialog->nameFilters().at(1));
    QTest::qWait(20);
    EXPECT_FALSE(uitest::writeGrab(dialog, QStringLiteral("save-panel-tiff")).isEmpty());
    // The panel's own type menu moves the accessory along.
    emit dialog->filterSelected(dialog->nameFilters().at(2));
    EXPECT_EQ(accessory->saveType(), APSaveViewController::kJpeg2000);
    QTest::qWait(20);
    EXPECT_FALSE(uitest::writeGrab(dialog, QStringLiteral("save-panel-jpeg2000")).isEmpty());
    // Ends the save, so that the manager has saving switched on again and the dialog does not
    // outlast the test.
    dialog->reject();
    QTRY_VERIFY_WITH_TIMEOUT(manager.isEnableSaveMenu(), 5000);
    EXPECT_TRUE(manager.isNeedSave());
    manager.setIsNeedSave(false);
    manager.setIsEnableSaveMenu(false);
    platform::Strings::clear();
}

// Qt's own panel: "pano.jpg" typed with TIFF chosen is saved as pano.tif, and the replace
// question names pano.tif; pano.jpg is left alone.
TEST(SavePanelLook, TypedJpgNameWithTiffChosenReplacesOnlyTheTif) {
    platform::Strings::useProgram(QStringLiteral("tarvisso"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both files exist beforehand: the typed name must survive and the name with the TIFF
    // extension must be replaced.
    writeFile(dir.path() + "/pano.jpg", kOld);
    writeFile(dir.path() + "/pano.tif", kOld);
    platform::ScriptedAlerts alerts;
    // Laid ready before the save starts, as the question comes up while the test waits for the
    // code.
    alerts.answer(0);  // Replace
    QWidget window;
    window.resize(900, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    manager.setWriter(nullptr);
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    manager.savePotoFile(pattern(), &window, true);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<QFileDialog*>()) != nullptr, 5000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The name typed below has no folder, so it is taken relative to this one.
    dialog->setDirectory(dir.path());
    // Set before the name is accepted, because the type decides which file is asked about and
    // written.
    dialog->findChild<APSaveViewController*>()->setSaveType(APSaveViewController::kTiff);
    // The object name Qt gives the name field of its own file dialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("pano.jpg"));
    // Called by name through the meta-object system because accept() is protected in QFileDialog.
    // It takes the same path as the Save button.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    EXPECT_EQ(delegate.results.front(), APSaveWritten);
    // Exactly one: a second question, from Qt or about the typed name, would show here.
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_TRUE(alerts.last().message.contains(QStringLiteral("pano.tif")))
        << alerts.last().message.toStdString();
    EXPECT_EQ(contentOf(dir.path() + "/pano.jpg"), kOld);
    const imageio::ReadResult read = imageio::ReadImage((dir.path() + "/pano.tif").toStdString());
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, imageio::ImageFormat::kTiff);
    // The delegate is local to this test, so the shared manager has to forget it before it is
    // destroyed.
    manager.setDelegate(nullptr);
    manager.setIsNeedSave(false);
    manager.setIsEnableSaveMenu(false);
    platform::Strings::clear();
}

}  // namespace

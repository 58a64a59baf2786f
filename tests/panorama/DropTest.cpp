// Photos dropped on the main window: JPEG, TIFF and camera raw from outside the program, while
// the start panel or the selection page shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <ostream>
#include <vector>

#include "APSaveManager.h"
#include "RowName.h"
#include "Strings.h"
#include "UserDefaults.h"
#include "ZQVWindowController.h"

namespace {

// Gives each test a fresh temporary folder of small probe files. The image files hold only a few
// leading bytes and no whole picture, so the tests cover which files are taken and not how they
// decode.
class Drops : public testing::Test {
  protected:
    void SetUp() override {
        platform::UserDefaults::standard().setBool("NSGuide", false);
        write("a.jpg", QByteArray::fromHex("ffd8ffe000104a464946000101"));
        write("b.tif", QByteArray::fromHex("49492a0008000000000000000000"));
        write("c.cr2", QByteArray::fromHex("49492a00100000004352020000"));
        write("d.png", QByteArray::fromHex("89504e470d0a1a0a0000000d"));
        write("e.txt", "plain words, not a photo");
        // A directory with a photo's ending, for the row that shows the name alone is not enough.
        QDir(dir.path()).mkdir("folder.jpg");
    }
    // The file is closed when it goes out of scope, so its bytes are on disk before a test looks.
    // A failed ASSERT leaves this helper only; SetUp carries on with the next file.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The one expected answer holds for the static path check, the drag enter and the drop alike.
struct DropCase {
    const char* name;
    std::vector<const char*> files;
    bool accepted;
};

// googletest finds this by argument lookup and prints the row's name in failure messages.
void PrintTo(const DropCase& row, std::ostream* os) {
    *os << row.name;
}

class DropTable : public Drops, public testing::WithParamInterface<DropCase> {};

TEST_P(DropTable, AcceptedWhenAPhotoIsAmongTheFiles) {
    const DropCase& c = GetParam();
    QStringList paths;
    for (const char* f : c.files) paths << path(f);
    EXPECT_EQ(ZQVWindowController::hasSupportedFileInPaths(paths), c.accepted);

    // And a real drop on the start panel.
    ZQVWindowController window;
    // The events keep only a pointer to the mime data, so it has to outlive both of them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    window.show();
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers directly, so the accepted flag can be read on the next line.
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    // An accepted drop hands over the whole list, unfiltered: the JpegAndText row expects e.txt
    // and a.jpg, in that order.
    EXPECT_EQ(window.importedFiles(), c.accepted ? paths : QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DropTable,
    testing::Values(DropCase{"Jpeg", {"a.jpg"}, true}, DropCase{"Tiff", {"b.tif"}, true},
                    DropCase{"CameraRaw", {"c.cr2"}, true},
                    DropCase{"JpegAndText", {"e.txt", "a.jpg"}, true},
                    DropCase{"PngAlone", {"d.png"}, false}, DropCase{"TextAlone", {"e.txt"}, false},
                    DropCase{"FolderAlone", {"folder.jpg"}, false}, DropCase{"Nothing", {}, false}),
    RowName());

TEST_F(Drops, RefusedOnceTheResultShows) {
    ZQVWindowController window;
    // Import, successful stitch, then APFinishEdit: these calls bring the window to its result
    // without any real stitching.
    window.pageSwitcher().importPhotos();
    window.pageSwitcher().stitchRunSucceeded();
    window.windowController(nullptr, APFinishEdit);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("a.jpg"))});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(window.importedFiles().isEmpty());
    // The open-files request is dropped too.
    window.importFilesArray({path("a.jpg")});
    EXPECT_TRUE(window.importedFiles().isEmpty());
    // The save manager is shared by the whole process, so its flags are put back for the tests
    // that follow.
    APSaveManager::sharedAPSaveManager().setIsNeedSave(false);
    APSaveManager::sharedAPSaveManager().setIsEnableSaveMenu(false);
}

// Ids count from 0: with three paths, 2 gives the last and 3 gives an empty string. A single path
// gives nothing even for id 0.
TEST(ImagePathByID, AnswersOnlyWithTwoPathsOrMore) {
    ZQVWindowController window;
    window.stitchPhotosArray() = {"/p/one.jpg"};
    EXPECT_TRUE(window.getImagePathbyID(0).isEmpty());
    window.stitchPhotosArray() = {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"};
    EXPECT_EQ(window.getImagePathbyID(2), "/p/3.jpg");
    EXPECT_TRUE(window.getImagePathbyID(3).isEmpty());
}

}  // namespace

/*
 * Drives the tile page against real files in a temporary folder: pictures are added in batches,
 * listed on a worker, and checked once the page signals that the batch has landed. The tests cover
 * which files a folder or a chosen path contributes, how repeats are recognised, how buttons and
 * count follow the list, and what the engine receives on Next. Others look at the remembered
 * folder, the thumbnails and the drawing geometry. Tests add through add(), which waits for the
 * batch, so the list can be read straight afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "IIImageListCell.h"
#include "IIImageListScroller.h"
#include "IIImageListView.h"
#include "IITileViewController.h"
#include "Panels.h"
#include "PeltraneStepsFixtures.h"
#include "Strings.h"
#include "TessaraEngine.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

using namespace peltrane_test;

namespace {

class TilePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        usePeltraneStrings();
        ASSERT_TRUE(dir.isValid());
        // The page has no parent and works on the fixture's engine, which is declared before it
        // and so outlives it.
        page = std::make_unique<peltrane::IITileViewController>(nullptr, &engine);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes PNG bytes whatever the name ends in, so a name can carry another extension or a
    // leading dot.
    QString picture(const QString& name, int w = 12, int h = 8) {
        return writePng(path(name), gradientPicture(w, h));
    }
    // Adds one batch and waits until it has landed.
    int add(const QStringList& paths) {
        // The spy has to exist before the paths are handed over, or the signal could be missed.
        QSignalSpy added(page.get(), &peltrane::IITileViewController::batchAdded);
        page->addPaths(paths);
        // Listed on a worker: the call returns before the batch lands.
        EXPECT_TRUE(page->isAdding());
        EXPECT_EQ(added.count(), 0);
        // -1 marks a batch that never landed, which differs from 0, a batch that landed with
        // nothing new in it.
        if (!uitest::waitFor([&] { return added.count() == 1; })) return -1;
        return added.first().first().toInt();
    }
    QStringList names() const {
        QStringList out;
        for (const QString& p : page->imagePaths()) out << QFileInfo(p).fileName();
        return out;
    }
    // Replaces the selection: the old one is cleared, then the rows are added one at a time, so
    // several can be selected together.
    void select(const QList<int>& rows) {
        auto* list = page->imageListView();
        list->selectionModel()->clear();
        for (int row : rows)
            list->selectionModel()->select(list->listModel()->index(row),
                                           QItemSelectionModel::Select);
    }

    QTemporaryDir dir;
    mosaic::TessaraEngine engine;
    std::unique_ptr<peltrane::IITileViewController> page;
};

TEST_F(TilePageTest, FolderGivesItsOwnPictureFilesSortedByName) {
    QDir(dir.path()).mkdir("f");
    QDir(dir.path()).mkdir("f/sub");
    picture("f/b.png");
    picture("f/IMG_0001.JPG");  // PNG bytes: the reader goes by content, the folder by name
    picture("f/a.png");
    picture("f/sub/c.png");
    picture("f/.hidden.png");
    writeJunk(path("f/notes.txt"), 100);
    // Huge and no picture: turned away by its first bytes.
    writeJunk(path("f/huge.png"), qint64{3} << 30);
    // Opening a pipe that has no writer would block the reader, so the listing has to pass it over
    // despite its name.
    ASSERT_EQ(::mkfifo(path("f/pipe.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::symlink("a.png", path("f/same-as-a.png").toLocal8Bit().constData()), 0);

    // The listing keeps the link's entry, so a.png appears twice: once as itself and once after
    // b.png, where "same-as-a.png" sorts. Capitals sort before small letters, which puts
    // IMG_0001.JPG first.
    const QStringList listed = peltrane::IITileViewController::listFolder(path("f"));
    QStringList listedNames;
    for (const QString& p : listed) listedNames << QFileInfo(p).fileName();
    // Sorted by the names in the folder; the link same-as-a.png canonicalises to a.png.
    EXPECT_EQ(listedNames, (QStringList{"IMG_0001.JPG", "a.png", "b.png", "a.png"}));

    // Four listed paths but three added: adding drops the second a.png because it is the same
    // canonical path.
    EXPECT_EQ(add({path("f")}), 3);
    EXPECT_EQ(names(), (QStringList{"IMG_0001.JPG", "a.png", "b.png"}));
}

TEST_F(TilePageTest, DuplicatesAreExactPathsAfterCanonicalising) {
    const QString lower = picture("a.png");
    const QString upper = picture("A.png");  // another file on a case-sensitive volume
    QDir(dir.path()).mkdir("f");
    picture("f/x.png");

    // One batch: the two spellings are two files; the file inside the folder counts once.
    EXPECT_EQ(add({lower, upper, path("f"), path("f/x.png"), path("f/../a.png")}), 3);
    // Five paths went in. The folder gave x.png, so f/x.png repeats it, and f/../a.png comes down
    // to the first a.png, which leaves three in the order they were first met.
    EXPECT_EQ(names(), (QStringList{"a.png", "A.png", "x.png"}));
    // Later batches add nothing already listed, however the path is spelled.
    EXPECT_EQ(add({path("./A.png"), path("f/x.png"), path("f")}), 0);
    // The lookup canonicalises its argument too, so the detour through f still finds A.png.
    EXPECT_TRUE(page->isImageItemExist(path("f/../A.png")));
    EXPECT_FALSE(page->isImageItemExist(path("B.png")));
    // Missing items and non-pictures chosen one by one are skipped.
    writeJunk(path("fake.jpg"), 5000);
    EXPECT_EQ(add({path("missing.png"), path("fake.jpg")}), 0);
    EXPECT_EQ(page->imagePaths().size(), 3);
}

TEST_F(TilePageTest, ButtonsAndCountFollowTheList) {
    EXPECT_FALSE(page->nextButn()->isEnabled());
    EXPECT_FALSE(page->removeButn()->isEnabled());
    EXPECT_TRUE(page->photoField()->text().isEmpty());

    add({picture("1.png")});
    EXPECT_TRUE(page->nextButn()->isEnabled());
    EXPECT_EQ(page->photoField()->text(), "1 " + platform::IDS("IDS_PHOTOS"));
    add({picture("2.png"), picture("3.png")});
    EXPECT_EQ(page->photoField()->text(), "3 " + platform::IDS("IDS_PHOTOS"));

    select({1});
    EXPECT_TRUE(page->removeButn()->isEnabled());
    page->removeButn()->click();
    // Row 1 was 2.png. Its removal also empties the selection, which is why the remove button is
    // disabled again.
    EXPECT_EQ(names(), (QStringList{"1.png", "3.png"}));
    EXPECT_FALSE(page->removeButn()->isEnabled());

    // Delete with a selection removes it; without one the list keeps its items.
    page->imageListView()->setFocus();
    QTest::keyClick(page->imageListView(), Qt::Key_Delete);
    EXPECT_EQ(page->imagePaths().size(), 2);
    select({0, 1});
    QTest::keyClick(page->imageListView(), Qt::Key_Delete);
    EXPECT_TRUE(page->imagePaths().isEmpty());
    EXPECT_FALSE(page->nextButn()->isEnabled());
    EXPECT_TRUE(page->photoField()->text().isEmpty());
}

TEST_F(TilePageTest, BatchesKeepTheirOrderAndNextHandsItToTheEngine) {
    QSignalSpy next(page.get(), &peltrane::IITileViewController::nextRequested);
    QSignalSpy back(page.get(), &peltrane::IITileViewController::backRequested);
    add({picture("z.png"), picture("m.png")});
    add({picture("a.png")});
    // The order of adding, not of names: sorting by name applies inside a folder only.
    EXPECT_EQ(names(), (QStringList{"z.png", "m.png", "a.png"}));
    // Dragging does not reorder the list.
    EXPECT_EQ(page->imageListView()->movement(), QListView::Static);
    EXPECT_FALSE(page->imageListView()->dragEnabled());

    page->nextButn()->click();
    ASSERT_EQ(next.count(), 1);
    std::vector<std::string> expected;
    for (const QString& p : page->imagePaths()) expected.push_back(p.toStdString());
    // The list reaches the engine on the click itself, as the same paths in the same order.
    EXPECT_EQ(engine.tileImages(), expected);
    // The page's own list stays whatever the engine later drops.
    engine.setTileImages({});
    EXPECT_EQ(page->imagePaths().size(), 3);
    page->backButn()->click();
    EXPECT_EQ(back.count(), 1);
}

TEST_F(TilePageTest, PanelsRememberTheFirstChosenItemsFolder) {
    platform::ScriptedPanels panels;
    QString remembered = QStringLiteral("/start");
    // The page reads and writes the remembered folder through these two functions, so the test can
    // hold it in a local variable.
    page->setTilesDirAccess([&] { return remembered; }, [&](QString d) { remembered = d; });
    QSignalSpy added(page.get(), &peltrane::IITileViewController::batchAdded);

    // A cancelled panel still opens at the remembered folder but must not change it.
    panels.cancel();
    page->openTile();
    QCoreApplication::processEvents();
    ASSERT_EQ(panels.count(), 1);
    EXPECT_EQ(panels.last().directory, QStringLiteral("/start"));
    EXPECT_TRUE(panels.last().multipleSelection);
    EXPECT_FALSE(panels.last().chooseDirectories);
    EXPECT_FALSE(panels.last().allowOtherTypes);
    EXPECT_EQ(remembered, QStringLiteral("/start"));

    QDir(dir.path()).mkdir("f");
    picture("f/t.png");
    panels.choose({path("f")});
    page->openTileFolder();
    ASSERT_TRUE(uitest::waitFor([&] { return added.count() == 1; }));
    EXPECT_TRUE(panels.last().chooseDirectories);
    // A chosen folder remembers its parent.
    EXPECT_EQ(remembered, dir.path());
    EXPECT_EQ(names(), (QStringList{"t.png"}));
}

TEST_F(TilePageTest, ThumbnailsArriveFromWorkers) {
    add({picture("w.png", 480, 320)});
    peltrane::IIImageListModel* model = page->imageListView()->listModel();
    const QString p = page->imagePaths().first();
    // The first request does not wait: it gives nothing yet, or an already reduced picture if a
    // worker was quick. The wait below then covers the usual case.
    EXPECT_TRUE(model->thumbnail(p).isNull() ||
                model->thumbnail(p).width() <= model->thumbnailSide());
    ASSERT_TRUE(uitest::waitFor([&] { return !model->thumbnail(p).isNull(); }));
    const QImage thumb = model->thumbnail(p);
    EXPECT_EQ(thumb.width(), model->thumbnailSide());
    // 480 x 320 is 3:2, so the width fills the side and the height is two thirds of it; a side of
    // 150 would give 100.
    EXPECT_EQ(thumb.height(), qRound(model->thumbnailSide() * 2.0 / 3));
    EXPECT_EQ(model->index(0).data(Qt::DisplayRole).toString(), "w");
}

TEST(ImageListLook, SelectionFrameLiesFourPointsOutside) {
    const QRectF frame(10, 20, 100, 60);
    // Four points on each side: the origin moves from (10, 20) to (6, 16) and both lengths grow by
    // eight.
    EXPECT_EQ(peltrane::IIImageListCell::selectionFrame(frame), QRectF(6, 16, 108, 68));
    // Pictures are fitted into the cell, never enlarged.
    const QRectF cell(0, 0, 144, 160);
    const QRectF wide = peltrane::IIImageListCell::imageFrame(cell, QSizeF(400, 200), 16);
    // The margin of 16 leaves 128 of the 144 across, so a 2:1 picture comes out at most 128 x 64.
    EXPECT_LE(wide.width(), 144 - 16);
    EXPECT_DOUBLE_EQ(wide.width() / wide.height(), 2.0);
    const QRectF small = peltrane::IIImageListCell::imageFrame(cell, QSizeF(20, 10), 16);
    EXPECT_EQ(small.size(), QSizeF(20, 10));
}

TEST(ImageListLook, ScrollerKnobIsInsetAcrossItsLength) {
    struct Case {
        Qt::Orientation orientation;
        QRect knob;
        QRect drawn;
    };
    // A 14-wide knob loses 3 on each side and is drawn 8 wide; its position and length along the
    // bar stay as they are.
    for (const Case& c : {Case{Qt::Vertical, QRect(0, 30, 14, 80), QRect(3, 30, 8, 80)},
                          Case{Qt::Horizontal, QRect(30, 0, 80, 14), QRect(30, 3, 80, 8)}}) {
        EXPECT_EQ(peltrane::IIImageListScroller::insetKnob(c.knob, c.orientation), c.drawn);
    }
    EXPECT_EQ(peltrane::IIImageListScroller::slotColor(), QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    EXPECT_EQ(peltrane::IIImageListCell::selectionColor(),
              QColor::fromRgbF(0.0f, 0.58f, 0.90f, 1.0f));
}

TEST_F(TilePageTest, LooksFinished) {
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QCoreApplication::processEvents();
    uitest::writeGrab(page.get(), "peltrane_tile_page_empty");
    QStringList paths;
    // Widths run through three values and heights through four, so the grab shows twelve different
    // proportions. The numbers are padded to two digits, from tile00 to tile13.
    for (int i = 0; i < 14; ++i)
        paths << picture(QString("tile%1.png").arg(i, 2, 10, QChar('0')), 160 + 20 * (i % 3),
                         120 + 15 * (i % 4));
    add(paths);
    select({2});
    peltrane::IIImageListModel* model = page->imageListView()->listModel();
    // Asks for each thumbnail directly, because rows outside the visible part may not be painted
    // and would then not request theirs, leaving the count short of 14.
    for (const QString& p : page->imagePaths()) model->thumbnail(p);
    ASSERT_TRUE(uitest::waitFor([&] { return model->loadedCount() == 14; }));
    // Lets the repaints for the last thumbnails happen before the grab is taken.
    QCoreApplication::processEvents();
    uitest::writeGrab(page.get(), "peltrane_tile_page");
}

}  // namespace

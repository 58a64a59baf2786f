// How photos reach the page: capture-date order, duplicates by identity, batches that overlap,
// the page's own open panel and a page that goes while it loads.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "APImageBrowserView.h"
#include "APPhotoLoader.h"
#include "IISpinner.h"
#include "Panels.h"
#include "SelectionFixture.h"

using namespace selectiontest;

namespace {

// Adds nothing to the shared fixture; the name of its own keeps these tests apart from the
// parameterised PageDuplicates suite.
class PageImport : public SelectionTest {};

}  // namespace

TEST_F(PageImport, PhotosJoinInCaptureDateOrderAndOtherFilesAreSkipped) {
    // The number is minutes after 10:00, so late.jpg is captured at 10:30 and early.jpg at 10:10.
    // The two files dated below, at 10:20 and 10:25, must land between them.
    const QString late = jpeg("late.jpg", 30);
    const QString early = jpeg("early.jpg", 10);
    // No EXIF: the file's own date is the capture date.
    JpegLook plain;
    WriteJpeg(path("plain.jpg"), plain);
    // Comes after the write, because writing stamps the file with the present time.
    SetModified(path("plain.jpg"), base().addSecs(20 * 60));
    WriteTiff(path("scan.tif"), 40, 30);
    SetModified(path("scan.tif"), base().addSecs(25 * 60));
    WritePng(path("shot.png"), 40, 30);
    WriteText(path("notes.txt"), "not a photo");

    APMediaSelectionViewController page;
    QSignalSpy updated(&page, &APMediaSelectionViewController::photosUpdated);
    // The paths are handed over out of date order, so the sorted titles below cannot come from the
    // order of the import.
    ASSERT_TRUE(importAndWait(page, {late, path("shot.png"), path("scan.tif"), early,
                                     path("notes.txt"), path("plain.jpg")}));
    EXPECT_EQ(titles(page), QStringList({"early.jpg", "plain.jpg", "scan.tif", "late.jpg"}));
    // One signal for the whole batch, not one for each photo.
    EXPECT_EQ(updated.count(), 1);
    // Index 2 is scan.tif, which shows that the size of a TIFF is read as well as its date.
    EXPECT_EQ(page.images()[2]->imageSubtitle(), "40x30");
    EXPECT_TRUE(page.pendingFiles().isEmpty());
}

struct DuplicateCase {
    const char* name;
    // Names in the fixture folder; "link" is a symbolic link to a.jpg, "./a", "../a" and
    // "rel" name a.jpg by other spellings.
    QStringList first;
    bool waitBetween;  // the first batch is listed before the second comes
    QStringList second;
    QStringList expected;
    // Looked at only when waitBetween is true. Otherwise the page is still busy with the first
    // batch and its loading state says nothing about the second.
    bool secondStartsLoading;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class PageDuplicates : public SelectionTest, public ::testing::WithParamInterface<DuplicateCase> {
  protected:
    // The cases hold tokens because the temporary folder does not exist yet when they are
    // instantiated; the real path is made here, while the test runs.
    QString spell(const QString& token) {
        if (token == "link") return path("link.jpg");
        if (token == "./a") return dir_.path() + "/./a.jpg";
        // Climbs out of the folder and returns through its own name, so the text differs from
        // path("a.jpg") while the file is the same.
        if (token == "../a") return dir_.path() + "/../" + QDir(dir_.path()).dirName() + "/a.jpg";
        // Relative to the process's working directory, which has to stay the same until the page
        // resolves the path.
        if (token == "rel") return QDir::current().relativeFilePath(path("a.jpg"));
        return path(token);
    }
    QStringList spellAll(const QStringList& tokens) {
        QStringList out;
        for (const QString& t : tokens) out << spell(t);
        return out;
    }
};

TEST_P(PageDuplicates, TheSamePhotoCountsOnceByItsResolvedPath) {
    const DuplicateCase& c = GetParam();
    jpeg("a.jpg", 1);
    jpeg("b.jpg", 2);
    ASSERT_TRUE(QFile::link(path("a.jpg"), path("link.jpg")));

    APMediaSelectionViewController page;
    QSignalSpy updated(&page, &APMediaSelectionViewController::photosUpdated);
    page.importFilesArray(spellAll(c.first));
    if (c.waitBetween) {
        ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    }
    // Taken after any wait, so the comparison at the end sees only signals caused by the second
    // batch.
    const int updatesBefore = static_cast<int>(updated.count());
    page.importFilesArray(spellAll(c.second));
    // Nothing waits twice to load.
    QStringList pendingIdentities;
    for (const QString& file : page.pendingFiles())
        pendingIdentities << APMediaSelectionViewController::identityOf(file);
    // If link.jpg waited beside a.jpg, both would have one identity, the list would shrink from
    // two to one and the sizes would differ.
    pendingIdentities.removeDuplicates();
    EXPECT_EQ(pendingIdentities.size(), page.pendingFiles().size());
    if (c.waitBetween) {
        // Asked right after the call, before events run, so the page must know at once whether the
        // batch holds anything new.
        EXPECT_EQ(page.isLoading(), c.secondStartsLoading);
    }
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    // Gives queued events a chance to arrive, so that a late extra photo or signal would still be
    // noticed below.
    uitest::drainEvents();
    EXPECT_EQ(titles(page), c.expected);
    // A batch of nothing but known photos must stay silent: no load and no further photosUpdated.
    if (c.waitBetween && !c.secondStartsLoading) {
        EXPECT_EQ(updated.count(), updatesBefore);
    }
}

// The case names become test names, so they must be unique and free of spaces. LinkFirst expects
// link.jpg because the title follows the spelling that came first, although the identity is that
// of a.jpg. WithinOneBatch has an empty second batch, which must not start a load.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageDuplicates,
    ::testing::Values(
        DuplicateCase{"WithinOneBatch",
                      {"a.jpg", "link", "./a", "a.jpg", "../a", "rel"},
                      true,
                      {},
                      {"a.jpg"},
                      false},
        DuplicateCase{
            "AgainstListedPhotos", {"a.jpg"}, true, {"link", "./a", "rel"}, {"a.jpg"}, false},
        DuplicateCase{"AgainstListedWithANewOne",
                      {"a.jpg"},
                      true,
                      {"./a", "b.jpg"},
                      {"a.jpg", "b.jpg"},
                      true},
        DuplicateCase{"AgainstPendingFiles",
                      {"a.jpg"},
                      false,
                      {"link", "./a", "b.jpg"},
                      {"a.jpg", "b.jpg"},
                      true},
        DuplicateCase{"LinkFirst", {"link"}, true, {"a.jpg"}, {"link.jpg"}, false}),
    [](const ::testing::TestParamInfo<DuplicateCase>& param) { return param.param.name; });

TEST_F(PageImport, ASecondBatchWhileTheFirstLoadsBringsBothOnceAndDropsTheStaleHandBack) {
    QStringList first, second;
    // Minutes 0 to 39 here and 100 to 104 for the second batch, so every first photo sorts ahead
    // of every second one. The padded number gives first00 to first39.
    for (int i = 0; i < 40; ++i)
        first << jpeg(QStringLiteral("first%1.jpg").arg(i, 2, 10, QChar('0')), i);
    for (int i = 0; i < 5; ++i) second << jpeg(QStringLiteral("second%1.jpg").arg(i), 100 + i);

    APMediaSelectionViewController page;
    QSignalSpy updated(&page, &APMediaSelectionViewController::photosUpdated);
    page.importFilesArray(first);
    ASSERT_TRUE(page.isLoading());
    // No events are processed between the two imports, so a result that travels through the event
    // loop cannot arrive in between. Three files of the first batch come again to overlap with
    // those still loading.
    page.importFilesArray(second + first.mid(0, 3));
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    uitest::drainEvents();
    // Two imports, one signal: the result of the overtaken load is not announced on its own.
    EXPECT_EQ(updated.count(), 1);
    ASSERT_EQ(page.images().size(), 45u);
    QStringList names = titles(page);
    // 45 entries could still hide a repeat that replaces a missing photo; 45 different names rule
    // that out.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 45);
    EXPECT_EQ(names.front(), "first00.jpg");
    EXPECT_EQ(names.back(), "second4.jpg");
}

TEST_F(PageImport, TheSpinnerTurnsAndTheZoomSliderRestsWhileLoading) {
    const QString a = jpeg("a.jpg", 1);
    APMediaSelectionViewController page;
    // The page is never shown, so isVisible() would be false for all its children. isHidden()
    // tells whether the indicator itself was hidden.
    EXPECT_TRUE(page.waitingIndicator()->isHidden());
    page.importFilesArray({a});
    EXPECT_TRUE(page.isLoading());
    EXPECT_FALSE(page.waitingIndicator()->isHidden());
    EXPECT_FALSE(page.zoomSlider()->isEnabled());
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    EXPECT_TRUE(page.waitingIndicator()->isHidden());
    EXPECT_TRUE(page.zoomSlider()->isEnabled());

    // Files already listed start nothing.
    page.importFilesArray({a});
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(page.waitingIndicator()->isHidden());
}

TEST_F(PageImport, TheImportButtonOpensThePhotoPanelAsASheet) {
    const QString a = jpeg("a.jpg", 2);
    const QString b = jpeg("b.jpg", 1);
    QWidget window;
    // Owned by the window, which deletes it at the end of the test.
    auto* page = new APMediaSelectionViewController(&window);
    platform::ScriptedPanels panels;
    // The answers are used in order: the first click gets the cancel, the second the two files.
    panels.cancel();
    panels.choose({a, b});

    page->importButn()->click();
    uitest::drainEvents();
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->images().empty());

    page->importButn()->click();
    // Both conditions are needed: before the load has begun the page is not loading either, and
    // the wait could end with no photos.
    ASSERT_TRUE(uitest::waitFor([&] { return !page->isLoading() && page->images().size() == 2; }));
    // b.jpg is a minute older than a.jpg, so the order chosen in the panel does not decide.
    EXPECT_EQ(titles(*page), QStringList({"b.jpg", "a.jpg"}));

    ASSERT_EQ(panels.count(), 2);
    const platform::PanelRequest& asked = panels.last();
    EXPECT_EQ(asked.kind, platform::PanelRequest::Kind::Open);
    EXPECT_EQ(asked.window, &window);
    EXPECT_TRUE(asked.multipleSelection);
    EXPECT_FALSE(asked.chooseDirectories);
    EXPECT_FALSE(asked.allowOtherTypes);
    // Stops the test here if there is no filter, since the next line reads the first one.
    ASSERT_EQ(asked.filters.size(), 1u);
    const QStringList& extensions = asked.filters[0].extensions;
    for (const char* ext : {"jpg", "jpeg", "tif", "tiff", "cr2", "nef", "dng"})
        EXPECT_TRUE(extensions.contains(ext)) << ext;
    for (const char* ext : {"png", "jp2"}) EXPECT_FALSE(extensions.contains(ext)) << ext;
}

TEST_F(PageImport, APageThatGoesMidImportJoinsItsLoadersCleanly) {
    const QString a = jpeg("a.jpg", 1, 320, 240);
    QStringList many;
    // Copies are separate files with identities of their own, so all 200 count as new photos.
    for (int i = 0; i < 200; ++i) {
        const QString copy = path(QStringLiteral("copy%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(a, copy));
        many << copy;
    }
    // Each round destroys the page at another moment: at once after both imports, after the first
    // photos are listed, and then 20 ms into the second load.
    for (int round = 0; round < 3; ++round) {
        auto page = std::make_unique<APMediaSelectionViewController>();
        page->resize(800, 600);
        page->show();
        page->importFilesArray(many.mid(0, 100));
        // The result is ignored on purpose; the wait only sets the moment of destruction.
        if (round > 0) uitest::waitFor([&] { return page->images().size() > 0; }, 2000);
        page->importFilesArray(many.mid(100));
        if (round == 2) QTest::qWait(20);
        page.reset();
        // Runs what was queued for the page that is gone; a delivery that still reached it would
        // show here.
        uitest::drainEvents();
    }
    // There is nothing to compare: the test passes by getting here without a crash or a hang.
    SUCCEED();
}

TEST_F(PageImport, EveryLoadScrollsTheGridBackToItsTop) {
    QStringList files;
    for (int i = 0; i < 24; ++i)
        files << jpeg(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar('0')), i);
    APMediaSelectionViewController page;
    page.resize(700, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(importAndWait(page, files));
    QScrollBar* bar = page.photoBrowserView()->verticalScrollBar();
    // The scroll bar has no range until the grid has laid out its photos.
    ASSERT_TRUE(uitest::waitFor([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // Without a start below the top, the final zero would prove nothing.
    ASSERT_GT(bar->value(), 0);
    // Captured 500 minutes after 10:00, at 18:20, so it joins at the end of the grid and the jump
    // to the top is not a side effect of its place.
    ASSERT_TRUE(importAndWait(page, {jpeg("late.jpg", 500)}));
    uitest::drainEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(PageImport, TheSpinnerKeepsTurningWhileADialogIsUp) {
    const QString a = jpeg("a.jpg", 1);
    APMediaSelectionViewController page;
    page.show();
    // The loader waits at its first file until the dialog has seen the spinner turn.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Released before the page goes, whatever happens below.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        // Locals go in reverse order, so this guard, declared after the page, sets the flag first.
        // Without it a failed assertion would leave the loader waiting while the page is
        // destroyed.
        ~Release() { *flag = true; }
    } guard{release};
    // Set before the import so that it already holds for the first file. The lambda keeps its own
    // share of the flag, which therefore outlives this function if need be.
    page.photoLoader()->setFilter([release](const QString& file) {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return APIsSupportedPhoto(file);
    });
    page.importFilesArray({a});
    auto* spinner = qobject_cast<IISpinner*>(page.waitingIndicator());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());

    QDialog dialog(&page);
    int steps = 0;
    // The dialog is the context object, so the connection ends with it. The spinner goes on
    // turning afterwards, and the test for exactly 3 rejects just once.
    QObject::connect(spinner, &IISpinner::valueChanged, &dialog, [&] {
        if (++steps == 3) dialog.reject();
    });
    // Runs a nested event loop that the third step ends, so the spinner has to turn inside it.
    dialog.exec();
    EXPECT_GE(steps, 3);
    // The flag is still false, so all the counted steps fell within the load.
    EXPECT_TRUE(page.isLoading());
    *release = true;
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(titles(page), QStringList({"a.jpg"}));
}

// Tarvisso's main road on the real window: photos added through the open panel, the selection
// page's Next, the stitch request's checks and the stored panorama behind the progress window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

#include "APEditingViewController.h"
#include "APFineTunePointViewController.h"
#include "APManualFineTuneViewController.h"
#include "APMediaSelectionViewController.h"
#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "APSaveManager.h"
#include "APTheme.h"
#include "Alerts.h"
#include "AppDelegate.h"
#include "EditingTestFiles.h"
#include "FreeSpace.h"
#include "IIEditingViewController.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "ManualPageTestSupport.h"
#include "Notifications.h"
#include "PPFineTunePointView.h"
#include "PPManualImageView.h"
#include "Panels.h"
#include "RowName.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "TempDir.h"
#include "UserDefaults.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "ZQVWindowController.h"

namespace {

using uitest::drainEvents;
using uitest::waitFor;

// Three photos make two overlaps, numbered 0 and 1 in the seam tests. The refusal tests use the
// same photos and change only the window's stitch style.
const editingtest::StyleCase kRow3{"horizontal_3", APEngineHorizontal, 3, 1, 260.0};

// The rendered views, as the JPEG files a camera would give.
QStringList WriteJpegViews(const std::string& dir) {
    QStringList jpegs;
    for (const QString& png : editingtest::WriteViews(dir, kRow3)) {
        const imageio::ReadResult read = imageio::ReadImage(QFile::encodeName(png).toStdString());
        EXPECT_TRUE(read.Ok());
        QString jpeg = png;
        jpeg.replace(QLatin1String(".png"), QLatin1String(".jpg"));
        // A true result means the write failed, hence EXPECT_FALSE. The helper returns a list, so
        // the ASSERT macros, which return void, cannot be used in it.
        EXPECT_FALSE(imageio::WriteJpeg(QFile::encodeName(jpeg).toStdString(), read.image, 0.95));
        QFile::remove(png);
        jpegs << jpeg;
    }
    return jpegs;
}

// The members are built before SetUp runs and destroyed in reverse order: the window goes first,
// while the delegate, the photo folder and the scripted alerts and panels still exist. The
// scripted objects answer in place of a user, so a test can run through dialogs without blocking.
class MainRoad : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(shelltest::startShellTest());
        ASSERT_TRUE(shelltest::showMainWindow(delegate, window));
        photos = WriteJpegViews(dir.Path());
        ASSERT_EQ(photos.size(), 3);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure, for instance when a stitch is still under way.
        // The stitch is stopped first, then the events it left are delivered, and only then does
        // the shell test end.
        window.stopStitching();
        drainEvents();
        shelltest::endShellTest();
    }

    // The photos on the selection page, through the File menu's import and the open panel.
    APMediaSelectionViewController* addPhotos(const QStringList& paths) {
        // The answer has to be scripted before menuImport() opens the panel that takes it.
        panels.choose(paths);
        window.menuImport();
        APMediaSelectionViewController* page = nullptr;
        // The page is fetched anew in each poll because it may not exist yet. Waiting for the full
        // count as well as the end of loading keeps a page that has not begun to load from
        // passing. After a timeout the pointer may still be null, so callers check it.
        EXPECT_TRUE(waitFor([&] {
            page = window.mediaSelectionViewController();
            return page && !page->isLoading() && page->images().size() == size_t(paths.size());
        }));
        return page;
    }
    // The rows come from the images already on the page, so call this after addPhotos() has
    // returned; on an empty page it selects nothing.
    void selectAll(APMediaSelectionViewController* page) {
        QList<int> rows;
        for (int i = 0; i < static_cast<int>(page->images().size()); ++i) rows << i;
        page->setSelectionIndexes(rows, false);
    }
    // The result page once the stitch has put the panorama on it; null when it never came.
    APEditingViewController* resultPage() {
        // The stitch gets a much longer limit of its own. ADD_FAILURE with a null return is used
        // because an ASSERT cannot leave a function that returns a pointer; callers turn the null
        // into a fatal failure.
        if (!waitFor([&] { return window.currentPage() == APPage::Editing; }, 120000)) {
            ADD_FAILURE() << "the result page never came";
            return nullptr;
        }
        return window.editingViewController();
    }
    // Every photo of the fixture imported, chosen and stitched with the page's own button.
    APEditingViewController* stitchAll() {
        APMediaSelectionViewController* page = addPhotos(photos);
        if (!page) return nullptr;
        selectAll(page);
        // A click on a disabled button is silently ignored, and the test would then sit out the
        // long wait in resultPage(). Waiting here makes it fail early and with the real cause.
        if (!waitFor([&] { return page->stitchButn()->isEnabled(); })) {
            ADD_FAILURE() << "the stitch button stays off";
            return nullptr;
        }
        QTest::mouseClick(page->stitchButn(), Qt::LeftButton);
        return resultPage();
    }

    platform::ScriptedAlerts alerts;
    platform::ScriptedPanels panels;
    testhost::TempDir dir;
    AppDelegate delegate;
    ZQVWindowController window;
    QStringList photos;
};

// Follows the page's own controls from import to result, then checks the stored picture by its
// size, its crop and the pixels in the crop, since the exact output of the engine is not fixed
// here.
TEST_F(MainRoad, AddChooseHorizontalNextAndThePanoramaIsStored) {
    APMediaSelectionViewController* page = addPhotos(photos);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window.currentPage(), APPage::MediaSelection);
    EXPECT_EQ(window.wizardViewController(), nullptr);

    // The user picks vertical first, then horizontal: the window follows the buttons.
    QTest::mouseClick(page->styleButton(APStitchVertical), Qt::LeftButton);
    EXPECT_EQ(window.eStitchStyleType(), APStitchVertical);
    QTest::mouseClick(page->styleButton(APStitchHorizontal), Qt::LeftButton);
    EXPECT_EQ(window.eStitchStyleType(), APStitchHorizontal);

    selectAll(page);
    ASSERT_TRUE(waitFor([&] { return page->stitchButn()->isEnabled(); }));
    // Pending paints and layout changes are delivered first, so the grab shows the settled page.
    // The grab itself checks nothing.
    drainEvents();
    uitest::writeGrab(&window, "main-road-selection");
    QTest::mouseClick(page->stitchButn(), Qt::LeftButton);
    ASSERT_NE(resultPage(), nullptr);
    EXPECT_EQ(alerts.count(), 0);
    drainEvents();
    uitest::writeGrab(&window, "main-road-result");

    const APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    ASSERT_NE(store.bitmapImageRep(), nullptr);
    const QImage& result = *store.bitmapImageRep();
    // The three views overlap, so the panorama has to be narrower than three of them side by side,
    // yet wider than two. A result that dropped a photo could not pass the lower bound.
    EXPECT_GT(result.width(), editingtest::kW * 2);
    EXPECT_LT(result.width(), editingtest::kW * 3);
    EXPECT_GT(result.height(), editingtest::kH / 2);
    const tagRECT crop = store.bitmapRect();
    ASSERT_GT(crop.right - crop.left, editingtest::kW * 2);
    ASSERT_GT(crop.bottom - crop.top, editingtest::kH / 2);
    // Inside the crop every pixel is photo: none is the background the engine fills with.
    int background = 0;
    // Every fourth pixel in both directions is enough, about one in sixteen. The bounds are
    // half-open: right and bottom lie just outside the crop and are not read.
    for (int64_t y = crop.top; y < crop.bottom; y += 4)
        for (int64_t x = crop.left; x < crop.right; x += 4)
            if (result.pixel(static_cast<int>(x), static_cast<int>(y)) == qRgb(0, 0, 0))
                ++background;
    EXPECT_EQ(background, 0);
    // The engine's order of the photos, every one of them; the grid's selection is cleared.
    EXPECT_EQ(window.stitchPhotosArray().size(), 3);
    EXPECT_TRUE(page->getSelectionIndexes().isEmpty());
}

// Starts the stitch by posting the notification instead of clicking the button, then follows the
// result to the colour page and back to the selection page through New.
TEST_F(MainRoad, TheResultGoesOnToColourAndNewAsksToSaveTheAdjustedPanorama) {
    APMediaSelectionViewController* page = addPhotos(photos);
    ASSERT_NE(page, nullptr);
    selectAll(page);
    platform::Notifications::center().post(platform::kStitchingNotification);
    APEditingViewController* result = resultPage();
    ASSERT_NE(result, nullptr);
    QTest::mouseClick(result->nextButton(), Qt::LeftButton);
    ASSERT_EQ(window.currentPage(), APPage::Enhancement);
    IIEditingViewController* colour = window.enhancementViewController();
    ASSERT_NE(colour, nullptr);
    // Saved first, so only the adjustment can make it unsaved again.
    APSaveManager::sharedAPSaveManager().setIsNeedSave(false);
    // A copy by value, not a reference: QImage shares its data until one side changes, so this
    // keeps the old pixels whatever the store does later. The comparison below is by content.
    const QImage before = *APPanoramaData::sharedAPPanoramaData().resultBitmapRep();

    colour->setLomoSaturation(60);
    // The adjustment may still be running when the setter returns, so neither the save flag nor
    // the stored picture is read before it has finished.
    ASSERT_TRUE(waitFor([&] { return !colour->isRunning(); }));
    drainEvents();
    uitest::writeGrab(&window, "main-road-colour");
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());
    EXPECT_NE(*APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), before);
    // The View menu follows the colour page's zoom.
    window.validateMenuItems();
    EXPECT_TRUE(window.menuItem(APMenuAction::ZoomIn)->isEnabled());

    // The answer must be waiting before menuNew() raises the question. With No the panorama is
    // given up and the window goes back to the selection page.
    alerts.answer(platform::SaveAnswer::No);
    window.menuNew();
    ASSERT_TRUE(waitFor([&] { return window.currentPage() == APPage::MediaSelection; }));
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::IDS("IDS_SAVE_FILE_WARN"));
    drainEvents();
    EXPECT_EQ(window.enhancementViewController(), nullptr);
    // The photos stay on the page for the next panorama.
    EXPECT_EQ(page->images().size(), 3u);
}

// A row is one stitch request that must be turned down. For freeBytes, nullopt and 0 are
// different: nullopt leaves the real figure in place, while 0 simulates a full disk.
struct RefusalCase {
    const char* name;
    int32_t style;
    int selected;
    std::optional<uint64_t> freeBytes;  // nullopt: the real figure
    const char* key;                    // nullptr: no alert at all
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase; without it a failing row would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// MainRoad is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Refusals : public MainRoad, public testing::WithParamInterface<RefusalCase> {};

// Old results are planted before the request, so the empty store at the end proves that a refusal
// clears them and not merely that nothing was written. The page, the selection and the absence of
// a progress window show that the user can correct the choice and try again.
TEST_P(Refusals, ARefusedRequestSaysWhyAndLeavesNothingStored) {
    const RefusalCase& c = GetParam();
    APMediaSelectionViewController* page = addPhotos(photos);
    ASSERT_NE(page, nullptr);
    window.setEStitchStyleType(c.style);
    QList<int> rows;
    for (int i = 0; i < c.selected; ++i) rows << i;
    page->setSelectionIndexes(rows, false);
    // What an earlier panorama left.
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(QImage(8, 8, QImage::Format_RGB888),
                                                             {0, 0, 8, 8});
    window.stitchPhotosArray() = {"/earlier/one.jpg", "/earlier/two.jpg"};

    // The stub is held by pointer because only some rows need one, and it is declared at this
    // level so that it stays in force until the test ends, past the request it has to influence.
    std::unique_ptr<platform::FreeSpace::ScopedStub> stub;
    if (c.freeBytes) stub = std::make_unique<platform::FreeSpace::ScopedStub>(*c.freeBytes);
    platform::Notifications::center().post(platform::kStitchingNotification);
    drainEvents();

    if (c.key) {
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().message, platform::IDS(c.key));
        EXPECT_EQ(alerts.last().buttons, QStringList{platform::IDS("IDS_OK")});
    } else {
        EXPECT_EQ(alerts.count(), 0);
    }
    EXPECT_EQ(APPanoramaData::sharedAPPanoramaData().bitmapImageRep(), nullptr);
    EXPECT_TRUE(window.stitchPhotosArray().isEmpty());
    EXPECT_EQ(window.currentPage(), APPage::MediaSelection);
    EXPECT_EQ(window.panoramaWindowController(), nullptr);
    EXPECT_EQ(page->getSelectionIndexes(), rows);
}

// The no_space row asks for three photos in a horizontal row, a request that succeeds in the tests
// above, so only the missing space can cause its refusal. one_photo is the silent case: nothing is
// stitched and no alert appears.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    testing::Values(
        RefusalCase{"one_photo", APStitchHorizontal, 1, std::nullopt, nullptr},
        RefusalCase{"tile_of_three", APStitchTile, 3, std::nullopt, "IDS_TILELESS_WARNING"},
        RefusalCase{"ring_of_three", APStitch360, 3, std::nullopt, "IDS_NEXTBTN_WARNING"},
        RefusalCase{"no_space", APStitchHorizontal, 3, 0, "IDS_NOT_ENOUGH_SPACE"}),
    RowName());

TEST_F(MainRoad, APhotoDeletedAfterImportIsNamedInsteadOfSilence) {
    APMediaSelectionViewController* page = addPhotos(photos);
    ASSERT_NE(page, nullptr);
    selectAll(page);
    // The path is read while the page still lists the photo. Deleting the file afterwards leaves
    // the page's list and selection as they were, so the loss has to be noticed when the stitch is
    // requested.
    const QString gone = page->images()[1]->imagePath();
    ASSERT_TRUE(QFile::remove(gone));
    platform::Notifications::center().post(platform::kStitchingNotification);
    drainEvents();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_TRUE(alerts.last().message.contains(QFileInfo(gone).fileName()))
        << alerts.last().message.toStdString();
    EXPECT_EQ(window.panoramaWindowController(), nullptr);
}

// Hands the paths to the delegate directly, with no panel scripted, and expects them on the same
// page that the menu import fills.
TEST_F(MainRoad, PhotosNamedOnTheCommandLineReachThePage) {
    delegate.openFiles(photos);
    ASSERT_TRUE(waitFor([&] {
        APMediaSelectionViewController* page = window.mediaSelectionViewController();
        return page && !page->isLoading() && page->images().size() == 3;
    }));
    EXPECT_EQ(window.currentPage(), APPage::MediaSelection);
}

// The mean difference of two pictures of one size, per channel.
double meanDifference(const QImage& a, const QImage& b) {
    // With both in RGB888 a pixel is three bytes, so one loop covers all channels. Rows are
    // fetched one by one because they may end in padding. Both pictures need the same size, not
    // empty: b is read by the dimensions of a. Two pictures that differ by 8 in all channels give
    // 8.0.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// Takes one corrected seam through the manual page, the result page and the saved file, and checks
// at each stage that the correction is still the picture in use.
TEST_F(MainRoad, StitchCorrectTheSeamsByHandAndSaveTheCorrectedPanorama) {
    APEditingViewController* result = stitchAll();
    ASSERT_NE(result, nullptr);

    // Manual, then the seams.
    QTest::mouseClick(result->manualButton(), Qt::LeftButton);
    ASSERT_EQ(window.currentPage(), APPage::ManualFineTune);
    APManualFineTuneViewController* manual = window.manualFineTuneViewController();
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(manual->fineTuneModeControl()->isVisible());
    QTest::mouseClick(manual->modeSegment(APManualFineTune::Mode::Seams), Qt::LeftButton);
    ASSERT_TRUE(manual->restoreBtn()->isVisible());
    // Nothing has been moved yet, so there is nothing to restore; the button comes on with the
    // first placed point.
    EXPECT_FALSE(manual->restoreBtn()->isEnabled());
    // A point placed in the first overlap, off the engine's seam: the seam goes through it.
    ASSERT_TRUE(shelltest::clickOnSeam(manual, 0, 10));
    EXPECT_TRUE(manual->restoreBtn()->isEnabled());
    const APBlendPolyLine* line = manual->manualTool()->seams().line(0);
    ASSERT_NE(line, nullptr);
    const tagPOINT point = manual->manualTool()->seams().controlPoints(0).front();
    // The seam is a list of whole-pixel points, so one of them lying within a pixel of the control
    // point on both axes counts as passing through it.
    bool through = false;
    for (int i = 0; i < line->nPts(); ++i)
        through = through || (std::abs(line->pts()[i].x - point.x) <= 1 &&
                              std::abs(line->pts()[i].y - point.y) <= 1);
    EXPECT_TRUE(through);
    drainEvents();
    uitest::writeGrab(&window, "main-road-manual-seams");

    QTest::mouseClick(manual->doneBtn(), Qt::LeftButton);
    ASSERT_EQ(window.currentPage(), APPage::Editing);
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    // Done must leave the store with the engine's own crop; a crop that shifted with the corrected
    // seam would cut the result differently.
    const tagRECT crop = store.bitmapRect();
    const tagRECT engineCrop = window.stitchEngine()->obtainCropRect();
    EXPECT_EQ(crop.left, engineCrop.left);
    EXPECT_EQ(crop.top, engineCrop.top);
    EXPECT_EQ(crop.right, engineCrop.right);
    EXPECT_EQ(crop.bottom, engineCrop.bottom);
    ASSERT_NE(store.resultBitmapRep(), nullptr);
    const QImage corrected = *store.resultBitmapRep();
    EXPECT_EQ(result->imageView()->image(), corrected);

    // Saved as the user does: the Save command and a name in the save panel.
    const QString saved = QString::fromStdString(dir.Path()) + QStringLiteral("/corrected");
    // The name is given without an extension, and the file is read back with .jpg, so the save has
    // to add it. The cleared save flag is the sign that writing has finished; reading earlier
    // could meet a half-written file.
    panels.choose({saved});
    window.menuItem(APMenuAction::Save)->trigger();
    ASSERT_TRUE(waitFor([&] { return !APSaveManager::sharedAPSaveManager().isNeedSave(); }, 20000));
    const imageio::ReadResult back =
        imageio::ReadImage((saved + QStringLiteral(".jpg")).toStdString());
    ASSERT_TRUE(back.Ok()) << back.error.message;
    const QImage written = editingtest::RgbToQImage(back.image);
    // Fatal on purpose: meanDifference() walks both pictures by the size of the first and would
    // read outside a smaller second one.
    ASSERT_EQ(written.size(), corrected.size());
    // JPEG of a fine texture: close, not exact.
    EXPECT_LT(meanDifference(written, corrected), 8.0);
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(MainRoad, PickAPairAlignItByControlPointsAndTheManualPageShowsTheNewPanorama) {
    APEditingViewController* result = stitchAll();
    ASSERT_NE(result, nullptr);
    QTest::mouseClick(result->manualButton(), Qt::LeftButton);
    APManualFineTuneViewController* manual = window.manualFineTuneViewController();
    ASSERT_NE(manual, nullptr);
    // The copy shares its cacheKey() with the stored picture and keeps that data alive, so a
    // different key later means that the store holds a new or changed picture, even if the pixels
    // happened to agree.
    const QImage before = *APPanoramaData::sharedAPPanoramaData().bitmapImageRep();

    // A click in the middle of the second overlap, in pair-picking mode.
    const QRectF overlap = manual->manualTool()->seams().rectF(1);
    const QPoint at = manual->manualTool()->viewPoint(overlap.center()).toPoint();
    QTest::mouseMove(manual->imageView(), at);
    QTest::mouseClick(manual->imageView(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(window.currentPage(), APPage::FineTunePoint);
    APFineTunePointViewController* points = window.fineTunePointViewController();
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(points->isVisible());
    EXPECT_FALSE(manual->isVisible());
    EXPECT_EQ(window.finetunePointView(), points->finetunePointView());
    EXPECT_EQ(points->leftImageName(), window.stitchPhotosArray().at(1));
    EXPECT_EQ(points->rightImageName(), window.stitchPhotosArray().at(2));
    // The engine fills three points for the first photo, then three for the second: point 2 of the
    // second photo is at 3 + 2 = 5. Its y runs the other way from the page's, so an engine y of 10
    // appears as kH - 10.
    tagPOINT engine[6];
    ASSERT_TRUE(window.stitchEngine()->get3PairPoint(tagPOINT{1, 0}, true, engine));
    EXPECT_EQ(points->alignPoints(1)[0].x, engine[0].x);
    EXPECT_EQ(points->alignPoints(1)[0].y, editingtest::kH - engine[0].y);
    EXPECT_EQ(points->alignPoints(2)[2].x, engine[5].x);
    drainEvents();
    uitest::writeGrab(&window, "main-road-control-points");

    // Apply closes the page and deletes it, at the latest while the events are drained. QPointer
    // turns null when that happens; the plain pointer points must not be used after the click.
    QPointer<APFineTunePointViewController> alive(points);
    QTest::mouseClick(points->applyButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(window.currentPage(), APPage::ManualFineTune);
    EXPECT_EQ(window.fineTunePointViewController(), nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(alerts.count(), 0);
    const QImage* after = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->cacheKey(), before.cacheKey());
    EXPECT_TRUE(APSaveManager::sharedAPSaveManager().isNeedSave());

    // A photo gone from its folder: the page says so and the manual page comes back.
    PPFineTunePairRequest gone;
    // The first photo is still on disk, so only the second path can make the pair fail to open.
    gone.firstPath = window.stitchPhotosArray().at(0);
    gone.secondPath = QString::fromStdString(dir.Path()) + QStringLiteral("/gone.jpg");
    window.openFineTunePair(gone);
    EXPECT_EQ(window.currentPage(), APPage::ManualFineTune);
    EXPECT_TRUE(manual->isVisible());
    // The window is already back on the manual page when openFineTunePair() returns, while the
    // alert may come later through the event loop, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_TRUE(alerts.last().message.contains(QStringLiteral("gone.jpg")));
    drainEvents();
    EXPECT_EQ(window.fineTunePointViewController(), nullptr);
}

}  // namespace

// Peltrane from start to saved file, in-process: the main window with its three pages, a
// background and a folder of 50 tiles made here, the mosaic built, saved and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Alerts.h"
#include "GuideWindowController.h"
#include "IIAppDelegate.h"
#include "IIEditingViewController.h"
#include "IIMainWindow.h"
#include "IIMosaicViewController.h"
#include "IIPeltraneSteps.h"
#include "IITileViewController.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "Panels.h"
#include "Strings.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

using namespace peltrane;

namespace {

// The index of each colour is the number quadrant() returns, so the order must match it. The same
// table paints the background, tints the tiles and judges the saved cells.
const QColor kQuadrants[4] = {QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 60, 220),
                              QColor(230, 210, 40)};

// The quadrant a point of a w x h picture lies in: 0 top left, 1 top right, 2 bottom left...
int quadrant(double x, double y, double w, double h) {
    // The middle line itself belongs to the right and bottom halves: in a 400 x 300 picture the
    // point (200, 149) gives 1 and (200, 150) gives 3.
    return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
}

// Asks the callback for the colour of each pixel, row by row, and stores it as red, green, blue;
// an alpha in the colour is dropped.
imageio::RgbImage solid(int w, int h, const std::function<QColor(int, int)>& colour) {
    imageio::RgbImage image;
    image.width = w;
    image.height = h;
    image.stride = w * 3;
    // Rows are packed without padding: 400 x 300 gives a stride of 1200 and 360000 bytes.
    image.pixels.resize(static_cast<size_t>(image.stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor c = colour(x, y);
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(c.red());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.blue());
        }
    return image;
}

// The image reader and writer are given paths as byte strings, so the name goes through Qt's file
// name encoding first.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Squared distance in RGB. The root is left out because the results are only compared with each
// other.
double distance(const double mean[3], const QColor& c) {
    const double dr = mean[0] - c.red(), dg = mean[1] - c.green(), db = mean[2] - c.blue();
    return dr * dr + dg * dg + db * db;
}

}  // namespace

// Each test gets a fresh fixture, with its own folder, window and quit counter. Members are
// destroyed in reverse order, so the steps, which were given a pointer to the window, go before
// it, and the folder with its files goes last.
class PeltraneRun : public ::testing::Test {
  protected:
    // Makes the background and the tiles, starts the window and walks it to step 3.
    void reachMosaic() {
        background = dir.filePath(QStringLiteral("background.png"));
        ASSERT_FALSE(imageio::WritePng(local(background), solid(400, 300, [](int x, int y) {
                                           return kQuadrants[quadrant(x, y, 400, 300)];
                                       })));
        const QString tiles = dir.filePath(QStringLiteral("tiles"));
        ASSERT_TRUE(QDir().mkpath(tiles));
        // 12 shades of each quadrant's colour and two greys.
        for (int i = 0; i < 50; ++i) {
            QColor c = i < 48 ? kQuadrants[i % 4] : QColor(128, 128, 128);
            // The integer division gives four neighbouring tiles one shade: tiles 0 to 3 get -12,
            // tiles 44 to 47 get 10. The two last tiles get 12, so both greys come out as 140.
            // Tile 0 is the red (220, 40, 40) turned into (208, 28, 28).
            const int shade = (i / 4) * 2 - 12;
            c = QColor(std::clamp(c.red() + shade, 0, 255), std::clamp(c.green() + shade, 0, 255),
                       std::clamp(c.blue() + shade, 0, 255));
            const QString tile =
                QDir(tiles).filePath(QStringLiteral("tile%1.png").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_FALSE(
                imageio::WritePng(local(tile), solid(32, 32, [c](int, int) { return c; })));
        }

        GuideWindowController::setShowGuide(false);
        platform::Strings::useProgram(QStringLiteral("peltrane"));
        // Quitting only raises the counter, so a test can see the decision and go on running.
        delegate.setTerminator([this] { ++quits; });
        // The steps and the delegate are tied to the window before awakeFromNib and the launch
        // call. Nothing here shows the window, so the wait below also checks that launching does.
        steps = std::make_unique<IIPeltraneSteps>(&window);
        delegate.setWindow(&window);
        window.awakeFromNib();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.currentStep(), IIStepBackground);

        // Step 1: the background through the open panel.
        IIEditingViewController* edit = steps->editViewController();
        EXPECT_FALSE(edit->nextButn()->isEnabled());
        // The panel's answer is scripted before the click, so it is ready when the panel asks for
        // it.
        panels.choose({background});
        QTest::mouseClick(edit->importButn(), Qt::LeftButton);
        ASSERT_TRUE(uitest::waitFor([edit] { return edit->hasBackground(); }));
        // A click on a disabled button does nothing, so the test waits for Next to be enabled
        // before using it.
        ASSERT_TRUE(uitest::waitFor([edit] { return edit->nextButn()->isEnabled(); }));
        uitest::writeGrab(&window, QStringLiteral("peltrane-step1"));
        QTest::mouseClick(edit->nextButn(), Qt::LeftButton);
        EXPECT_EQ(window.currentStep(), IIStepTiles);

        // Step 2: the folder of tiles.
        IITileViewController* tileStep = steps->tileViewController();
        panels.choose({tiles});
        QTest::mouseClick(tileStep->openButn(), Qt::LeftButton);
        // Both halves are needed: isAdding() may also be false before the adding has begun, and
        // the count alone doesn't tell that it has ended.
        ASSERT_TRUE(uitest::waitFor(
            [tileStep] { return !tileStep->isAdding() && tileStep->imagePaths().size() == 50; }));
        ASSERT_TRUE(uitest::waitFor([tileStep] { return tileStep->nextButn()->isEnabled(); }));

        uitest::writeGrab(&window, QStringLiteral("peltrane-step2"));
        // Step 3: entering builds the mosaic.
        mosaic = steps->mosaicViewController();
        QTest::mouseClick(tileStep->nextButn(), Qt::LeftButton);
        // Building from 50 tiles may take long, so this wait passes its own limit instead of the
        // default used elsewhere.
        ASSERT_TRUE(uitest::waitFor([this] { return mosaic->hasMosaic(); }, 60000));
        EXPECT_EQ(window.currentStep(), IIStepMosaic);
        EXPECT_TRUE(window.needSave());
        uitest::writeGrab(&window, QStringLiteral("peltrane-step3"));
    }

    // The string table is shared by the whole program. Clearing it here works for tests that
    // return early too.
    ~PeltraneRun() override { platform::Strings::clear(); }

    QTemporaryDir dir;
    QString background;
    platform::ScriptedPanels panels;
    platform::ScriptedAlerts alerts;
    IIAppDelegate delegate;
    int quits = 0;
    IIMainWindow window;
    std::unique_ptr<IIPeltraneSteps> steps;
    IIMosaicViewController* mosaic = nullptr;
};

TEST_F(PeltraneRun, BackgroundTilesMosaicSaved) {
    reachMosaic();
    // A failed ASSERT in reachMosaic() returns from that function only. Without this check the
    // test would go on, possibly with mosaic still null.
    if (HasFatalFailure()) return;

    // The View menu zooms the shown mosaic.
    const double fitted = mosaic->zoomFactor();
    window.viewMenu()->actions().front()->trigger();
    EXPECT_GT(mosaic->zoomFactor(), fitted);

    // Save it as PNG.
    const QString saved = dir.filePath(QStringLiteral("mosaic.png"));
    panels.choose({saved}, 0);
    QTest::mouseClick(mosaic->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::waitFor([&saved] { return QFileInfo::exists(saved); }));
    // The file can exist before it is completely written, so the test reads it only after the
    // window has nothing left to save.
    ASSERT_TRUE(uitest::waitFor([this] { return !window.needSave(); }));
    EXPECT_EQ(alerts.count(), 0);

    // 100 columns of 20 x 20 cells over a 4:3 background.
    const auto read = imageio::ReadImageRgba(local(saved));
    ASSERT_TRUE(read.Ok()) << read.error.message;
    // 100 columns of 20 pixels make 2000; at 400 to 300 the height is 1500, which is 75 rows.
    ASSERT_EQ(read.image.width, 2000);
    ASSERT_EQ(read.image.height, 1500);
    const int cols = 100, rows = 75;
    int checked = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double mean[3] = {0, 0, 0};
            for (int y = r * 20; y < r * 20 + 20; ++y)
                for (int x = c * 20; x < c * 20 + 20; ++x)
                    for (int ch = 0; ch < 3; ++ch) mean[ch] += read.image.At(x, y)[ch];
            // A cell has 20 x 20 = 400 pixels. The sums cover red, green and blue; alpha is not
            // looked at.
            for (double& m : mean) m /= 400.0;
            // Tests a point just inside the cell's top left corner, then one just inside the
            // bottom right. Column 49 ends at 49.95, left of the middle at 50, but row 37 runs
            // from 37.05 to 37.95 across the middle at 37.5 and is skipped.
            const int want = quadrant(c + 0.05, r + 0.05, cols, rows);
            // A cell across a quadrant's edge takes either colour.
            if (want != quadrant(c + 0.95, r + 0.95, cols, rows)) continue;
            ++checked;
            int nearest = 0;
            for (int q = 1; q < 4; ++q)
                if (distance(mean, kQuadrants[q]) < distance(mean, kQuadrants[nearest]))
                    nearest = q;
            ASSERT_EQ(nearest, want) << "cell " << c << "," << r;
        }
    }

    // Only row 37 is skipped, which leaves 100 x 74 = 7400 cells. The count keeps the loop from
    // passing by skipping everything.
    EXPECT_GE(checked, cols * (rows - 1));

    // Saved: quitting asks nothing.
    delegate.terminate();
    // Checked without waiting: with nothing unsaved, the quit happens inside terminate().
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(PeltraneRun, BackAndStartOverAskBeforeDroppingAnUnsavedMosaic) {
    reachMosaic();
    if (HasFatalFailure()) return;
    // Cancel: the page stays with its unsaved mosaic.
    alerts.answer(1);
    QTest::mouseClick(mosaic->backButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::waitFor([this] { return alerts.count() == 1; }));
    // Lets pending events run, so a page change set off by the answer would show up in the checks
    // below.
    QTest::qWait(0);
    EXPECT_EQ(window.currentStep(), IIStepMosaic);
    EXPECT_TRUE(mosaic->hasMosaic());
    EXPECT_TRUE(window.needSave());
    // Start Over asks too; Don't Save goes and leaves nothing unsaved behind.
    alerts.answer(2);
    QTest::mouseClick(mosaic->startOverButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::waitFor([this] { return window.currentStep() == IIStepBackground; }));
    // The count runs on over the whole test: one question for Back, one for Start Over.
    EXPECT_EQ(alerts.count(), 2);
    EXPECT_FALSE(mosaic->needSave());
}

TEST_F(PeltraneRun, QuitWithAnUnsavedMosaicWaitsForTheAnswer) {
    reachMosaic();
    if (HasFatalFailure()) return;
    alerts.answer(1);  // Cancel
    delegate.terminate();
    // Cancel has to end the pending quit, not only refuse it, so that the second terminate() below
    // can ask again.
    ASSERT_TRUE(uitest::waitFor([this] { return !delegate.isWaitingForReply(); }));
    EXPECT_EQ(quits, 0);
    // Save, then a written file: the program quits.
    const QString saved = dir.filePath(QStringLiteral("before-quit.jpg"));
    alerts.answer(0);
    panels.choose({saved}, 1);
    delegate.terminate();
    ASSERT_TRUE(uitest::waitFor([this] { return quits == 1; }));
    EXPECT_TRUE(QFileInfo::exists(saved));
    // One question for each quit; a failed save would have added an alert of its own.
    EXPECT_EQ(alerts.count(), 2);
}

TEST_F(PeltraneRun, LogoutWithAnUnsavedMosaicAsksAndCancelKeepsTheSession) {
    reachMosaic();
    if (HasFatalFailure()) return;
    alerts.answer(1);  // Cancel: the logout is refused
    // The answer comes back as the return value, so there is nothing to wait for. False means that
    // the session may not end.
    EXPECT_FALSE(delegate.commitData(true));
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_TRUE(window.needSave());
    // Nobody to ask: the unsaved mosaic keeps the session, without a question.
    EXPECT_FALSE(delegate.commitData(false));
    EXPECT_EQ(alerts.count(), 1);
    alerts.answer(2);  // Don't Save
    EXPECT_TRUE(delegate.commitData(true));
    EXPECT_EQ(alerts.count(), 2);
    // Agreeing to the logout doesn't run the terminator.
    EXPECT_EQ(quits, 0);
}

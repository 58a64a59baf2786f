// The mosaic page and its settings panel under a display: the first run under the wait window,
// every Create built with the panel's settings (checked against the engine run directly on the
// same inputs), and what the page does when a run or a shape fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <span>

#include "Alerts.h"
#include "Dispatch.h"
#include "IIAdjustViewController.h"
#include "IIImageView.h"
#include "IIMosaicViewController.h"
#include "IIPeltraneSteps.h"
#include "IISaveViewController.h"
#include "IIZoomControls.h"
#include "ImageReader.h"
#include "PLDispatcher.h"
#include "Panels.h"
#include "Strings.h"
#include "WidgetGrab.h"

namespace peltrane {
namespace {

// The program's queues, noting whether the wait window covered the window when each result
// came back.
class WatchingDispatcher : public mosaic::TessaraDispatcher {
  public:
    // Passed straight on: only results coming back to the main queue are watched, not the start of
    // the work.
    void runInBackground(std::function<void()> task) override {
        PLDispatcher::shared().runInBackground(std::move(task));
    }
    // The look at the wait window is wrapped around the task and runs on the main queue just
    // before it. The task itself may close the window, so noting the state after it, or here at
    // posting time, would record the wrong moment.
    void postToMain(std::function<void()> task) override {
        PLDispatcher::shared().postToMain([this, task = std::move(task)] {
            if (page)
                coveredAtResult.push_back(page->waitingWindowController() &&
                                          page->waitingWindowController()->isRunningModal());
            task();
        });
    }
    // Not owned, and null until SetUp has built the page; results posted while it is null are
    // passed on without a note.
    IIMosaicViewController* page = nullptr;
    // One entry per result, in the order they reach the main queue. Entries pile up over a test,
    // so the first is the first run and back() is the latest.
    std::vector<bool> coveredAtResult;
};

// A 400 x 300 background, opaque but for a transparent left quarter, and four tile photos.
class MosaicPageTest : public ::testing::Test {
  protected:
    // Both engines get the same background object and the same tile files, so a difference between
    // the page's picture and the direct one can only come from the settings or from the page. The
    // page is built last, once its engine has its inputs, and no mosaic is run here: tests call
    // enter() for that.
    void SetUp() override {
        platform::Strings::useProgram(QStringLiteral("peltrane"));
        // The program's own look, so the grabs show the page as it is used.
        IIApplyTheme(*qApp);
        ASSERT_TRUE(dir.isValid());
        auto background = std::make_shared<imageio::RgbaImage>();
        background->width = 400;
        background->height = 300;
        // Four bytes a pixel with no padding: a row is 1600 bytes and the whole buffer 480000,
        // which At() relies on.
        background->stride = 400 * 4;
        background->pixels.resize(400 * 300 * 4);
        for (int64_t y = 0; y < 300; ++y)
            for (int64_t x = 0; x < 400; ++x) {
                uint8_t* p = background->At(x, y);
                // Scaled by the last index, not the width, so the ramp reaches both ends: x = 0
                // gives 0, x = 200 gives 127 and x = 399 gives 255. Green does the same down the
                // 300 rows.
                p[0] = static_cast<uint8_t>(x * 255 / 399);
                p[1] = static_cast<uint8_t>(y * 255 / 299);
                p[2] = 128;
                // Columns 0 to 99 are transparent, which gives the first run an alpha channel to
                // cut the mosaic by.
                p[3] = x < 100 ? 0 : 255;
            }
        const auto bk = std::make_shared<mosaic::TessaraBK>(background, true);
        std::vector<std::string> tiles;
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < 4; ++i) {
            QImage tile(40, 30, QImage::Format_RGB32);
            tile.fill(colours[i]);
            const QString path = dir.filePath(QStringLiteral("tile%1.png").arg(i));
            ASSERT_TRUE(tile.save(path));
            tiles.push_back(path.toStdString());
        }
        for (mosaic::TessaraEngine* engine : {&pageEngine, &directEngine}) {
            engine->setBkImage(bk);
            engine->setTileImages(tiles);
        }
        page = std::make_unique<IIMosaicViewController>(pageEngine, dispatcher);
        // Set before any run can start, or the first result would go by without being noted.
        dispatcher.page = page.get();
        page->resize(1280, 800);
        page->show();
        // The tests click on the page and grab it, so it has to be on screen before they begin.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // The page goes first, then the global queue is waited for while the engines, the dispatcher
    // and the picture folder are still alive, since members are destroyed only after this returns.
    void TearDown() override {
        page.reset();
        platform::Dispatch::waitForGlobal();
    }

    // Entering the step, as the main window does.
    void enter() {
        // The reload puts the panel's settings back to their defaults, so it has to come before
        // the run that reads them. The tests check the outcome right after this call, without
        // waiting, because the run's result has been handled by the time runMosaic returns.
        page->reloadData();
        page->runMosaic();
    }
    // The engine's own result for the same settings, as the page shows it.
    QImage direct(const mosaic::TessaraParam& param) {
        auto result = directEngine.run(param);
        // A named copy, because runResult takes the code by reference and may change it. The code
        // is then dropped: a run without a picture comes back as a null image, which no finished
        // mosaic equals.
        int code = result.code;
        return IIAdjustViewController::runResult(std::move(result.image), std::move(result.mask),
                                                 code);
    }
    // The default settings except for the frame: with no shape chosen, the page is expected to cut
    // the mosaic by the background's own alpha.
    static mosaic::TessaraParam firstRunParam() {
        mosaic::TessaraParam param;
        param.frameStyle = mosaic::TessaraFrameBackgroundAlpha;
        return param;
    }

    QTemporaryDir dir;
    platform::ScriptedAlerts alerts;
    WatchingDispatcher dispatcher;
    mosaic::TessaraEngine pageEngine;
    mosaic::TessaraEngine directEngine;
    // Declared after the engine and dispatcher it is built on, so that it would be destroyed
    // before them in any case.
    std::unique_ptr<IIMosaicViewController> page;
};

TEST_F(MosaicPageTest, EnteringBuildsUnderTheWaitWindowAndShowsTheMosaic) {
    enter();
    // Exactly one result came back, and the wait window was up when it did.
    ASSERT_EQ(dispatcher.coveredAtResult, std::vector<bool>{true});
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    ASSERT_TRUE(page->hasMosaic());
    EXPECT_EQ(page->mosaic(), direct(firstRunParam()));
    // The default 100 columns of 20 pixels make 2000 across, and the background's 4:3 shape makes
    // that 1500 down.
    EXPECT_EQ(page->mosaicSizeField()->text(),
              QStringLiteral("2000 x 1500 ") + platform::Strings::get("IDS_PIX"));
    // Cut to the background's transparent quarter.
    EXPECT_EQ(qAlpha(page->mosaic().pixel(10, 750)), 0);
    // The mosaic is five times the background's size, so x = 10 falls on background column 2,
    // inside the transparent 100, while x = 1500 falls on column 300, which is opaque.
    EXPECT_EQ(qAlpha(page->mosaic().pixel(1500, 750)), 255);
    EXPECT_TRUE(page->needSave());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(uitest::writeGrab(page.get(), QStringLiteral("mosaic_page")).isEmpty());
}

TEST_F(MosaicPageTest, TheSettingsStartAtTheDefaultsOnEveryEntry) {
    enter();
    IIAdjustViewController* panel = page->adjustViewController();
    // Both changes move away from a default and are never previewed, so only the second entry can
    // have put them back.
    panel->tileSlider()->setValue(35);
    panel->interlaceButton()->click();
    enter();
    EXPECT_TRUE(panel->gridButton()->isChecked());
    EXPECT_EQ(panel->tileSizeField()->text(),
              QStringLiteral("20 ") + platform::Strings::get("IDS_PIX"));
    EXPECT_EQ(panel->columnSizeField()->text(), QStringLiteral("100"));
    EXPECT_TRUE(panel->colorTransButton()->isChecked());
    // Row 0 of the shape list is the entry for no shape.
    EXPECT_EQ(panel->selectedShape(), 0);
}

// One change told twice: once as a user makes it on the panel, once as an edit of the parameters
// the engine should then receive. The two must describe the same setting, or the comparison fails
// for a reason outside the page.
struct SettingCase {
    const char* name;
    std::function<void(IIAdjustViewController&)> change;
    std::function<void(mosaic::TessaraParam&)> expected;
};

TEST_F(MosaicPageTest, EachSettingChangeBuildsAgainWithThatSetting) {
    const std::vector<SettingCase> cases = {
        {"tile size 35", [](auto& p) { p.tileSlider()->setValue(35); },
         [](auto& q) { q.blockWidth = q.blockHeight = 35; }},
        {"80 columns", [](auto& p) { p.columnSlider()->setValue(80); },
         [](auto& q) { q.mosaicColumn = 80; }},
        {"interlaced", [](auto& p) { p.interlaceButton()->click(); },
         [](auto& q) { q.mosaicStyle = mosaic::TessaraStyleInterlace; }},
        {"no colour matching", [](auto& p) { p.colorTransButton()->click(); },
         [](auto& q) { q.isTransColor = false; }},
    };
    enter();
    (void)direct(firstRunParam());
    // The direct engine has just repeated the page's first run, so both engines go into the cases
    // with the same runs behind them.
    mosaic::TessaraParam expected = firstRunParam();
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*page->adjustViewController());
        // The edits add up, because the panel keeps its earlier changes too: the third case runs
        // interlaced with 35-pixel tiles and 80 columns. Reordering the cases changes what each
        // one compares, but not whether panel and parameters agree.
        c.expected(expected);
        page->adjustViewController()->previewButton()->click();
        EXPECT_EQ(page->waitingWindowController(), nullptr);
        EXPECT_EQ(page->mosaic(), direct(expected));
        // Checked for each rebuild: Create from the panel must put up the wait window just as the
        // first run does.
        EXPECT_EQ(dispatcher.coveredAtResult.back(), true);
    }
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(MosaicPageTest, TheShapeListIsNoShapeThenTheShippedShapes) {
    IIAdjustViewController* panel = page->adjustViewController();
    const QStringList shapes = panel->shapeFiles();
    ASSERT_GE(shapes.size(), 3);
    // The extra row is "no shape" at the top, so the file at index i sits in row i + 1. Tests that
    // pick a shape depend on this offset.
    EXPECT_EQ(panel->shapeCount(), shapes.size() + 1);
    EXPECT_EQ(panel->shapeBrowser()->item(0)->text(), platform::Strings::get("IDS_NO_SHAPE"));
    for (const char* name : {"circle", "heart", "star"})
        EXPECT_TRUE(shapes.contains(QStringLiteral(":/peltrane/shapes/%1.png").arg(name))) << name;
    QStringList sorted = shapes;
    // The expected order ignores case, so a capitalised file name would not jump ahead of the
    // lower-case ones.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(shapes, sorted);
}

TEST_F(MosaicPageTest, AShapeChosenAfterARunWithoutOneApplies) {
    enter();
    (void)direct(firstRunParam());
    IIAdjustViewController* panel = page->adjustViewController();
    // A first Create with no shape leaves a finished shapeless run behind, so the heart chosen
    // next has to replace settings already used once.
    panel->selectShape(0);
    panel->previewButton()->click();
    EXPECT_EQ(page->mosaic(), direct(firstRunParam()));

    const int heart = static_cast<int>(panel->shapeFiles().indexOf(":/peltrane/shapes/heart.png"));
    // A missing heart gives -1, and -1 + 1 would quietly select the "no shape" row, so the test
    // stops here instead.
    ASSERT_GE(heart, 0);
    panel->selectShape(heart + 1);
    panel->previewButton()->click();
    mosaic::TessaraParam shaped = firstRunParam();
    // A shape replaces the cut by the background's alpha; the frame style and the mask have to be
    // set together to match the page.
    shaped.frameStyle = mosaic::TessaraFrameMaskShape;
    QFile file(panel->shapeFiles().at(heart));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The shape is a Qt resource, which has no path on disk, so it is read through QFile and
    // decoded from memory. The span only points into these bytes, so they must stay alive through
    // the decoding.
    const QByteArray bytes = file.readAll();
    auto read = imageio::ReadImageRgbaFromMemory(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    ASSERT_TRUE(read.Ok());
    shaped.maskBorder = std::make_shared<const imageio::RgbaImage>(std::move(read.image));
    const QImage expected = direct(shaped);
    EXPECT_EQ(page->mosaic(), expected);
    // The heart's corners are cut away.
    EXPECT_EQ(qAlpha(page->mosaic().pixel(2, 2)), 0);
    // The middle of the 2000 x 1500 mosaic lies inside the heart, so the mask has cut the corners
    // without emptying the picture.
    EXPECT_EQ(qAlpha(page->mosaic().pixel(1000, 750)), 255);
    // The run had its own settings: the panel's still ask for no shape.
    EXPECT_FALSE(panel->mosaicParam().maskBorder);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(uitest::writeGrab(page.get(), QStringLiteral("mosaic_page_heart")).isEmpty());
}

TEST_F(MosaicPageTest, AnUnreadableShapeBuildsWithoutAShapeAndSaysSo) {
    enter();
    (void)direct(firstRunParam());
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before the panel tries to read
        // it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    IIAdjustViewController* panel = page->adjustViewController();
    // Replaces the shipped shapes with this one file, which therefore sits in row 1, below "no
    // shape".
    panel->setShapeFiles({broken});
    panel->selectShape(1);
    panel->previewButton()->click();
    // The fallback is the whole first run again, with the background's alpha as the frame, not a
    // mosaic with an empty mask.
    EXPECT_EQ(page->mosaic(), direct(firstRunParam()));
    EXPECT_EQ(qAlpha(page->mosaic().pixel(1500, 750)), 255);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::Strings::get("IDS_SHAPE_UNAVAILABLE"));
}

TEST_F(MosaicPageTest, AFailedFirstRunClosesTheWaitWindowAndShowsTheEngineCode) {
    // Swapped in after SetUp and before the first run, so the engine starts with no tile it can
    // load.
    pageEngine.setTileImages({dir.filePath(QStringLiteral("missing.png")).toStdString()});
    enter();
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    EXPECT_FALSE(page->hasMosaic());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::Strings::get("IDS_MOSAIC_FAILED"));
    EXPECT_TRUE(alerts.last().informative.contains(QString::number(mosaic::TessaraErrorNoTile)));
    // Create after a failure must go through the whole cycle again: the wait window closes once
    // more and a second alert is shown.
    page->adjustViewController()->previewButton()->click();
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    EXPECT_EQ(alerts.count(), 2);
}

// The code is both input and output. With no picture, OK turns into the out-of-memory error, so
// callers can't take it for a success, while a code that already names an error is kept.
TEST(MosaicRunResultTest, ASuccessWithoutAPictureIsAFailure) {
    int code = mosaic::TessaraMosaicOK;
    EXPECT_TRUE(IIAdjustViewController::runResult(nullptr, nullptr, code).isNull());
    EXPECT_EQ(code, mosaic::TessaraErrorOutOfMemory);
    code = mosaic::TessaraErrorBadBackground;
    EXPECT_TRUE(IIAdjustViewController::runResult(nullptr, nullptr, code).isNull());
    EXPECT_EQ(code, mosaic::TessaraErrorBadBackground);
}

TEST_F(MosaicPageTest, ASuccessWithoutAPictureClosesTheWaitWindowWithAnError) {
    // What a run's completion does with code 0 and no picture, under the wait window.
    platform::Dispatch::mainAsync([this] {
        // runResult turns this OK into an error code, and that changed code is what goes into the
        // error handed to the page.
        int code = mosaic::TessaraMosaicOK;
        const QImage image = IIAdjustViewController::runResult(nullptr, nullptr, code);
        ASSERT_TRUE(image.isNull());
        page->adjustFailed(IIMosaicError{QString::fromLatin1(IIMosaicError::kDomain), code});
    });
    // Puts up the wait window and comes back only after the failure queued above has closed it.
    // The failure therefore has to be queued first; placed after this call it would never be
    // reached.
    page->adjustStarted();
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::Strings::get("IDS_MOSAIC_FAILED"));
}

TEST(MosaicZoomTest, ZoomInAndOutStepThroughTheTable) {
    struct Case {
        double from;
        bool in;
        double to;
    };
    // A zoom between two entries goes to the nearest entry in the asked direction: 0.37 goes in to
    // 0.5 and out to 0.3. A zoom on an entry moves to its neighbour, and at the ends, 50 and 0.03,
    // it stays where it is.
    for (const Case& c :
         {Case{0.37, true, 0.5}, Case{2, true, 3}, Case{50, true, 50}, Case{30, true, 50},
          Case{0.37, false, 0.3}, Case{0.03, false, 0.03}, Case{1, false, 0.7}}) {
        // Compared as float, so an entry such as 0.3 matches whether it was held in float or
        // double.
        EXPECT_FLOAT_EQ(static_cast<float>(IIMosaicViewController::nextZoom(c.from, c.in)),
                        static_cast<float>(c.to))
            << c.from << (c.in ? " in" : " out");
    }
}

TEST_F(MosaicPageTest, ZoomInGoesUpToFiftyTimes) {
    enter();
    // More steps than the way to the top needs; the surplus ones must leave the zoom at 50.
    for (int i = 0; i < 25; ++i) page->zoomIn();
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 50.0);
    EXPECT_EQ(page->imageView()->width(), 2000 * 50);
}

TEST_F(MosaicPageTest, SliderBarAndMenuFollowOneZoom) {
    enter();
    IIZoomBar* bar = page->findChild<IIZoomBar*>();
    ASSERT_NE(bar, nullptr);
    // A reference to the live machine, so later reads see each change, whereas fit below is a copy
    // taken at the start to compare with at the end.
    const IIZoomMachine& machine = page->zoomControls()->machine();
    const float fit = machine.sliderMinValue();
    EXPECT_FALSE(bar->zoomOutButton()->isEnabled()) << "at the fit";
    // The bar's button, the menu's command and the slider drive the same zoom.
    bar->zoomInButton()->click();
    EXPECT_GT(page->zoomFactor(), fit);
    EXPECT_EQ(bar->slider()->value(), IIZoomMachine::sliderPosition(machine.zoomFactor(), fit));
    for (int i = 0; i < 25; ++i) page->zoomIn();
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 50.0);
    EXPECT_EQ(bar->slider()->value(), bar->slider()->maximum()) << "pinned at its end";
    EXPECT_FALSE(bar->zoomInButton()->isEnabled());
    EXPECT_TRUE(bar->zoomOutButton()->isEnabled());
    bar->zoomOutButton()->click();
    // The table entry just below 50.
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 30.0);
    // Slider position 1500 is a zoom of 1.5, and zooming in from there goes to the next table
    // entry, 2.
    bar->slider()->setValue(1500);
    EXPECT_FLOAT_EQ(static_cast<float>(page->zoomFactor()), 1.5f);
    page->zoomIn();
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 2.0);
    for (int i = 0; i < 25; ++i) page->zoomOut();
    // Zooming out stops at the fit, not at the table's smallest entry, and the machine is then
    // back in its fit mode rather than at a fixed zoom that happens to match.
    EXPECT_EQ(machine.zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_FLOAT_EQ(static_cast<float>(page->zoomFactor()), fit);
    EXPECT_EQ(bar->slider()->value(), bar->slider()->minimum());
}

// Buttons are numbered as in the alert: 0 Save, 1 Cancel, 2 Don't Save. Save expects no quit here
// because this test gives the page no save accessory.
struct QuitCase {
    int button;
    bool quits;
};

TEST_F(MosaicPageTest, QuittingWithAnUnsavedMosaicAsks) {
    // With no mosaic there is nothing to lose, so the page lets the program quit without asking.
    EXPECT_EQ(page->terminate(), IIMosaicViewController::TerminateNow);
    enter();
    // Each reply only reaches the lambda below, so the program does not really quit, and the
    // unsaved mosaic is still there for the next case, even after Don't Save.
    for (const QuitCase& c : {QuitCase{2, true}, QuitCase{1, false}, QuitCase{0, false}}) {
        std::vector<bool> replies;
        auto connection =
            QObject::connect(page.get(), &IIMosaicViewController::replyToApplicationShouldTerminate,
                             [&](bool quit) { replies.push_back(quit); });
        // The answer is lined up before the question is asked; terminate() then only says "later",
        // and the decision arrives through the signal.
        alerts.answer(c.button);
        EXPECT_EQ(page->terminate(), IIMosaicViewController::TerminateLater);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.empty(); }, 5000)) << c.button;
        EXPECT_EQ(replies.front(), c.quits) << c.button;
        // The lambda writes to this round's replies, so it has to be cut off before they go out of
        // scope.
        QObject::disconnect(connection);
    }
    alerts.answer(2);
    page->back();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->hasMosaic(); }, 5000));
    EXPECT_EQ(page->terminate(), IIMosaicViewController::TerminateNow);
}

// What the user answers, followed by what must come of it. The page is left when the mosaic was
// saved or given up, and panelOk matters only when the button is Save.
struct BackCase {
    const char* name;
    int button;    // Save, Cancel, Don't Save
    bool panelOk;  // the save panel's answer after Save
    bool leaves;
    bool fileWritten;
};

TEST_F(MosaicPageTest, BackWithAnUnsavedMosaicAsksOnThePageItself) {
    QTemporaryDir saved;
    IISaveViewController save;
    page->setSaveAccessory(&save);
    const BackCase cases[] = {
        {"save", 0, true, true, true},
        {"save, panel cancelled", 0, false, false, false},
        {"cancel", 1, false, false, false},
        {"don't save", 2, false, true, false},
    };
    int n = 0;
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new mosaic for each case, since the cases that leave the page have dropped
        // theirs.
        enter();
        ASSERT_TRUE(page->needSave());
        platform::ScriptedPanels panels;
        // A new name each round, so a file saved by an earlier case can't count as written by this
        // one.
        const QString path = saved.filePath(QStringLiteral("back%1.png").arg(n++));
        if (c.panelOk)
            panels.choose({path}, 0);
        else
            panels.cancel();
        int backs = 0;
        auto connection = QObject::connect(page.get(), &IIMosaicViewController::backRequested,
                                           [&backs] { ++backs; });
        // Alerts add up over the cases, so the one question is counted from here.
        const int asked = alerts.count();
        alerts.answer(c.button);
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.count() == asked + 1; }, 5000));
        // The answer's work (saving, leaving) may take more turns of the loop on a busy machine.
        (void)QTest::qWaitFor(
            [&] {
                // The result of this wait is dropped on purpose: after a timeout the separate
                // checks below tell which part is wrong.
                return backs == (c.leaves ? 1 : 0) && page->hasMosaic() == !c.leaves &&
                       QFileInfo::exists(path) == c.fileWritten;
            },
            5000);
        EXPECT_EQ(alerts.last().message, platform::Strings::get("IDS_SAVE_WARNING"));
        EXPECT_EQ(backs, c.leaves ? 1 : 0);
        EXPECT_EQ(page->hasMosaic(), !c.leaves);
        EXPECT_EQ(page->needSave(), !c.leaves) << "unsaved only while the mosaic stays";
        EXPECT_EQ(QFileInfo::exists(path), c.fileWritten);
        QObject::disconnect(connection);
    }
    // A saved mosaic goes without a question.
    enter();
    // Marks the mosaic as saved without writing a file, which is enough for Start Over to drop it
    // at once: the alert count stays the same and no waiting is needed.
    page->setSaved();
    const int asked = alerts.count();
    QTest::mouseClick(page->startOverButton(), Qt::LeftButton);
    EXPECT_EQ(alerts.count(), asked);
    EXPECT_FALSE(page->hasMosaic());
}

}  // namespace
}  // namespace peltrane

// The colour-adjustment page in a window: its sliders, runs, undo, Restore and commands, with a
// fake of the program that shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <functional>
#include <ostream>
#include <vector>

#include "Alerts.h"
#include "ColourStepFixtures.h"
#include "Dispatch.h"
#include "IIAdjustmentSlider.h"
#include "IIColourRun.h"
#include "IIEditingHost.h"
#include "IIEditingViewController.h"
#include "IIGradientView.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "QDWaitingWindowController.h"
#include "Strings.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using colourstep::engineReference;
using colourstep::panoramaPicture;
using colourstep::samePixels;

// The program's side: the stored result, the save manager's flag and what the page asked.
class FakeHost : public IIEditingHost {
  public:
    QImage resultBitmapRep() override { return stored; }
    void setResultBitmapRep(const QImage& bitmap) override {
        // The picture replaces the one the page opened with, so the page cannot read its
        // unadjusted picture from here after a run.
        stored = bitmap;
        ++storedCount;
    }
    bool isNeedSave() const override { return needSave; }
    void setIsNeedSave(bool value) override { needSave = value; }
    void savePotoFile(const QImage& bitmap) override { saved.push_back(bitmap); }
    void savePhoto(const QImage& bitmap, std::function<void(int64_t)> done) override {
        // The question is only noted and its callback kept. The test answers when it chooses, even
        // after the page has been deleted.
        asked.push_back(bitmap);
        answer = std::move(done);
    }
    void windowControllerFinished(int64_t code) override { finished.push_back(code); }
    // Counts the request and leaves the page alive, so a test can go on looking at it.
    void closeEnhancementView() override { ++closed; }

    QImage stored;
    int storedCount = 0;
    bool needSave = false;
    std::vector<QImage> saved;
    std::vector<QImage> asked;
    std::function<void(int64_t)> answer;
    std::vector<int64_t> finished;
    int closed = 0;
};

// Starts from the defaults and changes just the listed fields, so an expected picture is described
// by what the user moved.
IILomoEngineParam settingsWith(std::initializer_list<std::pair<IIColourAdjustment, int>> values) {
    IILomoEngineParam settings;
    for (const auto& [adjustment, value] : values)
        IIColourAdjustments::setValue(settings, adjustment, value);
    return settings;
}

// Opens the page on a stored picture in a real, exposed window and takes it down once background
// work has ended. The host is declared before the window and the page pointer, so it is destroyed
// after them.
class ColourStepPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the page is made, so that the texts are there whenever it asks for them.
        platform::Strings::setTable({{"IDS_SATURATION", "Saturation"},
                                     {"IDS_CONTRAST", "Contrast"},
                                     {"IDS_BRIGHTNESS", "Brightness"},
                                     {"IDS_TEMPERATURE", "Temperature"},
                                     {"IDS_TINT", "Tint"},
                                     {"IDS_SAVE", "Save"},
                                     {"IDS_MENU_NEW", "New Panorama"},
                                     {"IDS_RESTORE", "Restore"},
                                     {"IDS_UNDO", "Undo"},
                                     {"IDS_REDO", "Redo"},
                                     {"IDS_TIP_FULLSCREEN", "Full Screen"},
                                     {"IDS_PROCESSING", "Processing…"},
                                     {"IDS_ADJUST_TITLE", "Adjust Colour"},
                                     {"IDS_ADJUST_HINT", "Applied when you let go."},
                                     {"IDS_ADJUST_FAILED", "Not enough memory."},
                                     {"IDS_OK", "OK"}});
        // The picture is wider than the 1200 pixel window, so a fitted view is smaller than actual
        // size; the pinch test depends on this.
        picture = panoramaPicture(1600, 400);
        // The page takes its picture from the host, so this has to precede updateEditingImageUI.
        host.stored = picture;
        page = new IIEditingViewController(host);
        main.setCentralWidget(page->view());
        main.resize(1200, 760);
        main.show();
        // Fitting the picture and aiming the mouse both need the final sizes, which the widgets
        // have only once the window is up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        page->updateEditingImageUI();
    }

    void TearDown() override {
        // The order matters: first the work in the background ends, then the events it posted are
        // delivered to a page that still exists, and only then is the page deleted.
        platform::Dispatch::waitForGlobal();
        uitest::drainEvents();
        // If a test has deleted the page itself, the QPointer is null here and the delete does
        // nothing.
        delete page.data();
        platform::Strings::clear();
    }

    // Waits until `count` runs have ended, with or without a picture.
    bool waitForRuns(int count) {
        // The count is the total since the page was made and includes failed runs, so a test asks
        // for 1, then 2, then 3. Waiting for isRunning to turn false as well keeps a test from
        // going on while a further run is under way.
        return uitest::waitFor([&] {
            return page->completedRuns() + page->failedRuns() >= count && !page->isRunning();
        });
    }

    // The user settles a slider on a value, as a click on the groove does.
    void choose(IIColourAdjustment adjustment, int value) {
        // The release is the part that settles the value; during a drag a new value alone starts
        // no run.
        IIAdjustmentSlider* slider = page->slider(adjustment);
        slider->setValue(value);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    }

    // Presses the slider's handle (in the middle at the start) and drags it right, one
    // position after another, without letting go.
    static void drag(QSlider* slider, int distance) {
        const QPoint start = slider->rect().center();
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        // Moves go in steps of 4 pixels, so 60 takes 15 moves and ends exactly on 60. A distance
        // that is no multiple of 4 would stop short of it.
        for (int dx = 4; dx <= distance; dx += 4) {
            const QPointF at(start + QPoint(dx, 0));
            // A move event carries no button of its own, while the left button is listed as held;
            // without that the slider would not take it as a drag.
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            // Events are handled after each step, so a run wrongly started in the middle of a drag
            // has the chance to show itself.
            uitest::drainEvents();
        }
    }

    // The stored result, the picture on screen and the engine's own output all agree.
    void expectShows(const IILomoEngineParam& settings) {
        // The reference is always computed from the unadjusted picture with the full settings, so
        // a page that adjusted its previous result again would fail here.
        const QImage expected = engineReference(picture, settings);
        EXPECT_TRUE(samePixels(host.stored, expected));
        EXPECT_TRUE(samePixels(page->imageView()->image(), expected));
    }

    FakeHost host;
    QImage picture;
    QMainWindow main;
    // A QPointer turns null when the page is deleted, which lets a test delete it before TearDown
    // does.
    QPointer<IIEditingViewController> page;
};

TEST_F(ColourStepPageTest, EntersAtTheDefaultsWithoutARun) {
    const std::vector<std::pair<IIColourAdjustment, const char*>> titles = {
        {IIColourAdjustment::Saturation, "Saturation"},
        {IIColourAdjustment::Contrast, "Contrast"},
        {IIColourAdjustment::Brightness, "Brightness"},
        {IIColourAdjustment::Temperature, "Temperature"},
        {IIColourAdjustment::Tint, "Tint"}};
    // In the same order as titles, as the loop reads both with one index.
    const std::vector<int> values = {0, 0, 0, 5000, 10};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(page->titleField(titles[i].first)->text(), QString::fromUtf8(titles[i].second));
        EXPECT_EQ(page->slider(titles[i].first)->value(), values[i]);
    }
    EXPECT_EQ(page->valueField(IIColourAdjustment::Temperature)->text(), QStringLiteral("5000"));
    EXPECT_FALSE(page->restoreButn()->isEnabled());
    // Save is on before anything is adjusted, because there is already a stored result to save.
    EXPECT_TRUE(page->saveButn()->isEnabled());
    EXPECT_EQ(page->saveButn()->text(), QStringLiteral("Save"));
    // Gives a run that was queued on entry the time to start before the counts are checked.
    uitest::drainEvents();
    EXPECT_EQ(page->completedRuns(), 0);
    // Opening the page must not write the picture back to the host either.
    EXPECT_EQ(host.storedCount, 0);
    EXPECT_TRUE(samePixels(page->imageView()->image(), picture));
    // The picture is shown fitted: Fit and Zoom Out off, Actual Size and Zoom In on.
    const auto status = page->zoomStatus();
    EXPECT_FALSE(status.at("ZOOM_FIT_IN_KEY"));
    EXPECT_TRUE(status.at("ZOOM_1_1_KEY"));
    EXPECT_TRUE(status.at("ZOOM_IN_KEY"));
    EXPECT_FALSE(status.at("ZOOM_OUT_KEY"));
    uitest::writeGrab(&main, "colour_step_entry");
}

struct SliderCase {
    const char* name;
    IIColourAdjustment adjustment;
    int value;
};

// Gives failing cases a readable name, as the GoogleTest printer looks for this operator.
std::ostream& operator<<(std::ostream& os, const SliderCase& c) {
    return os << c.name << " " << c.value;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ColourStepSliderTest : public ColourStepPageTest,
                             public ::testing::WithParamInterface<SliderCase> {};

TEST_P(ColourStepSliderTest, ShowsAndStoresTheEnginesOutput) {
    choose(GetParam().adjustment, GetParam().value);
    ASSERT_TRUE(waitForRuns(1));
    // The wait is content with one run or more, so this line is what rules out a second.
    EXPECT_EQ(page->completedRuns(), 1);
    expectShows(settingsWith({{GetParam().adjustment, GetParam().value}}));
    EXPECT_EQ(page->valueField(GetParam().adjustment)->text(), QString::number(GetParam().value));
    EXPECT_TRUE(page->restoreButn()->isEnabled());
    EXPECT_EQ(page->undoManager().count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EverySlider, ColourStepSliderTest,
    ::testing::Values(SliderCase{"saturation", IIColourAdjustment::Saturation, 45},
                      SliderCase{"contrast", IIColourAdjustment::Contrast, -30},
                      SliderCase{"brightness", IIColourAdjustment::Brightness, 40},
                      SliderCase{"temperature", IIColourAdjustment::Temperature, 7500},
                      SliderCase{"tint", IIColourAdjustment::Tint, -60}));

TEST_F(ColourStepPageTest, TheValueItHoldsStartsNoRun) {
    choose(IIColourAdjustment::Temperature, 5000);
    // There is no run to wait for, so handling the pending events stands in for the wait.
    uitest::drainEvents();
    EXPECT_EQ(page->completedRuns(), 0);
    EXPECT_EQ(page->undoManager().count(), 0);
}

TEST_F(ColourStepPageTest, ADragRunsOnceOnRelease) {
    IIAdjustmentSlider* slider = page->slider(IIColourAdjustment::Saturation);
    const QPoint start = slider->rect().center();
    drag(slider, 60);
    const int dragged = slider->value();
    // Had the slider stayed at 0, the later checks would compare an unchanged picture with itself.
    ASSERT_GT(dragged, 0);
    // The value field followed the drag; nothing ran yet.
    EXPECT_EQ(page->valueField(IIColourAdjustment::Saturation)->text(), QString::number(dragged));
    EXPECT_EQ(page->completedRuns(), 0);
    EXPECT_FALSE(page->isRunning());

    // Released at the point of the last move, so the value read above is the one that is
    // committed.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(60, 0));
    ASSERT_TRUE(waitForRuns(1));
    // A second run queued by the release would come up here, before the count is checked.
    uitest::drainEvents();
    EXPECT_EQ(page->completedRuns(), 1);
    EXPECT_EQ(page->undoManager().count(), 1);
    expectShows(settingsWith({{IIColourAdjustment::Saturation, dragged}}));
}

TEST_F(ColourStepPageTest, AKeyStepRunsAtOnce) {
    IIAdjustmentSlider* slider = page->slider(IIColourAdjustment::Tint);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(waitForRuns(1));
    // One key step adds 1 to the tint default of 10.
    expectShows(settingsWith({{IIColourAdjustment::Tint, 11}}));
}

TEST_F(ColourStepPageTest, WheelNotchesRunOnceAfterAPause) {
    IIAdjustmentSlider* slider = page->slider(IIColourAdjustment::Brightness);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(QPointF(slider->rect().center()),
                          slider->mapToGlobal(QPointF(slider->rect().center())), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    }
    // The value is read back and not assumed, because how far a notch moves a slider depends on a
    // system setting.
    const int turned = slider->value();
    ASSERT_NE(turned, 0);
    // The slider has moved, but the history knows nothing of it yet. No release follows a wheel,
    // so the pending commit has to go off by itself, and the three notches then make one undo
    // step.
    EXPECT_TRUE(slider->isCommitPending());
    EXPECT_EQ(page->undoManager().count(), 0);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(page->undoManager().count(), 1);
    expectShows(settingsWith({{IIColourAdjustment::Brightness, turned}}));
}

// The wait window comes up only once the slider's own handling is over: no mouse grab and no
// pressed slider while it holds the page.
TEST_F(ColourStepPageTest, TheWaitWindowNeverHoldsAGrabbedSlider) {
    IIAdjustmentSlider* slider = page->slider(IIColourAdjustment::Contrast);
    // Each flag starts at the value that fails the checks below, so a factory that was never
    // called cannot pass for a good result.
    bool looked = false, modal = false, grabbed = true, down = true;
    page->colourRun()->setBitmapFactory([&](int w, int h) {
        // The factory runs in the middle of the run, and the run cannot finish until it returns a
        // bitmap. The look itself goes to the main thread, where widgets may be touched.
        platform::Dispatch::mainSync([&] {
            looked = true;
            // The pointer is tested first, as there is no controller when no wait window is up.
            modal = page->waitingWindowController() &&
                    page->waitingWindowController()->isRunningModal();
            grabbed = QWidget::mouseGrabber() != nullptr;
            down = slider->isSliderDown();
            uitest::writeGrab(&main, "colour_step_waiting");
        });
        // The run then gets a normal bitmap and ends as usual.
        return IIColourRun::newBitmap(w, h);
    });
    drag(slider, 32);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center() + QPoint(32, 0));
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_TRUE(looked);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(grabbed);
    EXPECT_FALSE(down);
    // The window must be gone once the run has ended, or it would go on blocking the page.
    EXPECT_EQ(page->waitingWindowController(), nullptr);
}

TEST_F(ColourStepPageTest, UndoAndRedoGiveBackTheExactPixels) {
    choose(IIColourAdjustment::Saturation, 30);
    ASSERT_TRUE(waitForRuns(1));
    // Holding the picture also keeps its memory out of later runs, so its pixels can still be
    // compared further down.
    const QImage first = host.stored;
    choose(IIColourAdjustment::Contrast, -20);
    ASSERT_TRUE(waitForRuns(2));
    const QImage second = host.stored;
    expectShows(
        settingsWith({{IIColourAdjustment::Saturation, 30}, {IIColourAdjustment::Contrast, -20}}));

    page->undo();
    ASSERT_TRUE(waitForRuns(3));
    // Undo may compute the picture again, but it has to match the earlier one in every pixel.
    EXPECT_TRUE(samePixels(host.stored, first));
    expectShows(settingsWith({{IIColourAdjustment::Saturation, 30}}));
    EXPECT_EQ(page->slider(IIColourAdjustment::Contrast)->value(), 0);
    EXPECT_EQ(page->valueField(IIColourAdjustment::Contrast)->text(), QStringLiteral("0"));

    page->redo();
    ASSERT_TRUE(waitForRuns(4));
    EXPECT_TRUE(samePixels(host.stored, second));
    EXPECT_EQ(page->slider(IIColourAdjustment::Contrast)->value(), -20);
    // Undo and redo added no steps of their own.
    EXPECT_EQ(page->undoManager().count(), 2);
    // Index 2 of 2 means that the redo went back to the top of the same two steps.
    EXPECT_EQ(page->undoManager().index(), 2);

    page->undo();
    page->undo();
    // Two undos follow each other directly and the wait asks for a fifth ended run only, so the
    // test does not insist on a run for each. What counts is that the last picture is the
    // unadjusted one.
    ASSERT_TRUE(waitForRuns(5));
    uitest::drainEvents();
    EXPECT_TRUE(samePixels(host.stored, picture));
}

TEST_F(ColourStepPageTest, UndoButtonsAndKeysFollowTheHistory) {
    EXPECT_FALSE(page->undoButn()->isEnabled());
    EXPECT_FALSE(page->redoButn()->isEnabled());
    choose(IIColourAdjustment::Tint, 40);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_TRUE(page->undoButn()->isEnabled());
    // Key shortcuts work in the active window only, so the test stops here if the window cannot be
    // activated.
    ASSERT_TRUE(uitest::activateWindow(&main));
    page->slider(IIColourAdjustment::Tint)->setFocus();
    // The key is sent to the slider that has the focus, so it also shows that the slider does not
    // keep Ctrl+Z from the page.
    QTest::keyClick(page->slider(IIColourAdjustment::Tint), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitForRuns(2));
    // Undo returns to the default of 10, not to 0.
    EXPECT_EQ(page->engineParam().tint, 10);
    EXPECT_TRUE(page->redoButn()->isEnabled());
    QTest::mouseClick(page->redoButn(), Qt::LeftButton);
    ASSERT_TRUE(waitForRuns(3));
    EXPECT_EQ(page->engineParam().tint, 40);
}

TEST_F(ColourStepPageTest, RestoreGivesBackTheOriginalInOneStep) {
    choose(IIColourAdjustment::Saturation, 20);
    ASSERT_TRUE(waitForRuns(1));
    choose(IIColourAdjustment::Temperature, 8000);
    ASSERT_TRUE(waitForRuns(2));
    choose(IIColourAdjustment::Tint, 70);
    ASSERT_TRUE(waitForRuns(3));
    const QImage adjusted = host.stored;
    ASSERT_TRUE(page->restoreButn()->isEnabled());

    QTest::mouseClick(page->restoreButn(), Qt::LeftButton);
    // Three changes made three runs and Restore adds one more, although it resets three sliders.
    ASSERT_TRUE(waitForRuns(4));
    EXPECT_TRUE(samePixels(host.stored, picture));
    EXPECT_TRUE(samePixels(page->imageView()->image(), picture));
    // Indexed by the number of the adjustment, so the order must follow the enum: saturation,
    // contrast, brightness, temperature, tint.
    const std::vector<int> defaults = {0, 0, 0, 5000, 10};
    for (const auto& info : IIColourAdjustments::all())
        EXPECT_EQ(page->slider(info.adjustment)->value(),
                  defaults[static_cast<int>(info.adjustment)]);
    EXPECT_FALSE(page->restoreButn()->isEnabled());

    // One undo has to bring back all three values together, since Restore was one step.
    page->undo();
    ASSERT_TRUE(waitForRuns(5));
    EXPECT_TRUE(samePixels(host.stored, adjusted));
    EXPECT_EQ(page->slider(IIColourAdjustment::Saturation)->value(), 20);
    EXPECT_EQ(page->slider(IIColourAdjustment::Temperature)->value(), 8000);
    EXPECT_EQ(page->slider(IIColourAdjustment::Tint)->value(), 70);
}

TEST_F(ColourStepPageTest, SaveHandsTheAdjustedPictureToTheHost) {
    choose(IIColourAdjustment::Brightness, 35);
    ASSERT_TRUE(waitForRuns(1));
    QTest::mouseClick(page->saveButn(), Qt::LeftButton);
    // An ASSERT, because saved[0] is read next and does not exist if nothing was saved.
    ASSERT_EQ(host.saved.size(), 1u);
    EXPECT_TRUE(
        samePixels(host.saved[0],
                   engineReference(picture, settingsWith({{IIColourAdjustment::Brightness, 35}}))));
    // Saving leaves the page open.
    EXPECT_EQ(host.closed, 0);
}

// The stitched result had been saved before the page opened: an adjustment makes it unsaved
// again, so New asks before the adjusted panorama is thrown away.
TEST_F(ColourStepPageTest, AnAdjustedResultIsUnsavedAndNewAsks) {
    // The run has to raise this flag itself, so it starts out lowered.
    host.needSave = false;
    choose(IIColourAdjustment::Saturation, 25);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_TRUE(host.needSave);

    QTest::mouseClick(page->newButn(), Qt::LeftButton);
    ASSERT_EQ(host.asked.size(), 1u);
    // The host is asked about the adjusted picture, the same one that it has stored.
    EXPECT_TRUE(samePixels(host.asked[0], host.stored));
    EXPECT_EQ(host.closed, 0);
    // Cancel keeps the page with its settings and history.
    host.answer(2);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(page->engineParam().lomoSaturation, 25);
    EXPECT_EQ(page->undoManager().count(), 1);
    // Don't save closes it.
    QTest::mouseClick(page->newButn(), Qt::LeftButton);
    // The second click asks afresh and replaces the callback, so the answer below belongs to this
    // question.
    ASSERT_EQ(host.asked.size(), 2u);
    host.answer(1);
    EXPECT_EQ(host.closed, 1);
}

TEST_F(ColourStepPageTest, NewWithASavedResultClosesWithoutAsking) {
    host.needSave = false;
    // Called directly and without a run before it, so the flag is still down when the page decides
    // whether to ask.
    page->newPanorama();
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(host.closed, 1);
}

TEST_F(ColourStepPageTest, AnAnswerAfterThePageIsGoneReachesNothing) {
    host.needSave = true;
    page->newPanorama();
    // The callback must be there before the page goes, or calling it later would throw
    // std::bad_function_call.
    ASSERT_TRUE(host.answer);
    // The host still holds the page's callback now. TearDown finds a null pointer and has nothing
    // left to delete.
    delete page.data();
    // An answer of 1 closes a living page, so a count that stays at 0 shows that the callback
    // noticed the page was gone.
    host.answer(1);
    EXPECT_EQ(host.closed, 0);
}

TEST_F(ColourStepPageTest, FullScreenAsksTheHost) {
    QTest::mouseClick(page->fullscreenButton(), Qt::LeftButton);
    // The whole list is compared, so a second call or another code fails too.
    EXPECT_EQ(host.finished, (std::vector<int64_t>{2}));
}

// A new picture that cannot be made leaves the one on screen and in the store, puts the
// settings it was made with back and says so, instead of leaving an unadjusted or stale result
// to be saved without a word.
TEST_F(ColourStepPageTest, AFailedBitmapKeepsThePreviousPictureAndTellsTheUser) {
    // Collects the alerts while it is in scope, so the text and the window they belong to can be
    // checked.
    platform::ScriptedAlerts alerts;
    choose(IIColourAdjustment::Saturation, 30);
    ASSERT_TRUE(waitForRuns(1));
    const QImage first = host.stored;
    // The first run raised the flag. Lowering it here shows further down that a failed run does
    // not raise it.
    host.needSave = false;

    page->colourRun()->setBitmapFactory([](int, int) { return QImage(); });
    choose(IIColourAdjustment::Contrast, 40);
    // The failed run counts towards the total, so this is the second to end.
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(page->failedRuns(), 1);
    // The alert may appear after the run has ended, so it gets a wait of its own.
    ASSERT_TRUE(uitest::waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, QStringLiteral("Not enough memory."));
    EXPECT_EQ(alerts.last().window.data(), &main);
    EXPECT_TRUE(samePixels(host.stored, first));
    EXPECT_TRUE(samePixels(page->imageView()->image(), first));
    // Still 1 from the first run: the failure stored nothing, not even the old picture once more.
    EXPECT_EQ(host.storedCount, 1);
    EXPECT_FALSE(host.needSave);
    // The controls show what the picture was made with; the change can be tried again.
    EXPECT_EQ(page->slider(IIColourAdjustment::Contrast)->value(), 0);
    EXPECT_EQ(page->engineParam().lomoContrast, 0);
    // Putting the setting back moves down the undo stack and does not remove the step, which is
    // why redo below can try the same change again.
    EXPECT_TRUE(page->undoManager().canRedo());

    page->colourRun()->setBitmapFactory({});
    page->redo();
    ASSERT_TRUE(waitForRuns(3));
    expectShows(
        settingsWith({{IIColourAdjustment::Saturation, 30}, {IIColourAdjustment::Contrast, 40}}));
}

// A change made while a run is under way does not reach that run; it gets a run of its own.
TEST_F(ColourStepPageTest, EachRunHasItsOwnCopyOfTheSettings) {
    // Set by the first run's factory call. The second run calls the factory too and must not make
    // the change again.
    bool changed = false;
    page->colourRun()->setBitmapFactory([&](int w, int h) {
        // The user's next change arrives while the first run is on the worker.
        if (!changed) changed = platform::Dispatch::mainSync([&] { page->setBrightness(40); });
        return IIColourRun::newBitmap(w, h);
    });
    std::vector<QImage> shown;
    // Notes the stored result each time a run finishes, because the second run replaces the first
    // picture and the test needs both. This relies on the page storing a picture before it sends
    // the signal.
    QObject::connect(page, &IIEditingViewController::runFinished, page,
                     [&](bool) { shown.push_back(host.stored); });
    choose(IIColourAdjustment::Saturation, 50);
    ASSERT_TRUE(waitForRuns(2));
    ASSERT_TRUE(changed);
    // Exactly two, so the change was neither lost nor merged into the first run, and shown[0] can
    // be read.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(samePixels(
        shown[0], engineReference(picture, settingsWith({{IIColourAdjustment::Saturation, 50}}))));
    expectShows(
        settingsWith({{IIColourAdjustment::Saturation, 50}, {IIColourAdjustment::Brightness, 40}}));
    // The change made during the run is an undo step of its own.
    EXPECT_EQ(page->undoManager().count(), 2);
}

TEST_F(ColourStepPageTest, AZoomSurvivesAColourRun) {
    page->zoomToActualAction();
    // One step beyond actual size gives a zoom that is neither fitted nor 1:1, so a page that fell
    // back to either would be caught.
    page->zoomInbtnClicked();
    const float zoom = page->zoomControls()->machine().zoomFactor();
    choose(IIColourAdjustment::Tint, 30);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_FLOAT_EQ(page->zoomControls()->machine().zoomFactor(), zoom);
    // The zoom is held by the controls and by the image view, and both have to keep it when the
    // new picture is set.
    EXPECT_DOUBLE_EQ(page->imageView()->zoom(), static_cast<double>(zoom));
    uitest::writeGrab(&main, "colour_step_zoomed");
}

// The page answers the clip's pinch by zooming, and a zoom shows beside the zoom bar.
TEST_F(ColourStepPageTest, APinchZooms) {
    const float fit = page->zoomControls()->machine().zoomFactor();
    // The fit must lie below actual size, which the 1600 pixel wide picture sees to in this
    // window.
    ASSERT_LT(fit, 1.0f);
    page->imageClipMagnifyWithEvent(page->imageClip(), 0.5);
    const float zoomed = page->zoomControls()->machine().zoomFactor();
    EXPECT_GT(zoomed, fit);
    // Fit becomes available as soon as the view is no longer fitted.
    EXPECT_TRUE(page->zoomStatus().at("ZOOM_FIT_IN_KEY"));
    EXPECT_EQ(page->zoomField()->text(),
              QString::number(qRound(100.0 * static_cast<double>(zoomed))) + QLatin1Char('%'));
    page->zoomToFitAction();
    // Fitting again gives the first factor back, so the pinch left nothing behind in the
    // calculation.
    EXPECT_FLOAT_EQ(page->zoomControls()->machine().zoomFactor(), fit);
}

TEST(ColourStepPageStrings, EveryKeyIsInTarvissosTable) {
    // Built from the path of this source file, so the test does not depend on the folder it is
    // started in, but it does need the source tree at run time.
    const QString table = QFileInfo(QString::fromUtf8(__FILE__))
                              .dir()
                              .filePath(QStringLiteral("../../resources/tarvisso/strings.txt"));
    // Clears texts set by an earlier test, which could otherwise hide a key that the file lacks.
    platform::Strings::clear();
    ASSERT_TRUE(platform::Strings::loadFile(table));
    for (const char* key : IIEditingViewController::stringKeys())
        EXPECT_FALSE(platform::Strings::get(key).isEmpty()) << key;
    // Leaves no texts behind for the tests that follow.
    platform::Strings::clear();
}

// Without a stored result the page shows nothing and offers nothing to adjust.
TEST(ColourStepPageEmpty, WithoutAResultNothingRuns) {
    // Declared before the page, so it is destroyed after it.
    FakeHost host;
    IIEditingViewController page(host);
    page.view()->resize(900, 600);
    page.updateEditingImageUI();
    // Set through the page itself, because the slider is disabled and a user could not move it.
    // The page has to refuse the change before it reaches the history.
    page.setLomoSaturation(20);
    uitest::drainEvents();
    EXPECT_EQ(page.completedRuns(), 0);
    EXPECT_FALSE(page.restoreButn()->isEnabled());
    EXPECT_FALSE(page.slider(IIColourAdjustment::Saturation)->isEnabled());
    EXPECT_EQ(page.undoManager().count(), 0);
    // Every zoom command reads as off.
    EXPECT_TRUE(page.zoomStatus().empty());
    EXPECT_FALSE(page.saveButn()->isEnabled());
}

}  // namespace

// The colour-adjustment step apart from its window: the five settings, their undo history and
// the engine run over the unadjusted picture.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "ColourStepFixtures.h"
#include "IIColourAdjustment.h"
#include "IIColourRun.h"
#include "IIEditingHistory.h"

namespace {

using colourstep::engineReference;
using colourstep::panoramaPicture;
using colourstep::samePixels;

// Checks the engine run and the undo history without opening a window. The run tests give an
// IIColourRun a small generated picture and a settings record, then compare its pixels with
// engineReference, which drives the engine directly, so the expected pictures are computed and not
// stored. The history tests change an IIEditingHistory through setValue, restore and its undo
// stack, then read back its settings and what its listener was told. The last two tests check the
// table of adjustments and the comparison of settings that the history tests rely on. An
// AdjustmentCase is one setting and one value for the parameterised test.
struct AdjustmentCase {
    const char* name;
    IIColourAdjustment adjustment;
    std::int32_t value;
};

// GoogleTest prints a parameter through this operator when it finds one beside the type, so a
// failing case reads as "tint -150" rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const AdjustmentCase& c) {
    return os << c.name << " " << c.value;
}

// Each slider at both ends of its range and in between; an odd width gives padded rows.
const AdjustmentCase kAdjustmentCases[] = {
    {"saturation", IIColourAdjustment::Saturation, 40},
    {"saturation", IIColourAdjustment::Saturation, -100},
    {"contrast", IIColourAdjustment::Contrast, 35},
    {"contrast", IIColourAdjustment::Contrast, -100},
    {"brightness", IIColourAdjustment::Brightness, 50},
    {"brightness", IIColourAdjustment::Brightness, -100},
    {"temperature", IIColourAdjustment::Temperature, 8000},
    {"temperature", IIColourAdjustment::Temperature, 2000},
    {"tint", IIColourAdjustment::Tint, 120},
    {"tint", IIColourAdjustment::Tint, -150},
};

class ColourRunAdjustment : public ::testing::TestWithParam<AdjustmentCase> {};

TEST_P(ColourRunAdjustment, GivesTheEnginesOwnResult) {
    // 97 pixels take 291 bytes, and QImage rounds a row up to 292, so a run that ignored the
    // padding would drift by one byte with each row.
    const QImage picture = panoramaPicture(97, 31);
    IILomoEngineParam settings;
    // The other fields stay at their defaults, so a difference from the reference points to this
    // one setting.
    IIColourAdjustments::setValue(settings, GetParam().adjustment, GetParam().value);

    IIColourRun run(picture);
    const QImage adjusted = run.run(settings);
    ASSERT_FALSE(adjusted.isNull());
    EXPECT_EQ(adjusted.format(), QImage::Format_RGB888);
    // 97 * 24 = 2328 bits, 2359 with the 31 added, which makes 73 whole 32-bit words or 292 bytes.
    EXPECT_EQ(adjusted.bytesPerLine(), ((97 * 24 + 31) / 32) * 4);
    EXPECT_TRUE(samePixels(adjusted, engineReference(picture, settings)));
    // Without this check, a setting that never reached the engine on either side would still pass
    // the comparison above.
    EXPECT_FALSE(samePixels(adjusted, picture)) << "the setting changed nothing";
    // The unadjusted picture stays as it was.
    EXPECT_TRUE(samePixels(run.original(), picture));
}

// The cases are numbered from 0 in the order of the array, so inserting one in the middle
// renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(EverySlider, ColourRunAdjustment, ::testing::ValuesIn(kAdjustmentCases));

TEST(ColourRun, AllFiveTogetherActOnTheUnadjustedPicture) {
    const QImage picture = panoramaPicture(64, 20);
    IIColourRun run(picture);
    IILomoEngineParam first;
    first.lomoSaturation = 60;
    // The result is dropped on purpose. If the next run started from it instead of the unadjusted
    // picture, the saturation of 60 would show in the comparison below.
    ASSERT_FALSE(run.run(first).isNull());

    IILomoEngineParam all;
    all.lomoSaturation = 30;
    all.lomoContrast = -20;
    all.brightness = 25;
    all.temperature = 6500;
    all.tint = 25;
    EXPECT_TRUE(samePixels(run.run(all), engineReference(picture, all)));
    // The defaults give the unadjusted picture back.
    EXPECT_TRUE(samePixels(run.run(IILomoEngineParam()), picture));
}

TEST(ColourRun, TakesOtherFormatsAsRgb888) {
    const QImage picture = panoramaPicture(33, 9);
    // Format_RGB32 keeps eight bits for each colour, so the conversion loses nothing and the
    // reference can be taken from the RGB888 picture.
    IIColourRun run(picture.convertToFormat(QImage::Format_RGB32));
    IILomoEngineParam settings;
    settings.tint = 60;
    EXPECT_TRUE(samePixels(run.run(settings), engineReference(picture, settings)));
}

TEST(ColourRun, AFailedBitmapGivesNone) {
    IIColourRun run(panoramaPicture(16, 8));
    // A null picture is how QImage reports that it got no memory, so this factory plays that
    // failure; the run has to pass it on as a null result.
    run.setBitmapFactory([](int, int) { return QImage(); });
    IILomoEngineParam settings;
    settings.brightness = 20;
    EXPECT_TRUE(run.run(settings).isNull());
    // A bitmap of the wrong layout is refused too rather than written past.
    run.setBitmapFactory([](int w, int h) { return QImage(w, h / 2, QImage::Format_RGB888); });
    // For this 16 by 8 picture the factory gives 16 by 4, which has no room for rows 4 to 7.
    EXPECT_TRUE(run.run(settings).isNull());
    // An empty factory brings back the normal bitmaps, and the run after it shows that the two
    // failures left nothing behind.
    run.setBitmapFactory({});
    EXPECT_FALSE(run.run(settings).isNull());
}

// A picture nothing uses any more lends its memory to the next run; one still in use (shown,
// stored, being saved) is never written over.
TEST(ColourRun, ReusesOnlyMemoryThatNothingHolds) {
    const QImage picture = panoramaPicture(40, 12);
    IIColourRun run(picture);
    IILomoEngineParam first;
    first.lomoSaturation = 70;
    IILomoEngineParam second;
    second.tint = -90;

    QImage kept = run.run(first);
    // copy() gives the pixels memory of their own. A plain assignment would share them with kept,
    // and a run writing over kept would then change both sides of the comparison.
    const QImage keptCopy = kept.copy();
    QImage dropped = run.run(second);
    // constBits() reads the address without detaching, so this compares the memory the two
    // pictures really use.
    EXPECT_NE(dropped.constBits(), kept.constBits());
    EXPECT_TRUE(samePixels(kept, keptCopy));
    // Only the address is kept. It is compared later and not read through, as the memory may have
    // a new owner by then.
    const uchar* const freed = dropped.constBits();
    // This gives up the test's last hold on the second picture, while kept still holds the first,
    // so just one of the two blocks is free for the next run.
    dropped = QImage();

    const QImage again = run.run(second);
    EXPECT_EQ(again.constBits(), freed);
    EXPECT_TRUE(samePixels(again, engineReference(picture, second)));
    EXPECT_TRUE(samePixels(kept, keptCopy));
}

// Pictures outlive the run that made them.
TEST(ColourRun, APictureOutlivesItsRun) {
    const QImage picture = panoramaPicture(24, 8);
    QImage adjusted;
    IILomoEngineParam settings;
    settings.brightness = -30;
    {
        // The inner block destroys the run before the pixels are read, so a picture that only
        // pointed into memory owned by the run would fail here.
        IIColourRun run(picture);
        adjusted = run.run(settings);
    }
    EXPECT_TRUE(samePixels(adjusted, engineReference(picture, settings)));
}

TEST(ColourRun, AnEmptyPictureGivesNone) {
    // The braces matter: with round brackets, IIColourRun run(QImage()) would declare a function
    // and not make a run.
    IIColourRun run{QImage()};
    EXPECT_TRUE(run.run(IILomoEngineParam()).isNull());
}

// The caller's record changes while a run is under way (the page's controls go on): the run
// keeps the settings it was started with.
TEST(ColourRun, EachRunKeepsItsOwnSettings) {
    const QImage picture = panoramaPicture(48, 16);
    IIColourRun run(picture);
    // Guards entered and released, which the worker and the test thread both use.
    std::mutex lock;
    std::condition_variable wake;
    bool entered = false, released = false;
    // The factory is called from inside the run, which makes it a place to stop the run halfway.
    // The wait lets go of the lock while it sleeps, so the test thread can take it and change the
    // settings.
    run.setBitmapFactory([&](int w, int h) {
        std::unique_lock hold(lock);
        entered = true;
        wake.notify_all();
        wake.wait(hold, [&] { return released; });
        return IIColourRun::newBitmap(w, h);
    });

    IILomoEngineParam shared;
    shared.lomoSaturation = 50;
    // Copied before the worker starts, since shared itself will be changed.
    const IILomoEngineParam started = shared;
    QImage adjusted;
    // The worker is handed shared itself and not a copy, so it is the run that must have taken its
    // own settings before it asks for a bitmap.
    std::thread worker([&] { adjusted = run.run(shared); });
    {
        std::unique_lock hold(lock);
        // Once entered is set, the run has begun and its worker is parked in the factory. Changing
        // shared any earlier could alter the settings before the run had been given them.
        wake.wait(hold, [&] { return entered; });
        shared.lomoSaturation = -80;
        shared.brightness = 70;
        released = true;
        wake.notify_all();
    }
    // The join has to come before adjusted is read, because the worker writes it.
    worker.join();
    EXPECT_TRUE(samePixels(adjusted, engineReference(picture, started)));
}

TEST(ColourRun, BgrDataTurnsEveryPixelAround) {
    // Five pixels take 15 bytes and a row is padded to 16. The one odd pixel sits in the last
    // corner, so finding it needs both the right row length and the right column.
    QImage picture(5, 2, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    picture.setPixelColor(4, 1, QColor(200, 100, 50));
    const auto data = IIColourRun::bgrData(picture);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->imageLineBytes, 16);
    const std::uint8_t* first = data->imageData;
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2]}), (std::vector<int>{30, 20, 10}));
    // Row 1 starts at byte 16 and pixel 4 lies 4 * 3 = 12 bytes into it.
    const std::uint8_t* last = data->imageData + 16 + 12;
    EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{50, 100, 200}));
}

// The history, with a listener that counts and records what it was told.
class EditingHistoryTest : public ::testing::Test {
  protected:
    IIEditingHistory history{[this](bool quiet) {
        ++applied;
        lastQuiet = quiet;
    }};
    // Goes up by one for each call of the listener, so a test can tell a change that was applied
    // from one that was ignored.
    int applied = 0;
    bool lastQuiet = false;
};

TEST_F(EditingHistoryTest, StartsAtTheDefaults) {
    EXPECT_TRUE(IIColourAdjustments::sameSettings(history.settings(), IILomoEngineParam()));
    // The defaults are not all zero: temperature rests at 5000 and tint at 10.
    EXPECT_EQ(history.value(IIColourAdjustment::Temperature), 5000);
    EXPECT_EQ(history.value(IIColourAdjustment::Tint), 10);
    EXPECT_FALSE(history.canRestore());
    EXPECT_EQ(history.undoStack().count(), 0);
}

TEST_F(EditingHistoryTest, TheValueItHoldsRegistersNothing) {
    // Setting the value already held returns false, adds no undo step and does not call the
    // listener.
    EXPECT_FALSE(history.setValue(IIColourAdjustment::Saturation, 0));
    EXPECT_FALSE(history.setValue(IIColourAdjustment::Temperature, 5000));
    EXPECT_EQ(history.undoStack().count(), 0);
    EXPECT_EQ(applied, 0);
}

TEST_F(EditingHistoryTest, UndoAndRedoStepThroughTheChanges) {
    ASSERT_TRUE(history.setValue(IIColourAdjustment::Saturation, 30));
    ASSERT_TRUE(history.setValue(IIColourAdjustment::Contrast, -20));
    EXPECT_EQ(history.undoStack().count(), 2);
    EXPECT_EQ(applied, 2);

    history.undoStack().undo();
    EXPECT_EQ(history.value(IIColourAdjustment::Saturation), 30);
    EXPECT_EQ(history.value(IIColourAdjustment::Contrast), 0);
    history.undoStack().redo();
    EXPECT_EQ(history.value(IIColourAdjustment::Saturation), 30);
    EXPECT_EQ(history.value(IIColourAdjustment::Contrast), -20);
    history.undoStack().undo();
    history.undoStack().undo();
    EXPECT_TRUE(IIColourAdjustments::sameSettings(history.settings(), IILomoEngineParam()));
    // Undoing and redoing never adds a step of its own.
    EXPECT_EQ(history.undoStack().count(), 2);
    // Both steps are still on the stack, but the index before the first of them means that both
    // can be redone.
    EXPECT_EQ(history.undoStack().index(), 0);
    // Two changes and four moves (undo, redo, undo, undo) each told the listener once.
    EXPECT_EQ(applied, 6);
    EXPECT_FALSE(lastQuiet);
}

TEST_F(EditingHistoryTest, RestoreIsOneStepThatUndoesAsAWhole) {
    history.setValue(IIColourAdjustment::Saturation, 12);
    history.setValue(IIColourAdjustment::Brightness, -40);
    history.setValue(IIColourAdjustment::Temperature, 7200);
    history.setValue(IIColourAdjustment::Tint, -3);
    const IILomoEngineParam before = history.settings();
    ASSERT_TRUE(history.restore());
    EXPECT_TRUE(IIColourAdjustments::sameSettings(history.settings(), IILomoEngineParam()));
    EXPECT_FALSE(history.canRestore());
    // Four changes and one restore; restoring four fields at once still adds a single step.
    EXPECT_EQ(history.undoStack().count(), 5);
    EXPECT_FALSE(history.restore()) << "nothing to restore at the defaults";

    history.undoStack().undo();
    EXPECT_TRUE(IIColourAdjustments::sameSettings(history.settings(), before));
    EXPECT_TRUE(history.canRestore());
}

TEST_F(EditingHistoryTest, RestoreFollowsTheDefaults) {
    history.setValue(IIColourAdjustment::Saturation, 5);
    EXPECT_TRUE(history.canRestore());
    history.setValue(IIColourAdjustment::Saturation, 0);
    // canRestore goes by the values and not by whether anything was ever changed: going to 5 and
    // back to 0 leaves nothing to restore.
    EXPECT_FALSE(history.canRestore());
}

TEST_F(EditingHistoryTest, ANewChangeAfterUndoDropsTheRedo) {
    history.setValue(IIColourAdjustment::Saturation, 30);
    history.setValue(IIColourAdjustment::Contrast, -20);
    history.undoStack().undo();
    // Pushing onto a QUndoStack deletes the steps above the index, so the undone contrast change
    // is gone for good.
    history.setValue(IIColourAdjustment::Tint, 40);
    EXPECT_FALSE(history.undoStack().canRedo());
    EXPECT_EQ(history.value(IIColourAdjustment::Contrast), 0);
    EXPECT_EQ(history.value(IIColourAdjustment::Tint), 40);
}

TEST_F(EditingHistoryTest, QuietMovesTellTheListenerSo) {
    history.setValue(IIColourAdjustment::Saturation, 30);
    history.setValue(IIColourAdjustment::Contrast, -20);
    // Index 1 keeps the first step and takes back the second, which stays on the stack for a redo.
    history.setIndexQuietly(1);
    EXPECT_TRUE(lastQuiet);
    EXPECT_EQ(history.value(IIColourAdjustment::Contrast), 0);
    EXPECT_TRUE(history.undoStack().canRedo());
    // A normal undo must report false again, so the quiet flag holds for one move only.
    history.undoStack().undo();
    EXPECT_FALSE(lastQuiet);
}

TEST(ColourAdjustments, TheTableCoversEveryFieldOnce) {
    std::vector<std::int32_t IILomoEngineParam::*> fields;
    for (const auto& info : IIColourAdjustments::all()) {
        // Comparing addresses shows that the lookup returns this very row, not an equal one
        // elsewhere.
        EXPECT_EQ(&IIColourAdjustments::info(info.adjustment), &info);
        EXPECT_LT(info.minimum, info.maximum);
        // The default lies inside the slider's range.
        const std::int32_t standard = IILomoEngineParam().*info.field;
        EXPECT_LE(info.minimum, standard);
        EXPECT_GE(info.maximum, standard);
        // The field is looked for before it is added, so any earlier row with the same field makes
        // the count nonzero.
        EXPECT_EQ(std::count(fields.begin(), fields.end(), info.field), 0);
        fields.push_back(info.field);
    }
    EXPECT_EQ(IIColourAdjustments::info(IIColourAdjustment::Temperature).minimum, 2000);
    EXPECT_EQ(IIColourAdjustments::info(IIColourAdjustment::Temperature).maximum, 12000);
    EXPECT_EQ(IIColourAdjustments::info(IIColourAdjustment::Tint).minimum, -150);
    EXPECT_EQ(IIColourAdjustments::info(IIColourAdjustment::Tint).maximum, 150);
}

TEST(ColourAdjustments, SameSettingsSeesEveryField) {
    IILomoEngineParam a, b;
    EXPECT_TRUE(IIColourAdjustments::sameSettings(a, b));
    // No slider sets this field or the one below, yet a difference in either must count.
    b.lomoLensColor.lensG = 254;
    EXPECT_FALSE(IIColourAdjustments::sameSettings(a, b));
    // Makes the two equal again, otherwise the lens colour alone would explain the next result.
    b = a;
    b.isKeepLomoLensLumonisity = false;
    EXPECT_FALSE(IIColourAdjustments::sameSettings(a, b));
}

}  // namespace

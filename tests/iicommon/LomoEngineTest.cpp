/*
 * Runs whole pictures through the engine and compares the bytes with untouched copies, with other
 * engines or with the same operations called by hand. Settings live in a shared parameter object
 * that the tests edit between runs, so each run has to pick up the current values. Stages at their
 * neutral setting must leave the picture alone, and the exposure and white balance handles stay
 * null until a run needs them. The remaining tests cover the scratch memory, which may be lent by
 * the caller, and settings far beyond their range.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ColourKernels.h"
#include "EffectKernels.h"
#include "Exposure.h"
#include "IILomoEngine.h"
#include "TestPicture.h"
#include "WhiteBalance.h"

namespace {

// Couples an engine with the parameter object it was given. Both hold the same object, so a change
// through param reaches the engine without another setParameters call.
struct Engine {
    Engine(std::int32_t w, std::int32_t h)
        : engine(w, h), param(std::make_shared<IILomoEngineParam>()) {
        engine.setParameters(param);
    }
    // Passes the picture's own size and stride, not the size the engine was built with; the two
    // may differ.
    bool run(TestPicture& p) { return engine.runLomo(p.data(), p.width, p.height, p.stride); }

    IILomoEngine engine;
    std::shared_ptr<IILomoEngineParam> param;
};

TEST(IILomoEngine, DefaultSettingsChangeNoByte) {
    Engine e(13, 9);
    TestPicture p = TestPicture::Noise(13, 9);
    const TestPicture before = p;
    EXPECT_TRUE(e.run(p));
    EXPECT_EQ(p.bytes, before.bytes);
    // Null handles after a successful run show that the stages were skipped, not merely run with
    // neutral values.
    EXPECT_EQ(e.engine.hExposure(), nullptr);
    EXPECT_EQ(e.engine.hWhiteBalance(), nullptr);
}

TEST(IILomoEngine, WithoutSettingsNothingRuns) {
    IILomoEngine engine(4, 4);
    TestPicture p = TestPicture::Noise(4, 4);
    const TestPicture before = p;
    EXPECT_FALSE(engine.runLomo(p.data(), 4, 4, p.stride));
    EXPECT_EQ(p.bytes, before.bytes);
}

TEST(IILomoEngine, RefusesPixelsItCannotWalk) {
    Engine e(4, 4);
    EXPECT_FALSE(e.engine.runLomo(nullptr, 4, 4, 12));
    TestPicture p = TestPicture::Noise(4, 4);
    // A row of 4 pixels needs 3 x 4 = 12 bytes, so with a stride of 8 the rows would overlap.
    EXPECT_FALSE(e.engine.runLomo(p.data(), 4, 4, 8));
}

TEST(IILomoEngine, WhiteBalanceRunsOnlyOffTheNeutralPair) {
    Engine e(8, 8);
    TestPicture p = TestPicture::Noise(8, 8);
    e.param->temperature = 5000;
    e.param->tint = 10;
    e.run(p);
    // The handle is created on first need: still null after a run at 5000 and 10, present once the
    // tint is a single step away.
    EXPECT_EQ(e.engine.hWhiteBalance(), nullptr);
    e.param->tint = 11;
    const TestPicture before = p;
    e.run(p);
    EXPECT_NE(e.engine.hWhiteBalance(), nullptr);
    EXPECT_NE(p.bytes, before.bytes);
}

// Opacity is at its strongest and luminosity is not kept, so a lens stage that did run would have
// the best chance to show. White must still leave the bytes alone, and one channel a single step
// below white must be enough to change them.
TEST(IILomoEngine, LensStageRunsForAnyNonWhiteLens) {
    Engine e(8, 8);
    TestPicture p = TestPicture::Make(8, 8, [](int, int) { return Bgr(200, 200, 200); });
    e.param->isKeepLomoLensLumonisity = false;
    e.param->lomoLensOpacity = 100;
    e.param->lomoLensColor = {255, 255, 255};
    const TestPicture before = p;
    e.run(p);
    EXPECT_EQ(p.bytes, before.bytes);
    e.param->lomoLensColor = {254, 255, 255};  // blue 254
    e.run(p);
    EXPECT_NE(p.bytes, before.bytes);
}

// Guards against an engine that keeps the curve of its first run. The three noise pictures share a
// seed and are identical, so the second run at 60 must match a fresh engine at 60 and differ from
// the run at 30.
TEST(IILomoEngine, SecondRunUsesTheNewBrightness) {
    Engine e(6, 6);
    Engine fresh(6, 6);
    TestPicture first = TestPicture::Noise(6, 6);
    TestPicture second = TestPicture::Noise(6, 6);
    TestPicture expected = TestPicture::Noise(6, 6);
    e.param->brightness = 30;
    e.run(first);
    e.param->brightness = 60;
    e.run(second);
    fresh.param->brightness = 60;
    fresh.run(expected);
    EXPECT_EQ(second.bytes, expected.bytes);
    EXPECT_NE(first.bytes, second.bytes);
}

// The stages do not commute, so byte equality with the hand-made sequence fixes their order as
// well as their arguments. A new stage, or a changed default, has to be mirrored in the calls
// below.
TEST(IILomoEngine, StagesRunInTheirFixedOrder) {
    // Contrast, saturation, brightness, white balance, style, lens, blur, fish-eye, vignette.
    const std::int32_t w = 40;
    const std::int32_t h = 30;
    Engine e(w, h);
    IILomoEngineParam& p = *e.param;
    p.lomoContrast = 20;
    p.lomoSaturation = 30;
    p.brightness = 25;
    p.temperature = 6500;
    p.tint = 20;
    p.lomoStyle = 1;
    p.lomoLensColor = {40, 180, 250};
    p.lomoBlurIntensity = 2;
    p.lomoFishEyeDistortion = 60;
    p.lomoVignetting = 40;
    TestPicture picture = TestPicture::Noise(w, h, 7);
    EXPECT_TRUE(e.run(picture));
    EXPECT_TRUE(picture.sparesIntact());

    // The same stages one call each.
    TestPicture byHand = TestPicture::Noise(w, h, 7);
    const std::int32_t s = byHand.stride;
    // Only describes byHand's memory, so the brightness and white balance calls work on the same
    // bytes as the calls that take the pointer directly.
    const lomo::LomoImage image{w, h, lomo::kLomoFormatBGR8, s, byHand.data()};
    lomo::ApplyContrastSaturation(byHand.data(), w, h, s, 20, 30);
    lomo::ExposureState* exposure = nullptr;
    ASSERT_EQ(lomo::CreateExposure(&exposure), lomo::kLomoOK);
    lomo::ApplyBrightness(exposure, 25, image);
    lomo::FreeExposure(exposure);
    lomo::WhiteBalanceContext* balance = nullptr;
    ASSERT_EQ(lomo::CreateGammaTables(&balance), lomo::kLomoOK);
    lomo::ApplyWhiteBalance(balance, {lomo::kWhiteBalanceCustom, 6500, 20}, image);
    lomo::FreeGammaTables(balance);
    lomo::ApplyStyleLUT(byHand.data(), w, h, s);
    // The lens colour goes in as red, green, blue, the reverse of the parameter's field order. 50
    // and true are the parameter's defaults for opacity and for keeping the luminosity.
    lomo::ApplyLensColor(byHand.data(), w, h, s, 250, 180, 40, 50, true);
    // Blur and fish-eye read one buffer while writing another, so they need a snapshot of the
    // picture as their source.
    TestPicture copy = byHand;
    lomo::ApplyRadialBlur(copy.data(), w, h, s, byHand.data(), 50, 2.0);
    // Taken again so that the fish-eye reads the blurred picture; with the older snapshot the blur
    // would be overwritten and lost.
    copy = byHand;
    lomo::ApplyFishEye(copy.data(), w, h, s, byHand.data(), 60);
    lomo::ApplyVignette(byHand.data(), w, h, s, 40);
    EXPECT_EQ(picture.bytes, byHand.bytes);
}

// Scratch space has to follow the picture passed to the run: an engine built for 4 x 4 must give
// the same bytes as one built for the picture's real size.
TEST(IILomoEngine, PictureLargerThanTheEngineStillBlursSafely) {
    Engine small(4, 4);
    Engine right(64, 48);
    for (Engine* e : {&small, &right}) {
        e->param->lomoBlurIntensity = 3;
        e->param->lomoFishEyeDistortion = 20;
    }
    TestPicture a = TestPicture::Noise(64, 48);
    TestPicture b = TestPicture::Noise(64, 48);
    EXPECT_TRUE(small.run(a));
    EXPECT_TRUE(right.run(b));
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(IILomoEngine, LentScratchIsUsedButNeverFreed) {
    // Declared outside the block so that it outlives the engine. The picture takes 192 x 48 = 9216
    // bytes against the 16 lent here.
    std::vector<std::uint8_t> lent(16);  // too small for the run: the engine grows its own
    {
        Engine e(64, 48);
        ASSERT_NE(e.engine.swapingData(), nullptr);  // the engine's own, then replaced
        e.engine.setSwapingData(lent.data(), static_cast<std::int64_t>(lent.size()));
        EXPECT_EQ(e.engine.swapingData(), lent.data());
        e.param->lomoFishEyeDistortion = 50;
        TestPicture p = TestPicture::Noise(64, 48);
        EXPECT_TRUE(e.run(p));
        EXPECT_NE(e.engine.swapingData(), lent.data());
    }
    // Had the engine freed the lent memory, this write would touch released memory and the vector
    // would then free it a second time.
    lent[0] = 1;  // still ours
}

}  // namespace

namespace {

// With a single setting changed, the engine must add nothing of its own to the operation. Rows of
// 9 pixels take 27 bytes padded to 28, so each row has one spare byte to watch.
TEST(IILomoEngine, BrightnessAloneMatchesItsOperation) {
    for (std::int32_t brightness : {-70, 40}) {
        Engine e(9, 5);
        e.param->brightness = brightness;
        TestPicture viaEngine = TestPicture::Noise(9, 5, 3);
        e.run(viaEngine);
        TestPicture direct = TestPicture::Noise(9, 5, 3);
        lomo::ExposureState* state = nullptr;
        ASSERT_EQ(lomo::CreateExposure(&state), lomo::kLomoOK);
        lomo::ApplyBrightness(state, brightness,
                              {9, 5, lomo::kLomoFormatBGR8, direct.stride, direct.data()});
        lomo::FreeExposure(state);
        EXPECT_EQ(viaEngine.bytes, direct.bytes) << brightness;
        EXPECT_TRUE(viaEngine.sparesIntact());
    }
}

}  // namespace

namespace {

// Extreme settings must be absorbed and the run must still report success. The index in a failure
// message is the position in the list, counted from 0.
TEST(IILomoEngine, SettingsFarOutOfRangeStaySafe) {
    using Change = std::function<void(IILomoEngineParam&)>;
    const Change changes[] = {
        [](IILomoEngineParam& p) { p.lomoBlurIntensity = 1000; },
        [](IILomoEngineParam& p) {
            // The default intensity is 0, which means no blur, so the range alone would not put
            // the blur to work.
            p.lomoBlurIntensity = 5;
            p.lomoBlurCenterRange = 1000;
        },
        [](IILomoEngineParam& p) { p.lomoFishEyeDistortion = 1000; },
        [](IILomoEngineParam& p) { p.lomoVignetting = -100000; },
        [](IILomoEngineParam& p) {
            // A white lens leaves the picture alone whatever its opacity, so one channel has to
            // move off 255 first.
            p.lomoLensColor.lensR = 0;
            p.lomoLensOpacity = 100000;
        },
        [](IILomoEngineParam& p) { p.lomoContrast = 1000000; },
        [](IILomoEngineParam& p) { p.brightness = -1000000; },
        [](IILomoEngineParam& p) {
            p.temperature = -5;
            p.tint = 1000000;
        },
    };
    int index = 0;
    for (const Change& change : changes) {
        // A fresh engine and parameter object for each change keeps one extreme setting from
        // mixing with the next.
        Engine e(40, 30);
        change(*e.param);
        TestPicture p = TestPicture::Noise(40, 30, 5);
        EXPECT_TRUE(e.run(p)) << index;
        EXPECT_TRUE(p.sparesIntact()) << index;
        ++index;
    }
}

}  // namespace

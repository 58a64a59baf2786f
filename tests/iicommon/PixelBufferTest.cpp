/*
 * Checks the two value types that the engine's callers fill in: the 24-bit pixel buffer and the
 * settings. The buffer comes from a factory that pads rows, refuses impossible sizes with an empty
 * result, and can be cloned into independent memory. For the settings, the tests fix the default
 * values and require isDefaultSettings to notice a change in any one of the listed fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "IIBGRData.h"
#include "IILomoEngineParam.h"

namespace {

// The row length is 3 x width rounded up to a multiple of 4: width 5 needs 15 bytes and gets 16,
// width 4 needs 12 and gets no padding. Width 0 is a valid, empty buffer with no pixel memory, not
// a refusal.
TEST(IIBGRData, RowLengthIsPaddedToFourBytes) {
    const struct {
        std::int32_t width;
        std::int32_t lineBytes;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& c : cases) {
        auto data = IIBGRData::bgrData(c.width, 3);
        ASSERT_TRUE(data) << c.width;
        EXPECT_EQ(data->imageLineBytes, c.lineBytes) << c.width;
        EXPECT_EQ(data->imageWidth, c.width);
        EXPECT_EQ(data->imageHeight, 3);
        EXPECT_EQ(data->imageData == nullptr, c.width == 0);
    }
}

// A refused size gives an empty result, so callers must test it before use. The last case would
// need 2,400,000,000 bytes a row, above the limit of 2,147,483,647.
TEST(IIBGRData, RefusesSizesThatDoNotFit) {
    EXPECT_FALSE(IIBGRData::bgrData(-1, 4));
    EXPECT_FALSE(IIBGRData::bgrData(4, -1));
    // 3 x width no longer fits a signed 32-bit row length.
    EXPECT_FALSE(IIBGRData::bgrData(800'000'000, 1));
}

TEST(IIBGRData, CloneCopiesEveryByteAndSharesNothing) {
    auto data = IIBGRData::bgrData(5, 3);
    ASSERT_TRUE(data);
    for (std::int64_t i = 0; i < data->byteCount(); ++i) {
        // Repeats only after 256 bytes because 7 is odd, so the 48 bytes here all differ and a
        // byte copied to the wrong place shows.
        data->imageData[i] = static_cast<std::uint8_t>(7 * i + 1);
    }
    auto copy = data->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->imageWidth, 5);
    EXPECT_EQ(copy->imageHeight, 3);
    EXPECT_EQ(copy->imageLineBytes, 16);
    EXPECT_NE(copy->imageData, data->imageData);
    // 3 rows of 16 bytes, padding included.
    EXPECT_EQ(std::memcmp(copy->imageData, data->imageData, 48), 0);
    // The first row's pixels end at byte 14. The original must keep 7 x 15 + 1 = 106 here after
    // the clone's byte is flipped.
    copy->imageData[15] ^= 0xFF;  // a spare byte
    EXPECT_EQ(data->imageData[15], static_cast<std::uint8_t>(7 * 15 + 1));
}

TEST(IILomoEngineParam, DefaultsAreReportedAsDefault) {
    const IILomoEngineParam p = IILomoEngineParam::defaultSettings();
    EXPECT_TRUE(IILomoEngineParam::isDefaultSettings(p));
    EXPECT_EQ(p.lomoLensOpacity, 50);
    EXPECT_EQ(p.lomoBlurCenterRange, 50);
    EXPECT_EQ(p.temperature, 5000);
    EXPECT_EQ(p.tint, 10);
    EXPECT_TRUE(p.isKeepLomoLensLumonisity);
}

// Each entry sets one field off its default and then back, so the field is shown to count on its
// own and the default value to be the exact one expected. A lens red of 511 has 255 as its low
// byte, so a comparison cut down to 8 bits would take it for the default. A new setting needs its
// own entry here.
TEST(IILomoEngineParam, AnySingleChangeIsNotDefault) {
    using Change = std::function<void(IILomoEngineParam&, bool)>;
    const Change changes[] = {
        [](IILomoEngineParam& p, bool on) { p.lomoStyle = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.lomoLensColor.lensB = on ? 254 : 255; },
        [](IILomoEngineParam& p, bool on) { p.lomoLensColor.lensG = on ? 0 : 255; },
        [](IILomoEngineParam& p, bool on) { p.lomoLensColor.lensR = on ? 511 : 255; },
        [](IILomoEngineParam& p, bool on) { p.lomoLensOpacity = on ? 49 : 50; },
        [](IILomoEngineParam& p, bool on) { p.isKeepLomoLensLumonisity = !on; },
        [](IILomoEngineParam& p, bool on) { p.lomoContrast = on ? -1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.lomoSaturation = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.lomoVignetting = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.lomoBlurIntensity = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.lomoBlurCenterRange = on ? 51 : 50; },
        [](IILomoEngineParam& p, bool on) { p.lomoFishEyeDistortion = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.brightness = on ? 1 : 0; },
        [](IILomoEngineParam& p, bool on) { p.temperature = on ? 5500 : 5000; },
        [](IILomoEngineParam& p, bool on) { p.tint = on ? 0 : 10; },
    };
    // Names the failing entry by its position, since the lambdas have no names to print.
    int index = 0;
    for (const Change& change : changes) {
        IILomoEngineParam p;
        change(p, true);
        EXPECT_FALSE(IILomoEngineParam::isDefaultSettings(p)) << index;
        change(p, false);
        EXPECT_TRUE(IILomoEngineParam::isDefaultSettings(p)) << index;
        ++index;
    }
}

}  // namespace

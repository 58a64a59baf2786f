/*
 * Measures how bright a picture is and corrects it automatically. Counting fills the histograms
 * and stores the picture size, analysis turns both into a gain and a curve, and applying sends the
 * pixels through that curve. The steps must run in this order on the same state. The curve has two
 * meanings: for a gain of 1 or more it holds output levels, below 1 it holds multipliers, and the
 * stored gain tells the apply step which one it is reading.
 */
#include "ExposureAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SampleAccess.h"

namespace lomo {
namespace {

bool EightBitFormat(std::int32_t format) {
    return format == kLomoFormatBGR8 || format == kLomoFormatGray8;
}

// One below the first bin, counting down from 255, at which the running count passes the
// threshold; 0 when bins 255..2 never pass it.
std::int32_t BrightLevel(const std::uint32_t* histogram, std::int64_t threshold) {
    // The result is 1..254 when a bin passes, which leaves 0 free to mean that nothing bright was
    // found. A black picture has all its counts in bin 0 and so returns 0.
    std::int64_t sum = 0;
    for (std::int32_t bin = 255; bin >= 2; --bin) {
        sum += histogram[bin];
        if (sum > threshold) return bin - 1;
    }
    return 0;
}

// Levels below 1024 are multiplied by the gain; above, a quadratic bends back up so that full
// white stays at 4095. At x = 1/4 the quadratic has the value gain / 4 and the slope gain, so the
// two parts join smoothly. For gain 0.9, p = 0.178 and q = 0.811, which gives 0.225 there.
void FillDarkeningCurve(std::uint16_t* curve, double gain) {
    const double p = (1.0 - gain) * 16.0 / 9.0;
    const double q = gain - p / 2.0;
    for (std::int32_t i = 0; i < 4096; ++i) {
        double v;
        if (i < 1024) {
            v = std::trunc(i * gain + 0.5);
        } else {
            const double x = i / 4095.0;
            v = std::trunc(((p * x + q) * x + (1.0 - p - q)) * 4095.0 + 0.5);
        }
        curve[i] = static_cast<std::uint16_t>(v);
    }
    // A gain per level, in units of 1/4096 of the decoded value.
    for (std::int32_t i = 1; i < 4096; ++i) {
        // Starting at 1 avoids dividing by zero; entry 0 stays 0. With gain 0.9, level 1000 holds
        // 900, which becomes the multiplier 3685, and 1000 x 3685 >> 12 gives 899 when applied.
        curve[i] = static_cast<std::uint16_t>(static_cast<std::int32_t>(curve[i]) * 4095 / i);
    }
}

// First builds a shoulder, then stretches it by the gain. Up to z the curve is the identity; from
// there a quadratic with value h / 4 and slope h at x = 1/4 carries on without a kink. For gain
// 1.8, z is 1842 and p is 2.511. The gain must be at least 1, or the second pass would read
// entries it has already replaced.
void FillBrighteningCurve(std::uint16_t* curve, double gain) {
    const double h = std::min(gain, 2.0);
    const double span = 4095.0 * h + 0.5;
    const auto z = static_cast<std::int32_t>(std::trunc(0.25 * span));
    const double p = (17.0 * h - 8.0) / 9.0;
    const double q = (1.0 - h) / 9.0;
    for (std::int32_t i = 0; i < 4096; ++i) {
        if (i < z) {
            curve[i] = static_cast<std::uint16_t>(i);
        } else {
            const double x = i / span;
            const double v = std::min(1.0, ((1.0 - p - q) * x + p) * x + q);
            curve[i] = static_cast<std::uint16_t>(std::trunc(v * 4095.0 + 0.5));
        }
    }
    // Read the curve at i x gain; ascending, so every entry read is still the original.
    const std::int32_t end =
        std::min<std::int32_t>(static_cast<std::uint16_t>(std::trunc(4095.0 / gain)), 4096);
    for (std::int32_t i = 0; i < 4096; ++i) {
        if (i < end) {
            // With gain 1.8, entry 1000 reads entry 1800, still in the identity part, and becomes
            // 1800. Higher entries land on the shoulder and are compressed.
            const auto from = static_cast<std::int32_t>(std::trunc(i * gain + 0.5));
            curve[i] = curve[std::min(from, 4095)];
        } else {
            // From here on the level times the gain reaches the top of the range, so the output
            // saturates.
            curve[i] = 4095;
        }
    }
}

}  // namespace

std::int32_t ComputeExposureHistogram(ExposureState* state, const LomoImageEx& image,
                                      bool clearFirst) {
    const LomoImage plain = ToLomoImage(image);
    if (!state || !EightBitFormat(plain.format) || !UsableImage(plain)) return kLomoBadArgument;
    // The size is kept because AnalyzeExposure derives its pixel threshold from it.
    state->width = plain.width;
    state->height = plain.height;
    if (clearFirst) std::memset(state->histogram, 0, sizeof(state->histogram));
    const auto stride = static_cast<std::int32_t>(plain.stride);
    const std::uint16_t* decode = state->decode8;
    for (std::int64_t y = 0; y < plain.height; ++y) {
        const std::uint8_t* p = plain.data + RowOffset(y, stride);
        for (std::int32_t x = 0; x < plain.width; ++x) {
            if (plain.format == kLomoFormatBGR8) {
                const std::int32_t b = decode[p[3 * x]];
                const std::int32_t g = decode[p[3 * x + 1]];
                const std::int32_t r = decode[p[3 * x + 2]];
                ++state->histogram[0][b >> 4];
                ++state->histogram[1][g >> 4];
                ++state->histogram[2][r >> 4];
                // The weights add up to 1024, so the shift by 14 removes 10 bits of weight and 4
                // bits of level. White gives 1024 x 4095 >> 14 = 255, the last bin.
                ++state->histogram[3][(306 * r + 601 * g + 117 * b) >> 14];
            } else {
                const std::int32_t bin = decode[p[x]] >> 4;
                // Grey samples count in all four histograms, so the analysis needs no separate
                // case for them.
                for (auto& histogram : state->histogram) ++histogram[bin];
            }
        }
    }
    return kLomoOK;
}

std::int32_t ComputeExposureHistogram(ExposureState* state, const LomoImage& image) {
    return ComputeExposureHistogram(
        state, LomoImageEx{0, image.format, image.width, image.height, 0, image.stride, image.data},
        true);
}

std::int32_t AnalyzeExposure(ExposureState* state) {
    if (!state) return kLomoBadArgument;
    const std::int64_t threshold = static_cast<std::int64_t>(state->width) * state->height / 50;
    std::int32_t level = 0;
    for (const auto& histogram : state->histogram) {
        // The brightest of the four results decides, so one strong channel is enough to hold the
        // gain down.
        level = std::max(level, BrightLevel(histogram, threshold));
    }
    // The division is in whole numbers, so the gain moves in steps: level 100 gives 0.9 x 2 = 1.8,
    // and levels 128 to 254 all give 0.9, which the square root below raises to about 0.949.
    double gain = level == 0 ? 1.0 : 0.9 * (255 / level);
    gain = std::clamp(gain, 0.0625, 16.0);
    if (gain < 1.0) gain = std::sqrt(gain);
    state->gain = gain;
    if (gain < 1.0) {
        FillDarkeningCurve(state->autoCurve, gain);
    } else {
        FillBrighteningCurve(state->autoCurve, gain);
    }
    return kLomoOK;
}

std::int32_t ApplyAutoExposure(ExposureState* state, const LomoImage& image) {
    if (!state || !EightBitFormat(image.format) || !UsableImage(image)) return kLomoBadArgument;
    const std::uint16_t* decode = state->decode8;
    const std::uint8_t* encode = state->encode8;
    const std::uint16_t* curve = state->autoCurve;
    if (state->gain >= 1.0) {
        std::uint8_t map[256];
        // Each channel goes through the curve on its own here, so one byte map covers both
        // formats.
        for (int v = 0; v < 256; ++v) map[v] = encode[curve[decode[v]]];
        MapSamples<std::uint8_t>(image, ChannelsOf(image.format),
                                 [&map](std::uint8_t v) { return map[v]; });
        return kLomoOK;
    }
    // Below 1 the curve is a gain per luma level that scales all channels of a pixel alike.
    auto scaled = [&](std::int32_t linear, std::int32_t ratio) {
        // The limit keeps the index inside the 4096 entries of the encode table.
        return encode[std::min((linear * ratio) >> 12, 4095)];
    };
    const auto stride = static_cast<std::int32_t>(image.stride);
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.data + RowOffset(y, stride);
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (image.format == kLomoFormatBGR8) {
                std::uint8_t* px = p + 3 * x;
                const std::int32_t b = decode[px[0]];
                const std::int32_t g = decode[px[1]];
                const std::int32_t r = decode[px[2]];
                // Shifting by 10 keeps the luma at 12 bits, the index range of the curve, unlike
                // the 8-bit bins of the histogram. One ratio for all three channels preserves
                // their proportions in linear light.
                const std::int32_t ratio = curve[(306 * r + 601 * g + 117 * b) >> 10];
                px[0] = scaled(b, ratio);
                px[1] = scaled(g, ratio);
                px[2] = scaled(r, ratio);
            } else {
                const std::int32_t v = decode[p[x]];
                p[x] = scaled(v, curve[v]);
            }
        }
    }
    return kLomoOK;
}

std::int32_t ApplyAutoExposure(ExposureState* state, const LomoImageEx& image) {
    return ApplyAutoExposure(state, ToLomoImage(image));
}

std::int32_t ApplyBrightness(ExposureState* state, std::int32_t brightness,
                             const LomoImageEx& image) {
    // The converted descriptor points at the same pixels, so the change still happens in place.
    return ApplyBrightness(state, brightness, ToLomoImage(image));
}

}  // namespace lomo

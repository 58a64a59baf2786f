#pragma once

#include <cstdint>

#include "Exposure.h"
#include "LomoImage.h"

// Automatic exposure: histograms of the linear light, a gain from the brightest 2 % of the
// pixels, and the curve that applies it.
namespace lomo {

// Formats 1 and 2. Stores the size and counts the decoded samples into 256 bins per channel
// and one of luma; -2 without a state or for another format.
std::int32_t ComputeExposureHistogram(ExposureState* state, const LomoImage& image);
// With clearFirst false the counts add to those already held, so several images add up.
std::int32_t ComputeExposureHistogram(ExposureState* state, const LomoImageEx& image,
                                      bool clearFirst);

// The gain from the histograms (0.0625..16, square-rooted below 1) and its curve.
std::int32_t AnalyzeExposure(ExposureState* state);

// Applies the analysed curve to a format-1 or format-2 image in place.
std::int32_t ApplyAutoExposure(ExposureState* state, const LomoImage& image);
std::int32_t ApplyAutoExposure(ExposureState* state, const LomoImageEx& image);

std::int32_t ApplyBrightness(ExposureState* state, std::int32_t brightness,
                             const LomoImageEx& image);

}  // namespace lomo

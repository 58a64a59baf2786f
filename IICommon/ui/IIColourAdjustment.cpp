/*
 * Holds the table that ties each colour setting to its texts, range, steps and record field, and
 * compares whole records. The inline value() and setValue() in the header reach a field through
 * the member pointer that info() finds here.
 */
#include "IIColourAdjustment.h"

#include <tuple>

namespace {

// The white balance acts on 2000..12000 kelvin and tint -150..150; the sliders offer exactly
// that, and the three others the range their kernels are made for.
constexpr std::array<IIColourAdjustmentInfo, IIColourAdjustments::kCount> kAdjustments{{
    {IIColourAdjustment::Saturation, "IDS_SATURATION", "saturation", -100, 100, 1, 10,
     &IILomoEngineParam::lomoSaturation},
    {IIColourAdjustment::Contrast, "IDS_CONTRAST", "contrast", -100, 100, 1, 10,
     &IILomoEngineParam::lomoContrast},
    {IIColourAdjustment::Brightness, "IDS_BRIGHTNESS", "brightness", -100, 100, 1, 10,
     &IILomoEngineParam::brightness},
    {IIColourAdjustment::Temperature, "IDS_TEMPERATURE", "temperature", 2000, 12000, 50, 500,
     &IILomoEngineParam::temperature},
    {IIColourAdjustment::Tint, "IDS_TINT", "tint", -150, 150, 1, 10, &IILomoEngineParam::tint},
}};

// A tuple of references, so nothing is copied. A field missing from this list would be ignored by
// sameSettings.
auto fields(const IILomoEngineParam& p) {
    return std::tie(p.lomoStyle, p.lomoLensColor.lensB, p.lomoLensColor.lensG,
                    p.lomoLensColor.lensR, p.lomoLensOpacity, p.isKeepLomoLensLumonisity,
                    p.lomoContrast, p.lomoSaturation, p.lomoVignetting, p.lomoBlurIntensity,
                    p.lomoBlurCenterRange, p.lomoFishEyeDistortion, p.brightness, p.temperature,
                    p.tint);
}

}  // namespace

namespace IIColourAdjustments {

const std::array<IIColourAdjustmentInfo, kCount>& all() {
    return kAdjustments;
}

const IIColourAdjustmentInfo& info(IIColourAdjustment adjustment) {
    // The enum value is the row index, so the rows must keep the enum's order: Temperature is 3
    // and picks the fourth row.
    return kAdjustments[static_cast<std::size_t>(adjustment)];
}

bool sameSettings(const IILomoEngineParam& a, const IILomoEngineParam& b) {
    return fields(a) == fields(b);
}

}  // namespace IIColourAdjustments

#pragma once

#include <array>
#include <cstdint>

#include "IILomoEngineParam.h"

// The five settings of the colour-adjustment page, in the order the page shows them.
enum class IIColourAdjustment { Saturation, Contrast, Brightness, Temperature, Tint };

// How the page offers one setting: its title, its slider and the settings field it sets.
struct IIColourAdjustmentInfo {
    IIColourAdjustment adjustment;
    const char* titleKey;
    // The object name of its controls ("saturation" gives "saturationSlider", ...).
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t singleStep;
    std::int32_t pageStep;
    std::int32_t IILomoEngineParam::*field;
};

namespace IIColourAdjustments {

inline constexpr int kCount = 5;

const std::array<IIColourAdjustmentInfo, kCount>& all();
const IIColourAdjustmentInfo& info(IIColourAdjustment adjustment);

inline std::int32_t value(const IILomoEngineParam& settings, IIColourAdjustment adjustment) {
    return settings.*info(adjustment).field;
}
inline void setValue(IILomoEngineParam& settings, IIColourAdjustment adjustment,
                     std::int32_t value) {
    settings.*info(adjustment).field = value;
}

// Every field equal, the ones the page never sets included.
bool sameSettings(const IILomoEngineParam& a, const IILomoEngineParam& b);

}  // namespace IIColourAdjustments

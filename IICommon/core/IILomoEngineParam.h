#pragma once

#include <cstdint>

// Lens colour, blue first; only the low 8 bits of each component are used.
struct LomoLensRGB {
    std::int32_t lensB = 255;
    std::int32_t lensG = 255;
    std::int32_t lensR = 255;
};

// Every setting of the colour-adjustment engine; the defaults leave a picture unchanged.
class IILomoEngineParam {
  public:
    static IILomoEngineParam defaultSettings() { return IILomoEngineParam(); }
    static bool isDefaultSettings(const IILomoEngineParam& param);

    std::int32_t lomoStyle = 0;  // 0 none, 1 the fixed colour look, 2 greyscale
    LomoLensRGB lomoLensColor;
    std::int32_t lomoLensOpacity = 50;
    bool isKeepLomoLensLumonisity = true;
    std::int32_t lomoContrast = 0;
    std::int32_t lomoSaturation = 0;
    std::int32_t lomoVignetting = 0;
    std::int32_t lomoBlurIntensity = 0;
    std::int32_t lomoBlurCenterRange = 50;
    std::int32_t lomoFishEyeDistortion = 0;
    std::int32_t brightness = 0;
    std::int32_t temperature = 5000;
    std::int32_t tint = 10;
};

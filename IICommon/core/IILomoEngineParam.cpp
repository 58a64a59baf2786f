/*
 * Tells whether a set of engine settings equals the defaults, field by field.
 */
#include "IILomoEngineParam.h"

bool IILomoEngineParam::isDefaultSettings(const IILomoEngineParam& p) {
    // The defaults are taken from a fresh object, so they are defined only by the member
    // initialisers. A new setting must be added to the comparison below, or changes to it will go
    // unnoticed.
    const IILomoEngineParam d;
    return p.lomoStyle == d.lomoStyle && p.lomoLensColor.lensB == d.lomoLensColor.lensB &&
           p.lomoLensColor.lensG == d.lomoLensColor.lensG &&
           p.lomoLensColor.lensR == d.lomoLensColor.lensR &&
           p.lomoLensOpacity == d.lomoLensOpacity &&
           p.isKeepLomoLensLumonisity == d.isKeepLomoLensLumonisity &&
           p.lomoContrast == d.lomoContrast && p.lomoSaturation == d.lomoSaturation &&
           p.lomoVignetting == d.lomoVignetting && p.lomoBlurIntensity == d.lomoBlurIntensity &&
           p.lomoBlurCenterRange == d.lomoBlurCenterRange &&
           p.lomoFishEyeDistortion == d.lomoFishEyeDistortion && p.brightness == d.brightness &&
           p.temperature == d.temperature && p.tint == d.tint;
}

/*
 * Runs a picture through contrast and saturation, brightness, white balance, style, lens colour,
 * blur, fish-eye and vignette, each stage working on the result of the one before. Tables for
 * brightness and white balance are created on first need and kept until the engine is destroyed.
 * Blur and fish-eye share one scratch buffer, either owned by the engine or lent by the caller,
 * and the ownership flag decides whether it is freed.
 */
#include "IILomoEngine.h"

#include <cstdlib>
#include <cstring>

#include "ByteCount.h"
#include "ColourKernels.h"
#include "EffectKernels.h"
#include "Exposure.h"
#include "LomoImage.h"
#include "WhiteBalance.h"

IILomoEngine::IILomoEngine(std::int64_t width, std::int64_t height)
    : imageWidth_(width), imageHeight_(height) {}

IILomoEngine::~IILomoEngine() {
    releaseScratch();
    lomo::FreeExposure(hExposure_);
    lomo::FreeGammaTables(hWhiteBalance_);
}

void IILomoEngine::releaseScratch() {
    // A lent buffer is only forgotten, never freed. Clearing all three fields makes a repeated
    // call harmless.
    if (ownsSwaping_) std::free(swaping_);
    swaping_ = nullptr;
    swapingBytes_ = 0;
    ownsSwaping_ = false;
}

std::uint8_t* IILomoEngine::swapingData() {
    // The constructor's size matters only here; a buffer already present is returned whatever its
    // size.
    if (!swaping_) {
        const std::int64_t bytes =
            lomo::CheckedProduct(lomo::PackedRowBytes(imageWidth_), imageHeight_);
        if (bytes > 0) scratchFor(bytes);
    }
    return swaping_;
}

void IILomoEngine::setSwapingData(std::uint8_t* data, std::int64_t bytes) {
    // The old buffer goes first, so data must not be the engine's own scratch pointer.
    releaseScratch();
    if (data && bytes > 0) {
        swaping_ = data;
        swapingBytes_ = bytes;
    }
}

std::uint8_t* IILomoEngine::scratchFor(std::int64_t bytes) {
    // A lent buffer that is too small is dropped and replaced by an owned one. If the allocation
    // fails, the old buffer is gone too and the result is null.
    if (swaping_ && swapingBytes_ >= bytes) return swaping_;
    releaseScratch();
    swaping_ = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (swaping_) {
        swapingBytes_ = bytes;
        ownsSwaping_ = true;
    }
    return swaping_;
}

bool IILomoEngine::runLomo(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                           std::int32_t lineBytes) {
    if (!parameters_) return false;
    if (!lomo::IsUsablePicture(pixels, width, height, lineBytes)) return false;
    const IILomoEngineParam& p = *parameters_;
    const lomo::LomoImage image{width, height, lomo::kLomoFormatBGR8, lineBytes, pixels};

    lomo::ApplyContrastSaturation(pixels, width, height, lineBytes, p.lomoContrast,
                                  p.lomoSaturation);

    // Brightness is a byte map; when the white balance runs too it goes through that sweep.
    std::uint8_t brightnessMap[256];
    bool brightnessPending = false;
    if (p.brightness != 0) {
        if (!hExposure_) lomo::CreateExposure(&hExposure_);
        // If the state could not be created it is still null here, the build reports an error and
        // brightness is skipped. The map may be read only while the pending flag is set.
        brightnessPending =
            lomo::BuildBrightnessByteMap(hExposure_, p.brightness, brightnessMap) == lomo::kLomoOK;
    }

    if (p.temperature != 5000 || p.tint != 10) {
        if (!hWhiteBalance_) lomo::CreateGammaTables(&hWhiteBalance_);
        const lomo::WhiteBalanceSetting setting{lomo::kWhiteBalanceCustom, p.temperature, p.tint};
        // Success clears the flag so that brightness is not applied twice; any other result leaves
        // it to the separate sweep below.
        if (lomo::ApplyWhiteBalance(hWhiteBalance_, setting, image,
                                    brightnessPending ? brightnessMap : nullptr) == lomo::kLomoOK) {
            brightnessPending = false;
        }
    }
    if (brightnessPending) lomo::ApplyByteMap(image, brightnessMap);

    if (p.lomoStyle == 2) {
        lomo::ApplyGrayscale(pixels, width, height, lineBytes);
    } else if (p.lomoStyle == 1) {
        lomo::ApplyStyleLUT(pixels, width, height, lineBytes);
    }

    const LomoLensRGB& lens = p.lomoLensColor;
    // A white lens skips the stage whatever its opacity.
    if (lens.lensR != 255 || lens.lensG != 255 || lens.lensB != 255) {
        lomo::ApplyLensColor(pixels, width, height, lineBytes, lens.lensR & 0xFF, lens.lensG & 0xFF,
                             lens.lensB & 0xFF, p.lomoLensOpacity, p.isKeepLomoLensLumonisity);
    }

    // The blur and the fish-eye read a copy of the picture as it stands.
    const std::int64_t bytes = lomo::CheckedProduct(lineBytes, height);
    if (p.lomoBlurIntensity > 0 && bytes > 0) {
        if (std::uint8_t* scratch = scratchFor(bytes)) {
            // The kernel may not read and write the same memory, so the copy becomes the source
            // and the picture the destination.
            std::memcpy(scratch, pixels, static_cast<std::size_t>(bytes));
            lomo::ApplyRadialBlur(scratch, width, height, lineBytes, pixels, p.lomoBlurCenterRange,
                                  static_cast<double>(p.lomoBlurIntensity));
        }
    }
    if (p.lomoFishEyeDistortion > 0 && bytes > 0) {
        if (std::uint8_t* scratch = scratchFor(bytes)) {
            // Copied afresh, because the scratch still holds the picture from before the blur.
            std::memcpy(scratch, pixels, static_cast<std::size_t>(bytes));
            lomo::ApplyFishEye(scratch, width, height, lineBytes, pixels, p.lomoFishEyeDistortion);
        }
    }

    // Runs last, so the darkening follows the final frame and is not bent by the fish-eye.
    if (p.lomoVignetting != 0) {
        lomo::ApplyVignette(pixels, width, height, lineBytes, p.lomoVignetting);
    }
    return true;
}

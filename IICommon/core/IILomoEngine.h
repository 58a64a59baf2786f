#pragma once

#include <cstdint>
#include <memory>

#include "IILomoEngineParam.h"

namespace lomo {
struct ExposureState;
struct WhiteBalanceContext;
}  // namespace lomo

// Applies a whole set of colour settings to one 24-bit picture in place, stage by stage in a
// fixed order, skipping every stage at its neutral value. Keeps the tables and the scratch
// copy its stages need from one run to the next. Not for two pictures at once.
class IILomoEngine {
  public:
    IILomoEngine(std::int64_t width, std::int64_t height);
    ~IILomoEngine();
    IILomoEngine(const IILomoEngine&) = delete;
    IILomoEngine& operator=(const IILomoEngine&) = delete;

    // False at once without settings, or for pixels that cannot be walked; otherwise true
    // after all stages (a stage whose tables or buffers cannot be obtained is skipped).
    bool runLomo(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t lineBytes);

    const std::shared_ptr<IILomoEngineParam>& parameters() const { return parameters_; }
    void setParameters(std::shared_ptr<IILomoEngineParam> parameters) {
        parameters_ = std::move(parameters);
    }

    std::int64_t imageWidth() const { return imageWidth_; }
    std::int64_t imageHeight() const { return imageHeight_; }

    // The scratch copy for the engine's size, created (uncleared) on first call; none when
    // it cannot be obtained.
    std::uint8_t* swapingData();
    // Lends a scratch buffer of `bytes` bytes that the engine uses but never frees; the
    // engine's own buffer, if any, is freed. None returns to the engine's own.
    void setSwapingData(std::uint8_t* data, std::int64_t bytes);

    lomo::ExposureState* hExposure() const { return hExposure_; }
    lomo::WhiteBalanceContext* hWhiteBalance() const { return hWhiteBalance_; }

  private:
    // The scratch buffer with room for `bytes`, grown when a run's picture needs more.
    std::uint8_t* scratchFor(std::int64_t bytes);
    void releaseScratch();

    std::shared_ptr<IILomoEngineParam> parameters_;
    std::int64_t imageWidth_;
    std::int64_t imageHeight_;
    std::uint8_t* swaping_ = nullptr;
    std::int64_t swapingBytes_ = 0;
    bool ownsSwaping_ = false;
    lomo::ExposureState* hExposure_ = nullptr;
    lomo::WhiteBalanceContext* hWhiteBalance_ = nullptr;
};

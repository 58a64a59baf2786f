// Photos served by a test host and handed to a new engine handle: the start that every
// test driving the engine on rendered views shares, with the slots a stitch fills.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineHost.h"
#include "Photo.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"

namespace testhost {

// Views of a scene seen by the cameras, in their order.
std::vector<Photo> RenderViews(const SyntheticScene& scene,
                               const std::vector<SceneCamera>& cameras);

// How a rig hands its photos over: RigSetup(style).Focal(1).Order({2, 0, 1}) and so on.
struct RigSetup {
    explicit RigSetup(int engineStyle = 0) : style(engineStyle) {}
    RigSetup& Output(int size) {
        outputSize = size;
        return *this;
    }
    RigSetup& Focal(int64_t mode) {
        focalMode = mode;
        return *this;
    }
    RigSetup& Prefix(std::string namePrefix) {
        prefix = std::move(namePrefix);
        return *this;
    }
    RigSetup& Order(std::vector<int64_t> photoOrder) {
        order = std::move(photoOrder);
        return *this;
    }
    RigSetup& Unloaded() {
        load = false;
        return *this;
    }
    RigSetup& CropOnly() {
        exports = false;
        return *this;
    }

    int style = 0;
    int outputSize = 0;
    int64_t focalMode = 0;
    // Photo i is served as prefix + i + ".jpg".
    std::string prefix = "/views/";
    // The order the photos are handed over in (indices into the photos); all in turn when
    // empty.
    std::vector<int64_t> order;
    // Hand the photos to the handle (StitchSetImages) at once; the reports are then cleared.
    bool load = true;
    // Run asks for the overlap rectangles and seam paths too, not only the result and crop.
    bool exports = true;
};

class StitchRig {
  public:
    StitchRig(const std::vector<Photo>& photos, const RigSetup& setup);
    ~StitchRig();
    StitchRig(const StitchRig&) = delete;
    StitchRig& operator=(const StitchRig&) = delete;

    // StitchSetImages with the photos in their order.
    int64_t Load();
    // Load, then StitchArrange from cols x rows (kept in cols and rows) as the program's
    // bridge does; the engine's code.
    int64_t Arrange(int64_t startCols, int64_t startRows);
    // StitchRun on cols x rows (kept in cols and rows) with every output slot of the rig and
    // the photo order in namesInOut when given; the engine's code.
    int64_t Run(int64_t cols, int64_t rows, uint64_t background = 0,
                StitchName* namesInOut = nullptr);
    // StitchDestroy now, so that what the host still holds can be counted.
    void Destroy();

    // Lays the loaded photos out as gridCols x gridRows without arranging them.
    void SetGrid(int64_t gridCols, int64_t gridRows) {
        handle->grid.cols = gridCols;
        handle->grid.rows = gridRows;
        handle->grid.count = gridCols * gridRows;
    }
    // The name of photo i (its index among the photos, not its place in the order).
    std::string Name(int64_t i) const;
    stitch::CStitchElement& At(int64_t col, int64_t row) {
        return handle->grid.elements[handle->grid.cols * row + col];
    }

    EngineHost host;
    NameTable names;  // in the order handed over
    std::vector<tagPOINT> sizes;
    StitchHandle handle = nullptr;
    // StitchSetImages's code (kStitchInvalid until the photos were handed over).
    int64_t loaded = kStitchInvalid;

    int64_t cols = 0, rows = 0;
    DIB* result = nullptr;
    tagRECT* overlaps = nullptr;
    int64_t overlapCount = 0;
    uint16_t** seams = nullptr;
    int64_t seamCount = 0;
    tagRECT crop{};

  private:
    std::string m_prefix;
    bool m_exports = true;
};

}  // namespace testhost

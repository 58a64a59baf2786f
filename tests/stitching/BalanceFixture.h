// Photos of one textured scene loaded into a handle, for the exposure and colour stages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Photo.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"

using namespace stitch;

namespace balance {

// Squeezes a picture into [low, low + span * 255] so that offsets and gains do not clip.
inline testhost::Photo Squeezed(testhost::Photo photo, int low, double span) {
    for (uint8_t& b : photo.bgr) b = static_cast<uint8_t>(low + static_cast<int>(b * span));
    return photo;
}

// A picture of one grey level per side: left of `split` grey `left`, from it on `right`.
inline testhost::Photo Halves(int64_t w, int64_t h, int64_t split, uint8_t left, uint8_t right) {
    testhost::Photo p(w, h);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* px = p.At(x, y);
            px[0] = px[1] = px[2] = x < split ? left : right;
        }
    }
    return p;
}

// A handle of the given style whose photos are loaded (pyramids built) through a test host.
class LoadedSet : public testhost::StitchRig {
  public:
    LoadedSet(int style, const std::vector<testhost::Photo>& photos)
        : StitchRig(photos, testhost::RigSetup(style).Prefix("/views/v")) {}

    bool Ok() const { return loaded == kStitchOk; }
    CStitchOptions* Handle() { return handle; }
    testhost::EngineHost& Host() { return host; }
};

}  // namespace balance

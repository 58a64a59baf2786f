// The scene the benches photograph, the same in every one of them so that their figures and
// files compare: a textured cylinder round a camera whose focal length is 0.9 of its width.
#pragma once

#include <cmath>
#include <cstdint>

#include "SyntheticScene.h"

class BenchScene {
  public:
    BenchScene(int64_t width, int64_t height)
        : focal_(static_cast<double>(width) * 0.9),
          scene_(testhost::SceneShape::Cylinder, 2008, focal_) {
        camera_.focal = focal_;
        camera_.width = width;
        camera_.height = height;
    }

    const testhost::SceneCamera& camera() const { return camera_; }

    // The turn from one view of a row to the next, two thirds of the field across `side`
    // pixels, as a hand would turn.
    double rowStep(double side) const { return 2.0 / 3.0 * 2.0 * std::atan(side / 2.0 / focal_); }

    // The view turned right by `angle` from the first.
    testhost::Photo turnedRight(double angle) const {
        return scene_.Render(testhost::TurnedRight(camera_, angle));
    }
    testhost::Photo render(const testhost::SceneCamera& view) const { return scene_.Render(view); }

  private:
    double focal_;
    testhost::SyntheticScene scene_;
    testhost::SceneCamera camera_;
};

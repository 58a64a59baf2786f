// Views of a scene of sharp-edged shapes around the camera at known rotations and focal length, so
// that registration results can be checked against the truth.
#pragma once

#include <array>
#include <cstdint>

#include "Photo.h"
#include "SyntheticScene.h"

namespace testhost {

// Camera turned by pan about the vertical (y) axis, then tilt about x and roll about the
// viewing axis; angles in radians.
Matrix3 CameraRotation(double pan, double tilt, double roll);

class ShapeScene {
  public:
    // The scene is a picture of sharp-edged shapes wrapped around the camera.
    explicit ShapeScene(uint32_t seed);

    // A w x h view with focal length f (pixels) whose camera rotation maps its rays into the
    // scene. Rows are returned top-down, as a host delivers photos; the engine's stored row
    // y is row h - 1 - y.
    Photo Render(const Matrix3& rotation, double focal, int64_t w, int64_t h) const;

  private:
    Photo m_texture;
    double m_pixelsPerRadian;
};

// Where a stored-row point (x, y) of photo B lands in photo A, both w x h at a pyramid level
// with scale 2^level, for cameras rA, rB and full-resolution focal f and sizes.
bool TrueProjection(const Matrix3& rA, const Matrix3& rB, double focal, int64_t fullW,
                    int64_t fullH, int level, double x, double y, double* outX, double* outY);

}  // namespace testhost

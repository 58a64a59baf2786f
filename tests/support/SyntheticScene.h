// A textured scene seen by cameras of known rotation, focal length and size: ground truth
// for registration tests. Cameras follow the engine's model: the pixel (x, y), y counted as
// stored rows from the bottom row, has the viewing ray (x - cx, y - cy, -f) with
// cx = (width - 1) / 2 and cy = (height - 1) / 2; the camera's rotation maps its rays into
// the world frame, whose y axis is the vertical.
#pragma once

#include <array>
#include <cstdint>

#include "Photo.h"
#include "StitchEngine.h"

namespace testhost {

using Matrix3 = std::array<double, 9>;  // row-major

Matrix3 Identity3();
Matrix3 RotationAboutX(double angle);
Matrix3 RotationAboutY(double angle);
Matrix3 RotationAboutZ(double angle);
Matrix3 Multiply3(const Matrix3& a, const Matrix3& b);
Matrix3 Transpose3(const Matrix3& a);

struct SceneCamera {
    Matrix3 rotation = Identity3();
    double focal = 400.0;
    int64_t width = 320;
    int64_t height = 240;
    // The camera's position across the plane (plane scenes only), in texels.
    double shiftX = 0.0;
    double shiftY = 0.0;
};

// A camera turned from `base` by `angle` about the vertical: positive angles look right.
SceneCamera TurnedRight(const SceneCamera& base, double angle);

// A well-mixed hash of the lattice cell (i, j) in 0..1, one pattern a salt.
double LatticeHash(int64_t i, int64_t j, uint64_t salt);

// The camera's view, 2 x 2 supersampled, as a top-down photo, of a scene that colours
// world rays: colour(const double ray[3], uint8_t bgr[3]).
template <class ColourFn>
Photo RenderRays(const SceneCamera& camera, ColourFn&& colour) {
    Photo photo(camera.width, camera.height);
    const double cx = (camera.width - 1) * 0.5, cy = (camera.height - 1) * 0.5;
    const Matrix3& r = camera.rotation;
    for (int64_t row = 0; row < camera.height; ++row) {
        const int64_t stored = camera.height - 1 - row;
        for (int64_t x = 0; x < camera.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (const double oy : {-0.25, 0.25}) {
                for (const double ox : {-0.25, 0.25}) {
                    const double d[3] = {x + ox - cx, stored + oy - cy, -camera.focal};
                    const double w[3] = {r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                                         r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                                         r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
                    uint8_t bgr[3];
                    colour(w, bgr);
                    for (int c = 0; c < 3; ++c) sum[c] += bgr[c];
                }
            }
            uint8_t* p = photo.At(x, row);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((sum[c] + 2) / 4);
        }
    }
    return photo;
}

enum class SceneShape {
    // Texture on a cylinder around the cameras: every rotation sees something.
    Cylinder,
    // Texture on the plane z = -texelsPerRadian: cameras may also move across it.
    Plane,
};

class SyntheticScene {
  public:
    // texelsPerRadian sets how fine the texture looks: about one texel per pixel for a
    // camera of that focal length.
    SyntheticScene(SceneShape shape, uint32_t seed, double texelsPerRadian = 400.0);

    // The colour seen along a world ray from the camera's position.
    void Colour(const double ray[3], const SceneCamera& camera, uint8_t bgr[3]) const;
    // The camera's view, 2 x 2 supersampled, as a top-down photo (its bottom row is stored
    // row 0 once turned into an engine bitmap with PhotoToDib).
    Photo Render(const SceneCamera& camera) const;
    // Where the pixel (x, y) of `from` shows up in `to` (engine coordinates, not rounded):
    // the same scene point, also for cameras moved across a plane; false when it lies at
    // or behind `to` or, for a plane, the pixel sees no plane.
    bool Project(const SceneCamera& from, const SceneCamera& to, double x, double y, double* outX,
                 double* outY) const;

  private:
    double Texture(double s, double t, int channel) const;

    SceneShape m_shape;
    uint32_t m_seed;
    double m_texels;
};

// The pair transform of the engine between a camera A and its neighbour B: the rotation
// that maps B's rays into A's frame.
Matrix3 PairRotation(const SceneCamera& a, const SceneCamera& b);
// Where the pixel (x, y) of `from` appears in `to` (engine coordinates, not rounded); false
// when it lies at or behind `to`. Rotation only: both cameras at the same place.
bool ProjectBetween(const SceneCamera& from, const SceneCamera& to, double x, double y,
                    double* outX, double* outY);

}  // namespace testhost

/*
 * Computes a repeatable textured scene and the geometry between its cameras, so that rendered
 * views can be compared with known pixel positions. Render sends a camera's rays through Colour,
 * which turns each into coordinates on a cylinder or plane and looks up a texture made of hashed
 * flat cells and smooth noise. Project and ProjectBetween follow the same camera model from pixel
 * to pixel without touching the texture. A scene holds just its shape, seed and scale, so equal
 * inputs give equal pictures.
 */
#include "SyntheticScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace stitch;

namespace testhost {

namespace {

constexpr double kPi = std::numbers::pi;

// Smooth noise in 0..1 with features about `cell` texels apart.
double ValueNoise(double s, double t, double cell, uint64_t salt) {
    // The floor picks the lattice cell and the remainder the place inside it; the four corner
    // hashes are blended along s, then along t. With cell 31, s = 46.5 gives u = 1.5, so columns 1
    // and 2 weigh one half each.
    const double u = s / cell, v = t / cell;
    const double fu = std::floor(u), fv = std::floor(v);
    const int64_t i = static_cast<int64_t>(fu), j = static_cast<int64_t>(fv);
    // The slope is zero at 0 and 1, so neighbouring cells join without a crease.
    auto smooth = [](double a) { return a * a * (3.0 - 2.0 * a); };
    const double a = smooth(u - fu), b = smooth(v - fv);
    const double top = LatticeHash(i, j, salt) * (1 - a) + LatticeHash(i + 1, j, salt) * a;
    const double bottom =
        LatticeHash(i, j + 1, salt) * (1 - a) + LatticeHash(i + 1, j + 1, salt) * a;
    return top * (1 - b) + bottom * b;
}

}  // namespace

// Unsigned arithmetic wraps, so negative cells hash as well as positive ones. The low 32 bits are
// divided by 2^32, so the result can be 0 but stays below 1.
double LatticeHash(int64_t i, int64_t j, uint64_t salt) {
    uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4FULL + salt * 0x165667B19E3779F9ULL;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFFFFULL) / 4294967296.0;
}

Matrix3 Identity3() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Matrix3 RotationAboutX(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}

Matrix3 RotationAboutY(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

Matrix3 RotationAboutZ(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

Matrix3 Multiply3(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
        }
    }
    return r;
}

// For a rotation the transpose is also the inverse, which PairRotation relies on.
Matrix3 Transpose3(const Matrix3& a) {
    return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

// The turn is multiplied on the right, so it acts on the camera's rays before base.rotation does.
SceneCamera TurnedRight(const SceneCamera& base, double angle) {
    SceneCamera c = base;
    // Looking along -z, a turn towards +x is a negative turn about y.
    c.rotation = Multiply3(base.rotation, RotationAboutY(-angle));
    return c;
}

SyntheticScene::SyntheticScene(SceneShape shape, uint32_t seed, double texelsPerRadian)
    : m_shape(shape), m_seed(seed), m_texels(texelsPerRadian) {}

double SyntheticScene::Texture(double s, double t, int channel) const {
    // Spacing seeds by 4 keeps the three channels of neighbouring seeds apart: seed 1 uses salts 4
    // to 6, seed 2 uses 8 to 10.
    const uint64_t salt = static_cast<uint64_t>(m_seed) * 4 + static_cast<uint64_t>(channel);
    // Flat cells of 7 texels give sharp corners; the smooth part keeps cells apart.
    const double cell = LatticeHash(static_cast<int64_t>(std::floor(s / 7.0)),
                                    static_cast<int64_t>(std::floor(t / 7.0)), salt + 101);
    // Both noise terms lie in 0..1, so v stays within 30 and 230 and the clamp matters only if
    // these weights change.
    const double v = 30.0 + 110.0 * cell + 90.0 * ValueNoise(s, t, 31.0, salt);
    return std::clamp(v, 0.0, 255.0);
}

void SyntheticScene::Colour(const double ray[3], const SceneCamera& camera, uint8_t bgr[3]) const {
    double s, t;
    if (m_shape == SceneShape::Cylinder) {
        // A ray straight up or down never meets the cylinder and has no angle around it, so it is
        // black.
        const double across = std::hypot(ray[0], ray[2]);
        if (across == 0.0) {
            bgr[0] = bgr[1] = bgr[2] = 0;
            return;
        }
        // Straight ahead along -z is angle 0. At 400 texels per radian, a level ray along +x gives
        // s of about 628 before the shift below.
        s = std::atan2(ray[0], -ray[2]) * m_texels;
        t = ray[1] / across * m_texels;
        // Keep the seam behind the cameras out of the lattice's way.
        s += kPi * m_texels;
    } else {
        // The negated comparison also catches NaN, besides rays that run along the plane or away
        // from it.
        if (!(ray[2] < 0.0)) {
            bgr[0] = bgr[1] = bgr[2] = 0;
            return;
        }
        // Stretches the ray until its z reaches the plane: with m_texels 400, the ray (100, 0,
        // -200) gives lambda 2 and s = shiftX + 200.
        const double lambda = -m_texels / ray[2];
        s = camera.shiftX + lambda * ray[0];
        t = camera.shiftY + lambda * ray[1];
    }
    for (int c = 0; c < 3; ++c) bgr[c] = static_cast<uint8_t>(std::lround(Texture(s, t, c)));
}

Photo SyntheticScene::Render(const SceneCamera& camera) const {
    return RenderRays(camera,
                      [&](const double ray[3], uint8_t bgr[3]) { Colour(ray, camera, bgr); });
}

bool SyntheticScene::Project(const SceneCamera& from, const SceneCamera& to, double x, double y,
                             double* outX, double* outY) const {
    // Colour ignores the shifts on a cylinder, so rotation alone decides here too.
    if (m_shape == SceneShape::Cylinder) return ProjectBetween(from, to, x, y, outX, outY);
    const Matrix3& r = from.rotation;
    const double d[3] = {x - (from.width - 1) * 0.5, y - (from.height - 1) * 0.5, -from.focal};
    const double w[3] = {r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                         r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                         r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
    // On this and the later false return, outX and outY are left unwritten.
    if (!(w[2] < 0.0)) return false;
    const double lambda = -m_texels / w[2];
    // The scene point relative to `to`, then in its camera frame.
    const double v[3] = {from.shiftX + lambda * w[0] - to.shiftX,
                         from.shiftY + lambda * w[1] - to.shiftY, -m_texels};
    const Matrix3& q = to.rotation;
    // Reading q by columns applies its transpose, which takes world vectors back into the frame of
    // `to`.
    const double c[3] = {q[0] * v[0] + q[3] * v[1] + q[6] * v[2],
                         q[1] * v[0] + q[4] * v[1] + q[7] * v[2],
                         q[2] * v[0] + q[5] * v[1] + q[8] * v[2]};
    if (!(c[2] < 0.0)) return false;
    *outX = (to.width - 1) * 0.5 - to.focal * c[0] / c[2];
    *outY = (to.height - 1) * 0.5 - to.focal * c[1] / c[2];
    // The image bounds are not tested, so the position may lie outside the picture of `to`.
    return true;
}

Matrix3 PairRotation(const SceneCamera& a, const SceneCamera& b) {
    return Multiply3(Transpose3(a.rotation), b.rotation);
}

bool ProjectBetween(const SceneCamera& from, const SceneCamera& to, double x, double y,
                    double* outX, double* outY) {
    // The arguments are swapped because r must carry rays of `from` into the frame of `to`. For
    // two equal cameras r is the identity and the pixel maps to itself.
    const Matrix3 r = PairRotation(to, from);
    const double d[3] = {x - (from.width - 1) * 0.5, y - (from.height - 1) * 0.5, -from.focal};
    const double p[3] = {r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                         r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                         r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
    if (!(p[2] < 0.0)) return false;
    *outX = (to.width - 1) * 0.5 - to.focal * p[0] / p[2];
    *outY = (to.height - 1) * 0.5 - to.focal * p[1] / p[2];
    return true;
}

}  // namespace testhost

/*
 * Renders views of random shapes wrapped around the camera and computes where a point of one view
 * falls in another. CameraRotation supplies matrices that take camera rays into the scene, and
 * both Render and TrueProjection use them with the same convention: the camera looks along -z and
 * y counts stored rows. The scene has directions but no depth, so two views differ by rotation
 * alone and TrueProjection can be exact.
 */
#include "ShapeScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace stitch;

namespace testhost {

namespace {

constexpr double kPi = std::numbers::pi;

Photo ShapesTexture(int64_t w, int64_t h, uint32_t seed) {
    Photo p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (uint8_t& v : p.bgr) v = 128;
    // One shape per 90 pixels, 14000 for the 1800 x 700 texture; later shapes paint over earlier
    // ones.
    const int64_t count = w * h / 90;
    for (int64_t i = 0; i < count; ++i) {
        const double cx = u(rng) * w, cy = u(rng) * h, r = 2.0 + u(rng) * 7.0;
        const uint8_t col[3] = {static_cast<uint8_t>(u(rng) * 255),
                                static_cast<uint8_t>(u(rng) * 255),
                                static_cast<uint8_t>(u(rng) * 255)};
        const bool disc = u(rng) < 0.5;
        for (int64_t y = std::max<int64_t>(0, static_cast<int64_t>(cy - r));
             y < std::min<int64_t>(h, static_cast<int64_t>(cy + r + 1)); ++y) {
            for (int64_t x = std::max<int64_t>(0, static_cast<int64_t>(cx - r));
                 x < std::min<int64_t>(w, static_cast<int64_t>(cx + r + 1)); ++x) {
                // The loops cover the bounding square, so skipping the corners makes a disc and
                // skipping nothing leaves a square.
                if (disc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
                for (int c = 0; c < 3; ++c) p.At(x, y)[c] = col[c];
            }
        }
    }
    return p;
}

}  // namespace

Matrix3 CameraRotation(double pan, double tilt, double roll) {
    const Matrix3 yaw{std::cos(pan), 0, -std::sin(pan), 0, 1, 0, std::sin(pan), 0, std::cos(pan)};
    const Matrix3 pitch{
        1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt)};
    const Matrix3 turn{
        std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
    // A ray is rolled first, then tilted, then panned. Positive pan turns the forward ray (0, 0,
    // -1) towards +x, and positive tilt turns it towards +y.
    return Multiply3(Multiply3(yaw, pitch), turn);
}

// The 1800 columns span exactly one full turn, about 286.5 texels per radian, so longitude wraps
// without a gap. Changing the width means changing both numbers.
ShapeScene::ShapeScene(uint32_t seed)
    : m_texture(ShapesTexture(1800, 700, seed)), m_pixelsPerRadian(1800 / (2 * kPi)) {}

Photo ShapeScene::Render(const Matrix3& rot, double focal, int64_t w, int64_t h) const {
    Photo out(w, h);
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    const int64_t tw = m_texture.width, th = m_texture.height;
    // Four samples per pixel soften the shapes' edges like a lens would.
    const double offsets[2] = {-0.25, 0.25};
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            double acc[3] = {0, 0, 0};
            for (const double oy : offsets) {
                for (const double ox : offsets) {
                    // Pixel centres lie on whole coordinates, so the four samples sit a quarter
                    // pixel to either side.
                    const double rx = x + ox - cx, ry = y + oy - cy, rz = -focal;
                    const double X = rot[0] * rx + rot[1] * ry + rot[2] * rz;
                    const double Y = rot[3] * rx + rot[4] * ry + rot[5] * rz;
                    const double Z = rot[6] * rx + rot[7] * ry + rot[8] * rz;
                    const double lon = std::atan2(X, -Z);
                    const double lat = std::atan2(Y, std::hypot(X, Z));
                    // The remainder keeps the sign of a negative longitude: column -1 gives -1,
                    // which the next step turns into 1799.
                    int64_t u = static_cast<int64_t>(std::floor(lon * m_pixelsPerRadian)) % tw;
                    if (u < 0) u += tw;
                    // Latitude does not wrap. The 700 rows reach about 1.22 radians up and down,
                    // and steeper rays repeat the edge row.
                    const int64_t v = std::clamp<int64_t>(
                        static_cast<int64_t>(std::floor(lat * m_pixelsPerRadian)) + th / 2, 0,
                        th - 1);
                    for (int c = 0; c < 3; ++c) acc[c] += m_texture.At(u, v)[c];
                }
            }
            uint8_t* px = out.At(x, h - 1 - y);  // stored row y is top-down row h - 1 - y
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::lround(acc[c] / 4));
        }
    }
    return out;
}

bool TrueProjection(const Matrix3& rA, const Matrix3& rB, double focal, int64_t fullW,
                    int64_t fullH, int level, double x, double y, double* outX, double* outY) {
    const double s = static_cast<double>(int64_t{1} << level);
    const double f = focal / s;
    // The full-size centre is divided by the scale, not recomputed from the reduced size: for
    // fullW = 400 at level 2 it is 199.5 / 4 = 49.875.
    const double cx = (fullW - 1) * 0.5 / s, cy = (fullH - 1) * 0.5 / s;
    // rB takes B's ray into the scene, and the transpose of rA, which is its inverse, brings it
    // into A's frame. Equal rotations give the identity, so a point maps to itself.
    const Matrix3 m = Multiply3(Transpose3(rA), rB);
    const double u = x - cx, v = y - cy;
    const double X = m[0] * u + m[1] * v - m[2] * f;
    const double Y = m[3] * u + m[4] * v - m[5] * f;
    const double Z = m[6] * u + m[7] * v - m[8] * f;
    // A ray that does not point forward in A has no image there; the outputs are then left
    // untouched. The negated test also rejects NaN. A true result does not mean the point lies
    // within A's borders.
    if (!(Z < 0.0)) return false;
    *outX = X / Z * -f + cx;
    *outY = Y / Z * -f + cy;
    return true;
}

}  // namespace testhost

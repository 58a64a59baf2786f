/*
 * Holds the view direction and opening as three angles and turns them into a matrix for drawing.
 * Dragging, zooming and the timed turn all go through the setters, which wrap the yaw or call
 * clamp(). The limits depend on the ring's height, the viewport's shape and the current opening,
 * so a change to any of these clamps again.
 */
#include "PanoramicCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

double Wrap(double degrees) {
    double d = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input: -10 stays -10 and becomes 350 here.
    if (d < 0.0) d += 360.0;
    return d;
}

}  // namespace

void PanoramicCamera::setRing(double halfHeight, bool keepView) {
    // The lower bound keeps centre() from dividing by zero.
    halfHeight_ = std::max(halfHeight, 1e-6);
    if (!keepView) {
        yaw_ = 180.0;
        pitch_ = 0.0;
        fov_ = maxFov();
    }
    clamp();
}

void PanoramicCamera::setViewport(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    clamp();
}

double PanoramicCamera::minFov() const {
    return kMinFov;
}

double PanoramicCamera::maxFov() const {
    // The ring's whole height, seen from its centre.
    const double ring = 2.0 * std::atan(halfHeight_) * kDegrees;
    // The vertical fov whose horizontal one is the widest allowed at this aspect.
    const double wide =
        2.0 * std::atan(std::tan(kMaxHorizontalFov / 2.0 / kDegrees) / aspect()) * kDegrees;
    // With a half height of 1.57 and a 16:9 view, the ring allows about 115 degrees and the
    // horizontal limit about 67.7, so 67.7 wins. The outer max keeps the range valid for clamp()
    // on a very flat ring.
    return std::max(kMinFov, std::min({ring, kMaxFov, wide}));
}

double PanoramicCamera::maxPitch() const {
    // Half height 0.5 reaches 26.6 degrees up; a 40 degree opening leaves 6.6 of tilt. At the
    // ring's full opening none is left.
    return std::max(0.0, std::atan(halfHeight_) * kDegrees - fov_ / 2.0);
}

void PanoramicCamera::setYaw(double degrees) {
    yaw_ = Wrap(degrees);
}

void PanoramicCamera::setPitch(double degrees) {
    pitch_ = degrees;
    clamp();
}

void PanoramicCamera::setFov(double degrees) {
    fov_ = degrees;
    clamp();
}

void PanoramicCamera::clamp() {
    if (!std::isfinite(fov_)) fov_ = maxFov();
    // The opening is settled before the pitch, because maxPitch() reads it.
    fov_ = std::clamp(fov_, minFov(), maxFov());
    if (!std::isfinite(pitch_)) pitch_ = 0.0;
    pitch_ = std::clamp(pitch_, -maxPitch(), maxPitch());
    if (!std::isfinite(yaw_)) yaw_ = 180.0;
    yaw_ = Wrap(yaw_);
}

void PanoramicCamera::advance(double dt) {
    // Written as a negation so that NaN is rejected too.
    if (!(dt > 0.0)) return;
    // A stalled frame (a busy machine) resumes where it was instead of jumping ahead.
    setYaw(yaw_ + kTurnSpeed * std::min(dt, 0.1));
}

void PanoramicCamera::drag(double dx, double dy) {
    // A 60 degree opening over 600 pixels gives 0.1 degree per pixel, so dragging 50 pixels right
    // lowers the yaw by 5.
    const double perPixel = fov_ / height_;
    setYaw(yaw_ - dx * perPixel);
    setPitch(pitch_ + dy * perPixel);
}

void PanoramicCamera::zoomSteps(double notches) {
    setFov(fov_ / std::pow(kZoomStep, notches));
}

QMatrix4x4 PanoramicCamera::viewProjection() const {
    QMatrix4x4 m;
    m.perspective(static_cast<float>(fov_), static_cast<float>(aspect()), 0.05f, 10.0f);
    // Looking along (sin yaw, 0, -cos yaw), lifted by pitch.
    m.rotate(static_cast<float>(-pitch_), 1.0f, 0.0f, 0.0f);
    // Each rotate multiplies on the right, so vertices are turned by yaw first and tilted
    // afterwards.
    m.rotate(static_cast<float>(yaw_), 0.0f, 1.0f, 0.0f);
    return m;
}

QPointF PanoramicCamera::centre() const {
    const double ringHeight = 2.0 * halfHeight_;
    const double y = std::tan(pitch_ / kDegrees);  // at radius 1
    return {yaw_ / 360.0, (halfHeight_ - y) / ringHeight};
}

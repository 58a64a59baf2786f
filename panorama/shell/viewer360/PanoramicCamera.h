// The camera at the ring's centre: where it looks (yaw round the ring, pitch up and down), how
// wide (the vertical field of view) and how it turns while playing. Everything the user does
// to the view ends here, clamped so that the picture always fills the view where it can: the
// view never looks past the ring's top or bottom edge, and never opens wider than the ring is
// high (nor than a wide-angle lens, for a tall picture).
#pragma once

#include <QMatrix4x4>

class PanoramicCamera {
  public:
    // Degrees a second while playing: a turn takes 72 seconds.
    static constexpr double kTurnSpeed = 5.0;
    static constexpr double kMinFov = 10.0;
    static constexpr double kMaxFov = 70.0;
    // Past this, the view's corners stretch too much.
    static constexpr double kMaxHorizontalFov = 100.0;
    // Steps of the arrow keys and the wheel.
    static constexpr double kKeyTurn = 5.0;
    static constexpr double kKeyTilt = 3.0;
    static constexpr double kZoomStep = 1.15;  // per wheel notch (120 eighths of a degree)

    // The ring's half height at radius 1 (PanoramicCylinder::halfHeight); the view opens as
    // wide as the limits allow, level, looking at the middle of the picture, unless `keepView`
    // (the same picture again): then it stays where it was, within the new limits.
    void setRing(double halfHeight, bool keepView = false);
    // The composition's size in pixels.
    void setViewport(int width, int height);

    double yaw() const { return yaw_; }      // 0..360; 180 looks at the picture's middle column
    double pitch() const { return pitch_; }  // degrees, up positive
    double fov() const { return fov_; }      // vertical, degrees
    double minFov() const;
    double maxFov() const;
    double maxPitch() const;  // for the present fov
    double aspect() const { return height_ > 0 ? static_cast<double>(width_) / height_ : 1.0; }

    void setYaw(double degrees);
    void setPitch(double degrees);
    void setFov(double degrees);

    // Turns by the time passed while playing (dt seconds, negative or stalled times limited).
    void advance(double dt);
    // A drag of (dx, dy) pixels: the picture follows the pointer.
    void drag(double dx, double dy);
    // Wheel notches (positive zooms in).
    void zoomSteps(double notches);

    // Camera and projection together, for the ring's coordinates.
    QMatrix4x4 viewProjection() const;
    // The ring's point at the middle of the view: (column, row) in picture fractions 0..1
    // (row 0 at the top, outside 0..1 when the view looks past an edge).
    QPointF centre() const;

  private:
    void clamp();

    double halfHeight_ = 0.5;
    int width_ = 1;
    int height_ = 1;
    double yaw_ = 180.0;
    double pitch_ = 0.0;
    double fov_ = kMaxFov;
};

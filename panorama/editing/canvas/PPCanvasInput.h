// The canvas view's keyboard and wheel input as plain classes: which command a key is, the
// arrow keys held and the distance they scroll, and wheel deltas added up into whole steps.
#pragma once

#include <Qt>
#include <cstdint>

class QKeyEvent;

// What a key press does on the canvas.
enum class PPCanvasKey {
    None,     // taken, nothing happens
    ZoomIn,   // Command-plus (also Command-=, QKeySequence::ZoomIn)
    ZoomOut,  // Command-minus (QKeySequence::ZoomOut)
    PassOn,   // Escape: for the parent
    Left,
    Right,
    Up,
    Down,
};

namespace PPCanvasKeys {
// By Qt key and modifiers; `zoomIn`/`zoomOut` tell whether the event matches the platform's
// QKeySequence::ZoomIn/ZoomOut (which may be bound to other keys on some desktops).
PPCanvasKey classify(int key, Qt::KeyboardModifiers modifiers, bool zoomIn = false,
                     bool zoomOut = false);
PPCanvasKey classify(const QKeyEvent* event);
bool isArrow(PPCanvasKey key);
}  // namespace PPCanvasKeys

// The arrows held and the scroll they make: 1,500 points a second, measured between ticks on
// the monotonic clock (seconds), the fraction of each tick dropped.
class PPArrowScroll {
  public:
    static constexpr double kPointsPerSecond = 1500.0;

    // Press (true) or release of an arrow; other keys are ignored.
    void setKey(PPCanvasKey key, bool down);
    bool anyHeld() const { return left_ || right_ || up_ || down_; }
    // Focus lost: nothing is held any more.
    void releaseAll() { left_ = right_ = up_ = down_ = false; }

    // The scrolling starts at `now`.
    void start(double now) { prev_ = now; }
    struct Step {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
    };
    // One tick at `now`: the offset change of the held arrows (a pair held both ways cancels).
    Step tick(double now);

  private:
    bool left_ = false;
    bool right_ = false;
    bool up_ = false;
    bool down_ = false;
    double prev_ = 0.0;
};

// Wheel deltas in eighths of a degree, added up: one step per 120 units, the rest kept for the
// next event (touchpads send many small deltas).
class PPWheelSteps {
  public:
    static constexpr int kUnitsPerStep = 120;
    // The whole steps the delta completes: positive away from the user (zoom in).
    int add(int angleDeltaY);
    void reset() { pending_ = 0; }
    int pending() const { return pending_; }

  private:
    int pending_ = 0;
};

// Which click of a sequence a button press is: 2 when it follows a first click within the
// double-click time and distance. The view decides at the press, so the second press of a
// double click reaches the tool as a double click only (Qt 6 also sends it as a press).
class PPClickCount {
  public:
    int press(std::uint64_t timestampMs, double x, double y, int intervalMs, int distance);

  private:
    bool havePrevious_ = false;
    int previousCount_ = 0;
    std::uint64_t previousTime_ = 0;
    double previousX_ = 0.0;
    double previousY_ = 0.0;
};

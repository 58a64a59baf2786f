/*
 * Turns raw key, wheel and mouse input into the steps the canvas acts on. classify names a key
 * press, PPArrowScroll remembers which arrows are held and turns elapsed time into a scroll step,
 * PPWheelSteps gathers small wheel movements into whole steps, and PPClickCount tells single from
 * double clicks. The last three keep state between calls, so each needs its events in order.
 */
#include "PPCanvasInput.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <cmath>

#include "Keys.h"

namespace PPCanvasKeys {

PPCanvasKey classify(int key, Qt::KeyboardModifiers modifiers, bool zoomIn, bool zoomOut) {
    // Qt's standard zoom shortcuts win over the key codes below, which catch Command with the
    // equal or minus key where Qt reports no match.
    if (zoomIn) return PPCanvasKey::ZoomIn;
    if (zoomOut) return PPCanvasKey::ZoomOut;
    const bool command = modifiers.testFlag(platform::Keys::command());
    switch (platform::Keys::fromQt(key)) {
        case platform::keycode::kEqual:
            return command ? PPCanvasKey::ZoomIn : PPCanvasKey::None;
        case platform::keycode::kMinus:
            return command ? PPCanvasKey::ZoomOut : PPCanvasKey::None;
        case platform::keycode::kEscape:
            return PPCanvasKey::PassOn;
        case platform::keycode::kLeftArrow:
            return PPCanvasKey::Left;
        case platform::keycode::kRightArrow:
            return PPCanvasKey::Right;
        case platform::keycode::kDownArrow:
            return PPCanvasKey::Down;
        case platform::keycode::kUpArrow:
            return PPCanvasKey::Up;
        default:
            return PPCanvasKey::None;
    }
}

PPCanvasKey classify(const QKeyEvent* event) {
    return classify(event->key(), event->modifiers(), event->matches(QKeySequence::ZoomIn),
                    event->matches(QKeySequence::ZoomOut));
}

bool isArrow(PPCanvasKey key) {
    return key == PPCanvasKey::Left || key == PPCanvasKey::Right || key == PPCanvasKey::Up ||
           key == PPCanvasKey::Down;
}

}  // namespace PPCanvasKeys

// Each arrow has its own flag, so releasing one leaves the others scrolling.
void PPArrowScroll::setKey(PPCanvasKey key, bool down) {
    switch (key) {
        case PPCanvasKey::Left:
            left_ = down;
            break;
        case PPCanvasKey::Right:
            right_ = down;
            break;
        case PPCanvasKey::Up:
            up_ = down;
            break;
        case PPCanvasKey::Down:
            down_ = down;
            break;
        default:
            break;
    }
}

PPArrowScroll::Step PPArrowScroll::tick(double now) {
    // A clock that stands still or runs back gives no movement.
    const double elapsed = now > prev_ ? now - prev_ : 0.0;
    const auto d = static_cast<std::int32_t>(std::trunc(elapsed * kPointsPerSecond));
    // Moves on even when no arrow is held, so idle time between ticks is not added to a later
    // step.
    prev_ = now;
    Step s;
    // Opposite arrows held together cancel out, and two neighbours scroll diagonally.
    if (left_) s.dx -= d;
    if (right_) s.dx += d;
    if (up_) s.dy -= d;
    if (down_) s.dy += d;
    return s;
}

int PPWheelSteps::add(int angleDeltaY) {
    pending_ += angleDeltaY;
    // Division truncates toward zero, so the remainder keeps its sign and works both ways. Were a
    // step 100 units, 60 and 60 would give 0, then 1 with 20 left over, and -30 would then give 0
    // and leave -10.
    const int steps = pending_ / kUnitsPerStep;
    pending_ -= steps * kUnitsPerStep;
    return steps;
}

int PPClickCount::press(std::uint64_t timestampMs, double x, double y, int intervalMs,
                        int distance) {
    // The order of the times is tested before the unsigned subtraction, which would wrap to a huge
    // value. The distance applies to each axis separately, limits included.
    const bool second = havePrevious_ && previousCount_ == 1 && timestampMs >= previousTime_ &&
                        timestampMs - previousTime_ <= static_cast<std::uint64_t>(intervalMs) &&
                        std::abs(x - previousX_) <= distance &&
                        std::abs(y - previousY_) <= distance;
    // A double click does not start another: with a 500 ms interval, presses in one place at 0,
    // 200, 400 and 600 ms count 1, 2, 1, 2.
    previousCount_ = second ? 2 : 1;
    havePrevious_ = true;
    previousTime_ = timestampMs;
    previousX_ = x;
    previousY_ = y;
    return previousCount_;
}

/*
 * Translates between platform key codes and Qt keys by searching one small table in either
 * direction, and reads key events through it. Several codes have two rows, so going to Qt and back
 * keeps the code, but a shifted twin comes back as its plain key.
 */
#include "Keys.h"

#include <QKeyEvent>
#include <array>

namespace platform {

namespace {

struct KeyRow {
    int code;
    int qtKey;
};

// The one table. A code may appear twice (shifted twins); toQt takes the first row.
constexpr std::array<KeyRow, 20> kTable = {{
    {keycode::kEqual, Qt::Key_Equal},       {keycode::kEqual, Qt::Key_Plus},
    {keycode::kMinus, Qt::Key_Minus},       {keycode::kMinus, Qt::Key_Underscore},
    {keycode::kReturn, Qt::Key_Return},     {keycode::kTab, Qt::Key_Tab},
    {keycode::kTab, Qt::Key_Backtab},       {keycode::kSpace, Qt::Key_Space},
    {keycode::kDelete, Qt::Key_Backspace},  {keycode::kEscape, Qt::Key_Escape},
    {keycode::kKeypadEnter, Qt::Key_Enter}, {keycode::kHome, Qt::Key_Home},
    {keycode::kPageUp, Qt::Key_PageUp},     {keycode::kForwardDelete, Qt::Key_Delete},
    {keycode::kEnd, Qt::Key_End},           {keycode::kPageDown, Qt::Key_PageDown},
    {keycode::kLeftArrow, Qt::Key_Left},    {keycode::kRightArrow, Qt::Key_Right},
    {keycode::kDownArrow, Qt::Key_Down},    {keycode::kUpArrow, Qt::Key_Up},
}};

}  // namespace

int Keys::toQt(int keyCode) {
    for (const KeyRow& row : kTable) {
        // Row order matters: 24 gives Key_Equal, not Key_Plus, because that row stands first.
        if (row.code == keyCode) return row.qtKey;
    }
    return 0;
}

int Keys::fromQt(int qtKey) {
    for (const KeyRow& row : kTable) {
        if (row.qtKey == qtKey) return row.code;
    }
    return -1;
}

int Keys::codeOf(const QKeyEvent* event) {
    return event != nullptr ? fromQt(event->key()) : -1;
}

// Other modifiers may be held as well, so Ctrl+Shift also passes.
bool Keys::hasCommand(const QKeyEvent* event) {
    return event != nullptr && event->modifiers().testFlag(command());
}

}  // namespace platform

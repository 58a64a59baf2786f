// The platform key codes the programs test (Escape 53, Return 36, space 49, arrows 123-126, ...)
// and Qt's keys, in one table. The Command modifier is Ctrl.
#pragma once

#include <Qt>

class QKeyEvent;

namespace platform {

namespace keycode {
inline constexpr int kEqual = 24;  // the key of = and +
inline constexpr int kMinus = 27;  // the key of - and _
inline constexpr int kReturn = 36;
inline constexpr int kTab = 48;
inline constexpr int kSpace = 49;
inline constexpr int kDelete = 51;  // backspace
inline constexpr int kEscape = 53;
inline constexpr int kKeypadEnter = 76;
inline constexpr int kHome = 115;
inline constexpr int kPageUp = 116;
inline constexpr int kForwardDelete = 117;
inline constexpr int kEnd = 119;
inline constexpr int kPageDown = 121;
inline constexpr int kLeftArrow = 123;
inline constexpr int kRightArrow = 124;
inline constexpr int kDownArrow = 125;
inline constexpr int kUpArrow = 126;
}  // namespace keycode

class Keys {
  public:
    // Qt's key for a platform key code; 0 (Qt::Key_unknown is not used) when not in the table.
    static int toQt(int keyCode);
    // The platform key code of a Qt key; -1 when not in the table. Shifted twins map to their
    // key (Key_Plus to 24, Key_Underscore to 27).
    static int fromQt(int qtKey);
    static int codeOf(const QKeyEvent* event);

    // The Command modifier.
    static constexpr Qt::KeyboardModifier command() { return Qt::ControlModifier; }
    static bool hasCommand(const QKeyEvent* event);
    // A shortcut "Command+key" as Qt writes it: Ctrl+key (for QAction::setShortcut).
    static constexpr QKeyCombination commandShortcut(Qt::Key key) { return Qt::CTRL | key; }
};

}  // namespace platform

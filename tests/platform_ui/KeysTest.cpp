/*
 * These tests check the two-way mapping between the platform's key codes and Qt's keys, and the
 * choice of Ctrl as the command modifier.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QKeySequence>

#include "Keys.h"

using platform::Keys;
namespace keycode = platform::keycode;

TEST(Keys, PlatformCodesToQtKeys) {
    struct Case {
        int code;
        int qtKey;
    };
    const Case cases[] = {
        {53, Qt::Key_Escape},    {36, Qt::Key_Return},    {49, Qt::Key_Space},
        {51, Qt::Key_Backspace}, {48, Qt::Key_Tab},       {76, Qt::Key_Enter},
        {117, Qt::Key_Delete},   {123, Qt::Key_Left},     {124, Qt::Key_Right},
        {125, Qt::Key_Down},     {126, Qt::Key_Up},       {24, Qt::Key_Equal},
        {27, Qt::Key_Minus},     {115, Qt::Key_Home},     {119, Qt::Key_End},
        {116, Qt::Key_PageUp},   {121, Qt::Key_PageDown},
    };
    for (const Case& c : cases) {
        // Both directions are checked for each pair, so a code that two keys share, or a swapped
        // pair, shows up.
        EXPECT_EQ(Keys::toQt(c.code), c.qtKey) << c.code;
        EXPECT_EQ(Keys::fromQt(c.qtKey), c.code) << c.code;
    }
    // The two directions report an unknown key differently: 0 as a Qt key, but -1 as a code.
    EXPECT_EQ(Keys::toQt(999), 0);
    EXPECT_EQ(Keys::fromQt(Qt::Key_F13), -1);
}

// Qt reports the shifted character as a key of its own, so Plus has to lead back to the Equal key,
// or shortcuts compared by code would miss it.
TEST(Keys, ShiftedTwinsMapToTheirKey) {
    EXPECT_EQ(Keys::fromQt(Qt::Key_Plus), keycode::kEqual);
    EXPECT_EQ(Keys::fromQt(Qt::Key_Underscore), keycode::kMinus);
    EXPECT_EQ(Keys::fromQt(Qt::Key_Backtab), keycode::kTab);
}

TEST(Keys, CommandIsCtrl) {
    EXPECT_EQ(Keys::command(), Qt::ControlModifier);
    // Ctrl with Shift still counts as the command, as Plus needs Shift on many keyboards.
    QKeyEvent zoomIn(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Keys::hasCommand(&zoomIn));
    EXPECT_EQ(Keys::codeOf(&zoomIn), keycode::kEqual);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier);
    EXPECT_FALSE(Keys::hasCommand(&plain));
    QKeyEvent meta(QEvent::KeyPress, Qt::Key_Minus, Qt::MetaModifier);
    EXPECT_FALSE(Keys::hasCommand(&meta));
    EXPECT_EQ(QKeySequence(Keys::commandShortcut(Qt::Key_S)),
              QKeySequence(QStringLiteral("Ctrl+S")));
    // A null event is allowed and gives the same -1 as an unknown key.
    EXPECT_EQ(Keys::codeOf(nullptr), -1);
}

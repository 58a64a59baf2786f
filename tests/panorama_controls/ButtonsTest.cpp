/*
 * Checks how two custom buttons choose colours and images from their state, then renders a gallery
 * of them. Table rows hold the state to set and the look to expect; each parameterised test builds
 * a button from its row, compares the getters, grabs the widget and samples single pixels. Testing
 * both sides catches a getter that is right while the painting is wrong, or the reverse. The
 * gallery at the end only has to be written out, since its purpose is to be looked at.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <ostream>

#include "MLColoredButton.h"
#include "PixelChecks.h"
#include "SLStateButton.h"
#include "WidgetGrab.h"

namespace {

const QColor kDarkGrey = QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);

// The first three fields after the name are inputs and the last three are the expected look. An
// empty disabledTitle means that no colour was chosen, so the default dark grey title is expected.
struct ColouredCase {
    const char* name;
    bool enabled;
    bool pressed;
    std::optional<QColor> disabledTitle;
    QColor fill;
    QColor title;
    QColor border;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const ColouredCase& c, std::ostream* os) {
    *os << c.name;
}

class ColouredButtonStates : public ::testing::TestWithParam<ColouredCase> {};

TEST_P(ColouredButtonStates, FillTitleAndBorderFollowTheState) {
    const ColouredCase& c = GetParam();
    // Declared before the button so that it is destroyed after it; a parent that went first would
    // delete a child living on the stack.
    QWidget panel;
    MLColoredButton button(QStringLiteral("Auto Match"), &panel);
    button.setGeometry(0, 0, 120, 40);
    button.setBackgroundColor(QColor(30, 160, 60));
    button.setTextColor(Qt::white);
    button.setDisableTextColor(c.disabledTitle);
    button.setEnabled(c.enabled);
    // Comes after setEnabled because a Qt button drops its down state when it is disabled, which
    // would turn the "disabled and pressed" row into a plain disabled one.
    button.setDown(c.pressed);
    EXPECT_EQ(button.currentFillColor(), c.fill) << c.name;
    EXPECT_EQ(button.currentTitleColor(), c.title) << c.name;
    EXPECT_EQ(button.currentBorderColor(), c.border) << c.name;
    // The fill is what the middle of the lower half shows (the title hangs from the top).
    const QImage image = straight(uitest::grabImage(&button));
    EXPECT_TRUE(nearColour(image.pixel(60, 34), c.fill)) << c.name;
}

// QColor compares its 16-bit channels exactly, so these must be built from the same fractions as
// the button's colours. Blue 1.0 here and 0.99 in kBorder are 65535 and 64880, which EXPECT_EQ
// tells apart.
const QColor kPressed = QColor::fromRgbF(0.23f, 0.6f, 1.0f, 1.0f);
const QColor kDisabled = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f);
const QColor kBorder = QColor::fromRgbF(0.23f, 0.6f, 0.99f, 1.0f);

// Pressing changes only the fill, and being disabled wins over being pressed. A title colour of
// its own replaces the grey of the title but leaves the border grey.
INSTANTIATE_TEST_SUITE_P(
    States, ColouredButtonStates,
    ::testing::Values(
        ColouredCase{"enabled", true, false, {}, QColor(30, 160, 60), Qt::white, kBorder},
        ColouredCase{"pressed", true, true, {}, kPressed, Qt::white, kBorder},
        ColouredCase{"disabled", false, false, {}, kDisabled, kDarkGrey, kDarkGrey},
        ColouredCase{"disabled and pressed", false, true, {}, kDisabled, kDarkGrey, kDarkGrey},
        ColouredCase{"disabled with its own title colour", false, false, QColor(Qt::yellow),
                     kDisabled, QColor(Qt::yellow), kDarkGrey}));

TEST(ColouredButton, StartsClearWithABlackTitleAndABorder) {
    MLColoredButton button;
    EXPECT_EQ(button.backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(button.textColor(), QColor(Qt::black));
    EXPECT_FALSE(button.disableTextColor().has_value());
    EXPECT_TRUE(button.isDrawBorder());
    EXPECT_TRUE(button.isFlat());
}

// A single flat colour lets one centre pixel tell which of the two images was drawn.
QPixmap solid(const QColor& colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return pixmap;
}

// The highlighted field is used twice: as the expected showsOnState() and to choose which margin
// check runs.
struct StateCase {
    const char* name;
    bool on;
    bool pressed;
    bool highlighted;
    QColor image;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class StateButtonStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateButtonStates, OnAndPressedShowTheHighlightAndTheOnImage) {
    const StateCase& c = GetParam();
    QWidget panel;
    SLStateButton button(&panel);
    button.setGeometry(0, 0, 40, 40);
    button.setOnImage(solid(QColor(220, 40, 40)));
    button.setNormalImage(solid(QColor(40, 200, 40)));
    button.setChecked(c.on);
    button.setDown(c.pressed);
    EXPECT_EQ(button.showsOnState(), c.highlighted) << c.name;
    const QImage image = straight(uitest::grabImage(&button));
    EXPECT_TRUE(nearColour(image.pixel(20, 20), c.image)) << c.name;
    // The 2-point margin around the image shows the highlight or nothing.
    const QRgb margin = image.pixel(20, 1);
    // Row 1 lies inside the 2-point margin, so the image cannot cover it. Without the highlight it
    // must be fully transparent, not merely pale.
    if (c.highlighted)
        EXPECT_TRUE(nearColour(margin, button.highlightColor())) << c.name;
    else
        EXPECT_EQ(qAlpha(margin), 0) << c.name;
    // The very corner lies outside the radius-2 rounding.
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 255) << c.name;
}

// The "pressed" row is not checked, yet expects the on look: holding the button down already shows
// it.
INSTANTIATE_TEST_SUITE_P(
    States, StateButtonStates,
    ::testing::Values(StateCase{"off", false, false, false, QColor(40, 200, 40)},
                      StateCase{"on", true, false, true, QColor(220, 40, 40)},
                      StateCase{"pressed", false, true, true, QColor(220, 40, 40)}));

TEST(StateButton, HighlightIsLightGrey) {
    SLStateButton button;
    EXPECT_EQ(button.highlightColor(), QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
    // Qt ignores setChecked on a button that is not checkable, so the "on" row above depends on
    // this default.
    EXPECT_TRUE(button.isCheckable());
}

}  // namespace

namespace {

// A small icon: a light frame with a bar through it, like the style buttons' artwork.
QPixmap styleIcon(const QColor& colour) {
    QPixmap pixmap(44, 44);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.drawRoundedRect(QRectF(6, 12, 32, 20), 3, 3);
    painter.fillRect(QRectF(10, 19, 24, 6), colour);
    return pixmap;
}

// All the buttons on the page background they are used on, for looking at them.
TEST(Buttons, GalleryOnADarkPage) {
    QWidget page;
    page.resize(420, 130);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    page.setPalette(palette);
    MLColoredButton match(QStringLiteral("Auto Match"), &page);
    match.setGeometry(20, 20, 120, 26);
    match.setBackgroundColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    match.setTextColor(Qt::white);
    MLColoredButton pressed(QStringLiteral("Pressed"), &page);
    pressed.setGeometry(20, 56, 120, 26);
    pressed.setTextColor(Qt::white);
    pressed.setDown(true);
    MLColoredButton disabled(QStringLiteral("Disabled"), &page);
    disabled.setGeometry(20, 92, 120, 26);
    disabled.setEnabled(false);
    // The four buttons start at x = 170, 230, 290 and 350, and only the second is on. The page
    // owns them and deletes them.
    for (int i = 0; i < 4; ++i) {
        auto* style = new SLStateButton(&page);
        style->setGeometry(170 + i * 60, 30, 48, 48);
        style->setNormalImage(styleIcon(QColor(200, 200, 200)));
        style->setOnImage(styleIcon(QColor(30, 30, 30)));
        style->setChecked(i == 1);
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(uitest::writeGrab(&page, "buttons").isEmpty());
}

}  // namespace

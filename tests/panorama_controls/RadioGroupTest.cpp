/*
 * Checks that a radio group keeps exactly one tagged button on and reports only real changes made
 * by clicks. Each test builds a fresh Group with button 1 selected, clicks or selects by code,
 * then compares the buttons that are on, the recorded actions and the manager's own selection.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>
#include <vector>

#include "MLRadioGroupManager.h"
#include "SLStateButton.h"

namespace {

// A view with four style buttons tagged 0..3, a label and a button that is not a direct child.
struct Group {
    // Declared first and so destroyed last: the manager goes before the view it was given. The
    // view owns the buttons, which are held here as plain pointers.
    QWidget view;
    std::vector<SLStateButton*> buttons;
    QLabel* label = nullptr;
    QPushButton* nested = nullptr;
    MLRadioGroupManager manager;
    std::vector<qint64> actions;

    Group() {
        view.resize(400, 60);
        for (int tag = 0; tag < 4; ++tag) {
            auto* button = new SLStateButton(&view);
            button->setGeometry(tag * 60, 0, 56, 56);
            MLRadioGroupManager::setTag(button, tag);
            buttons.push_back(button);
        }
        label = new QLabel(QStringLiteral("Style"), &view);
        label->setGeometry(250, 0, 60, 20);
        auto* holder = new QWidget(&view);
        holder->setGeometry(320, 0, 60, 60);
        nested = new QPushButton(holder);
        nested->setCheckable(true);
        // Starts checked as a sentinel: a manager that reached below the direct children would
        // switch it off.
        nested->setChecked(true);
        manager.setGroupView(&view);
        manager.setSelectedItem(1);
        // Connected after the initial selection, so the list records only what a test does. The
        // lambda captures this, so a Group must stay where it was built.
        QObject::connect(
            &manager, &MLRadioGroupManager::action, &manager,
            [this](MLRadioGroupManager* sender) { actions.push_back(sender->selectedItem()); });
        view.show();
    }

    // Collects every checked tag instead of stopping at the first, so two buttons on, or none,
    // shows up as a mismatch.
    std::vector<int> onTags() const {
        std::vector<int> on;
        for (SLStateButton* b : buttons)
            if (b->isChecked()) on.push_back(static_cast<int>(MLRadioGroupManager::tag(b)));
        return on;
    }
};

struct ClickCase {
    const char* name;
    int clicked;
    std::vector<int> on;
    std::vector<qint64> actions;
    qint64 selected;
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioGroupClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(RadioGroupClicks, OneButtonStaysOnAndOnlyAChangeSendsTheAction) {
    const ClickCase& c = GetParam();
    Group group;
    // A click on a checkable button toggles it, so clicking the one already on would leave none on
    // unless the group puts it back.
    QTest::mouseClick(group.buttons[c.clicked], Qt::LeftButton);
    EXPECT_EQ(group.onTags(), c.on) << c.name;
    EXPECT_EQ(group.actions, c.actions) << c.name;
    EXPECT_EQ(group.manager.selectedItem(), c.selected) << c.name;
    // Views that are not buttons of the group are left alone.
    EXPECT_EQ(group.label->text(), QStringLiteral("Style"));
    EXPECT_TRUE(group.nested->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Clicks, RadioGroupClicks,
                         ::testing::Values(ClickCase{"the button that is on", 1, {1}, {}, 1},
                                           ClickCase{"another button", 3, {3}, {3}, 3},
                                           ClickCase{"the first button", 0, {0}, {0}, 0}));

TEST(RadioGroup, SetSelectedItemTurnsTheTaggedButtonOnWithoutAnAction) {
    Group group;
    group.manager.setSelectedItem(2);
    EXPECT_EQ(group.onTags(), std::vector<int>{2});
    EXPECT_TRUE(group.actions.empty());
    EXPECT_EQ(group.manager.selectedItem(), 2);
    EXPECT_TRUE(group.nested->isChecked());
}

// From 1, the clicks 2, 2, 0, 3, 3 change the selection three times; each repeat adds nothing,
// which leaves 2, 0, 3.
TEST(RadioGroup, SeveralClicksSendOneActionPerChange) {
    Group group;
    for (int tag : {2, 2, 0, 3, 3})
        QTest::mouseClick(group.buttons[static_cast<std::size_t>(tag)], Qt::LeftButton);
    EXPECT_EQ(group.actions, (std::vector<qint64>{2, 0, 3}));
    EXPECT_EQ(group.onTags(), std::vector<int>{3});
}

}  // namespace

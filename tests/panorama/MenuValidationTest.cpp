// Which commands are on, by page and state.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "APMenuValidation.h"
#include "RowName.h"

namespace {

using A = APMenuAction;

struct MenuCase {
    const char* name;
    APMenuState state;
    std::vector<A> enabled;  // every other command is off
};

void PrintTo(const MenuCase& row, std::ostream* os) {
    *os << row.name;
}

APMenuState on(APPage page, bool fullScreenMenu, bool saveMenu, bool fullScreen = false,
               bool cover = false) {
    APMenuState s;
    s.page = page;
    s.fullScreenMenu = fullScreenMenu;
    s.saveMenu = saveMenu;
    s.fullScreen = fullScreen;
    s.coverShown = cover;
    return s;
}

const std::vector<MenuCase> kCases = {
    {"Start", on(APPage::Wizard, false, false), {A::Import, A::About, A::Help}},
    {"Selection", on(APPage::MediaSelection, false, false), {A::Import, A::About, A::Help}},
    {"Result",
     on(APPage::Editing, true, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::About, A::Help}},
    {"Manual", on(APPage::ManualFineTune, false, false), {A::About, A::Help}},
    {"Points", on(APPage::FineTunePoint, false, false), {A::About, A::Help}},
    {"Colour",
     on(APPage::Enhancement, true, true),
     {A::New, A::Save, A::Print, A::FullScreen, A::About, A::Help}},
    // New asks its question as a sheet on the main window: not while the viewer covers it.
    {"FullScreen", on(APPage::Editing, true, true, true), {A::ZoomIn, A::ZoomOut, A::Help}},
    // The stitching window or the wait window lies over the pages.
    {"CoverOnSelection",
     on(APPage::MediaSelection, false, false, false, true),
     {A::About, A::Help}},
    {"CoverOnResult", on(APPage::Editing, true, true, false, true), {A::About, A::Help}},
};

class MenuTable : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuTable, EnabledCommands) {
    const MenuCase& c = GetParam();
    for (int i = 0; i <= static_cast<int>(A::Help); ++i) {
        const auto action = static_cast<A>(i);
        const bool expected =
            std::find(c.enabled.begin(), c.enabled.end(), action) != c.enabled.end();
        EXPECT_EQ(APMenuEnabled(action, c.state), expected) << "command " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, MenuTable, testing::ValuesIn(kCases), RowName());

TEST(MenuValidation, ViewCommandsFollowThePageZoomStates) {
    APMenuState s = on(APPage::Editing, true, true);
    s.zoomIn = true;
    s.zoomActual = true;
    EXPECT_TRUE(APMenuEnabled(A::ZoomIn, s));
    EXPECT_TRUE(APMenuEnabled(A::FitActual, s));
    EXPECT_FALSE(APMenuEnabled(A::ZoomOut, s));
    EXPECT_FALSE(APMenuEnabled(A::FitIn, s));
    s.page = APPage::MediaSelection;
    EXPECT_FALSE(APMenuEnabled(A::ZoomIn, s));
}

}  // namespace

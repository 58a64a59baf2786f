/*
 * Checks alerts along two routes through the same static calls. While a ScriptedAlerts object is
 * in scope, a request is recorded there and answered from its script; without one, a real
 * QMessageBox opens on the fixture's window and the test presses a button or key. Either way the
 * answer arrives later through the event loop, so the tests wait for a captured local to change
 * before they check it. The fixture supplies the window and the button texts that the expectations
 * rely on.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "Alerts.h"
#include "Dispatch.h"
#include "Strings.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "WindowTest.h"

using platform::AlertRequest;
using platform::Alerts;
using platform::SaveAnswer;
using platform::ScriptedAlerts;

namespace {

struct AlertsTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        Strings::useProgram(QStringLiteral("uitest"));  // IDS_OK is "Fine" there
    }
    void TearDown() override {
        WindowTest::TearDown();
        // The strings are set through static calls, so they outlive the fixture. Clearing them
        // keeps one test's table from reaching whatever runs next.
        Strings::clear();
    }
    using Strings = platform::Strings;
};

// Waits for the box to become visible, since it may not be up when the alert call returns. Callers
// check for null before using the result.
QMessageBox* openBox(QWidget* window) {
    return uitest::waitForVisibleChild<QMessageBox>(window);
}

// Compares the whole text exactly, so a title with an extra mnemonic ampersand would not match.
// Gives null when no button has the title or the match is not a QPushButton.
QPushButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == title) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

}  // namespace

TEST_F(AlertsTest, ScriptedTwinRecordsTheMessageAndAnswersLater) {
    ScriptedAlerts alerts;
    bool done = false;
    Alerts::message(window.get(), QStringLiteral("Stitching failed"), [&] { done = true; });
    EXPECT_FALSE(done);  // the completion never runs inside the call
    ASSERT_EQ(alerts.count(), 1);
    const AlertRequest& asked = alerts.last();
    EXPECT_EQ(asked.window.data(), window.get());
    EXPECT_EQ(asked.message, QStringLiteral("Stitching failed"));
    EXPECT_TRUE(asked.informative.isEmpty());
    // The single title is the fixture's text for IDS_OK, which shows that a plain message takes
    // its button from the string table.
    EXPECT_EQ(asked.buttons, QStringList{QStringLiteral("Fine")});
    // Besides proving the completion arrives, this wait keeps the captured flag alive until it has
    // been written.
    EXPECT_TRUE(uitest::waitFor([&] { return done; }));
}

TEST_F(AlertsTest, ScriptedTwinAnswersTheSaveQuestion) {
    struct Case {
        std::optional<SaveAnswer> scripted;
        SaveAnswer expected;
    };
    const Case cases[] = {{SaveAnswer::Yes, SaveAnswer::Yes},
                          {SaveAnswer::No, SaveAnswer::No},
                          {SaveAnswer::Cancel, SaveAnswer::Cancel},
                          {std::nullopt, SaveAnswer::Yes}};  // unscripted: the default button
    for (const Case& c : cases) {
        // A new twin for each case starts with no script and no records, which is why the count
        // below is 1 in each round.
        ScriptedAlerts alerts;
        // The nullopt case skips this call, leaving the twin to pick the default button by itself.
        if (c.scripted) alerts.answer(*c.scripted);
        std::optional<SaveAnswer> got;
        Alerts::saveQuestion(window.get(), QStringLiteral("Save?"), [&](SaveAnswer a) { got = a; });
        ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.expected);
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().buttons.size(), 3);
        // Positions follow the order Yes, No, Cancel: index 0 makes Yes the default and index 2
        // makes Escape mean Cancel.
        EXPECT_EQ(alerts.last().defaultButton, 0);
        EXPECT_EQ(alerts.last().escapeButton, 2);
    }
}

TEST_F(AlertsTest, SaveQuestionButtonsComeFromTheTableOrReadableFallbacks) {
    ScriptedAlerts alerts;
    // Only IDS_YES is given, so "No" and "Cancel" in the expected list have to come from the
    // fallbacks.
    Strings::setTable({{QStringLiteral("IDS_YES"), QStringLiteral("Save it")}});
    // An empty completion is allowed; here only the recorded request matters.
    Alerts::saveQuestion(window.get(), QStringLiteral("Save?"), {});
    EXPECT_EQ(alerts.last().buttons, (QStringList{QStringLiteral("Save it"), QStringLiteral("No"),
                                                  QStringLiteral("Cancel")}));
    // Lets the outstanding answer be delivered while the twin still exists.
    uitest::drainEvents();
}

TEST_F(AlertsTest, ScriptedTwinAnswersByTitleAndHoldsUntilAnswered) {
    ScriptedAlerts alerts;
    AlertRequest request;
    request.window = window.get();
    request.message = QStringLiteral("Unsaved");
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel"),
                       QStringLiteral("Don't Save")};
    alerts.answerTitle(QStringLiteral("Don't Save"));
    // Button indexes start at 0, so -1 can stand for "not answered yet". "Don't Save" is the third
    // title, hence the expected 2.
    int got = -1;
    Alerts::show(request, [&](int b) { got = b; });
    ASSERT_TRUE(uitest::waitFor([&] { return got != -1; }));
    EXPECT_EQ(got, 2);

    // The scripted title was used up by the first show, so the second has no answer of its own and
    // stays pending instead of taking a default.
    alerts.setHoldUnscripted(true);
    got = -1;
    Alerts::show(request, [&](int b) { got = b; });
    // Gives a wrongly sent answer the chance to arrive; without this turn of the loop the -1 check
    // would prove little.
    uitest::drainEvents();
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(alerts.hasPending());
    EXPECT_TRUE(alerts.answerPending(1));
    ASSERT_TRUE(uitest::waitFor([&] { return got != -1; }));
    EXPECT_EQ(got, 1);
    // The pending request was consumed by the answer above, so a second attempt finds nothing and
    // reports false.
    EXPECT_FALSE(alerts.answerPending(0));
}

TEST_F(AlertsTest, WaitingHelperReturnsTheScriptedAnswer) {
    ScriptedAlerts alerts;
    alerts.answer(SaveAnswer::No);
    EXPECT_EQ(Alerts::saveQuestionAndWait(window.get(), QStringLiteral("Save?")), SaveAnswer::No);
    // Nothing is scripted for this message, yet the call still returns. Both waiting calls are
    // recorded, which makes the count 2.
    Alerts::messageAndWait(window.get(), QStringLiteral("Done"));
    EXPECT_EQ(alerts.count(), 2);
}

TEST_F(AlertsTest, RealAlertIsAWindowModalSheetWithOneButton) {
    bool done = false;
    Alerts::message(window.get(), QStringLiteral("Not enough disk space"), [&] { done = true; });
    QMessageBox* box = openBox(window.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Not enough disk space"));
    EXPECT_TRUE(box->informativeText().isEmpty());
    ASSERT_EQ(box->buttons().size(), 1);
    uitest::writeGrab(box, QStringLiteral("alert-message"));
    QPushButton* ok = buttonTitled(box, QStringLiteral("Fine"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(uitest::waitFor([&] { return done; }));
    // The completion can run before the box is deleted, so its removal from the window is waited
    // for separately.
    EXPECT_TRUE(uitest::waitFor([&] { return window->findChild<QMessageBox*>() == nullptr; }));
}

TEST_F(AlertsTest, RealSaveQuestionReportsTheButtonPressed) {
    struct Case {
        const char* title;
        SaveAnswer expected;
    };
    // Fixes the three titles so that the loop can find each button by its text.
    Strings::setTable({{QStringLiteral("IDS_YES"), QStringLiteral("Yes")},
                       {QStringLiteral("IDS_NO"), QStringLiteral("No")},
                       {QStringLiteral("IDS_CANCEL"), QStringLiteral("Cancel")}});
    for (const Case& c : {Case{"Yes", SaveAnswer::Yes}, Case{"No", SaveAnswer::No},
                          Case{"Cancel", SaveAnswer::Cancel}}) {
        std::optional<SaveAnswer> got;
        Alerts::saveQuestion(window.get(), QStringLiteral("Save the panorama?"),
                             [&](SaveAnswer a) { got = a; });
        QMessageBox* box = openBox(window.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->defaultButton(), buttonTitled(box, QStringLiteral("Yes")));
        QTest::mouseClick(buttonTitled(box, QString::fromLatin1(c.title)), Qt::LeftButton);
        ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.expected) << c.title;
        // The next round searches the same window, and a box left from this one could be found in
        // its place.
        uitest::waitFor([&] { return window->findChild<QMessageBox*>() == nullptr; });
    }
}

TEST_F(AlertsTest, EscapeCancelsTheRealSaveQuestion) {
    std::optional<SaveAnswer> got;
    Alerts::saveQuestion(window.get(), QStringLiteral("Save?"), [&](SaveAnswer a) { got = a; });
    QMessageBox* box = openBox(window.get());
    ASSERT_NE(box, nullptr);
    // The key goes to the box itself and no button is clicked, so Cancel can only come from the
    // escape button.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, SaveAnswer::Cancel);
}

// The zero timer is queued before the blocking call and fires inside that call's own event loop.
// Its handler waits for the box and clicks No, which ends the loop and lets saveQuestionAndWait
// return. Queued after the call, it would never get to run.
TEST_F(AlertsTest, RealAlertWaitedForInAModalLoop) {
    // A person presses No a moment after the loop has started.
    QTimer::singleShot(0, window.get(), [this] {
        uitest::waitFor([this] { return openBox(window.get()) != nullptr; });
        QMessageBox* box = window->findChild<QMessageBox*>();
        QTest::mouseClick(buttonTitled(box, QStringLiteral("No")), Qt::LeftButton);
    });
    EXPECT_EQ(Alerts::saveQuestionAndWait(window.get(), QStringLiteral("Save?")), SaveAnswer::No);
}

TEST_F(AlertsTest, AlertWhoseWindowIsDestroyedAnswersCancel) {
    std::optional<SaveAnswer> got;
    Alerts::saveQuestion(window.get(), QStringLiteral("Save?"), [&](SaveAnswer a) { got = a; });
    ASSERT_NE(openBox(window.get()), nullptr);
    window.reset();  // the sheet goes with its window
    // No button was pressed, yet a completion is still owed: a caller waiting for an answer must
    // not be left hanging when the window goes.
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, SaveAnswer::Cancel);  // the answer that loses nothing
}

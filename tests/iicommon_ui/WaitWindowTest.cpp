/*
 * Drives the waiting window's modal loop over a real main window and checks what it covers,
 * disables, focuses and restores. startAnimation() blocks until endAnimation() is called, so tests
 * queue their steps first and let the loop itself run them. Values seen while waiting are copied
 * into locals and checked once the loop has returned. Ending the loop and closing the window are
 * separate calls: the first gives the page back, the second hides the cover. Other tests end the
 * wait before the loop begins, from a cancel action or from a spinner signal, and the last one
 * uses the overlay without a controller.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ostream>
#include <vector>

#include "Dispatch.h"
#include "IIContentOverlay.h"
#include "IIProgramSettings.h"
#include "IISpinner.h"
#include "QDBordlessWindow.h"
#include "QDWaitingWindowController.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

// A main window of 1000 x 700 whose content area is a page with a button on it.
class WaitWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, QColor(92, 110, 128));
        page->setPalette(palette);
        button = new QPushButton(QStringLiteral("Stitch"), page);
        button->setGeometry(40, 40, 120, 32);
        main.setCentralWidget(page);
        main.resize(1000, 700);
        main.show();
        // A failure here skips the test body but not TearDown, which then finds the controller
        // still null.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        controller = new QDWaitingWindowController;
        controller->setWaitingDesc(QStringLiteral("Processing..."));
        // A hung loop fails the test instead of blocking it.
        QTimer::singleShot(20000, controller, [c = controller] { c->endAnimation(); });
    }

    void TearDown() override {
        // The pointer is null if the test has already had the controller deleted, and deleting
        // null does nothing. This runs before the main window, a fixture member, is destroyed.
        delete controller.data();
        // The current program is shared by the whole process, so a colour test's choice would
        // otherwise leak into later tests.
        IIProgramSettings::setCurrent(IIProgramSettings::tarvisso());
    }

    // Runs `during` inside the modal loop once it is running, then returns after the loop.
    void runShowing(std::function<void()> during) {
        // Queued before the start because startAnimation() does not return while the loop runs;
        // the loop then picks the call up. The test's lambda may therefore capture its locals by
        // reference.
        platform::Dispatch::mainAsync([this, during] {
            ranInside = controller && controller->isRunningModal();
            during();
        });
        controller->startAnimation(&main);
    }

    QMainWindow main;
    QWidget* page = nullptr;
    QPushButton* button = nullptr;
    // Becomes null by itself when the controller is deleted, which is how the deferred deletion
    // test sees that the object has gone.
    QPointer<QDWaitingWindowController> controller;
    bool ranInside = false;
};

TEST_F(WaitWindowTest, NormalCompletionEndsTheLoopAndGivesTheContentBack) {
    QRect covered, panel;
    bool pageDisabled = false, focused = false;
    runShowing([&] {
        covered = controller->overlay()->geometry();
        panel = controller->window()->geometry();
        pageDisabled = !page->isEnabled();
        // Asks the main window for its own focus widget, which is remembered even if the window is
        // not the active one on the desktop.
        focused = main.focusWidget() == controller->window();
        uitest::writeGrab(&main, "wait_window");
        controller->setCancelAction(nullptr, {});
        controller->endAnimation();
        controller->close();
    });
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(covered, page->geometry());
    // The 300 x 120 panel is centred in 1000 x 700: (1000 - 300) / 2 = 350 and (700 - 120) / 2 =
    // 290.
    EXPECT_EQ(panel, QRect(350, 290, 300, 120));
    EXPECT_TRUE(pageDisabled);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(controller->overlay()->isVisible());
    EXPECT_EQ(controller->animationTimer(), nullptr);
}

TEST_F(WaitWindowTest, EndWithoutCloseLeavesTheWindowUpButDetached) {
    // Without close() the cover stays visible, yet it is detached and the page is usable again.
    runShowing([&] { controller->endAnimation(); });
    EXPECT_TRUE(controller->overlay()->isVisible());
    EXPECT_FALSE(controller->overlay()->isAttached());
    EXPECT_TRUE(page->isEnabled());
    controller->close();
    EXPECT_FALSE(controller->overlay()->isVisible());
}

TEST_F(WaitWindowTest, EndBeforeTheLoopStartsStillEndsIt) {
    // There is no loop to stop yet, so the end has to be remembered until the start that follows.
    controller->endAnimation();
    controller->startAnimation(&main);  // returns at once instead of hanging
    EXPECT_FALSE(controller->isRunningModal());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(controller->animationTimer(), nullptr);
}

TEST_F(WaitWindowTest, ACompletionWhileTheWindowComesUpEndsTheLoop) {
    // The completion arrives as the cover is shown, before the modal loop has begun.
    class EndOnShow : public QObject {
      public:
        QDWaitingWindowController* c = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            // The filter sees every event of the overlay but acts on the first Show alone;
            // clearing c keeps a later Show from ending the wait again.
            if (e->type() == QEvent::Show && c) {
                c->endAnimation();
                c->close();
                c = nullptr;
            }
            // False lets the overlay handle the event as usual.
            return false;
        }
    } endOnShow;
    // Called for its effect, as the overlay must exist before the filter can be installed on it.
    controller->window();
    endOnShow.c = controller;
    controller->overlay()->installEventFilter(&endOnShow);
    controller->startAnimation(&main);
    EXPECT_FALSE(controller->isRunningModal());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(controller->overlay()->isVisible());
    EXPECT_EQ(controller->animationTimer(), nullptr);
}

TEST_F(WaitWindowTest, EscapeCancelsOncePerPressAndNotWhenDisarmed) {
    QObject target;
    int cancels = 0;
    // This action counts without ending the loop, so the second press still finds the window
    // waiting. The third comes after disarming, which leaves the count at 2.
    controller->setCancelAction(&target, [&] { ++cancels; });
    runShowing([&] {
        QTest::keyClick(controller->window(), Qt::Key_Escape);
        QTest::keyClick(controller->window(), Qt::Key_Escape);
        controller->setCancelAction(nullptr, {});
        QTest::keyClick(controller->window(), Qt::Key_Escape);
        controller->endAnimation();
    });
    EXPECT_EQ(cancels, 2);
}

TEST_F(WaitWindowTest, AClickOnTheCoverLeavesEscapeWithTheWindow) {
    QObject target;
    int cancels = 0;
    controller->setCancelAction(&target, [&] { ++cancels; });
    runShowing([&] {
        // (20, 20) is on the cover, well outside the panel that starts at (350, 290).
        QTest::mouseClick(controller->overlay(), Qt::LeftButton, {}, QPoint(20, 20));
        // The key goes to whichever widget has the focus after the click, not straight to the
        // window, so a click that moved the focus would be noticed.
        QTest::keyClick(main.focusWidget(), Qt::Key_Escape);
        controller->endAnimation();
    });
    EXPECT_EQ(cancels, 1);
}

// The loop is ended from inside the key press that it is delivering. The queued step has no
// endAnimation() of its own, so a lost Escape would leave the loop to the fixture's 20 second
// guard.
TEST_F(WaitWindowTest, EscapeCanEndTheLoop) {
    struct Work : QObject {
        QDWaitingWindowController* c;
        int cancelled = 0;
        void cancel() {
            ++cancelled;
            c->endAnimation();
        }
    } work;
    work.c = controller;
    controller->setCancelAction(&work, &Work::cancel);
    runShowing([&] { QTest::keyClick(controller->window(), Qt::Key_Escape); });
    EXPECT_EQ(work.cancelled, 1);
    EXPECT_TRUE(page->isEnabled());
}

TEST_F(WaitWindowTest, ACancelTargetThatIsGoneIsNotCalled) {
    // The counter outlives the target, so a mistaken call would be counted instead of writing to a
    // dead variable.
    int cancels = 0;
    {
        QObject target;
        controller->setCancelAction(&target, [&] { ++cancels; });
    }
    controller->cancel();
    EXPECT_EQ(cancels, 0);
}

TEST_F(WaitWindowTest, TheSpinnerTurnsInsideTheLoopAndStaysInRange) {
    std::vector<double> values;
    controller->window();
    // The signal itself ends the wait at the fifteenth value, so no queued step is needed. The
    // controller as context ties the connection to its lifetime.
    QObject::connect(controller->waitingIndicator(), &IISpinner::valueChanged, controller,
                     [&](double v) {
                         values.push_back(v);
                         if (values.size() == 15) controller->endAnimation();
                     });
    controller->startAnimation(&main);
    ASSERT_EQ(values.size(), 15u);
    int wraps = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_GE(values[i], 0.0);
        EXPECT_LT(values[i], 1.0);
        if (i > 0 && values[i] < values[i - 1]) ++wraps;
    }
    // Fifteen steps of a twelfth are 1.25 turns, which gives one drop. The first value is already
    // 1/12 because the signal reports the position after a step.
    EXPECT_EQ(wraps, 1);
    EXPECT_NEAR(values[0], 1.0 / 12, 1e-9);
}

TEST_F(WaitWindowTest, ResizingTheParentKeepsTheCoverOverTheContent) {
    QRect covered, panel;
    runShowing([&] {
        main.resize(1200, 800);
        // The page gets its new size through the main window's layout, possibly after resize() has
        // returned, so the geometry is read once that size has arrived.
        uitest::waitFor([&] { return page->size() == QSize(1200, 800); });
        covered = controller->overlay()->geometry();
        panel = controller->window()->geometry();
        controller->endAnimation();
    });
    EXPECT_EQ(covered, page->geometry());
    // Centred again: (1200 - 300) / 2 = 450 and (800 - 120) / 2 = 340.
    EXPECT_EQ(panel, QRect(450, 340, 300, 120));
}

TEST_F(WaitWindowTest, ADropFromInsideTheLoopWaitsUntilTheLoopHasReturned) {
    runShowing([&] {
        controller->endAnimation();
        controller->close();
        controller->deleteLater();
        // The loop may serve the deletion before it returns; it must not be carried out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // startAnimation() was still on the stack when the deletion was requested, so the object must
    // survive until it has returned. The events drained below then carry the deletion out.
    ASSERT_FALSE(controller.isNull());
    EXPECT_FALSE(controller->isRunningModal());
    uitest::drainEvents();
    EXPECT_TRUE(controller.isNull());
}

struct ColourCase {
    const char* name;
    bool mosaic;
    QColor colour;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitTextColour : public WaitWindowTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(WaitTextColour, ADescriptionGivenBeforeShowingTakesTheProgramsColour) {
    const ColourCase& c = GetParam();
    IIProgramSettings::setCurrent(c.mosaic ? IIProgramSettings::peltrane()
                                           : IIProgramSettings::tarvisso());
    // The fixture's controller was made under the earlier settings, so a new one replaces it. The
    // 20 second guard goes with the old one, which is harmless as no loop runs here.
    delete controller.data();
    controller = new QDWaitingWindowController;
    controller->setWaitingDesc(QStringLiteral("Processing..."));
    // Has the label ready without showing anything or starting a loop.
    controller->window();
    QLabel* label = controller->waitingLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Processing..."));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour) << c.name;
    // A later text keeps the colour.
    controller->setWaitingDesc(QStringLiteral("42%"));
    EXPECT_EQ(label->text(), QStringLiteral("42%"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour) << c.name;
    EXPECT_EQ(controller->waitingDescriptor(), QStringLiteral("42%"));
}

INSTANTIATE_TEST_SUITE_P(Programs, WaitTextColour,
                         ::testing::Values(ColourCase{"panorama", false,
                                                      QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0,
                                                                       2.0 / 3.0)},
                                           ColourCase{"mosaic", true, QColor(Qt::white)}));

TEST_F(WaitWindowTest, TheKeyboardGoesBackWhereItWas) {
    // Gives the restore a known place to return to: button before, waiting window during, button
    // after.
    button->setFocus();
    ASSERT_EQ(main.focusWidget(), button);
    QWidget* during = nullptr;
    runShowing([&] {
        during = main.focusWidget();
        controller->endAnimation();
        controller->close();
    });
    EXPECT_EQ(during, controller->window());
    EXPECT_EQ(main.focusWidget(), button);
}

TEST(ContentOverlay, CoversAPlainWidgetFromInsideAndDisablesItsChildren) {
    QWidget window;
    window.resize(500, 300);
    auto* first = new QPushButton(&window);
    auto* second = new QPushButton(&window);
    // Switched off before attaching, so that detaching can be seen to restore the earlier state
    // and not simply enable each child.
    second->setEnabled(false);
    IIContentOverlay overlay;
    overlay.attach(&window);
    EXPECT_EQ(overlay.geometry(), window.rect());
    EXPECT_FALSE(first->isEnabled());
    // The cover is a child as well and must not be disabled along with the others.
    EXPECT_TRUE(overlay.isEnabled());
    overlay.detach();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());  // what was off stays off
}

}  // namespace

/*
 * Covers the borderless window: where it centres itself, how it treats keys, and how its
 * background panels paint. The centring rule is tested first as bare y-up arithmetic, then through
 * real widgets, where Qt counts y downwards and the frames have to be flipped about the screen
 * height. Key tests send events to a window inside a counting parent, with a controller that may
 * or may not offer cancel. Panel tests grab a window into an image and read single pixels.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <ostream>

#include "Geometry.h"
#include "PixelChecks.h"
#include "QDBordlessWindow.h"
#include "QDWindowBackgroundViews.h"
#include "WidgetGrab.h"

namespace {

// One centring example. Both the reference and the expected origin are lower-left corners, since y
// grows upwards.
struct CentreCase {
    const char* name;
    QRectF reference;  // y-up
    QSizeF own;
    QPointF origin;  // y-up
};
// googletest finds this by argument type and prints the name instead of the raw bytes of the case.
void PrintTo(const CentreCase& c, std::ostream* os) {
    *os << c.name;
}

class CentreArithmetic : public ::testing::TestWithParam<CentreCase> {};

// The rule is origin + (reference size - own size) / 2 on each axis: 100 + (900 - 300) / 2 = 400
// and 200 + (600 - 100) / 2 = 450. An empty reference needs no special case and gives negative
// halves, and fractions are not rounded.
TEST_P(CentreArithmetic, OriginIsReferenceOriginPlusHalfTheDifference) {
    const CentreCase& c = GetParam();
    EXPECT_EQ(QDBordlessWindow::centeredOrigin(c.reference, c.own), c.origin) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentreArithmetic,
    ::testing::Values(CentreCase{"over a window", {100, 200, 900, 600}, {300, 100}, {400, 450}},
                      CentreCase{"no window, no screen", {}, {300, 100}, {-150, -50}},
                      CentreCase{
                          "wait window over its parent", {0, 0, 1000, 700}, {300, 120}, {350, 290}},
                      CentreCase{"halves are kept", {0, 0, 101, 51}, {10, 10}, {45.5, 20.5}}));

// The window's frames on screen are y-down; the arithmetic above is y-up about the screen.
TEST(BordlessWindow, CentresOverAWindowThroughTheYFlip) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double screenHeight = screen->geometry().height();
    QWidget reference;
    // The reference is never shown; its geometry alone is enough.
    reference.setGeometry(platform::flipRect(QRectF(100, 200, 900, 600), screenHeight).toRect());
    QDBordlessWindow window;
    window.resize(300, 100);
    window.center(&reference);
    const QRectF yUp = platform::flipRect(QRectF(window.geometry()), screenHeight);
    // In a flipped rectangle topLeft is simply its x and y, which is the lower-left corner on
    // screen.
    EXPECT_EQ(yUp.topLeft(), QPointF(400, 450));
    EXPECT_EQ(window.size(), QSize(300, 100));
}

TEST(BordlessWindow, CentresOverTheScreenWithoutAReference) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QDBordlessWindow window;
    window.resize(300, 100);
    window.center(nullptr);
    // The screen's own offset is added because its geometry need not start at 0, 0.
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - 300) / 2,
                                   screen.y() + (screen.height() - 100) / 2));
}

// With a parent the window is a child panel, so its position is relative to the parent and the
// screen plays no part: (1000 - 300) / 2 = 350 and (700 - 120) / 2 = 290.
TEST(BordlessWindow, APanelCentresInsideItsParent) {
    QWidget parent;
    parent.resize(1000, 700);
    QDBordlessWindow panel(&parent);
    panel.resize(300, 120);
    panel.center(&parent);
    EXPECT_EQ(panel.pos(), QPoint(350, 290));
    EXPECT_FALSE(panel.isWindow());
}

// A controller offering cancel. The window knows it only as a QObject, so cancel has to be
// invokable by name through the meta-object, which needs Q_OBJECT here and the .moc include at the
// end.
class Cancellable : public QObject {
    Q_OBJECT
  public:
    int cancels = 0;
    Q_INVOKABLE void cancel() { ++cancels; }
};

// Counts the keys that get past the window.
class KeyCounter : public QWidget {
  public:
    int keys = 0;

  protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

struct KeyCase {
    const char* name;
    bool controllerCancels;
    Qt::Key key;
    int expectedCancels;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class BordlessKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BordlessKeys, EscapeCancelsAndNoKeyGoesFurther) {
    const KeyCase& c = GetParam();
    KeyCounter parent;
    parent.resize(400, 300);
    // Must be a child of the counter: Qt passes a key the window ignores on to its parent widget,
    // where it would be counted.
    QDBordlessWindow window(&parent);
    Cancellable cancellable;
    // Has no cancel method, so Escape must be swallowed without any effect.
    QObject plain;
    window.setController(c.controllerCancels ? static_cast<QObject*>(&cancellable) : &plain);
    QTest::keyClick(&window, c.key);
    EXPECT_EQ(cancellable.cancels, c.expectedCancels) << c.name;
    EXPECT_EQ(parent.keys, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, BordlessKeys,
                         ::testing::Values(KeyCase{"escape with cancel", true, Qt::Key_Escape, 1},
                                           KeyCase{"escape without cancel", false, Qt::Key_Escape,
                                                   0},
                                           KeyCase{"return with cancel", true, Qt::Key_Return, 0},
                                           KeyCase{"a letter with cancel", true, Qt::Key_A, 0}));

// The controller is destroyed before the key arrives. The window does not own it and has to notice
// its end, as a plain pointer would be left dangling.
TEST(BordlessWindow, AGoneControllerIsNotCalled) {
    QDBordlessWindow window;
    {
        Cancellable cancellable;
        window.setController(&cancellable);
    }
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.controller(), nullptr);
}

TEST(BordlessWindow, IsAFramelessTranslucentKeyWindow) {
    QDBordlessWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.canBecomeKeyWindow());
    EXPECT_FALSE(window.worksWhenModal());
    // QColor compares its stored components, which are finer than 8 bits, so a colour built from
    // rounded bytes such as 26 for 0.1 would not be equal.
    EXPECT_EQ(window.backgroundColor(), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f));
}

struct PanelCase {
    const char* name;
    bool modal;
    QColor fill;
};
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundPanels : public ::testing::TestWithParam<PanelCase> {};

TEST_P(BackgroundPanels, CornersOutsideTheRoundingAreFullyTransparent) {
    const PanelCase& c = GetParam();
    // In a translucent borderless window, so what the window paints is wiped at the corners.
    QDBordlessWindow window;
    window.resize(120, 80);
    // The window is the view's parent and deletes it. The cast gives both branches one pointer
    // type.
    QWidget* view = c.modal ? static_cast<QWidget*>(new QDModalWindowBackgroundView(&window))
                            : new QDBordlessWindowBackgroundView(&window);
    view->setGeometry(0, 0, 120, 80);
    const QImage image = straight(uitest::grabImage(&window));
    // The four outermost pixels, plus two that lie one pixel further in along the diagonal, so a
    // rounding of a single pixel would not pass.
    for (QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 79), QPoint(119, 79),
                          QPoint(1, 1), QPoint(118, 78)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0)
            << c.name << " at " << corner.x() << "," << corner.y();
    // The fill has to replace the window's own colour, not blend with it: 0.3 over the window's
    // 0.5 would give an opacity of 0.3 + 0.5 x 0.7 = 0.65.
    EXPECT_TRUE(nearColour(image.pixel(60, 40), c.fill)) << c.name;
    // Just inside the rounding along an edge the panel is drawn.
    EXPECT_TRUE(nearColour(image.pixel(60, 1), c.fill)) << c.name;
    uitest::writeGrab(&window, c.modal ? "modal_background_view" : "bordless_background_view");
}

INSTANTIATE_TEST_SUITE_P(
    Views, BackgroundPanels,
    ::testing::Values(PanelCase{"modal", true, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.8f)},
                      PanelCase{"bordless", false, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.3f)}));

}  // namespace

#include "BordlessWindowTest.moc"

// The window-test helpers themselves: a grab shows what is on screen, OpenGL included, and the
// PNG it writes reads back the same.
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

// Fills itself with pure green, a colour easily told from an empty or black grab, and records that
// it has painted.
class ClearWidget : public QOpenGLWidget {
  public:
    bool painted = false;

  protected:
    void paintGL() override {
        // Qt makes the widget's context current before it calls paintGL, so its functions can be
        // used here directly.
        auto* gl = context()->functions();
        gl->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        painted = true;
    }
};

}  // namespace

TEST(Grab, PlainWidgetGrabWritesAReadablePng) {
    QWidget window;
    window.resize(64, 48);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(41, 41, 41));
    window.setPalette(palette);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString path = uitest::writeGrab(&window, QStringLiteral("grab-plain"));
    ASSERT_FALSE(path.isEmpty());
    const QImage back(path);
    // The grab is in device pixels: at a ratio of 2 the 64 x 48 window gives an image of 128 x 96.
    ASSERT_EQ(back.size(), QSize(64, 48) * window.devicePixelRatio());
    EXPECT_EQ(back.pixelColor(10, 10), QColor(41, 41, 41));
}

TEST(Grab, OpenGLWidgetIsGrabbedFromItsFramebufferAlsoInsideAWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the OpenGL widget reaches the window's corner, so pixel (5, 5) of the whole
    // window lies inside it.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* gl = new ClearWidget;
    // The layout makes the window the parent of the widget, which is why it is created with new
    // and not deleted here.
    layout->addWidget(gl);
    window.resize(80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An exposed window need not have run paintGL yet, so the test waits for the first painted
    // frame before it grabs.
    ASSERT_TRUE(uitest::waitFor([&] { return gl->painted; }));
    ASSERT_TRUE(gl->isValid());
    const QImage direct = uitest::grabImage(gl);
    ASSERT_FALSE(direct.isNull());
    EXPECT_EQ(direct.pixelColor(5, 5), QColor(0, 255, 0));
    // Grabbing the parent has to include the OpenGL content too, and not leave a hole where the
    // child is.
    const QImage whole = uitest::grabImage(&window);
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(whole.pixelColor(5, 5), QColor(0, 255, 0));
}

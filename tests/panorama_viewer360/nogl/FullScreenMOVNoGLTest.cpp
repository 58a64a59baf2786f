// The 360-degree view on a display without OpenGL (Qt's offscreen platform): no GL widget is
// made, the dark area shows, and the keys and the play state still work.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <vector>

#include "FullScreenMOV.h"
#include "PVShareGLContext.h"

namespace {

// This suite is about a display without OpenGL whatever platform the runner chose: Qt's
// offscreen platform, set before the test main makes the application.
const bool kOffscreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

class RecordingController : public FullScreenKeyTarget {
  public:
    void keyDown(QKeyEvent* event) override { keys.push_back(event->key()); }
    std::vector<int> keys;
};

TEST(FullScreenMOVNoGL, ShowsTheDarkAreaAndStillPassesSpaceAndEscape) {
    ASSERT_FALSE(PVShareGLContext::isOpenGLAvailable());
    QImage picture(400, 50, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    RecordingController controller;
    FullScreenMOV view(picture);
    view.resize(600, 500);
    view.setMainController(&controller);
    view.show();
    view.updateQCView();
    ASSERT_NE(view.qcView(), nullptr);
    EXPECT_EQ(view.compositionView(), nullptr);
    EXPECT_EQ(view.qcView()->geometry(), QRect(0, 100, 600, 250));

    QTest::keyClick(view.qcView(), Qt::Key_Space);
    QTest::keyClick(view.qcView(), Qt::Key_Escape);
    EXPECT_EQ(controller.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Escape}));
    view.playPauseAction();
    EXPECT_TRUE(view.isPlay());

    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb dark = FullScreenMOV::surroundColor().rgb();
    for (const QPoint p : {QPoint(10, 10), QPoint(300, 200), QPoint(590, 490)})
        EXPECT_EQ(shot.pixel(p), dark) << p.x() << "," << p.y();
}

}  // namespace

// On a display without OpenGL the canvas reports itself unavailable and survives everything a
// page does with it: no OpenGL call, no crash.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "PPImageView.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "PVShareGLContext.h"
#include "WaitFor.h"

namespace {

// This suite is about a display without OpenGL whatever platform the runner chose: Qt's
// offscreen platform, set before the test main makes the application.
const bool kOffscreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

}  // namespace

TEST(PPImageViewWithoutOpenGL, ReportsItselfUnavailableAndMakesNoTiles) {
    EXPECT_FALSE(PPImageView::isOpenGLAvailable());
    EXPECT_FALSE(PVShareGLContext::isOpenGLAvailable());

    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto bitmap = std::make_unique<PPBitmapImage>();
    ASSERT_TRUE(bitmap->setQImage(picture));
    bitmap->setCompleted();
    PPBitmapImage* shown = bitmap.get();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(bitmap));

    {
        PPImageView view;
        view.resize(200, 100);
        view.setImage(multi);
        view.zoomToFit();
        view.show();
        uitest::drainEvents();
        view.update();
        uitest::drainEvents();
        EXPECT_FALSE(view.hasContext());
        EXPECT_EQ(shown->tileCount(), 0u);
        view.zoomToActual();
        QTest::keyClick(&view, Qt::Key_Right);
        uitest::drainEvents();
        // The zoom rules work all the same; only drawing is missing.
        EXPECT_EQ(view.zoomValue(), 1.0);
    }
    uitest::drainEvents();
}

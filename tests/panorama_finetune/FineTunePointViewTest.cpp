// The two-pane view: the wheel zooms both panes, a pinch on one brings the other along, a
// zoom of another canvas changes neither; both layouts grabbed with two rendered photos.
#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include "APPhotoSource.h"
#include "APPhotoSourceCanvas.h"
#include "APPhotoStitchingEngine.h"
#include "EditingTestFiles.h"
#include "FineTuneTestSupport.h"
#include "Notifications.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using finetunetest::ShownView;

// The turn goes into the angle delta, where 120 is one notch of a common mouse wheel, and the
// pixel delta stays empty. sendEvent delivers before it returns, so the caller can check the zoom
// on its next line.
void wheel(QWidget* w, int delta) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A positive magnification zooms in and a negative one zooms out. The gesture is delivered at the
// middle of the widget, again before the call returns.
void pinch(QWidget* w, double magnification) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                          w->mapToGlobal(p), magnification, QPointF());
    QApplication::sendEvent(w, &e);
}

// Two panes 300 x 300 with photos of 1000 x 1000, so that the fit is 0.3.
class TwoPanes : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!finetunetest::canvasAvailable()) GTEST_SKIP() << "no OpenGL on this display";
        // The gap is added to the width so that the panes share 600 pixels evenly. Without it they
        // would be narrower than 300 and the fit would fall below 0.3.
        shown = std::make_unique<ShownView>(false, QSize(600 + PPFineTunePointView::kPaneGap, 300));
        view = shown->view;
        p1 = view->imageView1();
        p2 = view->imageView2();
        for (PPFineTunePointChildView* p : {p1, p2}) {
            p->setImage(finetunetest::flatImage(1000, 1000));
            p->zoomToFit();
        }
        ASSERT_FLOAT_EQ(view->slideMin(), 0.3f);
        // Registered after the panes are fitted, so that posts counts what the test body causes
        // and nothing from the set-up.
        token = platform::Notifications::center().addObserver(
            &counter, QString::fromLatin1(platform::kMouseScrollZoomNotification),
            [this](const platform::Notification&) { ++posts; });
    }
    // The callback writes to posts through this, so it is removed while the fixture is still
    // whole. gtest runs TearDown after a skipped SetUp too, and token is then still 0.
    void TearDown() override { platform::Notifications::center().removeObserver(token); }
    // Gives both panes a common starting zoom through the view. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void both(double z) {
        view->zoom(z);
        ASSERT_NEAR(p1->zoomValue(), z, 1e-9);
        ASSERT_NEAR(p2->zoomValue(), z, 1e-9);
    }

    // Created in SetUp, because the window may be built only once the canvas check has passed. The
    // raw pointers below borrow from it.
    std::unique_ptr<ShownView> shown;
    PPFineTunePointView* view = nullptr;
    PPFineTunePointChildView* p1 = nullptr;
    PPFineTunePointChildView* p2 = nullptr;
    // Stands for the observer when registering, and in one test is the sender that is not a
    // canvas.
    QObject counter;
    int token = 0;
    int posts = 0;
};

struct WheelCase {
    const char* name;
    double from;
    int delta;
    double to;  // < 0: fitted
};

TEST_F(TwoPanes, TheWheelOverEitherPaneZoomsBoth) {
    // One notch adds or takes 0.1, whatever the zoom: 0.5 goes to 0.4 and 1.0 to 1.1. The ends are
    // clamped: 1.95 + 0.1 stops at 2.0, and 0.35 - 0.1 lies below the fit of 0.3, so the pane
    // becomes fitted.
    const WheelCase cases[] = {
        {"up to the largest zoom", 1.95, 120, 2.0}, {"up at the largest zoom", 2.0, 120, 2.0},
        {"down to the fit", 0.35, -120, -1},        {"down by a tenth", 0.5, -120, 0.4},
        {"up by a tenth", 1.0, 120, 1.1},
    };
    for (PPFineTunePointChildView* over : {p1, p2}) {
        for (const WheelCase& c : cases) {
            // Resets both panes before each notch, so a case does not depend on where the one
            // before it ended.
            both(c.from);
            wheel(over, c.delta);
            for (PPFineTunePointChildView* p : {p1, p2}) {
                if (c.to < 0) {
                    EXPECT_TRUE(p->isFitin()) << c.name;
                    EXPECT_NEAR(p->zoomValue(), 0.3, 1e-6) << c.name;
                } else {
                    EXPECT_NEAR(p->zoomValue(), c.to, 1e-9) << c.name;
                }
            }
        }
    }
    EXPECT_EQ(posts, 0) << "the panes' wheel posts nothing";
}

TEST_F(TwoPanes, APinchOnOnePaneBringsTheOther) {
    both(0.5);
    pinch(p2, 0.6);
    EXPECT_GT(p2->zoomValue(), 0.5);
    // The pinched pane posts a single notice, and the other pane takes its zoom from that.
    EXPECT_EQ(posts, 1);
    EXPECT_DOUBLE_EQ(p1->zoomValue(), p2->zoomValue());
    EXPECT_FALSE(p1->isFitin());
    // A pinch that ends at the fit fits the other pane too.
    pinch(p1, -0.9);
    EXPECT_TRUE(p1->isFitin());
    EXPECT_TRUE(p2->isFitin());
}

TEST_F(TwoPanes, AZoomNoticeOfAPaneSetsTheOther) {
    both(0.5);
    p2->zoom(0.8);
    // The sender names the pane that changed, and the other pane copies its zoom. The notice is
    // posted by hand here to check the receiving side alone, in both directions.
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, p2);
    EXPECT_NEAR(p1->zoomValue(), 0.8, 1e-9);
    p1->zoom(1.3);
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, p1);
    EXPECT_NEAR(p2->zoomValue(), 1.3, 1e-9);
    // Being fitted must carry over as a state, not merely as the number 0.3.
    p2->zoomToFit();
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, p2);
    EXPECT_TRUE(p1->isFitin());
}

TEST_F(TwoPanes, AZoomOfAnotherCanvasChangesNeither) {
    both(0.5);
    PPImageView other;
    other.resize(200, 200);
    other.setImage(finetunetest::flatImage(1000, 1000));
    other.zoomToFit();
    // The other canvas's own wheel zoom posts the notice.
    wheel(&other, 120);
    EXPECT_EQ(posts, 1);
    // A null sender and a sender that is no canvas must be ignored just like the foreign canvas
    // above.
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, nullptr);
    platform::Notifications::center().post(platform::kMouseScrollZoomNotification, &counter);
    EXPECT_NEAR(p1->zoomValue(), 0.5, 1e-9);
    EXPECT_NEAR(p2->zoomValue(), 0.5, 1e-9);
}

// The commands go to the view, whose own zoomValue() must agree with the panes afterwards.
TEST_F(TwoPanes, TheZoomCommandsReachBoth) {
    view->zoomToActual();
    EXPECT_DOUBLE_EQ(p1->zoomValue(), 1.0);
    EXPECT_DOUBLE_EQ(p2->zoomValue(), 1.0);
    EXPECT_DOUBLE_EQ(view->zoomValue(), 1.0);
    view->zoomToFit();
    EXPECT_TRUE(p1->isFitin());
    EXPECT_TRUE(p2->isFitin());
}

TEST(TwoPaneLayout, PanesSideBySideOrOneAboveTheOther) {
    if (!finetunetest::canvasAvailable()) GTEST_SKIP() << "no OpenGL on this display";
    // 806 splits into 400 + 6 + 400, the 6 being the gap between the panes.
    ShownView shown(false, QSize(806, 300));
    PPFineTunePointView* v = shown.view;
    EXPECT_EQ(v->imageView1()->objectName(), QStringLiteral("childleft"));
    EXPECT_EQ(v->imageView2()->objectName(), QStringLiteral("childright"));
    // The qualified call reads the widget's rectangle, even if the pane's class has a geometry()
    // of its own.
    EXPECT_EQ(v->imageView1()->QWidget::geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(v->imageView2()->QWidget::geometry(), QRect(406, 0, 400, 300));
    v->setVertical(true);
    // Side by side the second pane has y = 0, so y > 0 tells that the new arrangement has taken
    // effect.
    EXPECT_TRUE(uitest::waitFor([&] { return v->imageView2()->QWidget::geometry().y() > 0; }));
    EXPECT_EQ(v->imageView1()->QWidget::geometry().width(), 806);
    // QRect::bottom() is the last row inside, so + 1 gives the first row below the pane and + 6
    // skips the gap.
    EXPECT_EQ(v->imageView2()->QWidget::geometry().top(),
              v->imageView1()->QWidget::geometry().bottom() + 1 + 6);
}

// Two neighbouring rendered photos in the panes, three markers each, grabbed for a look.
void grabPair(bool vertical, QSize size, const char* name) {
    testhost::TempDir dir;
    const editingtest::StyleCase c =
        vertical ? editingtest::StyleCase{"col", APEngineVertical, 1, 2, 260.0}
                 : editingtest::StyleCase{"row", APEngineHorizontal, 2, 1, 260.0};
    const QStringList photos = editingtest::WriteViews(dir.Path(), c);
    // Both entries are indexed below, so a short list has to end the helper here.
    ASSERT_EQ(photos.size(), 2);
    ShownView shown(vertical, size);
    shown.window->setWindowTitle(QStringLiteral("Control points"));
    // Markers of the same index belong together: in the row the second photo's x is 160 less, as
    // in 200 and 40.
    const tagPOINT points[2][3] = {{{200, 150}, {215, 40}, {170, 90}},
                                   {{40, 150}, {55, 40}, {10, 90}}};
    const tagPOINT pointsV[2][3] = {{{60, 40}, {180, 30}, {120, 70}},
                                    {{60, 150}, {180, 140}, {120, 175}}};
    PPFineTunePointChildView* panes[2] = {shown.view->imageView1(), shown.view->imageView2()};
    PPFineTunePointTool* tools[2] = {shown.tool1.get(), shown.tool2.get()};
    for (int i = 0; i < 2; ++i) {
        APPhotoSource source;
        ASSERT_TRUE(source.initWithPhoto(photos[i]));
        auto image = openAsMultiImage(source);
        ASSERT_NE(image, nullptr);
        panes[i]->setImage(image);
        panes[i]->zoomToFit();
        tools[i]->setAlignPoints(vertical ? pointsV[i] : points[i],
                                 source.imageSize(source.orientation()));
    }
    // Waits for the last marker of the second pane, the final one to be set in the loop above.
    ASSERT_TRUE(uitest::waitFor(
        [&] { return tools[1]->box(2) != nullptr && tools[1]->box(2)->isVisible(); }));
    // The condition is never met, so this simply waits out the limit before the grab.
    uitest::waitFor([] { return false; }, 200);
    EXPECT_FALSE(uitest::writeGrab(shown.window.get(), QString::fromLatin1(name)).isEmpty());
}

// The skip stands in the test and not in grabPair, because GTEST_SKIP returns only from the
// function it is written in.
TEST(TwoPaneLayout, GrabSideBySide) {
    if (!finetunetest::canvasAvailable()) GTEST_SKIP() << "no OpenGL on this display";
    grabPair(false, QSize(1000, 400), "finetune_side_by_side");
}

TEST(TwoPaneLayout, GrabOneAboveTheOther) {
    if (!finetunetest::canvasAvailable()) GTEST_SKIP() << "no OpenGL on this display";
    grabPair(true, QSize(560, 760), "finetune_one_above_the_other");
}

}  // namespace

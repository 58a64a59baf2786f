// The 360-degree view in a window (under a display with OpenGL): it turns while playing and
// stands still while paused, keeps its strips dark, hands Space and Escape to the viewer,
// shows pictures of any layout, splits big ones without seams and frees its textures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QTest>
#include <memory>
#include <vector>

#include "CustomQCView.h"
#include "FullScreenMOV.h"
#include "PVShareGLContext.h"
#include "ViewerTestPictures.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using viewer360test::MaxDifference;
using viewer360test::RingPicture;

// Stands in for the viewer and keeps the keys in the order they arrive, so tests can tell which
// ones the view passed on.
class RecordingController : public FullScreenKeyTarget {
  public:
    void keyDown(QKeyEvent* event) override { keys.push_back(event->key()); }
    std::vector<int> keys;
};

class FullScreenMOVTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all.
        if (!PVShareGLContext::isOpenGLAvailable()) GTEST_SKIP() << "no OpenGL on this display";
    }

    // A shown viewer of `picture` whose composition has drawn its first frame.
    std::unique_ptr<FullScreenMOV> Open(const QImage& picture, QSize size = QSize(800, 600)) {
        auto view = std::make_unique<FullScreenMOV>(picture);
        view->resize(size);
        view->setMainController(&controller_);
        view->show();
        // Builds the composition, so compositionView() is asked for only after this call.
        view->updateQCView();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        CustomQCView* gl = view->compositionView();
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. A missing composition is therefore recorded here and guarded against by the next
        // line.
        EXPECT_NE(gl, nullptr);
        if (gl != nullptr) {
            EXPECT_TRUE(uitest::waitFor([&] { return gl->frameCount() > 0; }));
        }
        return view;
    }

    // Waits until the composition has drawn `frames` more frames.
    static bool WaitFrames(CustomQCView* gl, int frames) {
        // Counted from the present frame, so earlier frames do not shorten the wait.
        const int target = gl->frameCount() + frames;
        return uitest::waitFor([&] {
            // Asks for a repaint at each poll, because a paused composition may not ask for one
            // itself.
            gl->update();
            return gl->frameCount() >= target;
        });
    }

    static QColor CentreColour(CustomQCView* gl) {
        const QImage frame = gl->grabFramebuffer();
        // The centre comes from the frame's own size, which can differ from the widget's on a
        // scaled display.
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

    // A member of the fixture, so it outlives the views that tests hold in local variables.
    RecordingController controller_;
};

TEST_F(FullScreenMOVTest, OpensPausedAndTurnsOnlyWhilePlaying) {
    auto view = Open(RingPicture(4000, 500));
    CustomQCView* gl = view->compositionView();
    // Paused, frames still come (something else asks for them) but show the same view.
    const auto expectStill = [&] {
        EXPECT_FALSE(view->isPlay());
        EXPECT_TRUE(gl->isPaused());
        const QImage still = gl->grabFramebuffer();
        const double yaw = gl->camera().yaw();
        // Inside a lambda a failed ASSERT leaves only the lambda; the test itself goes on.
        ASSERT_TRUE(WaitFrames(gl, 3));
        EXPECT_EQ(gl->camera().yaw(), yaw);
        // Exact equality is fair here, since the same view is drawn twice by the same context.
        EXPECT_EQ(MaxDifference(still, gl->grabFramebuffer()), 0);
    };
    expectStill();

    view->playPauseAction();
    EXPECT_TRUE(view->isPlay());
    EXPECT_FALSE(gl->isPaused());
    // Grabbed before the yaw is read, so the turn waited for below starts no earlier than this
    // picture.
    const QImage first = gl->grabFramebuffer();
    const double yaw = gl->camera().yaw();
    // A turn of a degree moves the stripes by several pixels.
    ASSERT_TRUE(uitest::waitFor([&] { return std::abs(gl->camera().yaw() - yaw) >= 1.0; }));
    EXPECT_GT(MaxDifference(first, gl->grabFramebuffer()), 40);

    view->playPauseAction();
    expectStill();
}

TEST_F(FullScreenMOVTest, TheInputsTakeTheirValuesAsNumbersAndPictures) {
    auto view = Open(RingPicture(2000, 250));
    CustomQCView* gl = view->compositionView();
    // Given as an integer here and as a floating-point number below; both must be understood.
    gl->setInputValue(QStringLiteral("pause"), 0);
    EXPECT_FALSE(gl->isPaused());
    gl->setInputValue(QStringLiteral("pause"), 1.0);
    EXPECT_TRUE(gl->isPaused());
    QImage red(1000, 100, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 30));
    gl->setInputValue(QStringLiteral("texture"), red);
    // A new picture shows only after another frame is drawn, so the colour is read after one.
    ASSERT_TRUE(WaitFrames(gl, 1));
    const QColor c = CentreColour(gl);
    EXPECT_NEAR(c.red(), 200, 3);
    EXPECT_NEAR(c.green(), 30, 3);
    // Unknown inputs change nothing.
    gl->setInputValue(QStringLiteral("speed"), 3);
    EXPECT_TRUE(gl->isPaused());
}

TEST_F(FullScreenMOVTest, TheStripsAboveAndBelowStayDark) {
    auto view = Open(RingPicture(4000, 500), QSize(900, 700));
    // Set playing, so the strips are checked around a picture that turns.
    view->playPauseAction();
    const QRect area = FullScreenMOV::compositionRect(view->size());
    // The view keeps 100 rows above and 150 below the composition: 700 - 100 - 150 = 450.
    EXPECT_EQ(area, QRect(0, 100, 900, 450));
    EXPECT_EQ(view->qcView()->geometry(), area);
    // RGB32 makes every pixel opaque, so it can be compared whole with the surround colour.
    const QImage shot = uitest::grabImage(view.get()).convertToFormat(QImage::Format_RGB32);
    uitest::writeGrab(view.get(), QStringLiteral("viewer360-strips"));
    ASSERT_EQ(shot.size(), QSize(900, 700));
    const QRgb dark = FullScreenMOV::surroundColor().rgb();
    int wrong = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Leaves out rows 100 to 549, the composition itself. The other 250 rows must match to the
        // pixel.
        if (y >= 100 && y < 550) continue;
        for (int x = 0; x < shot.width(); ++x) wrong += shot.pixel(x, y) != dark;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(qRed(dark), 26);  // device white 0.1
    // The picture shows in between.
    int lit = 0;
    // Row 325 is the middle of the composition (100 + 450 / 2). Every seventh pixel is sampled,
    // and more than 64 must differ from the surround.
    for (int x = 0; x < shot.width(); x += 7) lit += shot.pixel(x, 325) != dark;
    EXPECT_GT(lit, shot.width() / 7 / 2);

    // Resized, the strips keep their height.
    view->resize(1000, 500);
    // Only the middle gives way: 500 - 100 - 150 leaves 250 rows.
    EXPECT_EQ(view->qcView()->geometry(), QRect(0, 100, 1000, 250));
}

TEST_F(FullScreenMOVTest, SpaceAndEscapeReachTheViewerOtherKeysTheComposition) {
    auto view = Open(RingPicture(4000, 500));
    CustomQCView* gl = view->compositionView();
    // A widget gets keyboard focus only in an active window, so this comes before setFocus().
    ASSERT_TRUE(uitest::activateWindow(view.get()));
    gl->setFocus();
    ASSERT_TRUE(uitest::waitFor([&] { return gl->hasFocus(); }));

    QTest::keyClick(gl, Qt::Key_Space);
    QTest::keyClick(gl, Qt::Key_Escape);
    EXPECT_EQ(controller_.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Escape}));

    const double yaw = gl->camera().yaw();
    QTest::keyClick(gl, Qt::Key_Right);
    EXPECT_NEAR(gl->camera().yaw(), yaw + PanoramicCamera::kKeyTurn, 1e-9);
    QTest::keyClick(gl, Qt::Key_Left);
    QTest::keyClick(gl, Qt::Key_Left);
    // One step right and two left end one step left of the start.
    EXPECT_NEAR(gl->camera().yaw(), yaw - PanoramicCamera::kKeyTurn, 1e-9);
    const double fov = gl->camera().fov();
    QTest::keyClick(gl, Qt::Key_Plus);
    // A smaller field of view means the picture is zoomed in.
    EXPECT_LT(gl->camera().fov(), fov);
    QTest::keyClick(gl, Qt::Key_Up);
    EXPECT_GT(gl->camera().pitch(), 0.0);
    QTest::keyClick(gl, Qt::Key_A);
    // None of these went past the composition.
    EXPECT_EQ(controller_.keys.size(), 2u);

    // The view itself passes its keys on too; without a viewer they go nowhere.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(controller_.keys.size(), 3u);
    // Without a controller the key is dropped, and the count stays at 3.
    view->setMainController(nullptr);
    QTest::keyClick(gl, Qt::Key_Escape);
    EXPECT_EQ(controller_.keys.size(), 3u);
}

TEST_F(FullScreenMOVTest, DraggingTurnsAndTiltsTheWheelZooms) {
    auto view = Open(RingPicture(4000, 500));
    CustomQCView* gl = view->compositionView();
    // Fixes the scale of the drag: a pixel turns the view by the field of view divided by the
    // widget's height.
    gl->camera().setFov(15.0);
    const double yaw = gl->camera().yaw();
    const QPointF start(200, 150);
    QMouseEvent press(QEvent::MouseButtonPress, start, gl->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &press);
    const QPointF end(260, 170);
    // A move has no button of its own; the left button is reported as held in the second argument,
    // which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, end, gl->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(gl, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, gl->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &release);
    // The widget is 350 pixels high in the 800 by 600 view, so a pixel is 15 / 350, about 0.043
    // degrees. The drag of 60 right and 20 down lowers the yaw by about 2.57 and raises the pitch
    // by about 0.86.
    const double perPixel = 15.0 / gl->height();
    EXPECT_NEAR(gl->camera().yaw(), yaw - 60 * perPixel, 1e-6);
    EXPECT_NEAR(gl->camera().pitch(), 20 * perPixel, 1e-6);

    const QPointF at(300, 200);
    // Qt counts 120 for one wheel notch, so -240 is two notches and the zoom step applies twice.
    QWheelEvent wheel(at, gl->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(gl, &wheel);
    EXPECT_NEAR(gl->camera().fov(), 15.0 * PanoramicCamera::kZoomStep * PanoramicCamera::kZoomStep,
                1e-6);
}

struct FormatCase {
    QImage::Format format;
    QColor colour;
    // What should reach the screen, which differs from the painted colour when that is
    // translucent. Red 226 at alpha 128 over 26 gives (226 * 128 + 26 * 127) / 255, about 126.
    QColor shown;
};

// Takes Open() and the OpenGL check from the viewer fixture and adds only the parameter.
class FormatTest : public FullScreenMOVTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, EveryLayoutShowsItsColours) {
    const FormatCase& c = GetParam();
    QImage picture(1200, 150, c.format);
    // An indexed picture holds no colours in its pixels, so the colour goes into the table and
    // every pixel points to entry 0.
    if (c.format == QImage::Format_Indexed8) {
        picture.setColorTable({c.colour.rgba()});
        picture.fill(0);
    } else {
        picture.fill(c.colour);
    }
    // Makes sure the picture still has the layout under test before the view gets it.
    ASSERT_EQ(picture.format(), c.format);
    auto view = Open(picture);
    const QColor shown = CentreColour(view->compositionView());
    EXPECT_NEAR(shown.red(), c.shown.red(), 3) << c.format;
    EXPECT_NEAR(shown.green(), c.shown.green(), 3) << c.format;
    EXPECT_NEAR(shown.blue(), c.shown.blue(), 3) << c.format;
}

// Half-transparent parts show over the view's dark grey (26).
INSTANTIATE_TEST_SUITE_P(
    Layouts, FormatTest,
    ::testing::Values(
        FormatCase{QImage::Format_RGB888, QColor(10, 120, 230), QColor(10, 120, 230)},
        FormatCase{QImage::Format_RGB32, QColor(10, 120, 230), QColor(10, 120, 230)},
        FormatCase{QImage::Format_ARGB32, QColor(200, 100, 0), QColor(200, 100, 0)},
        FormatCase{QImage::Format_ARGB32, QColor(226, 126, 26, 128), QColor(126, 76, 26)},
        FormatCase{QImage::Format_ARGB32_Premultiplied, QColor(0, 180, 90), QColor(0, 180, 90)},
        FormatCase{QImage::Format_Grayscale8, QColor(140, 140, 140), QColor(140, 140, 140)},
        FormatCase{QImage::Format_Grayscale16, QColor(90, 90, 90), QColor(90, 90, 90)},
        FormatCase{QImage::Format_Indexed8, QColor(250, 200, 40), QColor(250, 200, 40)},
        FormatCase{QImage::Format_RGBA64, QColor(60, 200, 160), QColor(60, 200, 160)},
        FormatCase{QImage::Format_BGR888, QColor(230, 20, 120), QColor(230, 20, 120)}));

TEST_F(FullScreenMOVTest, FineStripesSeenFromAfarTurnAnEvenGreyWhereverTheViewStands) {
    // One-pixel black and white columns, about three texels to a screen pixel.
    QImage stripes(12000, 1500, QImage::Format_Grayscale8);
    for (int y = 0; y < stripes.height(); ++y) {
        uchar* row = stripes.scanLine(y);
        for (int x = 0; x < stripes.width(); ++x) row[x] = x % 2 == 0 ? 0 : 255;
    }
    auto view = Open(stripes);
    CustomQCView* gl = view->compositionView();
    // A fraction of a texel at a time: without mipmaps each step would flicker.
    for (const double yaw : {180.0, 180.004, 180.011, 180.017}) {
        // The ring has 12000 / 360, about 33 texels to a degree, so the steps from 180 move the
        // view by about 0.13, 0.37 and 0.57 of a texel.
        gl->camera().setYaw(yaw);
        const QImage frame = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const int y = frame.height() / 2;
        int lowest = 255, highest = 0;
        // Only the middle half of the centre row is measured.
        for (int x = frame.width() / 4; x < frame.width() * 3 / 4; ++x) {
            lowest = std::min(lowest, qGreen(frame.pixel(x, y)));
            highest = std::max(highest, qGreen(frame.pixel(x, y)));
        }
        // An even mix of 0 and 255 is about 128; the limits allow 16 levels either way.
        EXPECT_GE(lowest, 112) << yaw;
        EXPECT_LE(highest, 144) << yaw;
    }
}

TEST_F(FullScreenMOVTest, ANullPictureShowsTheDarkAreaOnly) {
    auto view = Open(QImage());
    CustomQCView* gl = view->compositionView();
    // With no picture there are no tiles, yet Open() has already waited for a drawn frame.
    EXPECT_TRUE(gl->texturePlan().isEmpty());
    EXPECT_EQ(CentreColour(gl).rgb(), FullScreenMOV::surroundColor().rgb());
    view->playPauseAction();
    // Playing without a picture must still draw frames.
    ASSERT_TRUE(WaitFrames(gl, 2));
}

TEST_F(FullScreenMOVTest, APictureSplitOverManyTexturesLooksLikeOneTexture) {
    const QImage picture = RingPicture(3000, 400);
    auto whole = Open(picture);
    CustomQCView* one = whole->compositionView();
    ASSERT_EQ(one->texturePlan().tiles.size(), 1u);

    auto split = Open(picture);
    CustomQCView* many = split->compositionView();
    // Lowers the limit for this view alone, so the other one keeps the picture in a single texture
    // for comparison.
    many->setMaxTextureSizeLimit(256);
    ASSERT_TRUE(WaitFrames(many, 1));
    // Plain division by 256 would need 12 columns and 2 rows. With 16 columns a tile brings on
    // average 187.5 of the 3000 pixels, fewer than the limit.
    EXPECT_EQ(many->texturePlan().columns, 16);
    EXPECT_EQ(many->texturePlan().rows, 3);
    EXPECT_EQ(many->textureIds().size(), 48u);
    for (const double yaw : {0.0, 37.0, 181.0, 359.0}) {
        for (CustomQCView* gl : {one, many}) {
            gl->camera().setYaw(yaw);
            // The widest field brings as many tile edges into view as the camera allows. Both
            // cameras must match exactly, or the pictures would differ for that reason alone.
            gl->camera().setFov(gl->camera().maxFov());
        }
        const QImage a = one->grabFramebuffer();
        const QImage b = many->grabFramebuffer();
        ASSERT_EQ(a.size(), b.size());
        // Same picture: at most a rounding step where the tiles meet.
        EXPECT_LE(MaxDifference(a, b), 4) << yaw;
    }
    uitest::writeImage(many->grabFramebuffer(), QStringLiteral("viewer360-split"));
}

TEST_F(FullScreenMOVTest, APictureOverTheBudgetIsScaledDownNotRefused) {
    auto view = Open(RingPicture(4000, 500));
    CustomQCView* gl = view->compositionView();
    // The picture has 4000 * 500 = 2,000,000 texels, four times this budget, so it has to shrink
    // to about half in each direction.
    gl->setTexelBudget(500'000);
    ASSERT_TRUE(WaitFrames(gl, 1));
    EXPECT_LT(gl->texturePlan().scale, 1.0);
    EXPECT_EQ(gl->textureIds().size(), gl->texturePlan().tiles.size());
    // A refused picture would leave the surround colour in the centre.
    EXPECT_NE(CentreColour(gl).rgb(), FullScreenMOV::surroundColor().rgb());
}

TEST_F(FullScreenMOVTest, TexturesGoWithTheView) {
    // The count is shared by all views, so the checks compare with this starting value, not with
    // zero.
    const int before = CustomQCView::liveTextureCount();
    // Declared outside the block so the ids can still be asked about once the view is gone.
    std::vector<unsigned> ids;
    {
        auto view = Open(RingPicture(3000, 400));
        CustomQCView* gl = view->compositionView();
        // The same picture takes 4 textures at a limit of 1024, 2 at 2048 and 1 in the rebuilt
        // composition, to which neither limit is applied.
        gl->setMaxTextureSizeLimit(1024);
        ASSERT_TRUE(WaitFrames(gl, 1));
        ids = gl->textureIds();
        ASSERT_EQ(ids.size(), 4u);
        EXPECT_EQ(CustomQCView::liveTextureCount(), before + 4);
        // Made again: the old ones go at once.
        gl->setMaxTextureSizeLimit(2048);
        ASSERT_TRUE(WaitFrames(gl, 1));
        EXPECT_EQ(CustomQCView::liveTextureCount(), before + 2);
        ids.insert(ids.end(), gl->textureIds().begin(), gl->textureIds().end());
        // Built anew, as the viewer does on every switch: the old composition's go too.
        view->updateQCView();
        // Asks the view again for its composition, because gl pointed to the one just replaced.
        ASSERT_TRUE(uitest::waitFor([&] { return view->compositionView()->frameCount() > 0; }));
        EXPECT_EQ(CustomQCView::liveTextureCount(), before + 1);
        ids.insert(ids.end(), view->compositionView()->textureIds().begin(),
                   view->compositionView()->textureIds().end());
    }
    EXPECT_EQ(CustomQCView::liveTextureCount(), before);

    // The share group itself no longer knows them.
    PVShareGLContext::Current current(nullptr);
    // Texture names can be looked up only with a current context, and one from the share group
    // knows the names of all its members.
    ASSERT_TRUE(current.ok());
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    // OpenGL answers false for a name once its texture has been deleted.
    for (const unsigned id : ids) EXPECT_FALSE(f->glIsTexture(id)) << id;
}

TEST_F(FullScreenMOVTest, MovedIntoAnotherWindowItMakesItsTexturesAgainAndFreesTheOld) {
    const int before = CustomQCView::liveTextureCount();
    auto view = Open(RingPicture(3000, 400));
    CustomQCView* gl = view->compositionView();
    gl->setMaxTextureSizeLimit(1024);
    ASSERT_TRUE(WaitFrames(gl, 1));
    ASSERT_EQ(CustomQCView::liveTextureCount(), before + 4);
    // A direction set by hand, so keeping it through the move cannot be mistaken for a fresh
    // start.
    gl->camera().setYaw(37.0);
    const QColor shown = CentreColour(gl);

    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    // A new top-level window means a new OpenGL context for the widget, so its textures have to be
    // made again there.
    view->setParent(window.get());
    view->show();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(WaitFrames(gl, 2));
    // Still 4 and not 8: the set from the old window has been freed.
    EXPECT_EQ(CustomQCView::liveTextureCount(), before + 4);
    // Still looking where it looked.
    EXPECT_EQ(gl->camera().yaw(), 37.0);
    EXPECT_EQ(CentreColour(gl), shown);
    // The window owns the view now.
    view.release();
    // Deletes the view as a child. The unique_ptr had to let go first, or it would delete the same
    // view again.
    window.reset();
    EXPECT_EQ(CustomQCView::liveTextureCount(), before);
}

TEST_F(FullScreenMOVTest, BuiltAgainTheCompositionStartsPausedOverTheSamePicture) {
    auto view = Open(RingPicture(2000, 250));
    // Set playing first, so that the pause found later must come from the rebuild.
    view->playPauseAction();
    // A QPointer turns null when its object is destroyed. Being null right after the call shows
    // that the old widget went at once, not at some later event.
    QPointer<QWidget> old = view->qcView();
    view->updateQCView();
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(view->compositionView(), nullptr);
    EXPECT_FALSE(view->isPlay());
    EXPECT_TRUE(view->compositionView()->isPaused());
    // The new widget has to be placed again, since no resize follows the rebuild.
    EXPECT_EQ(view->qcView()->geometry(), FullScreenMOV::compositionRect(view->size()));
    view->playPauseAction();
    EXPECT_FALSE(view->compositionView()->isPaused());
}

TEST_F(FullScreenMOVTest, ABigRingIsSplitIntoTexturesOfTheContextsLargestSize) {
    auto view = Open(RingPicture(20000, 2500), QSize(1280, 970));
    CustomQCView* gl = view->compositionView();
    const auto& plan = gl->texturePlan();
    ASSERT_FALSE(plan.isEmpty());
    GLint maxSize = 0;
    // The limit can be read only while the view's context is current, and it is released again
    // afterwards.
    gl->makeCurrent();
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    gl->doneCurrent();
    for (const auto& tile : plan.tiles) EXPECT_LE(tile.textureWidth(), maxSize);
    // All 20000 * 2500 texels fit the default budget, so the picture is split but not scaled.
    EXPECT_EQ(plan.scale, 1.0);
    EXPECT_EQ(gl->textureIds().size(), plan.tiles.size());
    // The fixed strips take 250 of the 970 rows and leave 720.
    EXPECT_EQ(gl->size(), QSize(1280, 720));
    uitest::writeGrab(view.get(), QStringLiteral("viewer360-big-ring"));
}

}  // namespace

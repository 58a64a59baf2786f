// The canvas under the X11 display: a picture the test makes is drawn and read back from the
// framebuffer at 1:1 and at fit, wider than one texture too; zoom commands and their notice;
// tools get the pointer in view points that map to the image pixel under it; arrow keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "Notifications.h"
#include "PPImageView.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "PVShareGLContext.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

// A picture with something to see in every pixel: a smooth colour ramp (so filtering at fit
// stays close to an area average) with sharp marks at the corners.
QImage testPicture(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x] = qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                          128 + ((x / 97) % 2) * 60);
        }
    }
    return img.convertToFormat(format);
}

struct Shown {
    std::shared_ptr<PPMultiImage> multi;
    PPBitmapImage* bitmap = nullptr;
};

Shown makeImage(const QImage& picture, std::int32_t tileLimit = 0,
                std::optional<bool> rectangle = std::nullopt) {
    auto bitmap = std::make_unique<PPBitmapImage>();
    EXPECT_TRUE(bitmap->setQImage(picture));
    bitmap->setTileSizeLimit(tileLimit);
    bitmap->setUseRectangleTextures(rectangle);
    bitmap->setCompleted();
    Shown s;
    s.bitmap = bitmap.get();
    s.multi = std::make_shared<PPMultiImage>();
    s.multi->addSubImage(std::move(bitmap));
    return s;
}

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(PPImageView::isOpenGLAvailable());
        view = std::make_unique<PPImageView>();
        view->setBackgroundColor(Qt::black);
        view->resize(400, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        uitest::waitFor([&] { return view->hasContext(); }, 5000);
    }
    void TearDown() override {
        view.reset();
        uitest::drainEvents();
    }
    // The drawn frame as RGB32.
    QImage frame() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<PPImageView> view;
};

int maxDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The frame holds `picture` unscaled with its top-left corner at `at`, wherever it shows.
void expectShownAt(const QImage& frame, const QImage& picture, QPoint at) {
    const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QPoint p = QPoint(x, y) - at;
            const QRgb want = expected.rect().contains(p) ? expected.pixel(p) : qRgb(0, 0, 0);
            if (frame.pixel(x, y) != want && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << frame.pixel(x, y) << " not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST_F(CanvasTest, PureRedStaysRed) {
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const auto shown = makeImage(red);
    view->setImage(shown.multi);
    view->zoomToActual();
    const QImage f = frame();
    EXPECT_EQ(f.pixel(200, 100), qRgb(255, 0, 0));
    EXPECT_EQ(f.pixel(0, 0), qRgb(0, 0, 0));
    uitest::writeImage(f, QStringLiteral("canvas-red"));
}

TEST_F(CanvasTest, ActualSizeShowsEveryPixelForEveryLayout) {
    struct Case {
        const char* what;
        QImage::Format format;
        std::int32_t tileLimit;
        std::optional<bool> rectangle;
    } cases[] = {
        {"RGB32 rectangle tiles", QImage::Format_RGB32, 0, true},
        {"RGB32 small rectangle tiles", QImage::Format_RGB32, 48, true},
        {"RGB32 power-of-two tiles", QImage::Format_RGB32, 64, false},
        {"premultiplied ARGB32", QImage::Format_ARGB32_Premultiplied, 0, std::nullopt},
        {"RGB888", QImage::Format_RGB888, 40, true},
        {"grey", QImage::Format_Grayscale8, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 301 wide: a 24-bit row that is not a whole number of words.
        const QImage picture = testPicture(301, 150, c.format);
        const auto shown = makeImage(picture, c.tileLimit, c.rectangle);
        view->setImage(shown.multi);
        view->zoomToActual();
        expectShownAt(frame(), picture, QPoint(49, 25));
        EXPECT_EQ(shown.bitmap->failedTileCount(), 0);
        EXPECT_GT(shown.bitmap->tileCount(), 0u);
    }
}

TEST_F(CanvasTest, APictureWiderThanTheLargestTextureShowsWhole) {
    QOpenGLFunctions_2_1* gl = nullptr;
    GLint largest = 0;
    {
        PVShareGLContext::Current current(view->openGLLayer()->context());
        gl = current.functions();
        ASSERT_NE(gl, nullptr);
        gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    }
    ASSERT_GT(largest, 0);
    const QImage picture = testPicture(largest + 3000, 40);
    const auto shown = makeImage(picture);
    view->setImage(shown.multi);
    view->zoomToActual();
    // The right end, scrolled to.
    view->setFocus(QPointF(picture.width(), 0));
    const QImage f = frame();
    for (const auto& r : shown.bitmap->tileRects()) {
        ASSERT_LE(r.width, std::min(largest, 512));
    }
    expectShownAt(f, picture, QPoint(400 - picture.width(), 80));
    // At fit the whole width lies in the view.
    view->zoomToFit();
    const QImage fitted = frame();
    const int row = static_cast<int>(view->imageRect().top());
    EXPECT_EQ(view->imageRect().width(), 400);
    EXPECT_NE(fitted.pixel(2, row), qRgb(0, 0, 0));
    EXPECT_NE(fitted.pixel(397, row), qRgb(0, 0, 0));
}

TEST_F(CanvasTest, FitShowsTheWholePictureScaledDown) {
    const QImage picture = testPicture(1600, 400);
    const auto shown = makeImage(picture, 128);
    view->setImage(shown.multi);
    view->zoomToFit();
    EXPECT_FLOAT_EQ(view->zoomValue(), 0.25);
    EXPECT_EQ(view->imageRect(), QRectF(0, 50, 400, 100));
    const QImage f = frame();
    uitest::writeImage(f, QStringLiteral("canvas-fit"));
    const QImage expected =
        picture.scaled(400, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 2; y < 98; ++y) {
        for (int x = 2; x < 398; ++x) {
            // Away from the sharp band edges of the ramp's blue stripes.
            if (std::abs((x * 4) % 97 - 48) > 44) continue;
            worst = std::max(worst, maxDifference(f.pixel(x, y + 50), expected.pixel(x, y)));
        }
    }
    EXPECT_LE(worst, 12);
    EXPECT_EQ(f.pixel(200, 20), qRgb(0, 0, 0));
}

TEST_F(CanvasTest, GreyWithAlphaFirstShowsItsGrey) {
    // Two bytes a pixel, alpha then grey; blending is off, so the grey shows as it is.
    std::vector<std::uint8_t> pixels(64 * 32 * 2);
    for (std::size_t i = 0; i < pixels.size(); i += 2) {
        pixels[i] = 255;
        pixels[i + 1] = 100;
    }
    auto image = std::make_unique<PPBitmapImage>();
    ASSERT_TRUE(image->setData(pixels.data(), false, 64, 32, 16, 8, 128, 0, 4, 0));
    image->setCompleted();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(image));
    view->setImage(multi);
    view->zoomToActual();
    EXPECT_EQ(frame().pixel(200, 100), qRgb(100, 100, 100));
}

TEST_F(CanvasTest, HandingOverTheHeldBufferKeepsIt) {
    auto bitmap = PPBitmapImage::initWithType(0x2106, 40, 20);
    ASSERT_TRUE(bitmap);
    auto* words = reinterpret_cast<std::uint32_t*>(bitmap->data());
    for (int i = 0; i < 40 * 20; ++i) words[i] = 0xff00ff00u;  // green
    std::uint8_t* data = bitmap->data();
    ASSERT_TRUE(bitmap->setData(data, true, 40, 20, 32, 8, bitmap->bytesPerRow(), 1, 6, 0));
    EXPECT_EQ(bitmap->data(), data);
    bitmap->setCompleted();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(bitmap));
    view->setImage(multi);
    view->zoomToActual();
    EXPECT_EQ(frame().pixel(200, 100), qRgb(0, 255, 0));
}

TEST_F(CanvasTest, ATileOpenGLRefusesIsReported) {
    auto image = std::make_unique<PPBitmapImage>();
    QImage picture = testPicture(100, 50);
    ASSERT_TRUE(image->setQImage(picture));
    // A format and type OpenGL refuses together.
    image->PPTileImage::setData(image->data(), false, 100, 50, 4, picture.bytesPerLine(), false,
                                {GL_RGBA8, GL_RGB, 0x8367, false});
    image->setCompleted();
    PPBitmapImage* raw = image.get();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(image));
    QSignalSpy failed(view.get(), &PPImageView::tilesFailed);
    view->setImage(multi);
    view->zoomToActual();
    frame();
    EXPECT_GT(raw->failedTileCount(), 0);
    EXPECT_TRUE(uitest::waitFor([&] { return failed.count() > 0; }, 3000));
}

TEST_F(CanvasTest, TexturesAreSharedAndDeletedWithoutTheViewsContextCurrent) {
    const auto shown = makeImage(testPicture(200, 100), 64);
    view->setImage(shown.multi);
    view->zoomToActual();
    frame();
    ASSERT_GT(shown.bitmap->tileCount(), 0u);
    // A second view on screen draws from the same share group.
    PPImageView other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(uitest::waitFor([&] { return other.hasContext(); }, 5000));
    EXPECT_TRUE(
        QOpenGLContext::areSharing(view->openGLLayer()->context(), other.openGLLayer()->context()));
    // Replaced from a plain call, no context current: the old textures go cleanly.
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (ctx != nullptr) ctx->doneCurrent();
    const auto next = makeImage(testPicture(50, 50));
    view->setImage(next.multi);
    view->zoomToActual();
    const QImage f = frame();
    EXPECT_NE(f.pixel(200, 100), qRgb(0, 0, 0));
}

// --- zoom commands and the notice ---

namespace {

class NoticeCounter : public QObject {
  public:
    explicit NoticeCounter(QObject* poster) {
        platform::Notifications::center().addObserver(
            this, platform::kMouseScrollZoomNotification,
            [this](const platform::Notification&) { ++count; }, poster);
    }
    int count = 0;
};

void wheel(QWidget* w, int deltaY) {
    QWheelEvent e(QPointF(100, 50), w->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, deltaY),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void pinch(QWidget* w, double value) {
    QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                          QPointF(100, 50), QPointF(100, 50), w->mapToGlobal(QPointF(100, 50)),
                          value, QPointF());
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(CanvasTest, WheelAndPinchZoomAndPostTheNoticeKeysDoNot) {
    const auto shown = makeImage(testPicture(1600, 800));
    view->setImage(shown.multi);
    view->zoomToFit();
    ASSERT_FLOAT_EQ(view->slideMin(), 0.25f);
    NoticeCounter notices(view.get());

    wheel(view.get(), 120);
    EXPECT_FLOAT_EQ(view->zoomValue(), 0.4);  // fit 0.25: the tenth after
    EXPECT_EQ(notices.count, 1);
    // A touchpad's trickle: one step per 120 units.
    for (int i = 0; i < 4; ++i) wheel(view.get(), 30);
    EXPECT_FLOAT_EQ(view->zoomValue(), 0.5);
    EXPECT_EQ(notices.count, 2);
    wheel(view.get(), 0);
    EXPECT_EQ(notices.count, 2);
    // At the fit a step down changes nothing and still tells.
    view->zoomToFit();
    wheel(view.get(), -120);
    EXPECT_FLOAT_EQ(view->zoomValue(), 0.25);
    EXPECT_EQ(notices.count, 3);

    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->zoomValue(), 0.25 * static_cast<double>(1.2f));
    QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->zoomValue(), 0.25);
    EXPECT_EQ(notices.count, 3);

    pinch(view.get(), 10.0);
    EXPECT_EQ(view->zoomValue(), 2.0);
    pinch(view.get(), -0.9);
    EXPECT_TRUE(view->isFitin());
    EXPECT_EQ(notices.count, 5);
}

TEST_F(CanvasTest, HeldArrowScrollsThroughAutoRepeatAndStopsWhenFocusGoes) {
    const auto shown = makeImage(testPicture(2000, 400));
    view->setImage(shown.multi);
    view->zoomToActual();
    // Keys are sent straight to the view: other windows may hold the display's focus.
    const std::int32_t x0 = view->geometry().x();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
    EXPECT_TRUE(view->isScrolling());
    // X11 repeats as release and press pairs, both marked.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent r(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view.get(), &r);
        EXPECT_TRUE(view->isScrolling());
        QKeyEvent p(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view.get(), &p);
    }
    EXPECT_TRUE(uitest::waitFor([&] { return view->geometry().x() > x0; }, 3000));
    EXPECT_TRUE(view->lowQuality());
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_FALSE(view->isScrolling());
    EXPECT_FALSE(view->lowQuality());
}

// --- tools ---

namespace {

class RecordingTool : public PPEditingTool {
  public:
    using PPEditingTool::PPEditingTool;
    void begin() override { calls.push_back("begin"); }
    void end() override { calls.push_back("end"); }
    void mouseDownAt(QPointF p) override {
        PPEditingTool::mouseDownAt(p);
        calls.push_back("down");
        downInImage = imagePoint(p);
        clickingWhileDown = clicking();
    }
    void mouseDoubleClickedAt(QPointF p) override {
        PPEditingTool::mouseDoubleClickedAt(p);
        calls.push_back("double");
    }
    void mouseUpAt(QPointF p) override {
        PPEditingTool::mouseUpAt(p);
        calls.push_back("up");
    }
    void mouseMovedTo(QPointF p, QPointF d) override {
        lastMove = p;
        lastMovement = d;
        ++moves;
    }
    std::vector<std::string> calls;
    QPointF downInImage;
    QPointF lastMove;
    QPointF lastMovement;
    int moves = 0;
    bool clickingWhileDown = false;
};

}  // namespace

TEST_F(CanvasTest, AToolMapsThePointerToTheImagePixelUnderIt) {
    const auto shown = makeImage(testPicture(1600, 800));
    view->setImage(shown.multi);
    auto tool = std::make_shared<RecordingTool>(view.get());
    view->setTool(tool);
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"begin"}));

    struct Case {
        const char* what;
        std::function<void()> zoom;
        QPoint click;
        QPointF expected;
    } cases[] = {
        {"fit", [&] { view->zoomToFit(); }, QPoint(100, 50), QPointF(400, 200)},
        {"1:1 centred", [&] { view->zoomToActual(); }, QPoint(200, 100), QPointF(800, 400)},
        {"1:1 scrolled",
         [&] {
             view->zoomToActual();
             view->setFocus(QPointF(200, 100));
         },
         QPoint(10, 20), QPointF(10, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.zoom();
        tool->calls.clear();
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, c.click);
        EXPECT_EQ(tool->calls, (std::vector<std::string>{"down", "up"}));
        EXPECT_TRUE(tool->clickingWhileDown);
        EXPECT_FALSE(tool->clicking());
        EXPECT_NEAR(tool->downInImage.x(), c.expected.x(), 0.01);
        EXPECT_NEAR(tool->downInImage.y(), c.expected.y(), 0.01);
        // And back.
        const QPointF back = tool->viewPoint(tool->downInImage);
        EXPECT_NEAR(back.x(), c.click.x(), 0.01);
        EXPECT_NEAR(back.y(), c.click.y(), 0.01);
    }

    // A double click as Qt 6 sends it: press, release, press, double click, release.
    tool->calls.clear();
    const auto send = [&](QEvent::Type type, quint64 t) {
        QMouseEvent e(type, QPointF(30, 30), view->mapToGlobal(QPointF(30, 30)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        e.setTimestamp(t);
        QApplication::sendEvent(view.get(), &e);
    };
    send(QEvent::MouseButtonPress, 100000);
    send(QEvent::MouseButtonRelease, 100010);
    send(QEvent::MouseButtonPress, 100100);
    send(QEvent::MouseButtonDblClick, 100100);
    send(QEvent::MouseButtonRelease, 100110);
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"down", "up", "double", "up"}));

    // After a scroll the tool hears the unchanged pointer with no movement.
    QCursor::setPos(view->mapToGlobal(QPoint(120, 60)));
    uitest::drainEvents();
    const int before = tool->moves;
    view->moveFocusDelta(QPointF(-30, 0));
    EXPECT_GT(tool->moves, before);
    EXPECT_EQ(tool->lastMovement, QPointF(0, 0));

    auto other = std::make_shared<RecordingTool>(view.get());
    view->setTool(other);
    EXPECT_EQ(tool->calls.back(), "end");
    EXPECT_EQ(other->calls.front(), "begin");
}

TEST_F(CanvasTest, TheMoveToolDragsTheImage) {
    const auto shown = makeImage(testPicture(1600, 800));
    view->setImage(shown.multi);
    view->zoomToActual();
    view->setTool(std::make_shared<PPMoveTool>(view.get()));
    const QPointF before = view->focus();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseMove(view.get(), QPoint(150, 80));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    EXPECT_EQ(view->focus(), before + QPointF(50, 20));
}

TEST_F(CanvasTest, AViewWithoutImageOrToolTakesEverything) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    wheel(view.get(), 120);
    view->zoom(1.5);
    EXPECT_EQ(view->zoomValue(), 0.0);
    EXPECT_EQ(frame().pixel(200, 100), qRgb(0, 0, 0));
}

/*
 * Tests an image view and the clip that pans it, largely by grabbing the clip and comparing pixels
 * with the source picture. The view turns an angle and a zoom into its own size, shares the
 * picture's pixels instead of copying them, and draws from smaller averaged levels when zoomed
 * out. The clip places its document around a centre kept in thousandths of the document, with the
 * vertical part growing upwards, and moves it on drags and pan calls. Double clicks, pinches and
 * wheel events go on to a delegate, with the current program settings deciding how pinches and
 * wheel events are passed on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIProgramSettings.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

// Every pixel different from its neighbours, so a shifted or resampled draw shows.
QImage patterned(int w, int h, QImage::Format format = QImage::Format_RGB888) {
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (y * 53 + x) % 256, (x * y) % 256));
    return image;
}

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// A clip of the given size holding an image view.
struct ClipWithView {
    ClipWithView(int w, int h) {
        clip.resize(w, h);
        view = new IIImageView(QRect(QPoint(0, 0), QSize(w, h)));
        clip.setDocument(view);
    }
    IIImageClip clip;
    // Owned by the clip, which becomes its parent in setDocument(), so nothing here deletes it.
    IIImageView* view;
};

// ---------------------------------------------------------------- the view's size and zoom

struct ZoomCase {
    double zoom;
    bool accepted;
};
void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.zoom;
}
class ImageViewZoomTest : public ::testing::TestWithParam<ZoomCase> {};
TEST_P(ImageViewZoomTest, AcceptsOnlyAHundredthToAHundred) {
    IIImageView view;
    view.setImage(solid(40, 30, Qt::red), 0);
    view.setZoom(0.5);
    view.setZoom(GetParam().zoom);
    if (GetParam().accepted) {
        EXPECT_EQ(view.zoom(), GetParam().zoom);
    } else {
        EXPECT_EQ(view.zoom(), 0.5);
        EXPECT_EQ(view.size(), QSize(20, 15));
    }
}
// Both limits, 0.01 and 100, are accepted themselves. NaN is worth its own case because it
// compares false with everything, so a test for too small or too large would let it pass.
INSTANTIATE_TEST_SUITE_P(Values, ImageViewZoomTest,
                         ::testing::Values(ZoomCase{0.005, false}, ZoomCase{150, false},
                                           ZoomCase{std::numeric_limits<double>::quiet_NaN(),
                                                    false},
                                           ZoomCase{-1, false}, ZoomCase{0.01, true},
                                           ZoomCase{100, true}, ZoomCase{2.0, true}));

TEST(ImageView, TurnedPictureSwapsItsSize) {
    IIImageView view;
    EXPECT_EQ(view.originalSize(), QSizeF(0, 0));
    view.setImage(solid(400, 300, Qt::red), 90);
    EXPECT_EQ(view.originalSize(), QSizeF(300, 400));
    view.setZoom(0.5);
    EXPECT_EQ(view.size(), QSize(150, 200));
    view.setAngle(180);
    EXPECT_EQ(view.originalSize(), QSizeF(400, 300));
    EXPECT_EQ(view.size(), QSize(200, 150));
}

TEST(ImageView, ClearingThePictureKeepsTheSize) {
    IIImageView view;
    view.setImage(solid(40, 30, Qt::red), 0);
    view.setImage(QImage(), 0);
    EXPECT_FALSE(view.hasImage());
    EXPECT_EQ(view.originalSize(), QSizeF(0, 0));
    EXPECT_EQ(view.size(), QSize(40, 30));
}

TEST(ImageView, RotationTransformMapsTheUnturnedRectangleOntoTheView) {
    IIImageView view;
    view.setImage(solid(40, 20, Qt::red), 90);
    // The unturned picture's top-left corner lands at the view's bottom-left (turned
    // counter-clockwise on screen), its top-right at the top-left.
    const QTransform t = view.transformWithRotationInDegrees(view.angle());
    // The view is 20 x 40 after the turn, and a point (x, y) maps to (y, 40 - x). Three corners
    // that are not on one line are enough to fix an affine transform.
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 40));
    EXPECT_EQ(t.map(QPointF(40, 0)), QPointF(0, 0));
    EXPECT_EQ(t.map(QPointF(40, 20)), QPointF(20, 0));
}

// ---------------------------------------------------------------- no copies

TEST(ImageView, SharesThePixelsItIsGiven) {
    const QImage picture = patterned(300, 200);
    ClipWithView c(150, 100);
    c.view->setImage(picture, 0);
    c.view->setZoom(0.5);
    // A copied QImage shares its buffer until someone writes to it, so the same address means that
    // no pixels were duplicated.
    EXPECT_EQ(c.view->image().constBits(), picture.constBits());
    (void)uitest::grabImage(&c.clip);
    EXPECT_EQ(c.view->image().constBits(), picture.constBits()) << "drawing must not detach";
}

struct WrapCase {
    const char* name;
    int bytesPerPixel;
    bool bgr;
    int padding;
    QImage::Format format;
};
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}
class WrapPixelsTest : public ::testing::TestWithParam<WrapCase> {};
TEST_P(WrapPixelsTest, WrapsWithoutCopyingAndKeepsTheOwnerAlive) {
    const WrapCase& c = GetParam();
    const int w = 5, h = 3;
    // Bytes from one row to the next. For bgr rows padded to four, 5 * 3 + 1 = 16, so pixel (1, 2)
    // starts at byte 2 * 16 + 3 = 35.
    const qsizetype stride = w * c.bytesPerPixel + c.padding;
    auto buffer = std::make_shared<std::vector<unsigned char>>(stride * h, 0);
    // Pixel (1, 2): red 200, green 100, blue 50 (fourth byte opaque).
    unsigned char* p = buffer->data() + 2 * stride + 1 * c.bytesPerPixel;
    p[0] = c.bgr ? 50 : 200;
    p[1] = 100;
    p[2] = c.bgr ? 200 : 50;
    // qRgb() is fully opaque, so the comparison below needs 255 in the fourth byte of the layouts
    // that have one.
    if (c.bytesPerPixel == 4)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) (*buffer)[y * stride + x * 4 + 3] = 255;
    {
        // The inner scope destroys the image and the view before the last count is taken;
        // otherwise they would still hold the buffer.
        const QImage image =
            IIImageView::wrapPixels(buffer->data(), w, h, stride, c.bytesPerPixel, c.bgr, buffer);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.constBits(), buffer->data());
        EXPECT_EQ(image.pixel(1, 2), qRgb(200, 100, 50));
        // One reference is the local buffer, the other is held for the image's lifetime. That
        // second one keeps the pixels valid after the caller has let go.
        EXPECT_EQ(buffer.use_count(), 2);
        IIImageView view;
        view.setImage(image, 0);
        EXPECT_EQ(view.image().constBits(), buffer->data());
    }
    EXPECT_EQ(buffer.use_count(), 1) << "released with the last image";
}
INSTANTIATE_TEST_SUITE_P(
    Layouts, WrapPixelsTest,
    ::testing::Values(WrapCase{"rgb packed", 3, false, 0, QImage::Format_RGB888},
                      WrapCase{"bgr rows padded to four", 3, true, 1, QImage::Format_BGR888},
                      WrapCase{"bgr odd padding", 3, true, 3, QImage::Format_BGR888},
                      WrapCase{"bgrx", 4, true, 0, QImage::Format_RGB32},
                      WrapCase{"rgbx", 4, false, 8, QImage::Format_RGBX8888}));

TEST(ImageView, LayoutsQtCannotAddressGiveNoImage) {
    std::vector<unsigned char> buffer(64 * 4, 0);
    // Start of the fourth 48-byte row, as a bottom-up bitmap would be passed: with a stride of -48
    // the rows run back towards the buffer's start.
    const unsigned char* last = buffer.data() + 3 * 48;
    // Bottom-up rows, a row shorter than its pixels, two bytes per pixel, no pixels.
    EXPECT_TRUE(IIImageView::wrapPixels(last, 16, 4, -48, 3, true, nullptr).isNull());
    EXPECT_TRUE(IIImageView::wrapPixels(buffer.data(), 16, 4, 40, 3, true, nullptr).isNull());
    EXPECT_TRUE(IIImageView::wrapPixels(buffer.data(), 16, 4, 64, 2, true, nullptr).isNull());
    EXPECT_TRUE(IIImageView::wrapPixels(nullptr, 16, 4, 48, 3, true, nullptr).isNull());
    EXPECT_TRUE(IIImageView::wrapPixels(buffer.data(), 0, 4, 48, 3, true, nullptr).isNull());
}

// ---------------------------------------------------------------- drawing

TEST(ImageViewDrawing, OneToOneIsPixelExact) {
    const QImage picture = patterned(64, 48);
    ClipWithView c(100, 80);
    c.view->setImage(picture, 0);
    // Centred: (100 - 64) / 2, (80 - 48) / 2.
    EXPECT_EQ(c.view->pos(), QPoint(18, 16));
    const QImage grab = straight(uitest::grabImage(&c.clip));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(grab.pixel(18 + x, 16 + y), picture.pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(nearColour(grab.pixel(5, 5), IIImageClip::backgroundColor()));
    EXPECT_EQ(c.view->lastDrawnLevel(), 0);
}

struct TurnCase {
    int angle;
    // Which picture pixel shows at grab (nx, ny), for a w x h picture.
    QPoint (*source)(int nx, int ny, int w, int h);
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.angle << " degrees";
}
class ImageViewTurnTest : public ::testing::TestWithParam<TurnCase> {};
TEST_P(ImageViewTurnTest, TurnsCounterClockwisePixelExact) {
    const int w = 40, h = 20;
    const QImage picture = patterned(w, h);
    // A quarter turn swaps the sides. The clip gets the turned size, so the view fills it from (0,
    // 0) and grab coordinates are view coordinates.
    const bool turned = GetParam().angle % 180 != 0;
    ClipWithView c(turned ? h : w, turned ? w : h);
    c.view->setImage(picture, GetParam().angle);
    ASSERT_EQ(c.view->pos(), QPoint(0, 0));
    const QImage grab = straight(uitest::grabImage(&c.clip));
    for (int ny = 0; ny < grab.height(); ++ny)
        for (int nx = 0; nx < grab.width(); ++nx) {
            const QPoint s = GetParam().source(nx, ny, w, h);
            ASSERT_EQ(grab.pixel(nx, ny), picture.pixel(s)) << nx << "," << ny;
        }
}
// With w = 40 and 90 degrees, grab (0, 0) shows picture pixel (39, 0): the top-right corner has
// moved to the top-left. At 270 degrees and h = 20 it shows (0, 19), the bottom-left corner.
INSTANTIATE_TEST_SUITE_P(
    Angles, ImageViewTurnTest,
    ::testing::Values(
        TurnCase{0, [](int nx, int ny, int, int) { return QPoint(nx, ny); }},
        TurnCase{90, [](int nx, int ny, int w, int) { return QPoint(w - 1 - ny, nx); }},
        TurnCase{180, [](int nx, int ny, int w, int h) { return QPoint(w - 1 - nx, h - 1 - ny); }},
        TurnCase{270, [](int nx, int ny, int, int h) { return QPoint(ny, h - 1 - nx); }}));

TEST(ImageViewDrawing, FittedPanoramaFillsTheClipWidth) {
    // Left half red, right half blue, 800 x 100 in a 200 x 100 clip: zoom 0.25.
    QImage picture = solid(800, 100, Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 400; x < 800; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
    ClipWithView c(200, 100);
    c.view->setImage(picture, 0);
    c.view->setZoom(0.25);
    c.clip.centerImage();
    // 800 * 0.25 = 200 and 100 * 0.25 = 25. Centred in 100 rows, the strip covers about rows 37 to
    // 62, so row 50 hits it and rows 10 and 90 do not.
    EXPECT_EQ(c.view->size(), QSize(200, 25));
    const QImage grab = straight(uitest::grabImage(&c.clip));
    EXPECT_TRUE(nearColour(grab.pixel(50, 50), Qt::red));
    EXPECT_TRUE(nearColour(grab.pixel(150, 50), Qt::blue));
    EXPECT_TRUE(nearColour(grab.pixel(100, 10), IIImageClip::backgroundColor()));
    EXPECT_TRUE(nearColour(grab.pixel(100, 90), IIImageClip::backgroundColor()));
}

TEST(ImageViewDrawing, ZoomedOutDrawsFromTheAveragedPyramid) {
    // A one-pixel checkerboard shrunk ten times must come out an even grey, not a moire.
    QImage picture(1024, 1024, QImage::Format_RGB888);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ClipWithView c(100, 100);
    c.view->setImage(picture, 0);
    c.view->setZoom(100.0 / 1024.0);
    c.clip.centerImage();
    const QImage grab = straight(uitest::grabImage(&c.clip));
    // Level 3 is 1024 / 8 = 128 pixels wide, the smallest level still at least as large as the 100
    // drawn; level 4, with 64, would have to be enlarged.
    EXPECT_EQ(c.view->lastDrawnLevel(), 3);
    for (int y = 2; y < 98; ++y)
        for (int x = 2; x < 98; ++x) {
            const int grey = qRed(grab.pixel(x, y));
            // Any 2 x 2 block of the checkerboard holds two black and two white pixels and
            // averages 127.5; sampling single pixels instead would give 0 or 255.
            ASSERT_NEAR(grey, 128, 8) << x << "," << y;
        }
    EXPECT_EQ(c.view->image().constBits(), picture.constBits());
}

TEST(ImageViewDrawing, ZoomedInDrawsFromThePictureItself) {
    // A smooth ramp: red grows by one level every eight pixels.
    QImage picture(2000, 1000, QImage::Format_RGB888);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 2000; ++x) picture.setPixel(x, y, qRgb(x / 8, 0, 0));
    ClipWithView c(200, 100);
    c.view->setImage(picture, 0);
    c.view->setZoom(2.0);
    c.clip.centerImage();
    const QImage grab = straight(uitest::grabImage(&c.clip));
    EXPECT_EQ(c.view->lastDrawnLevel(), 0);
    EXPECT_EQ(c.view->cachedLevels(), 0) << "no pyramid when zoomed in";
    // The middle of the clip shows the middle of the picture, two points per pixel.
    const QColor middle = QColor::fromRgb(grab.pixel(100, 50));
    // At zoom 2 the view is 4000 x 2000 and its centre (2000, 1000) is picture pixel (1000, 500),
    // where red is 1000 / 8 = 125.
    const QColor expected = QColor::fromRgb(picture.pixel(1000, 500));
    EXPECT_NEAR(middle.red(), expected.red(), 2);
}

// ---------------------------------------------------------------- the clip

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(ImageClip, CentresTheDocumentByDefault) {
    ClipWithView c(800, 600);
    c.view->setImage(solid(1600, 1200, Qt::red), 0);
    // 500 is half of the document in thousandths, while normalizedCenter() gives the same point in
    // document points. The position follows: 800 / 2 - 800 = -400 and 600 / 2 - 600 = -300.
    EXPECT_EQ(c.clip.center(), QPointF(500, 500));
    EXPECT_EQ(c.view->pos(), QPoint(-400, -300));
    EXPECT_EQ(c.clip.normalizedCenter(), QPointF(800, 600));
    // The clip's own resize keeps the same point in the middle.
    c.clip.show();
    c.clip.resize(1000, 500);
    EXPECT_EQ(c.view->pos(), QPoint(-300, -350));
}

TEST(ImageClip, DraggingMovesThePictureWithTheMouse) {
    ClipWithView c(800, 600);
    c.view->setImage(solid(1600, 1200, Qt::red), 0);
    sendMouse(&c.clip, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
    EXPECT_TRUE(c.clip.isDragging());
    sendMouse(&c.clip, QEvent::MouseMove, {300, 350}, Qt::LeftButton);
    // Left by 100 and down by 50, as the mouse went.
    EXPECT_EQ(c.view->pos(), QPoint(-500, -250));
    // The picture went left, so the centre moved right over it by 100 / 1600 of its width: 500 +
    // 62.5.
    EXPECT_DOUBLE_EQ(c.clip.center().x(), 562.5);
    // Far past the right edge: the edge stops in the middle of the clip.
    sendMouse(&c.clip, QEvent::MouseMove, {-5000, 300}, Qt::LeftButton);
    EXPECT_EQ(c.clip.center().x(), 1000.0);
    EXPECT_EQ(c.view->geometry().right() + 1, 400);
    sendMouse(&c.clip, QEvent::MouseMove, {400, 5000}, Qt::LeftButton);
    // Vertical values grow upwards: the picture was dragged down until its top edge reached the
    // middle, and that is 1000, not 0.
    EXPECT_EQ(c.clip.center().y(), 1000.0);
    EXPECT_EQ(c.view->geometry().top(), 300);
    sendMouse(&c.clip, QEvent::MouseButtonRelease, {400, 5000}, Qt::NoButton);
    EXPECT_FALSE(c.clip.isDragging());
    // Moves without a button pan nothing.
    sendMouse(&c.clip, QEvent::MouseMove, {0, 0}, Qt::NoButton);
    // The horizontal centre is back at 500 although it had been held at 1000: a drag is measured
    // from the press at x = 400, not added up from limited steps.
    EXPECT_EQ(c.clip.center(), QPointF(500, 1000));
    c.clip.centerImage();
    EXPECT_EQ(c.view->pos(), QPoint(-400, -300));
}

TEST(ImageClip, ADragWithADocumentOfNoSizeIsIgnored) {
    IIImageClip clip;
    clip.resize(200, 100);
    auto* empty = new QWidget;
    // Turning a distance into a share of the document divides by its size, and 0 / 0 would give
    // NaN, which would then stick in the centre.
    empty->resize(0, 0);
    clip.setDocument(empty);
    sendMouse(&clip, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
    sendMouse(&clip, QEvent::MouseMove, {10, 5}, Qt::LeftButton);
    clip.panX(30, 30);
    EXPECT_EQ(clip.center(), QPointF(500, 500));
    EXPECT_FALSE(std::isnan(clip.normalizedCenter().x()));
}

TEST(ImageClip, PanShiftsTheCentreInDocumentPoints) {
    ClipWithView c(800, 600);
    c.view->setImage(solid(1600, 1200, Qt::red), 0);
    c.clip.panX(160, -120);
    // 160 / 1600 and -120 / 1200 are a tenth each way, 100 thousandths. The larger pan after this
    // ends at the limits 0 and 1000.
    EXPECT_EQ(c.clip.center(), QPointF(600, 400));
    c.clip.panX(100000, -100000);
    EXPECT_EQ(c.clip.center(), QPointF(1000, 0));
}

TEST(ImageClip, ANewDocumentReplacesTheOldOne) {
    IIImageClip clip;
    // QPointer turns null when its object is destroyed, so the later check shows that the old
    // document is gone by the time setDocument() returns.
    QPointer<QWidget> first = new QWidget;
    clip.setDocument(first);
    auto* second = new QWidget;
    clip.setDocument(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(clip.document(), second);
    EXPECT_EQ(second->parentWidget(), &clip);
}

// Keeps the two magnify calls in separate lists, so a test can tell which of them a pinch reached.
class RecordingDelegate : public IIImageClipDelegate {
  public:
    void imageClipDoubleClick(IIImageClip*) override { ++doubleClicks; }
    void imageClipMagnifyWithEvent(IIImageClip*, double m) override { tarvisso.push_back(m); }
    void imageClipMagnify(IIImageClip*, double m) override { peltrane.push_back(m); }
    void imageClipScrollWheel(IIImageClip*, double d) override { wheel.push_back(d); }
    int doubleClicks = 0;
    std::vector<double> tarvisso, peltrane, wheel;
};

class ImageClipDelegateTest : public ::testing::Test {
  protected:
    // The current settings are shared by the whole program, so a test that switches them would
    // otherwise change the tests after it.
    void TearDown() override { IIProgramSettings::setCurrent(IIProgramSettings::tarvisso()); }
    void pinch(double value) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), value,
                                  QPointF());
        QApplication::sendEvent(&clip, &event);
    }
    void wheel(quint64 timestamp, int angleDelta) {
        // Qt counts wheel angles in eighths of a degree, and 120 is one notch of a common mouse;
        // the delegate is expected to receive it as 1.0.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angleDelta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(&clip, &event);
    }
    IIImageClip clip;
    RecordingDelegate delegate;
};

TEST_F(ImageClipDelegateTest, DoubleClickGoesToTheDelegateOnly) {
    clip.resize(100, 100);
    clip.setClipDelegate(&delegate);
    sendMouse(&clip, QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton);
    EXPECT_EQ(delegate.doubleClicks, 1);
    EXPECT_FALSE(clip.isDragging()) << "the second press of a double click starts no drag";
    // A third press is an ordinary one.
    sendMouse(&clip, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    EXPECT_TRUE(clip.isDragging());
    EXPECT_EQ(delegate.doubleClicks, 1);
}

TEST_F(ImageClipDelegateTest, PinchGoesToEachProgramsCall) {
    clip.setClipDelegate(&delegate);
    pinch(0.25);
    EXPECT_EQ(delegate.tarvisso, std::vector<double>{0.25});
    EXPECT_TRUE(delegate.peltrane.empty());
    IIProgramSettings::setCurrent(IIProgramSettings::peltrane());
    pinch(-0.5);
    EXPECT_EQ(delegate.peltrane, std::vector<double>{-0.5});
    EXPECT_EQ(delegate.tarvisso.size(), 1u);
    // Without a delegate a pinch does nothing.
    clip.setClipDelegate(nullptr);
    pinch(0.1);
}

TEST_F(ImageClipDelegateTest, WheelEventsAfterAPauseOnly) {
    IIProgramSettings::setCurrent(IIProgramSettings::peltrane());
    clip.setClipDelegate(&delegate);
    EXPECT_FALSE(clip.lastScroll().has_value());
    // Accepted: 1000 and 1350; 1650 is exactly 0.3 s after 1350 and dropped too.
    for (quint64 t : {1000u, 1100u, 1200u, 1350u, 1500u, 1650u}) wheel(t, 120);
    // The pause runs from the last accepted event, not the last received one: 1350 comes only 150
    // ms after the dropped 1200, yet 350 ms after 1000, and passes.
    EXPECT_EQ(delegate.wheel, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(clip.lastScroll(), 1350u);
    // An accepted event without vertical movement reaches nobody but still counts.
    wheel(2000, 0);
    EXPECT_EQ(delegate.wheel.size(), 2u);
    EXPECT_EQ(clip.lastScroll(), 2000u);
}

TEST_F(ImageClipDelegateTest, TarvissoKeepsWheelDeltasToItself) {
    clip.setClipDelegate(&delegate);
    wheel(1000, -240);
    EXPECT_TRUE(delegate.wheel.empty());
    // The event still counts as accepted: its time is recorded although the delegate hears
    // nothing.
    EXPECT_EQ(clip.lastScroll(), 1000u);
}

}  // namespace

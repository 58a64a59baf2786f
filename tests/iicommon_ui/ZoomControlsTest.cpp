/*
 * Checks how the zoom controls tie together an image view, its clip, a slider and the zoom
 * buttons. Input from a button, the slider, a pinch or a resize goes through the controls to the
 * zoom machine; the tests then read the result back from the machine, the view and the bar. Slider
 * positions are thousandths of the zoom factor, so 150 means 0.15.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QSlider>
#include <QToolButton>
#include <memory>

#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"

namespace {

// A page's zoom widgets: a 900 x 600 clip with its image view and a zoom bar, bound.
class ZoomControlsTest : public ::testing::Test {
  protected:
    ZoomControlsTest() {
        // Sized first, because the view is built from the clip's rectangle.
        clip.resize(900, 600);
        view = new IIImageView(clip.rect());
        clip.setDocument(view);
        controls = std::make_unique<IIZoomControls>(view, &clip);
        controls->setBar(&bar);
    }
    // A 6000 x 1500 panorama, fitted; the clip shown (hidden widgets get their resize events
    // only when shown).
    void showPanorama() {
        QImage picture(6000, 1500, QImage::Format_RGB888);
        picture.fill(Qt::darkCyan);
        controls->showImage(picture);
        clip.show();
    }
    IIZoomMachine& machine() { return controls->machine(); }

    IIImageClip clip;
    IIImageView* view;
    IIZoomBar bar;
    // Declared last and so destroyed first, while the clip and the bar it was given still exist.
    std::unique_ptr<IIZoomControls> controls;
};

TEST_F(ZoomControlsTest, EverythingOffUntilAPictureShows) {
    EXPECT_FALSE(bar.slider()->isEnabled());
    for (QToolButton* b :
         {bar.zoomInButton(), bar.zoomOutButton(), bar.fitButton(), bar.actualButton()})
        EXPECT_FALSE(b->isEnabled());
}

// Builds its own objects to pass a plain slider to the constructor in place of a bar.
TEST(ZoomControls, ShowingFitsThePictureAndSetsUpTheSlider) {
    IIImageClip clip;
    clip.resize(900, 600);
    auto* view = new IIImageView(clip.rect());
    clip.setDocument(view);
    QSlider slider;
    IIZoomControls controls(view, &clip, &slider);
    QImage picture(6000, 1500, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    controls.showImage(picture);
    // Equal addresses show that the view shares the picture's pixels and holds no copy.
    EXPECT_EQ(view->image().constBits(), picture.constBits());
    // The fit is the smaller of 900 / 6000 = 0.15 and 600 / 1500 = 0.4. The expected value is a
    // float literal because 0.15f widened to double differs from 0.15.
    EXPECT_DOUBLE_EQ(view->zoom(), 0.15f);
    EXPECT_EQ(view->size(), QSize(900, 225));
    // The height left over is 600 - 225 = 375, and half of it, 187.5, is rounded up to 188.
    EXPECT_EQ(view->pos(), QPoint(0, 188));
    EXPECT_TRUE(slider.isEnabled());
    EXPECT_EQ(slider.minimum(), 150);
    EXPECT_EQ(slider.maximum(), 2000);
    EXPECT_EQ(slider.value(), 150);
    EXPECT_EQ(clip.clipDelegate(), &controls);
}

TEST_F(ZoomControlsTest, ButtonsFollowTheZoomState) {
    showPanorama();
    EXPECT_FALSE(bar.fitButton()->isEnabled());
    EXPECT_FALSE(bar.zoomOutButton()->isEnabled());
    EXPECT_TRUE(bar.zoomInButton()->isEnabled());
    EXPECT_TRUE(bar.actualButton()->isEnabled());
    bar.zoomInButton()->click();
    // One click doubles the fitted 0.15.
    EXPECT_FLOAT_EQ(machine().zoomFactor(), 0.30f);
    EXPECT_EQ(bar.slider()->value(), 300);
    EXPECT_TRUE(bar.fitButton()->isEnabled());
    EXPECT_TRUE(bar.zoomOutButton()->isEnabled());
    bar.actualButton()->click();
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(bar.slider()->value(), 1000);
    EXPECT_FALSE(bar.actualButton()->isEnabled());
    bar.fitButton()->click();
    EXPECT_EQ(machine().zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_EQ(bar.slider()->value(), 150);
}

TEST_F(ZoomControlsTest, TheSliderDrivesTheMachineAndItsLeftEndIsExactlyTheFit) {
    showPanorama();
    int changes = 0;
    QObject::connect(controls.get(), &IIZoomControls::zoomChanged, [&] { ++changes; });
    bar.slider()->setValue(1234);
    // The factor is rounded to hundredths, 1.234 to 1.23. In the same way 996 below becomes 1.00
    // and so counts as actual size.
    EXPECT_FLOAT_EQ(machine().zoomFactor(), 1.23f);
    EXPECT_EQ(machine().zoomMode(), IIZoomMachine::ZoomCustom);
    EXPECT_EQ(bar.slider()->value(), 1234) << "the slider keeps its unrounded position";
    bar.slider()->setValue(996);
    EXPECT_EQ(machine().zoomMode(), IIZoomMachine::ZoomActual);
    bar.slider()->setValue(bar.slider()->minimum());
    EXPECT_EQ(machine().zoomMode(), IIZoomMachine::ZoomFit);
    EXPECT_EQ(machine().zoomFactor(), machine().sliderMinValue());
    // One signal for each of the three moves, so setting the slider from the machine must not
    // report a further change.
    EXPECT_EQ(changes, 3);
}

TEST_F(ZoomControlsTest, ResizingTheClipFitsAgain) {
    showPanorama();
    clip.resize(1200, 600);
    // The width still decides: 1200 / 6000 = 0.2 against 600 / 1500 = 0.4. The slider's minimum
    // follows the new fit, from 150 to 200.
    EXPECT_FLOAT_EQ(machine().zoomFactor(), 0.2f);
    EXPECT_EQ(view->size(), QSize(1200, 300));
    EXPECT_EQ(bar.slider()->minimum(), 200);
    EXPECT_EQ(bar.slider()->value(), 200);
}

TEST_F(ZoomControlsTest, APinchOnTheClipZooms) {
    showPanorama();
    bar.slider()->setValue(1000);
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), 0.5, QPointF());
    // Sent straight to the clip; a pinch value of 0.5 takes the zoom from 1.0 to 1.5.
    QApplication::sendEvent(&clip, &event);
    EXPECT_FLOAT_EQ(machine().zoomFactor(), 1.5f);
    EXPECT_EQ(bar.slider()->value(), 1500);
}

TEST_F(ZoomControlsTest, AColourRunKeepsTheZoomAndThePosition) {
    showPanorama();
    bar.slider()->setValue(1500);
    // At 1.5 the picture is 9000 x 2250, larger than the clip, so there is room to pan. Moving off
    // the position the zoom chose makes a reset by replaceImage() visible.
    clip.panX(300, 0);
    const QPoint before = view->pos();
    QImage recoloured(6000, 1500, QImage::Format_RGB888);
    recoloured.fill(Qt::darkRed);
    controls->replaceImage(recoloured);
    EXPECT_FLOAT_EQ(machine().zoomFactor(), 1.5f);
    EXPECT_EQ(view->pos(), before);
    // The view must nevertheless show the new picture's own pixels.
    EXPECT_EQ(view->image().constBits(), recoloured.constBits());
}

}  // namespace

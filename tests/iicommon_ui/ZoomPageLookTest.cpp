// A page as the result and colour steps lay it out (the picture in its clip over a dark
// background, the zoom bar in the button row), shown fitted, zoomed and panned. The grabs go
// to $TARVISSO_GRAB_DIR for looking at; the checks are on what must show.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "IIGradientView.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "PixelChecks.h"
#include "WidgetGrab.h"

namespace {

// A panorama-like picture: a sky ramp, two ridges of hills, a lake and a fine fence whose
// one-pixel posts show whether zooming out averages or aliases.
QImage panorama(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            const double far = h * (0.45 + 0.08 * std::sin(u * 23.0) + 0.04 * std::sin(u * 71.0));
            const double near =
                h * (0.62 + 0.06 * std::sin(u * 11.0 + 1.0) + 0.03 * std::sin(u * 131.0));
            int r, g, b;
            if (y < far) {
                const double t = static_cast<double>(y) / far;
                r = static_cast<int>(70 + 120 * t);
                g = static_cast<int>(130 + 90 * t);
                b = static_cast<int>(210 + 40 * t);
            } else if (y < near) {
                r = 70;
                g = 95;
                b = 120;
            } else if (y < h * 0.8) {
                r = 50;
                g = static_cast<int>(110 + 30 * std::sin(u * 400.0));
                b = 45;
            } else {
                r = 40;
                g = 80;
                b = 130;
            }
            if (y > h * 0.7 && y < h * 0.78 && x % 6 == 0) r = g = b = 245;
            row[3 * x] = static_cast<uchar>(r);
            row[3 * x + 1] = static_cast<uchar>(g);
            row[3 * x + 2] = static_cast<uchar>(b);
        }
    }
    return image;
}

TEST(ZoomPageLook, PanoramaFittedZoomedAndPanned) {
    IIGradientView page;
    page.setGradientColor(QColor::fromRgbF(0.16f, 0.16f, 0.16f),
                          QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(12, 12, 12, 8);
    auto* clip = new IIImageClip;
    column->addWidget(clip, 1);
    auto* buttons = new QHBoxLayout;
    auto* bar = new IIZoomBar;
    buttons->addWidget(new QPushButton(QStringLiteral("Manual")));
    buttons->addStretch(1);
    buttons->addWidget(bar);
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Next")));
    column->addLayout(buttons);
    auto* view = new IIImageView;
    clip->setDocument(view);
    IIZoomControls controls(view, clip);
    controls.setBar(bar);
    page.resize(1100, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    const QImage picture = panorama(9000, 1500);
    controls.showImage(picture);
    const float fit = controls.machine().sliderMinValue();
    EXPECT_NEAR(view->width(), clip->width(), 1);
    uitest::writeGrab(&page, QStringLiteral("zoom-page-fit"));
    const QImage fitted = straight(uitest::grabImage(clip));
    // The fence at the fit is a pale haze over the grass, not a row of sharp posts.
    const int fenceY =
        clip->height() / 2 - view->height() / 2 + static_cast<int>(view->height() * 0.74);
    int brightest = 0;
    for (int x = 20; x < clip->width() - 20; ++x)
        brightest = std::max(brightest, qRed(fitted.pixel(x, fenceY)));
    EXPECT_LT(brightest, 200) << "zoomed out posts must be averaged";
    EXPECT_TRUE(nearColour(fitted.pixel(clip->width() / 2, 5), IIImageClip::backgroundColor()));

    bar->zoomInButton()->click();
    bar->zoomInButton()->click();
    EXPECT_GT(controls.machine().zoomFactor(), fit);
    uitest::writeGrab(&page, QStringLiteral("zoom-page-zoomed"));

    bar->actualButton()->click();
    clip->panX(-2500, 200);
    uitest::writeGrab(&page, QStringLiteral("zoom-page-actual-panned"));
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(bar->slider()->value(), 1000);
}

}  // namespace

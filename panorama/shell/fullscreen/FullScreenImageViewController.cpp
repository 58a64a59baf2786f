/*
 * Shows one bitmap over the whole widget with zooming and a close button. The constructor builds
 * the hidden canvas and its connections; updateImageView then hands over the pixels, fits them and
 * shows the canvas. Zoom changes come from two sides: the zoom actions drive the canvas, while its
 * keys, wheel and resizes are followed back by followCanvasZoom. Both ways end in zoomChanged. The
 * canvas reads the pixels of bitmapRep_ in place, so that image must stay alive and unchanged
 * while it is shown.
 */
#include "FullScreenImageViewController.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "FullScreenZoom.h"
#include "Notifications.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "PPZoomTool.h"
#include "Strings.h"

namespace {

// The style sheet's corner radius of 18 is half of this, which makes the button round.
constexpr int kCloseSize = 36;
constexpr int kCloseMargin = 20;

QColor viewerGrey() {
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
}

}  // namespace

void FullScreenCanvas::keyPressEvent(QKeyEvent* event) {
    // The base class handles the key first, so that listeners read the zoom it leaves behind.
    PPImageView::keyPressEvent(event);
    emit keyZoomed();
}

void FullScreenCanvas::resizeEvent(QResizeEvent* event) {
    PPImageView::resizeEvent(event);
    emit resized();
}

FullScreenImageViewController::FullScreenImageViewController(const QImage& bitmap, QWidget* parent)
    : QWidget(parent), bitmapRep_(displayBitmap(bitmap)) {
    setObjectName(kLayoutName);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, viewerGrey());
    setPalette(palette);

    ppImageView_ = new FullScreenCanvas(this);
    ppImageView_->setObjectName("ppImageView");
    ppImageView_->setFocusPolicy(Qt::StrongFocus);
    ppImageView_->hide();
    connect(ppImageView_, &FullScreenCanvas::keyZoomed, this,
            &FullScreenImageViewController::followCanvasZoom);
    // zoomMin_ is renewed before followCanvasZoom emits zoomChanged, so listeners see the new
    // limit along with the new zoom.
    connect(ppImageView_, &FullScreenCanvas::resized, this, [this] {
        // A new size moves the fit factor; a fitted panorama stays fitted.
        if (!bitmapRep_.isNull()) zoomMin_ = ppImageView_->getSlideMinValue();
        followCanvasZoom();
    });

    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName("closeButton");
    // Clicking the button leaves the keyboard focus on the canvas, which handles the zoom keys.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setFixedSize(kCloseSize, kCloseSize);
    closeButton_->setIconSize(QSize(18, 18));
    closeButton_->setIcon(QIcon(QStringLiteral(":/tarvisso/images/ico_close.png")));
    closeButton_->setToolTip(platform::IDS("IDS_FULLSCREEN_CLOSE_TIP"));
    closeButton_->setCursor(Qt::ArrowCursor);
    closeButton_->setStyleSheet(
        "QToolButton { background: rgba(26, 26, 26, 220); border: 1px solid rgba(143, 143, 143, "
        "200); border-radius: 18px; }"
        "QToolButton:hover { background: rgba(60, 60, 60, 235); }"
        "QToolButton:pressed { background: rgba(80, 80, 80, 240); }");
    connect(closeButton_, &QToolButton::clicked, this,
            &FullScreenImageViewController::closeButtonAction);

    platform::Notifications::center().addObserver(
        this, QString::fromLatin1(platform::kMouseScrollZoomNotification),
        [this](const platform::Notification& notice) {
            if (zoomTool_) zoomTool_->setBInButton(false);
            // The notice can come from another view, so the zoom is followed only when this canvas
            // sent it.
            if (notice.object == ppImageView_) followCanvasZoom();
        });
}

FullScreenImageViewController::~FullScreenImageViewController() {
    // The canvas is a child widget, deleted by QWidget's destructor after bitmapRep_ is gone. It
    // must therefore let go of the tool and of the images that point into those pixels here, and
    // the observer that captures this must go too.
    platform::Notifications::center().removeObserver(this);
    ppImageView_->setTool(nullptr);
    if (auto* multi = dynamic_cast<PPMultiImage*>(ppImageView_->image()))
        multi->removeAllSubImages();
    ppImageView_->setImage(nullptr);
}

QImage FullScreenImageViewController::displayBitmap(const QImage& bitmap) {
    // The canvas takes 24-bit RGB rows as they lie; anything else is converted once.
    if (bitmap.isNull() || bitmap.format() == QImage::Format_RGB888) return bitmap;
    return bitmap.convertToFormat(QImage::Format_RGB888);
}

void FullScreenImageViewController::updateImageView() {
    ppImageView_->setBackgroundColor(viewerGrey());
    auto multi = std::make_shared<PPMultiImage>();
    // constBits() does not detach, whereas bits() would copy pixels shared with another QImage.
    // The row length is passed on because QImage pads rows: 101 pixels take 303 bytes but usually
    // lie 304 apart.
    auto bitmap = std::make_unique<PPBitmapImage>();
    // The canvas only reads: the stored pixels are shown without a copy.
    auto* pixels = const_cast<std::uint8_t*>(bitmapRep_.constBits());
    const bool taken =
        !bitmapRep_.isNull() &&
        bitmap->setData(pixels, false, bitmapRep_.width(), bitmapRep_.height(), 24, 8,
                        static_cast<std::int32_t>(bitmapRep_.bytesPerLine()), 1, 0, 0);
    if (taken) {
        bitmap->setCompleted();
        multi->addSubImage(std::move(bitmap));
    }
    // With a null or refused bitmap the canvas gets an image without parts. The image and the size
    // are set before zoomToFit, and the fit limit is read last, since it depends on both.
    ppImageView_->setImage(multi);
    ppImageView_->setGeometry(rect());
    ppImageView_->zoomToFit();
    // The tool is made once and used again when this method runs later.
    if (!zoomTool_) zoomTool_ = std::make_shared<PPZoomTool>(ppImageView_);
    ppImageView_->setTool(zoomTool_);
    zoomMin_ = ppImageView_->getSlideMinValue();
    currentValue_ = zoomMin_;
    zoomValue_ = zoomMin_;
    ppImageView_->show();
}

void FullScreenImageViewController::zoomInAction() {
    if (zoomTool_) zoomTool_->setBInButton(true);
    const FullScreenZoomStep step = FullScreenZoom::zoomIn(currentValue_, zoomMin_);
    zoomValue_ = step.zoomValue;
    ppImageView_->zoom(step.zoom);
    // The zoom is read back because the canvas has the last word on it; zoomValue_ keeps the
    // figure computed by the step.
    currentValue_ = static_cast<float>(ppImageView_->zoomValue());
    emit zoomChanged();
}

void FullScreenImageViewController::zoomOutAction() {
    if (zoomTool_) zoomTool_->setBInButton(true);
    const FullScreenZoomStep step = FullScreenZoom::zoomOut(currentValue_, zoomMin_);
    zoomValue_ = step.zoomValue;
    // A step that reaches the fit goes through zoomToFit instead of a plain factor.
    if (step.toFit) {
        ppImageView_->zoomToFit();
    } else {
        ppImageView_->zoom(step.zoom);
    }
    currentValue_ = static_cast<float>(ppImageView_->zoomValue());
    emit zoomChanged();
}

void FullScreenImageViewController::followCanvasZoom() {
    const auto z = static_cast<float>(ppImageView_->zoomValue());
    // Here the canvas has already zoomed, so both values take its factor and no step is computed.
    currentValue_ = z;
    zoomValue_ = z;
    emit zoomChanged();
}

void FullScreenImageViewController::closeButtonAction() {
    // Nothing is closed here; that is left to whoever receives the signal.
    emit closeRequested();
}

void FullScreenImageViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ppImageView_->setGeometry(rect());
    placeCloseButton();
}

void FullScreenImageViewController::placeCloseButton() {
    // At a width of 1000 the button's left edge is at 1000 - 36 - 20 = 944. It is raised because
    // the canvas covers the whole widget.
    closeButton_->move(width() - kCloseSize - kCloseMargin, kCloseMargin);
    closeButton_->raise();
}

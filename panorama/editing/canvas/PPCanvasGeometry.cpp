/*
 * Works out the zoomed size and scroll offset of an image in a view. Zoom factors and the size
 * passed to setImageSize are in device pixels; dividing by the device pixel ratio gives the whole
 * points in which offsets and imageRect are kept. All zooming runs through zoom and setImageSize,
 * which carries the view's centre over to the new size, and each offset change ends in
 * clampCoords. Setting the view size, scale or image does not zoom again by itself: the caller
 * follows with rezoom or one of the zoom calls.
 */
#include "PPCanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Converting a double outside the integer's range is undefined in C++, so the value is clamped
// first. NaN would pass through the clamp and is turned into 0.
std::int32_t truncated(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(v);
}

}  // namespace

void PPCanvasGeometry::setViewSize(double width, double height) {
    // The fractional size is kept for fitFactor, while scrolling uses the whole points.
    boundsW_ = std::max(0.0, width);
    boundsH_ = std::max(0.0, height);
    width_ = truncated(boundsW_);
    height_ = truncated(boundsH_);
}

bool PPCanvasGeometry::setScale(double scale) {
    const double s = scale > 0.0 ? scale : 1.0;
    if (s == scale_) return false;
    scale_ = s;
    return true;
}

void PPCanvasGeometry::setImage(double width, double height) {
    hasImage_ = width > 0.0 && height > 0.0;
    imageW_ = hasImage_ ? width : 0.0;
    imageH_ = hasImage_ ? height : 0.0;
}

bool PPCanvasGeometry::zoom(double z) {
    if (!hasImage_) return false;
    // Rounds halves up to whole device pixels: 1001 pixels at 0.5 give 501, which setImageSize
    // turns into 250 points at scale 2.
    setImageSize(std::floor(imageW_ * z + 0.5), std::floor(imageH_ * z + 0.5));
    zoomValue_ = z;
    isFitin_ = false;
    return true;
}

void PPCanvasGeometry::setImageSize(double deviceWidth, double deviceHeight) {
    // Read before the size changes, because focus depends on the old zoomed size.
    const QPointF f = focus();
    const std::int32_t oldW = imgwidth_;
    const std::int32_t oldH = imgheight_;
    imgwidth_ = truncated(deviceWidth / scale_);
    imgheight_ = truncated(deviceHeight / scale_);
    QPointF next;
    if (directActual_) {
        // After zoomToActual the middle of the image is shown, whatever was in view before. The
        // flag serves one zoom and is cleared.
        next = QPointF(imgwidth_ / 2, imgheight_ / 2);
        directActual_ = false;
    } else if (oldW == 0 || oldH == 0) {
        // There is no old size to scale from, so the first zoom starts at the top left.
        x_ = 0;
        y_ = 0;
        next = focus();
    } else {
        const float rx = static_cast<float>(imgwidth_) / static_cast<float>(oldW);
        const float ry = static_cast<float>(imgheight_) / static_cast<float>(oldH);
        // With a view 400 wide, offset 200 and an image going from 800 to 1600, the focus moves
        // from 400 to 800 and the offset becomes 600.
        next = QPointF(f.x() * rx, f.y() * ry);
    }
    setFocus(next);
}

double PPCanvasGeometry::fitFactor() const {
    if (!hasImage_) return 1.0;
    // The 1.0 keeps a small image from being enlarged. A 500 by 400 view at scale 2 and a 4000 by
    // 2000 image give min(0.25, 0.4, 1) = 0.25.
    return std::min({boundsW_ * scale_ / imageW_, boundsH_ * scale_ / imageH_, 1.0});
}

void PPCanvasGeometry::zoomToFit() {
    if (!hasImage_) return;
    slideMin_ = static_cast<float>(fitFactor());
    // Zooms to the stored float, so zoomValue_ equals slideMin_ exactly and wheelFactor can
    // compare them with ==. zoom clears isFitin_, so it is set afterwards.
    zoom(slideMin_);
    isFitin_ = true;
}

float PPCanvasGeometry::getSlideMinValue() {
    slideMin_ = static_cast<float>(fitFactor());
    return slideMin_;
}

void PPCanvasGeometry::zoomToActual() {
    if (!hasImage_) return;
    directActual_ = true;
    zoom(1.0);
    isFitin_ = false;
}

void PPCanvasGeometry::rezoom() {
    if (!hasImage_) return;
    if (isFitin_) {
        zoomToFit();
    } else if (zoomValue_ > 0.0) {
        zoom(zoomValue_);
    }
}

QPointF PPCanvasGeometry::focus() const {
    // An image smaller than the view is centred, so its offset does not count.
    return QPointF(width_ / 2 + (imgwidth_ < width_ ? 0 : x_),
                   height_ / 2 + (imgheight_ < height_ ? 0 : y_));
}

bool PPCanvasGeometry::setFocus(QPointF p) {
    const std::int32_t ox = x_;
    const std::int32_t oy = y_;
    x_ = truncated(p.x() - width_ / 2);
    y_ = truncated(p.y() - height_ / 2);
    clampCoords();
    return x_ != ox || y_ != oy;
}

bool PPCanvasGeometry::moveFocusDelta(QPointF d) {
    const std::int32_t ox = x_;
    const std::int32_t oy = y_;
    // Subtracted because dragging the image right uncovers what lies to the left.
    x_ = truncated(x_ - d.x());
    y_ = truncated(y_ - d.y());
    clampCoords();
    return x_ != ox || y_ != oy;
}

bool PPCanvasGeometry::scrollBy(std::int32_t dx, std::int32_t dy) {
    return moveFocusDelta(QPointF(-static_cast<double>(dx), -static_cast<double>(dy)));
}

void PPCanvasGeometry::clampCoords() {
    // The upper limit goes first: an image of 300 in a view of 400 gives -100, which the next line
    // brings back to 0.
    if (x_ > imgwidth_ - width_) x_ = imgwidth_ - width_;
    if (x_ < 0) x_ = 0;
    if (y_ > imgheight_ - height_) y_ = imgheight_ - height_;
    if (y_ < 0) y_ = 0;
}

QRectF PPCanvasGeometry::imageRect() const {
    if (!hasImage_) return QRectF();
    const std::int32_t x0 = width_ < imgwidth_ ? -x_ : (width_ - imgwidth_) / 2;
    const std::int32_t y0 = height_ < imgheight_ ? -y_ : (height_ - imgheight_) / 2;
    return QRectF(x0, y0, imgwidth_, imgheight_);
}

double PPCanvasGeometry::zoomInFactor(double z) {
    const double next = z * static_cast<double>(1.2f);
    return next <= kMaximumZoom ? next : kMaximumZoom;
}

double PPCanvasGeometry::zoomOutFactor(double z, float slideMin) {
    const double next = z * 0.8;
    return next >= slideMin ? next : slideMin;
}

double PPCanvasGeometry::wheelFactor(double z, float slideMin, int direction) {
    const double m = slideMin;
    const auto hundredths = [](double v) { return static_cast<float>(std::nearbyint(v)) / 100.0f; };
    // Stepping up from the fit lands on a multiple of ten hundredths, at least 6 away: 0.33 goes
    // to 0.40, but 0.37 skips 0.40 and goes to 0.50.
    if (direction > 0) {
        if (z == m) {
            const auto k = static_cast<std::int64_t>(std::nearbyint(100.0 * m));
            const std::int64_t r = k % 10;
            return hundredths(100.0 * z + static_cast<double>(r <= 4 ? 10 - r : 20 - r));
        }
        if (z > m && z <= kMaximumZoom) {
            if (z + 0.1 > kMaximumZoom) return kMaximumZoom;
            return hundredths(100.0 * (z + 0.1));
        }
        return z;
    }
    if (direction < 0 && z > m) {
        // With a fit of 0.33, 0.5 steps to 0.4, and the next step stops at the fit instead of 0.3.
        const double t = z - 0.1;
        return t > m ? static_cast<double>(hundredths(100.0 * t)) : m;
    }
    return z;
}

std::optional<double> PPCanvasGeometry::pinchFactor(double magnification, double z,
                                                    float slideMin) {
    // A magnification of 0.25 at zoom 0.8 gives 1.0; a negative one shrinks.
    const float next = static_cast<float>((magnification + 1.0) * z);
    if (next >= kMaximumZoom) return kMaximumZoom;
    if (next <= slideMin) return std::nullopt;
    return next;
}

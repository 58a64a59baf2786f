// The zoom and scroll rules of the canvas view as a plain class: the zoom factor (device
// pixels per image pixel), the fit factor, the scroll offset in whole points, where the zoomed
// image lies, and the factors the keys, the wheel and the pinch step to. The view feeds it its
// size, its device pixel ratio and the image's upright size, and redraws when it says so.
#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>

class PPCanvasGeometry {
  public:
    static constexpr float kMaximumZoom = 2.0f;

    // --- inputs ---
    // The view's size in points (truncated to whole points).
    void setViewSize(double width, double height);
    // The device pixel ratio; 0 or less counts as 1. True when it changed.
    bool setScale(double scale);
    double scale() const { return scale_; }
    // The image's upright size; 0 by 0 means no image.
    void setImage(double width, double height);
    bool hasImage() const { return hasImage_; }

    // --- zooming ---
    // Zooms to `z`; nothing at all without an image (false).
    bool zoom(double z);
    // The zoomed size in device pixels, keeping the point at the view's centre.
    void setImageSize(double deviceWidth, double deviceHeight);
    void zoomToFit();
    float getSlideMinValue();
    void zoomToActual();
    // After the device pixel ratio or the view's size changed: fits again when fitted, else
    // zooms again to the same factor.
    void rezoom();

    double zoomValue() const { return zoomValue_; }
    void setZoomValue(double z) { zoomValue_ = z; }
    float slideMin() const { return slideMin_; }
    void setSlideMin(float m) { slideMin_ = m; }
    bool isFitin() const { return isFitin_; }

    // --- scrolling; each returns true when the offset changed ---
    QPointF focus() const;
    bool setFocus(QPointF p);
    bool moveFocusDelta(QPointF d);
    void clampCoords();

    // Where the zoomed image lies, in points; the zero rectangle without an image.
    QRectF imageRect() const;

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    // Moves the offset by whole points, clamped; true when it changed (arrow scrolling).
    bool scrollBy(std::int32_t dx, std::int32_t dy);
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t imgwidth() const { return imgwidth_; }
    std::int32_t imgheight() const { return imgheight_; }
    double imageWidth() const { return imageW_; }
    double imageHeight() const { return imageH_; }

    // --- the steps of the user's zoom commands (factors to zoom to) ---
    // Command-plus and Command-minus.
    static double zoomInFactor(double z);
    static double zoomOutFactor(double z, float slideMin);
    // One wheel step up (direction > 0) or down (< 0); hundredths rounded once, ties to even.
    static double wheelFactor(double z, float slideMin, int direction);
    // A pinch: the factor, or nothing when the pinch reaches the fit (fit again then).
    static std::optional<double> pinchFactor(double magnification, double z, float slideMin);

  private:
    double fitFactor() const;

    double scale_ = 1.0;
    double boundsW_ = 0.0;
    double boundsH_ = 0.0;
    bool hasImage_ = false;
    double imageW_ = 0.0;
    double imageH_ = 0.0;
    double zoomValue_ = 0.0;
    float slideMin_ = 0.0f;
    bool isFitin_ = false;
    bool directActual_ = false;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t imgwidth_ = 0;
    std::int32_t imgheight_ = 0;
};

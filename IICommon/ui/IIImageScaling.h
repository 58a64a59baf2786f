// Scaling and fitting helpers for pictures, shared by both programs.
//
// A picture may come in several representations (sizes); the largest one by pixel count is its
// natural size. Sizes are in pixels; rectangles are Qt's (origin at the top left, y down).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>

namespace ImageAdditions {

// How a picture goes into a rectangle of another shape.
enum FitMethod : int {
    // Fill the rectangle, cropping the excess equally on both sides.
    FitCropCentre = 0,
    // Fill the rectangle, showing the top part (excess height) or the left part (excess width).
    FitCropTopLeft = 1,
    // Fill the rectangle, showing the bottom part (excess height) or the right part.
    FitCropBottomRight = 2,
    // The whole picture inside the rectangle, centred; the rest is left undrawn.
    FitInside = 3,
};

// Index of the representation with the most pixels (the first on a tie); none when no
// representation has any pixel.
std::optional<std::size_t> largestRepresentation(std::span<const QImage> representations);

// Pixel size of the largest representation; `ownSize` when none has pixels (a drawing).
QSizeF sizeLargestRepresentation(std::span<const QImage> representations, QSizeF ownSize);
// A single-representation picture: its pixel size (0 x 0 for a null image).
QSizeF sizeLargestRepresentation(const QImage& image);

// The picture scaled down to fit `target`, keeping its proportions, onto `background` when one
// is given. A picture that already fits is returned itself (its pixels shared, not copied).
// A null image gives a null image.
QImage imageByScalingProportionallyToSize(const QImage& image, QSizeF target,
                                          std::optional<QColor> background = std::nullopt);

// Draws the picture into `destination` of the painter by `method`, with the composition mode and
// the opacity `fraction` (0..1). Methods outside 0..3 draw nothing.
void drawInRect(QPainter& painter, const QImage& image, const QRectF& destination,
                QPainter::CompositionMode operation, float fraction, int method);

// The source part of the picture and where it lands for drawInRect: the picture's pixels
// `source` go to `target` (both in the painter's coordinates, y down). Exposed for tests.
struct FitPlacement {
    QRectF source;
    QRectF target;
};
std::optional<FitPlacement> fitPlacement(QSizeF imageSize, const QRectF& destination, int method);

// A new transparent picture of exactly `size` holding the picture drawn by `method`.
QImage imageToFitSize(const QImage& image, QSize size, int method);
inline QImage imageCroppedToFitSize(const QImage& image, QSize size) {
    return imageToFitSize(image, size, FitCropCentre);
}
inline QImage imageScaledToFitSize(const QImage& image, QSize size) {
    return imageToFitSize(image, size, FitInside);
}

// The picture at half its width and height (odd sizes rounded up), each pixel the mean of the
// 2 x 2 pixels it covers. Pictures with 8-bit channels keep their format; others come back as
// ARGB32 premultiplied. The image view builds its zoomed-out pyramid from it.
QImage halfSizeImage(const QImage& image);

// Rounds to the nearest integer, halves away from zero, in single and double precision.
float roundHalfAway(float value);
double roundHalfAway(double value);

}  // namespace ImageAdditions

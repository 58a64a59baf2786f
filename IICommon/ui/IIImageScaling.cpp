/*
 * Works out how a picture fits a size or rectangle, draws it there, and halves pictures for
 * zoomed-out drawing. fitPlacement holds the geometry and touches no pixels; drawInRect feeds its
 * result to a painter, and imageToFitSize runs drawInRect on a new transparent picture.
 * halfSizeImage averages blocks of pixels on its own path and splits large pictures by rows over
 * several threads, which it joins before it returns.
 */
#include "IIImageScaling.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace ImageAdditions {

float roundHalfAway(float value) {
    return std::round(value);
}

double roundHalfAway(double value) {
    return std::round(value);
}

std::optional<std::size_t> largestRepresentation(std::span<const QImage> representations) {
    std::optional<std::size_t> best;
    qint64 bestPixels = 0;
    for (std::size_t i = 0; i < representations.size(); ++i) {
        const QImage& rep = representations[i];
        // Widened before the multiplication: 50000 x 50000 is 2.5 billion, more than a 32-bit int
        // holds.
        const qint64 pixels = static_cast<qint64>(rep.width()) * rep.height();
        if (pixels > bestPixels) {
            best = i;
            bestPixels = pixels;
        }
    }
    return best;
}

QSizeF sizeLargestRepresentation(std::span<const QImage> representations, QSizeF ownSize) {
    const auto best = largestRepresentation(representations);
    return best ? QSizeF(representations[*best].size()) : ownSize;
}

QSizeF sizeLargestRepresentation(const QImage& image) {
    return image.isNull() ? QSizeF(0.0, 0.0) : QSizeF(image.size());
}

QImage imageByScalingProportionallyToSize(const QImage& image, QSizeF target,
                                          std::optional<QColor> background) {
    if (image.isNull()) return QImage();
    const QSizeF s = sizeLargestRepresentation(image);
    // A picture that already fits is returned as it is, so the background colour is not applied to
    // it.
    if (target.width() >= s.width() && target.height() >= s.height()) return image;
    // At least one ratio is below 1 here, so the smaller one always shrinks: 4000 x 3000 into 1000
    // x 1000 gives min(0.25, 0.33), hence 1000 x 750.
    const float f = std::min(static_cast<float>(target.width() / s.width()),
                             static_cast<float>(target.height() / s.height()));
    const float width = static_cast<float>(s.width() * static_cast<double>(f));
    const float height = static_cast<float>(s.height() * static_cast<double>(f));
    // A very thin picture could round to 0 on its short side, and a QImage without width or height
    // is null.
    const QSize size(std::max(1, static_cast<int>(std::lround(width))),
                     std::max(1, static_cast<int>(std::lround(height))));
    // QImage::scaled averages when shrinking, where a painter's bilinear filter would alias.
    const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!background) return scaled;
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(*background);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), scaled);
    return result;
}

std::optional<FitPlacement> fitPlacement(QSizeF imageSize, const QRectF& destination, int method) {
    if (method < FitCropCentre || method > FitInside) return std::nullopt;
    const float w = static_cast<float>(imageSize.width());
    const float h = static_cast<float>(imageSize.height());
    const float dw = static_cast<float>(destination.width());
    const float dh = static_cast<float>(destination.height());
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(w > 0.0f) || !(h > 0.0f) || !(dw > 0.0f) || !(dh > 0.0f)) return std::nullopt;
    const float a = w / h;
    const float b = dw / dh;
    // Methods 0..2 cover the destination, method 3 fits inside it.
    const bool widthBound = method == FitInside ? !(b >= a) : (b >= a);
    // One side takes the destination's length and the other follows from the proportions. A 400 x
    // 200 picture in a 100 x 100 rectangle (a = 2, b = 1) becomes 200 x 100 when it covers and 100
    // x 50 with FitInside.
    float nw = dw;
    float nh = dh;
    if (widthBound)
        nh = roundHalfAway((1.0f / a) * dw);
    else
        nw = roundHalfAway(a * dh);

    if (method == FitInside) {
        const double x = destination.x() + (static_cast<double>(dw) - nw) / 2.0;
        const double y = destination.y() + (static_cast<double>(dh) - nh) / 2.0;
        return FitPlacement{QRectF(0.0, 0.0, w, h), QRectF(x, y, nw, nh)};
    }

    // The crop offset inside the drawn size, y counted up from the bottom.
    const float scale = nh / h;
    const double halfWidth = (static_cast<double>(nw) - dw) / 2.0;
    const double halfHeight = (static_cast<double>(nh) - dh) / 2.0;
    double ox = 0.0;
    double oy = 0.0;
    switch (method) {
        case FitCropCentre:
            ox = roundHalfAway(halfWidth);
            oy = roundHalfAway(halfHeight);
            break;
        case FitCropTopLeft:
            if (widthBound) {
                ox = roundHalfAway(halfWidth);
                // With y counted up, the whole excess is skipped at the bottom, which leaves the
                // top rows.
                oy = roundHalfAway(nh - dh);
            } else {
                oy = roundHalfAway(halfHeight);
            }
            break;
        // FitCropBottomRight, the one method left by now. Excess height needs no offset, since 0
        // already means the bottom rows.
        default:
            if (!widthBound) {
                ox = roundHalfAway(nw - dw);
                oy = roundHalfAway(halfHeight);
            }
            break;
    }
    // Back from the drawn size to picture pixels. The 400 x 200 picture cropped centrally to 100 x
    // 100 has scale 0.5 and ox = 50, so the source starts at x = 100 and is 200 x 200.
    const float sx = static_cast<float>(ox) / scale;
    const float syUp = static_cast<float>(oy) / scale;
    const float sw = dw / scale;
    const float sh = dh / scale;
    // The picture's rows run from the top here.
    const double syDown = static_cast<double>(h) - (static_cast<double>(syUp) + sh);
    return FitPlacement{QRectF(sx, syDown, sw, sh), destination};
}

void drawInRect(QPainter& painter, const QImage& image, const QRectF& destination,
                QPainter::CompositionMode operation, float fraction, int method) {
    if (image.isNull()) return;
    const auto placement = fitPlacement(sizeLargestRepresentation(image), destination, method);
    if (!placement) return;
    painter.save();
    painter.setCompositionMode(operation);
    // Multiplied into the painter's own opacity, so a fade set by the caller still counts.
    painter.setOpacity(painter.opacity() * std::clamp(fraction, 0.0f, 1.0f));
    painter.drawImage(placement->target, image, placement->source);
    painter.restore();
}

QImage imageToFitSize(const QImage& image, QSize size, int method) {
    if (size.isEmpty()) return QImage();
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawInRect(painter, image, QRectF(QPointF(0.0, 0.0), QSizeF(size)),
               QPainter::CompositionMode_SourceOver, 1.0f, method);
    painter.end();
    return result;
}

}  // namespace ImageAdditions

namespace {

// Mean of each 2 x 2 block over rows [firstRow, endRow) of the half-size picture.
void halveRows(const uchar* src, qsizetype srcStride, int width, int height, uchar* dst,
               qsizetype dstStride, int bpp, int firstRow, int endRow) {
    // An odd width leaves one column without a partner: 5 pixels give 2 full pairs and 3 output
    // columns.
    const int fullPairs = width / 2;
    const int outWidth = (width + 1) / 2;
    for (int y = firstRow; y < endRow; ++y) {
        const uchar* r0 = src + static_cast<qsizetype>(2 * y) * srcStride;
        // On an odd height the last row is paired with itself, so nothing past the picture is
        // read.
        const uchar* r1 = src + static_cast<qsizetype>(std::min(2 * y + 1, height - 1)) * srcStride;
        uchar* out = dst + static_cast<qsizetype>(y) * dstStride;
        for (int x = 0; x < fullPairs; ++x) {
            const int a = 2 * x * bpp;
            for (int c = 0; c < bpp; ++c) {
                // Adding 2 before the shift rounds to nearest: a sum of 10 gives 3, not 2.
                out[x * bpp + c] = static_cast<uchar>(
                    (r0[a + c] + r0[a + bpp + c] + r1[a + c] + r1[a + bpp + c] + 2) >> 2);
            }
        }
        if (outWidth > fullPairs) {
            const int a = (width - 1) * bpp;
            for (int c = 0; c < bpp; ++c)
                out[fullPairs * bpp + c] = static_cast<uchar>((r0[a + c] + r1[a + c] + 1) >> 1);
        }
    }
}

}  // namespace

namespace ImageAdditions {

QImage halfSizeImage(const QImage& image) {
    if (image.isNull()) return QImage();
    QImage source = image;
    int bpp = 4;
    // Each byte is averaged by itself, so channel order does not matter and only the bytes per
    // pixel count.
    switch (image.format()) {
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            bpp = 3;
            break;
        case QImage::Format_Grayscale8:
            bpp = 1;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            break;
        default:
            source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            break;
    }
    const int width = source.width();
    const int height = source.height();
    const int outHeight = (height + 1) / 2;
    QImage result((width + 1) / 2, outHeight, source.format());
    if (result.isNull()) return QImage();
    const uchar* src = source.constBits();
    uchar* dst = result.bits();  // detaches once, before any thread writes
    const qsizetype srcStride = source.bytesPerLine();
    const qsizetype dstStride = result.bytesPerLine();

    const qint64 pixels = static_cast<qint64>(result.width()) * outHeight;
    // hardware_concurrency() may return 0, which the clamp raises to 1. A result under 262144
    // pixels stays on the calling thread.
    const int threads =
        pixels < (1 << 18)
            ? 1
            : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    if (threads == 1) {
        halveRows(src, srcStride, width, height, dst, dstStride, bpp, 0, outHeight);
        return result;
    }
    std::vector<std::thread> workers;
    // Rounded up so that no rows are left over: 1001 rows on 8 threads give 126 each and 119 for
    // the last.
    const int rowsPerThread = (outHeight + threads - 1) / threads;
    for (int first = 0; first < outHeight; first += rowsPerThread) {
        const int end = std::min(outHeight, first + rowsPerThread);
        workers.emplace_back(halveRows, src, srcStride, width, height, dst, dstStride, bpp, first,
                             end);
    }
    // The workers use raw pointers into source and result, so both must outlive them. Their row
    // ranges do not overlap, so no lock is needed.
    for (std::thread& worker : workers) worker.join();
    return result;
}

}  // namespace ImageAdditions

/*
 * Sizes itself to one picture at a given zoom and angle, and paints it. The setters store their
 * value, then call updateSize, which resizes the widget and asks a parent IIImageClip to place it,
 * and then update() to repaint. paintEvent fits the picture to the widget's current size and draws
 * from a chain of half-size copies that level() builds on demand and setImage throws away.
 */
#include "IIImageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "IIImageClip.h"
#include "IIImageScaling.h"

namespace {

int normalisedAngle(int angle) {
    // The % operator keeps the sign, so -90 stays -90 until 360 is added, giving 270.
    return ((angle % 360) + 360) % 360;
}

bool isTurned(int angle) {
    const int a = normalisedAngle(angle);
    return a == 90 || a == 270;
}

// Pyramid levels stop here: below this a level adds nothing a bilinear draw cannot do.
constexpr int kSmallestLevelSide = 64;

}  // namespace

IIImageView::IIImageView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
}

IIImageView::~IIImageView() = default;

void IIImageView::setImage(const QImage& image, int rotationAngle) {
    m_image = image;
    // The levels were made from the old picture. With a null picture updateSize does nothing, so
    // the widget keeps its size.
    m_levels.clear();
    m_originalSize = ImageAdditions::sizeLargestRepresentation(image);
    m_angle = rotationAngle;
    updateSize();
    update();
}

// Gives a QImage over the caller's memory without copying it. keepAlive moves to the heap and is
// deleted by the cleanup function when the last QImage sharing the pixels goes, so the memory must
// stay valid for as long as keepAlive is held.
QImage IIImageView::wrapPixels(const unsigned char* pixels, int width, int height,
                               qsizetype bytesPerLine, int bytesPerPixel, bool bgr,
                               std::shared_ptr<const void> keepAlive) {
    if (!pixels || width <= 0 || height <= 0) return QImage();
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return QImage();
    if (bytesPerLine < static_cast<qsizetype>(width) * bytesPerPixel) return QImage();
    QImage::Format format = QImage::Format_Invalid;
    if (bytesPerPixel == 3) {
        format = bgr ? QImage::Format_BGR888 : QImage::Format_RGB888;
    } else if (bgr) {
        // Blue, green, red, pad in memory is Qt's 0xffRRGGBB on a little-endian machine.
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return QImage();
        format = QImage::Format_RGB32;
    } else {
        format = QImage::Format_RGBX8888;
    }
    auto* holder = new std::shared_ptr<const void>(std::move(keepAlive));
    QImage image(
        pixels, width, height, bytesPerLine, format,
        [](void* info) { delete static_cast<std::shared_ptr<const void>*>(info); }, holder);
    // A null image has no data to clean up after, so the holder is freed here.
    if (image.isNull()) delete holder;
    return image;
}

QSizeF IIImageView::originalSize() const {
    if (m_image.isNull()) return QSizeF(0.0, 0.0);
    return isTurned(m_angle) ? m_originalSize.transposed() : m_originalSize;
}

void IIImageView::setZoom(double zoom) {
    // The negated range test turns NaN away too, and the old zoom stays.
    if (!(zoom >= kMinimumZoom && zoom <= kMaximumZoom)) return;
    m_zoom = zoom;
    updateSize();
    update();
}

void IIImageView::setAngle(int angle) {
    m_angle = angle;
    updateSize();
    update();
}

void IIImageView::updateSize() {
    if (m_image.isNull()) return;
    const QSizeF size = originalSize() * m_zoom;
    const auto side = [](double v) {
        return static_cast<int>(std::clamp(std::lround(v), 1L, long{QWIDGETSIZE_MAX}));
    };
    resize(side(size.width()), side(size.height()));
    // Asked directly, since a resize to the size already held sends no event for the clip to see.
    if (auto* clip = qobject_cast<IIImageClip*>(parentWidget())) clip->placeDocument();
}

QTransform IIImageView::transformWithRotationInDegrees(int degrees) const {
    const QSizeF turned = originalSize();
    const double w = turned.width() * m_zoom;
    const double h = turned.height() * m_zoom;
    QTransform transform;
    // The last step added is the first applied to a point. For a 300 x 200 picture at zoom 1 and
    // 90 degrees, corner (0, 0) goes to (-150, -100), turns to (-100, 150) and ends at (0, 300),
    // the bottom left.
    transform.translate(w / 2.0, h / 2.0);
    // Counter-clockwise on screen, where y points down.
    transform.rotate(-degrees);
    if (isTurned(m_angle))
        transform.translate(-h / 2.0, -w / 2.0);
    else
        transform.translate(-w / 2.0, -h / 2.0);
    return transform;
}

// Each level is halved from the one before and kept. Level 0 is the picture itself and is not in
// m_levels, hence the index - 1 below.
const QImage& IIImageView::level(int index) {
    if (index <= 0) return m_image;
    while (static_cast<int>(m_levels.size()) < index) {
        const QImage& previous = m_levels.empty() ? m_image : m_levels.back();
        m_levels.push_back(ImageAdditions::halfSizeImage(previous));
    }
    return m_levels[static_cast<std::size_t>(index - 1)];
}

void IIImageView::paintEvent(QPaintEvent* event) {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);

    // The unturned picture rectangle in view units, and the transform that turns it into the
    // view's bounds.
    const bool turned = isTurned(m_angle);
    const double drawWidth = turned ? height() : width();
    const double drawHeight = turned ? width() : height();
    QTransform transform;
    if (normalisedAngle(m_angle) != 0) {
        transform.translate(width() / 2.0, height() / 2.0);
        transform.rotate(-m_angle);
        transform.translate(-drawWidth / 2.0, -drawHeight / 2.0);
        painter.setTransform(transform);
    }

    // Device pixels per picture pixel: choose the smallest pyramid level still at least as
    // large as what is drawn, so that the bilinear filter never shrinks by more than half.
    const double scale =
        std::min(drawWidth / m_image.width(), drawHeight / m_image.height()) * devicePixelRatioF();
    // At scale 0.2 the levels 0.5 and 0.25 are still large enough and 0.125 is not, so index ends
    // at 2. A short side of 200 would stop it at 1, as 200 gives 100 and then 50.
    int index = 0;
    while (std::pow(0.5, index + 1) >= scale &&
           std::min(m_image.width(), m_image.height()) >> (index + 1) >= kSmallestLevelSide)
        ++index;
    const QImage& source = level(index);
    if (source.isNull()) return;
    m_lastLevel = index;

    // Only the exposed part, in the level's pixels, with a margin for the filter.
    const double kx = drawWidth / source.width();
    const double ky = drawHeight / source.height();
    const QRectF exposed = transform.inverted().mapRect(QRectF(event->rect()));
    const QRect part =
        QRectF(exposed.x() / kx, exposed.y() / ky, exposed.width() / kx, exposed.height() / ky)
            .toAlignedRect()
            .adjusted(-2, -2, 2, 2)
            .intersected(source.rect());
    if (part.isEmpty()) return;
    const QRectF target(part.x() * kx, part.y() * ky, part.width() * kx, part.height() * ky);

    // One picture pixel per device pixel at a right angle needs no filter, which would only soften
    // it.
    const bool exact = index == 0 && kx == 1.0 && ky == 1.0 && devicePixelRatioF() == 1.0 &&
                       normalisedAngle(m_angle) % 90 == 0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    if (exact)
        painter.drawImage(target.topLeft(), source, part);
    else
        painter.drawImage(target, source, QRectF(part));
}

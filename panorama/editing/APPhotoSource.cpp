/*
 * Reads a photo's properties and pixels and hands the stitch engine an upright bitmap block. The
 * picture is decoded as stored, and the orientation is applied only when imageDib builds the block
 * or a painter uses imageTransform. The size told from the properties and the size decoded are
 * kept apart, so that imageDib can compare them.
 */
#include "APPhotoSource.h"

#include <cstring>

#include "EngineBitmap.h"

namespace {

std::string LocalPath(const QString& path) {
    return path.toStdString();
}

}  // namespace

// Earlier properties and pixels are dropped first, so a failed call leaves nothing of the previous
// photo behind.
bool APPhotoSource::initWithPhoto(const QString& path) {
    m_path = path;
    m_metadata.reset();
    m_image.reset();
    if (path.isEmpty()) return false;
    imageio::PropertiesResult read = imageio::ReadImageProperties(LocalPath(path));
    if (!read.Ok()) return false;
    m_metadata = std::move(read.properties);
    return true;
}

bool APPhotoSource::open() {
    m_image.reset();
    if (m_path.isEmpty()) return false;
    imageio::ReadOptions options;
    // imageDib turns the picture while copying it, so it is turned exactly once.
    options.applyOrientation = false;
    imageio::ReadResult read = imageio::ReadImage(LocalPath(m_path), options);
    if (!read.Ok() || read.image.Empty()) return false;
    // Properties already read are kept, because their size may have been passed on and imageDib
    // has to check against that one. Without them, open supplies its own.
    if (!m_metadata) m_metadata = read.properties;
    m_image = std::move(read.image);
    return true;
}

int APPhotoSource::orientation() const {
    if (!m_metadata) return 1;
    const int o = m_metadata->orientation;
    return o >= 1 && o <= 8 ? o : 1;
}

QSizeF APPhotoSource::imageSize(int orientation) const {
    if (!m_metadata) return QSizeF(0, 0);
    const double w = static_cast<double>(m_metadata->pixelWidth);
    const double h = static_cast<double>(m_metadata->pixelHeight);
    return orientation >= 5 && orientation <= 8 ? QSizeF(h, w) : QSizeF(w, h);
}

float APPhotoSource::dpiWidth() const {
    if (!m_metadata || m_metadata->dpiX <= 0.0) return 72.0f;
    return static_cast<float>(m_metadata->dpiX);
}

float APPhotoSource::dpiHeight() const {
    if (!m_metadata || m_metadata->dpiY <= 0.0) return 72.0f;
    return static_cast<float>(m_metadata->dpiY);
}

QTransform APPhotoSource::imageTransform() const {
    // The decoded size is preferred, since the transform is applied to those pixels. The stored
    // size from the properties stands in before open.
    const double w = m_image ? static_cast<double>(m_image->width) : imageSize(1).width();
    const double h = m_image ? static_cast<double>(m_image->height) : imageSize(1).height();
    // QTransform(m11, m12, m21, m22, dx, dy): x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    switch (orientation()) {
        case 2:
            return QTransform(-1, 0, 0, 1, w, 0);
        case 3:
            return QTransform(-1, 0, 0, -1, w, h);
        case 4:
            return QTransform(1, 0, 0, -1, 0, h);
        case 5:
            return QTransform(0, 1, 1, 0, 0, 0);
        case 6:
            // A quarter turn clockwise: stored (0, 0) goes to (h, 0), the top-right corner, and
            // stored (0, h) goes to (0, 0).
            return QTransform(0, 1, -1, 0, h, 0);
        case 7:
            return QTransform(0, -1, -1, 0, h, w);
        case 8:
            return QTransform(0, -1, 1, 0, 0, w);
        default:
            return QTransform();
    }
}

DIB* APPhotoSource::imageDib(int orientation) const {
    if (!m_image || m_image->Empty()) return nullptr;
    if (orientation < 1 || orientation > 8) orientation = 1;
    const QSizeF told = imageSize(orientation);
    const bool turned = orientation >= 5;
    // The decoded sides are swapped by the same rule as in imageSize, so both sizes are upright
    // when compared.
    const int64_t uprightW = turned ? m_image->height : m_image->width;
    const int64_t uprightH = turned ? m_image->width : m_image->height;
    if (static_cast<int64_t>(told.width()) != uprightW ||
        static_cast<int64_t>(told.height()) != uprightH) {
        return nullptr;
    }
    return imageio::MakeEngineBitmap(*m_image, orientation);
}

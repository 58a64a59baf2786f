#include "IIImageSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>

namespace peltrane {

namespace {

// Where upright pixel (x, y) lies in a stored picture of sw x sh.
inline void storedPoint(int32_t orientation, int64_t x, int64_t y, int64_t sw, int64_t sh,
                        int64_t& sx, int64_t& sy) {
    switch (orientation) {
        case 2:
            sx = sw - 1 - x;
            sy = y;
            break;
        case 3:
            sx = sw - 1 - x;
            sy = sh - 1 - y;
            break;
        case 4:
            sx = x;
            sy = sh - 1 - y;
            break;
        case 5:
            sx = y;
            sy = x;
            break;
        case 6:
            sx = y;
            sy = sh - 1 - x;
            break;
        case 7:
            sx = sw - 1 - y;
            sy = sh - 1 - x;
            break;
        case 8:
            sx = sw - 1 - y;
            sy = x;
            break;
        default:
            sx = x;
            sy = y;
            break;
    }
}

}  // namespace

imageio::ImageFormat IIImageSource::sniffFormat(const std::string& path) {
    // Non-blocking, so a FIFO or device never holds the caller; only a regular file's first
    // bytes are read, however large it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return imageio::ImageFormat::kUnknown;
    struct stat info {};
    std::array<uint8_t, 64> head{};
    ssize_t n = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (n <= 0) return imageio::ImageFormat::kUnknown;
    return imageio::DetectFormat(std::span<const uint8_t>(head.data(), static_cast<size_t>(n)));
}

bool IIImageSource::initWithPhoto(const std::string& path) {
    m_path = path;
    m_metadata = {};
    m_image = {};
    m_hasImage = false;
    m_error = {};
    // A huge file that is no picture is turned away by its first bytes, not read whole.
    if (sniffFormat(path) == imageio::ImageFormat::kUnknown) {
        m_error.code = imageio::ImageErrorCode::kUnknownFormat;
        return false;
    }
    imageio::PropertiesResult read = imageio::ReadImageProperties(path);
    if (!read.Ok()) {
        m_error = read.error;
        return false;
    }
    m_metadata = std::move(read.properties);
    return true;
}

bool IIImageSource::open() {
    imageio::ReadOptions options;
    options.applyOrientation = false;  // image() turns it, by the orientation it is asked for
    options.maxPixels = imageio::kMaxPixels;
    imageio::RgbaReadResult read = imageio::ReadImageRgba(m_path, options);
    if (!read.Ok() || read.image.Empty()) {
        m_error = read.error;
        if (!m_error) m_error.code = imageio::ImageErrorCode::kDamaged;
        m_hasImage = false;
        return false;
    }
    m_image = std::move(read.image);
    m_hasImage = true;
    return true;
}

int32_t IIImageSource::orientation() const {
    const int o = m_metadata.orientation;
    return o >= 1 && o <= 8 ? o : 1;
}

float IIImageSource::dpiWidth() const {
    return m_metadata.dpiX > 0 ? static_cast<float>(m_metadata.dpiX) : 72.0f;
}

float IIImageSource::dpiHeight() const {
    return m_metadata.dpiY > 0 ? static_cast<float>(m_metadata.dpiY) : 72.0f;
}

void IIImageSource::imageSize(int32_t orientation, int64_t& width, int64_t& height) const {
    width = m_metadata.pixelWidth;
    height = m_metadata.pixelHeight;
    if (orientation >= 5 && orientation <= 8) std::swap(width, height);
    // Even widths for the engine's cells; a picture 1 pixel wide keeps its column.
    if (width > 1) width &= ~int64_t{1};
}

std::shared_ptr<imageio::RgbaImage> IIImageSource::image(int32_t orientation) const {
    if (!m_hasImage) return nullptr;
    if (orientation < 1 || orientation > 8) orientation = 1;
    const int64_t sw = m_image.width;
    const int64_t sh = m_image.height;
    // Sized from the decoded pixels (the headers may disagree with them); resolutions are
    // ignored, so pictures with unequal ones come out at their pixel size.
    int64_t width = orientation >= 5 ? sh : sw;
    const int64_t height = orientation >= 5 ? sw : sh;
    if (width > 1) width &= ~int64_t{1};
    if (width <= 0 || height <= 0) return nullptr;
    try {
        auto out = std::make_shared<imageio::RgbaImage>();
        out->width = width;
        out->height = height;
        out->stride = width * 4;
        out->pixels.resize(static_cast<size_t>(out->stride * height));
        for (int64_t y = 0; y < height; ++y) {
            uint8_t* row = out->At(0, y);
            for (int64_t x = 0; x < width; ++x) {
                int64_t sx = 0;
                int64_t sy = 0;
                storedPoint(orientation, x, y, sw, sh, sx, sy);
                std::copy_n(m_image.At(sx, sy), 4, row + x * 4);
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace peltrane

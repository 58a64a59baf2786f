// One photo file as the stitch sees it: its properties, its EXIF orientation and upright size,
// and an upright 24-bit engine bitmap block. Short-lived: made, used and dropped in one call.
#pragma once

#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

#include "ImageReader.h"
#include "StitchEngine.h"

class APPhotoSource {
  public:
    APPhotoSource() = default;

    // Reads the properties of the file without decoding it. False when the reader cannot
    // make sense of the file.
    bool initWithPhoto(const QString& path);
    // Decodes the stored pixels (not yet upright). False when no picture came out, so a
    // caller never works on a picture that is not there.
    bool open();

    // 1..8; anything else in the file, or no properties, gives 1.
    int orientation() const;
    // The stored size, sides swapped for orientations 5 to 8; 0 x 0 without properties.
    QSizeF imageSize(int orientation) const;
    // 72 when the file gives none.
    float dpiWidth() const;
    float dpiHeight() const;
    // Maps the stored picture's pixel edges onto the upright picture for a painter whose y
    // axis points down (stored (0, 0) is the top-left corner).
    QTransform imageTransform() const;

    // The picture turned upright by `orientation`, as a malloc'd block the receiver frees.
    // Null without a decoded picture, when memory runs out, or when the decoded picture's
    // upright size is not imageSize(orientation): the engine was told that size and sizes
    // its buffers by it.
    DIB* imageDib(int orientation) const;

    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    // The decoded picture as stored in the file (8-bit RGB, rows from the top); null until open.
    const imageio::RgbImage* image() const { return m_image ? &*m_image : nullptr; }
    // Null until initWithPhoto succeeded.
    const imageio::ImageProperties* metadata() const { return m_metadata ? &*m_metadata : nullptr; }

  private:
    QString m_path;
    std::optional<imageio::RgbImage> m_image;
    std::optional<imageio::ImageProperties> m_metadata;
};

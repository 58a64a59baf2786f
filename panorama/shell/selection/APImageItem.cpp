/*
 * Fills a photo record from disk: the file's attributes first, then the image's own properties,
 * with the file date standing in when no capture date can be parsed. The title and subtitle are
 * worked out from the stored path and size at each call. The photo test at the end looks at the
 * file itself and needs no record.
 */
#include "APImageItem.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "FileTypes.h"
#include "ImageReader.h"

void APImageItem::updateImageItemWithPath(const QString& path) {
    imagePath_ = path;
    const QFileInfo info(path);
    if (info.exists()) {
        canonicalPath_ = info.canonicalFilePath();
        imageModificationDate_ = info.lastModified();
    }
    const imageio::PropertiesResult read =
        imageio::ReadImageProperties(QFile::encodeName(path).toStdString());
    if (read.Ok()) {
        // Upright sizes: the stitch run works on upright pixels, so the checks must too.
        imageWidth_ = std::max<int64_t>(read.properties.UprightWidth(), 0);
        imageHeight_ = std::max<int64_t>(read.properties.UprightHeight(), 0);
        imageEXIFDate_ = parseExifDate(QString::fromStdString(read.properties.captureDate));
    }
    // Must follow both reads: a failed read, an absent date and an impossible one all end here.
    // The result is still invalid when the file date is.
    if (!imageEXIFDate_.isValid()) imageEXIFDate_ = imageModificationDate_;
}

QString APImageItem::imageTitle() const {
    return QFileInfo(imagePath_).fileName();
}

QString APImageItem::imageSubtitle() const {
    return QStringLiteral("%1x%2").arg(imageWidth_).arg(imageHeight_);
}

// The pattern is anchored only at the start, so text after the seconds is ignored: "2024:05:01
// 10:20:30.55" gives 10:20:30.
QDateTime APImageItem::parseExifDate(const QString& text) {
    // Fixed digits, never the user's locale or calendar: QDate is the proleptic Gregorian one.
    static const QRegularExpression layout(
        QStringLiteral("^\\s*(\\d{4}):(\\d{2}):(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = layout.match(text);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // Six matching groups can still name no real moment: 2023:02:30 fails as a date, 24:00:00 as a
    // time.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::LocalTime);
}

bool APIsSupportedPhoto(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const platform::FileType type = platform::FileTypes::ofFile(path);
    return type == platform::FileType::Jpeg || type == platform::FileType::Tiff ||
           type == platform::FileType::CameraRaw;
}

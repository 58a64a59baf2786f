/*
 * Paints small pictures in memory and writes them to disk as the photos and other files that the
 * selection tests import. Both JPEG writers paint on a QImage and pass it to writeJpegImage, which
 * repacks the pixels through toRgb, encodes them and adds an EXIF block if it is given a date
 * text. The TIFF and PNG writers fill or pass on an RgbImage directly, without Qt painting.
 * ExifDate makes the date text for the JPEG writers, while SetModified dates files that carry none
 * and has to follow the write.
 */
#include "SelectionTestFiles.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>

#include "ImageWriter.h"
#include "TestImages.h"

namespace selectiontest {

namespace {

imageio::RgbImage toRgb(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    imageio::RgbImage rgb = imageio::MakeRgbImage(image.width(), image.height());
    // Copied row by row because QImage pads its rows to multiples of four bytes: a row 10 pixels
    // wide has 30 bytes of colour but takes 32.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width() * 3, rgb.Row(y));
    return rgb;
}

void writeJpegImage(const QString& path, const QImage& image, const std::string& digitized) {
    const imageio::EncodeResult encoded = imageio::EncodeJpeg(toRgb(image), 0.9);
    std::vector<uint8_t> bytes = encoded.bytes;
    // With an empty date the encoded bytes are written as they are, which gives a photo without
    // EXIF.
    if (!digitized.empty()) {
        imagetest::ExifTags tags;
        tags.digitized = digitized;
        bytes = imagetest::WithExif(bytes, tags);
    }
    imagetest::WriteAll(QFile::encodeName(path).toStdString(), bytes);
}

}  // namespace

void WriteJpeg(const QString& path, const JpegLook& look) {
    QImage image(look.width, look.height, QImage::Format_RGB888);
    image.fill(look.color);
    QPainter painter(&image);
    // The subtraction gives an odd height its last row: of 49 rows the dark part starts at 24 and
    // covers 25.
    painter.fillRect(0, look.height / 2, look.width, look.height - look.height / 2,
                     look.color.darker(160));
    // Ends painting before the pixels are read.
    painter.end();
    writeJpegImage(path, image, look.digitized);
}

void WriteScenicJpeg(const QString& path, int width, int height, int hue, int seed,
                     const std::string& digitized) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed gives the same scene on each run. All random values come from this one
    // sequence, so an added or moved draw changes everything painted after it.
    QRandomGenerator random(static_cast<quint32>(seed));
    // Spreads evenly around zero: a span of 0.12 gives -0.06 to 0.06, which puts the horizon
    // between 0.46 and 0.58 of the height.
    const auto jitter = [&](double span) { return (random.generateDouble() - 0.5) * span; };

    // Sky from a deep tone at the top to a pale glow at the horizon.
    const double horizon = height * (0.52 + jitter(0.12));
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, QColor::fromHsv(hue, 170, 150));
    sky.setColorAt(1.0, QColor::fromHsv((hue + 25) % 360, 70, 250));
    // One pixel more than the horizon, so that its fractional position leaves no unpainted row.
    p.fillRect(QRectF(0, 0, width, horizon + 1), sky);

    // A sun with a soft halo.
    const QPointF sun(width * (0.2 + random.generateDouble() * 0.6), horizon * 0.45);
    QRadialGradient halo(sun, height * 0.25);
    halo.setColorAt(0.0, QColor(255, 250, 225, 230));
    halo.setColorAt(0.2, QColor(255, 240, 200, 150));
    halo.setColorAt(1.0, QColor(255, 240, 200, 0));
    p.fillRect(image.rect(), halo);

    // Three ranges of hills, lighter in the distance.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        // Each range starts 0.09 of the height lower and is painted over the one before it, so the
        // nearest comes last.
        const double base = horizon + layer * height * 0.09;
        hills.moveTo(0, height);
        hills.lineTo(0, base);
        const int steps = 8;
        for (int i = 0; i <= steps; ++i) {
            const double x = width * i / double(steps);
            // The absolute sine keeps the ridge 0.06 to 0.14 of the height above the base, before
            // the jitter moves it by up to 0.015 either way.
            const double y = base -
                             height * (0.06 + 0.08 * std::fabs(std::sin(i * 1.3 + seed + layer))) +
                             jitter(height * 0.03);
            hills.lineTo(x, y);
        }
        hills.lineTo(width, height);
        hills.closeSubpath();
        const QColor ground =
            QColor::fromHsv((hue + 160 + layer * 12) % 360, 90 + layer * 35, 190 - layer * 50);
        p.fillPath(hills, ground);
    }
    // Water or a meadow in front.
    QLinearGradient front(0, height * 0.82, 0, height);
    front.setColorAt(0.0, QColor::fromHsv((hue + 190) % 360, 120, 120));
    front.setColorAt(1.0, QColor::fromHsv((hue + 200) % 360, 140, 70));
    p.fillRect(QRectF(0, height * 0.86, width, height * 0.14 + 1), front);
    p.end();
    writeJpegImage(path, image, digitized);
}

void WriteTiff(const QString& path, int width, int height) {
    imageio::RgbImage rgb = imageio::MakeRgbImage(width, height);
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* px = rgb.At(x, y);
            // Runs from 0 at the left edge to 255 at the right: at width 40, x = 39 gives 39 * 255
            // / 39 = 255. The lower bound of 1 avoids a division by zero for a single column.
            px[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
            px[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
            px[2] = 128;
        }
    imageio::WriteTiff(QFile::encodeName(path).toStdString(), rgb, imageio::TiffCompression::kNone);
}

void WritePng(const QString& path, int width, int height) {
    // The pixels stay as MakeRgbImage leaves them.
    imageio::RgbImage rgb = imageio::MakeRgbImage(width, height);
    imageio::WritePng(QFile::encodeName(path).toStdString(), rgb);
}

void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
}

void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly alone would empty the file. The file must be
    // open for its time to be set.
    if (file.open(QIODevice::ReadWrite)) file.setFileTime(when, QFileDevice::FileModificationTime);
}

APImageItemPtr MakeRecord(const QString& path, const QDateTime& captured, int64_t width,
                          int64_t height) {
    auto record = std::make_shared<APImageItem>();
    record->setImagePath(path);
    // The path is taken as given, with no links resolved, so a record can be made for a file that
    // does not exist.
    record->setCanonicalPath(path);
    record->setImageEXIFDate(captured);
    record->setImageModificationDate(captured);
    record->setImageSize(width, height);
    return record;
}

std::string ExifDate(const QDateTime& when) {
    // EXIF puts colons in the date as well: 10:30 on 1 May 2020 becomes "2020:05:01 10:30:00".
    return when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

}  // namespace selectiontest

/*
 * Builds the input files for the page tests: ordinary PNGs through Qt, and hand-made ones that an
 * image writer would not produce. The hand-made PNG is put together chunk by chunk, each with a
 * correct checksum, so a reader gets as far as the claimed size before finding no pixels. The
 * writers return the path they were given, so a call can stand directly in a list of paths.
 */
#include "PeltraneStepsFixtures.h"

#include <QFile>
#include <QtEndian>

#include "Strings.h"

namespace peltrane_test {

namespace {

// The CRC-32 that PNG uses, worked out bit by bit without a table, which is fast enough for a few
// header bytes.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // Through quint8, because a negative char would spread its sign over the upper 24 bits.
        crc ^= static_cast<quint8>(c);
        // 0 - 1 is all ones and 0 - 0 is zero, so the polynomial is applied only when the lowest
        // bit is set.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& body) {
    QByteArray out;
    // The length counts the body alone, while the checksum below covers type and body; both are
    // stored big-endian.
    quint32 length = qToBigEndian(static_cast<quint32>(body.size()));
    out.append(reinterpret_cast<const char*>(&length), 4);
    const QByteArray typed = QByteArray(type) + body;
    out.append(typed);
    const quint32 crc = qToBigEndian(crc32(typed));
    out.append(reinterpret_cast<const char*>(&crc), 4);
    return out;
}

}  // namespace

void usePeltraneStrings() {
    // Every time: another test may have left another table in place.
    platform::Strings::useProgram(QStringLiteral("peltrane"));
}

// Red and green wrap at 256, so colours are distinct only within 256 x 256 pixels.
QImage gradientPicture(int width, int height, int alpha) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x % 256, y % 256, 90, alpha));
    }
    return image;
}

QString writePng(const QString& path, const QImage& image, int dpiX, int dpiY) {
    QImage copy = image;
    // PNG stores dots per metre: 72 dpi becomes 2835.
    copy.setDotsPerMeterX(qRound(dpiX / 0.0254));
    copy.setDotsPerMeterY(qRound(dpiY / 0.0254));
    copy.save(path, "PNG");
    return path;
}

QString writeClaimingPng(const QString& path, quint32 width, quint32 height) {
    QByteArray ihdr;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char*>(&w), 4);
    ihdr.append(reinterpret_cast<const char*>(&h), 4);
    // Depth 8, colour type 6 (RGBA), then default compression, filter and no interlace, which
    // completes the 13 bytes.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
        file.write(chunk("IHDR", ihdr));
        file.write(chunk("IEND", {}));
    }
    return path;
}

QString writeJunk(const QString& path, qint64 bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(bytes);  // sparse: large on paper, nothing on disk
    }
    return path;
}

}  // namespace peltrane_test

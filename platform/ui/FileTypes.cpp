/*
 * Decides what kind of photo a file is from its first bytes and its extension, and maps each kind
 * to its extensions and its identifier string. The content check asks the image reader first and
 * then tries a few signatures of its own. The file check combines both sources, with special
 * treatment for camera raw. The reverse lookups walk the forward tables, so a new type must be
 * added to their type lists as well as to the switches.
 */
#include "FileTypes.h"

#include <QFile>
#include <QFileInfo>
#include <span>

#include "ImageReader.h"

namespace platform {

namespace {

bool startsWith(const QByteArray& head, std::initializer_list<unsigned char> magic) {
    if (head.size() < static_cast<qsizetype>(magic.size())) return false;
    qsizetype i = 0;
    for (unsigned char byte : magic) {
        // Compared as unsigned: where char is signed, a byte of 0x87 would read as -121 and never
        // equal 135. The size check above keeps the index within a short head.
        if (static_cast<unsigned char>(head[i++]) != byte) return false;
    }
    return true;
}

}  // namespace

FileType FileTypes::ofContent(const QByteArray& head) {
    // The image reader's own detection decides what it can decode.
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.constData()),
                                                static_cast<size_t>(head.size()));
    // Only kUnknown leaves the switch, so the signatures below never override a format the reader
    // recognised.
    switch (imageio::DetectFormat(bytes)) {
        case imageio::ImageFormat::kJpeg:
            return FileType::Jpeg;
        case imageio::ImageFormat::kPng:
            return FileType::Png;
        case imageio::ImageFormat::kTiff:
            return FileType::Tiff;
        case imageio::ImageFormat::kJpeg2000:
            return FileType::Jpeg2000;
        case imageio::ImageFormat::kRaw:
            return FileType::CameraRaw;
        case imageio::ImageFormat::kUnknown:
            break;
    }
    // JPEG 2000: the JP2 signature box, or a bare codestream (SOC then SIZ).
    if (startsWith(head, {0x00, 0x00, 0x00, 0x0C, 'j', 'P', 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}) ||
        startsWith(head, {0xFF, 0x4F, 0xFF, 0x51})) {
        return FileType::Jpeg2000;
    }
    // Raw formats with their own signatures (Fujifilm, Olympus, Panasonic, Canon CR3).
    if (startsWith(head, {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M'}) ||
        startsWith(head, {'I', 'I', 'R', 'O'}) || startsWith(head, {'I', 'I', 'R', 'S'}) ||
        startsWith(head, {'I', 'I', 'U', 0x00}) ||
        (head.size() >= 12 && head.mid(4, 8) == QByteArray("ftypcrx "))) {
        // The last test looks at offset 4, because the first four bytes of such a file hold the
        // box size, which varies. It needs 12 bytes: 4 skipped and 8 compared.
        return FileType::CameraRaw;
    }
    return FileType::Unknown;
}

// Entries must be lower case and without a dot, since ofExtension lowers the suffix before it
// searches here. The list is built once and shared by reference.
const QStringList& FileTypes::cameraRawExtensions() {
    static const QStringList list = {
        QStringLiteral("3fr"), QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"),
        QStringLiteral("crw"), QStringLiteral("dcr"), QStringLiteral("dng"), QStringLiteral("erf"),
        QStringLiteral("fff"), QStringLiteral("iiq"), QStringLiteral("k25"), QStringLiteral("kdc"),
        QStringLiteral("mef"), QStringLiteral("mos"), QStringLiteral("mrw"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("raf"),
        QStringLiteral("raw"), QStringLiteral("rw2"), QStringLiteral("rwl"), QStringLiteral("sr2"),
        QStringLiteral("srf"), QStringLiteral("srw"), QStringLiteral("x3f")};
    return list;
}

QStringList FileTypes::extensions(FileType type) {
    switch (type) {
        case FileType::Jpeg:
            return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                    QStringLiteral("jfif")};
        case FileType::Tiff:
            return {QStringLiteral("tiff"), QStringLiteral("tif")};
        case FileType::Png:
            return {QStringLiteral("png")};
        case FileType::Jpeg2000:
            return {QStringLiteral("jp2"), QStringLiteral("j2k"), QStringLiteral("jpf"),
                    QStringLiteral("jpx"), QStringLiteral("j2c")};
        case FileType::CameraRaw:
            return cameraRawExtensions();
        case FileType::Unknown:
            break;
    }
    return {};
}

FileType FileTypes::ofExtension(const QString& fileName) {
    // Only the part after the last dot counts, so "trip.old.JPG" gives "jpg". The name is merely
    // parsed, and the file need not exist.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty()) return FileType::Unknown;
    for (FileType type :
         {FileType::Jpeg, FileType::Tiff, FileType::Png, FileType::Jpeg2000, FileType::CameraRaw}) {
        // No extension stands in two lists, so the order of the types does not affect the answer.
        if (extensions(type).contains(suffix)) return type;
    }
    return FileType::Unknown;
}

FileType FileTypes::ofFile(const QString& path) {
    // Opening a FIFO or a device would block or read something that is no photo.
    if (!QFileInfo(path).isFile()) return FileType::Unknown;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileType::Unknown;
    // Sixteen bytes cover the longest signature tested in ofContent, which is 12; a shorter file
    // simply yields fewer bytes.
    const FileType content = ofContent(file.read(16));
    const FileType byName = ofExtension(path);
    // Most raw files are TIFF inside; their extension tells them apart.
    if (byName == FileType::CameraRaw &&
        (content == FileType::Tiff || content == FileType::Unknown)) {
        // A .nef with TIFF content ends here as CameraRaw. A .nef whose bytes are JPEG does not:
        // it goes on to the return below and is reported as Jpeg.
        return FileType::CameraRaw;
    }
    // Recognised content beats the name, so a JPEG called "a.png" is Jpeg. The name decides only
    // when the bytes say nothing.
    return content != FileType::Unknown ? content : byName;
}

QString FileTypes::identifier(FileType type) {
    switch (type) {
        case FileType::Jpeg:
            return QStringLiteral("public.jpeg");
        case FileType::Tiff:
            return QStringLiteral("public.tiff");
        case FileType::Png:
            return QStringLiteral("public.png");
        case FileType::Jpeg2000:
            return QStringLiteral("public.jpeg-2000");
        case FileType::CameraRaw:
            return QStringLiteral("public.camera-raw-image");
        case FileType::Unknown:
            break;
    }
    return {};
}

// Matches the whole string, case-sensitively. Unknown is left out of the loop because its
// identifier is empty, yet an empty id still ends as Unknown through the final return.
FileType FileTypes::fromIdentifier(const QString& id) {
    for (FileType type :
         {FileType::Jpeg, FileType::Tiff, FileType::Png, FileType::Jpeg2000, FileType::CameraRaw}) {
        if (identifier(type) == id) return type;
    }
    return FileType::Unknown;
}

QStringList FileTypes::photoExtensions() {
    QStringList all;
    for (FileType type :
         {FileType::Jpeg, FileType::Tiff, FileType::Png, FileType::Jpeg2000, FileType::CameraRaw}) {
        // Keeps the order of the types and, within each, the usual extension first, so the result
        // starts with "jpg".
        all += extensions(type);
    }
    return all;
}

}  // namespace platform

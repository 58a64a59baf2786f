// File types by content and by extension, with the type names the programs use
// ("public.jpeg", "public.tiff", "public.png", "public.jpeg-2000", "public.camera-raw-image").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

enum class FileType { Unknown, Jpeg, Tiff, Png, Jpeg2000, CameraRaw };

class FileTypes {
  public:
    // From the first bytes of a file (a dozen are enough). Camera raw files are TIFF-like or
    // their own; by content alone they read as Tiff or Unknown.
    static FileType ofContent(const QByteArray& head);
    // From the file name's extension, case-insensitive.
    static FileType ofExtension(const QString& fileName);
    // A file on disk: a camera raw extension wins over TIFF-like or unknown content; otherwise
    // the content decides, then the extension. Unknown for a missing or unreadable file.
    static FileType ofFile(const QString& path);

    static QString identifier(FileType type);  // "public.jpeg", ...; empty for Unknown
    static FileType fromIdentifier(const QString& identifier);
    // Extensions without dots, the usual one first.
    static QStringList extensions(FileType type);
    static const QStringList& cameraRawExtensions();
    // Every extension the programs open as a photo (jpeg, tiff, png, jpeg 2000, camera raw).
    static QStringList photoExtensions();
};

}  // namespace platform

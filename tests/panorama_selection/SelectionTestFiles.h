// Photos and other files the selection tests write for themselves.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "APImageItem.h"

namespace selectiontest {

struct JpegLook {
    int width = 64;
    int height = 48;
    QColor color = QColor(90, 140, 200);
    // EXIF date and time digitized, "YYYY:MM:DD HH:MM:SS"; empty: no EXIF block.
    std::string digitized;
};

// A JPEG of a flat colour with a darker lower half, with an EXIF date when asked.
void WriteJpeg(const QString& path, const JpegLook& look);
// A landscape-like scene (sky, sun, hills, water) in the hue, for looking at the grid.
void WriteScenicJpeg(const QString& path, int width, int height, int hue, int seed,
                     const std::string& digitized);
void WriteTiff(const QString& path, int width, int height);
void WritePng(const QString& path, int width, int height);
void WriteText(const QString& path, const QString& text);
// Sets the file's modification time (the capture date of a photo without EXIF).
void SetModified(const QString& path, const QDateTime& when);

// A record made by hand, without a file behind it unless `path` exists.
APImageItemPtr MakeRecord(const QString& path, const QDateTime& captured, int64_t width = 640,
                          int64_t height = 480);

// The EXIF text of a moment.
std::string ExifDate(const QDateTime& when);

}  // namespace selectiontest

// The record of one imported photo: its path, its capture date and its upright pixel size.
// A record is filled once, on a loader thread, and only read after it is handed to the page.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

class APImageItem {
  public:
    APImageItem() = default;

    // Fills every property from the file at the path. Never throws; a file that is no readable
    // photo keeps the size 0 x 0 and its file date as capture date.
    void updateImageItemWithPath(const QString& path);

    const QString& imagePath() const { return imagePath_; }
    // The path with symbolic links and "." / ".." resolved: the photo's identity for duplicate
    // tests. Empty when the file did not exist when it was read.
    const QString& canonicalPath() const { return canonicalPath_; }
    // The file's modification time; invalid when the file's attributes cannot be read.
    const QDateTime& imageModificationDate() const { return imageModificationDate_; }
    // The capture date (EXIF date and time digitized, else original, read as the Gregorian
    // calendar in local time), else imageModificationDate.
    const QDateTime& imageEXIFDate() const { return imageEXIFDate_; }
    // The size once the photo is turned upright by its orientation tag; 0 when unknown.
    int64_t imageWidth() const { return imageWidth_; }
    int64_t imageHeight() const { return imageHeight_; }

    // What the grid shows: the identity, the file name and "<width>x<height>".
    QString imageUID() const { return imagePath_; }
    QString imageTitle() const;
    QString imageSubtitle() const;

    // Tests and the grid's own fixtures set the properties directly.
    void setImagePath(const QString& path) { imagePath_ = path; }
    void setCanonicalPath(const QString& path) { canonicalPath_ = path; }
    void setImageModificationDate(const QDateTime& date) { imageModificationDate_ = date; }
    void setImageEXIFDate(const QDateTime& date) { imageEXIFDate_ = date; }
    void setImageSize(int64_t width, int64_t height) {
        imageWidth_ = width;
        imageHeight_ = height;
    }

    // Parses an EXIF date "YYYY:MM:DD HH:MM:SS" as local time in the Gregorian calendar;
    // invalid for anything else (an all-zero date included).
    static QDateTime parseExifDate(const QString& text);

  private:
    QString imagePath_;
    QString canonicalPath_;
    QDateTime imageModificationDate_;
    QDateTime imageEXIFDate_;
    int64_t imageWidth_ = 0;
    int64_t imageHeight_ = 0;
};

// A photo Tarvisso takes: a regular file of JPEG, TIFF or camera raw type, by content and name.
// Safe from any thread.
bool APIsSupportedPhoto(const QString& path);

// Records are shared between the page, the grid's model and the hand-over, and never change
// after the loader hands them back.
using APImageItemPtr = std::shared_ptr<const APImageItem>;

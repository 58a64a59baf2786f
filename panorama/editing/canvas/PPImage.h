// The abstract canvas image: its upright size, its EXIF orientation, the matrix from its stored
// pixels to a rectangle of the view, and the notices it sends to whoever shows it.
#pragma once

#include <QObject>
#include <QRectF>
#include <cstdint>

#include "PPGeometry.h"

class PPImage;

// Told of an image's changes; every notice arrives on the main thread. A delegate that goes
// away first clears itself from the image (setDelegate(nullptr)).
class PPImageDelegate {
  public:
    virtual ~PPImageDelegate() = default;
    // More rows are ready, the image is not complete yet.
    virtual void ppImageLoadingProgress(PPImage* image) { (void)image; }
    // The pixels changed (all rows are ready).
    virtual void ppImageDidChange(PPImage* image) { (void)image; }
    // Something drawn with the image changed (points, seams, orientation).
    virtual void ppImagePropertiesDidChange(PPImage* image) { (void)image; }
};

// Base of all canvas images. Used on the main thread, except the three trigger calls, which
// any thread may make. A QObject only so that notices posted from other threads die with it.
class PPImage : public QObject {
  public:
    PPImage();
    ~PPImage() override;
    PPImage(const PPImage&) = delete;
    PPImage& operator=(const PPImage&) = delete;

    // The upright size: the stored size, width and height exchanged for the orientations 5 to 8.
    virtual int32_t width() const;
    virtual int32_t height() const;
    virtual int32_t fullWidth() const;
    virtual int32_t fullHeight() const;

    // The size as the pixels are stored, before orientation.
    int32_t storedWidth() const { return m_width; }
    int32_t storedHeight() const { return m_height; }

    // The orientation used for display (1 to 8; 0 when none was ever set, shown upright) and
    // the one recorded from the photo's properties.
    uint32_t orientation() const { return m_orientation; }
    uint32_t correctOrientation() const { return m_correctOrientation; }
    // Records the photo's orientation; a value other than 0 also becomes the display
    // orientation (one outside 1 to 8 as 1). Sends no notice: set it before the image shows.
    void setCorrectOrientation(uint32_t orientation);

    // Stored pixel coordinates to upright coordinates, row 0 at the top.
    PP_Matrix transformationMatrix() const;
    // Stored pixel coordinates onto rect, so that the upright image fills rect exactly. For an
    // empty image or rect the orientation matrix alone.
    PP_Matrix transformationMatrixInRect(const QRectF& rect) const;

    // Not owned; nullptr removes it.
    void setDelegate(PPImageDelegate* delegate) { m_delegate = delegate; }
    PPImageDelegate* delegate() const { return m_delegate; }

    // Send ppImageLoadingProgress, ppImageDidChange and ppImagePropertiesDidChange to the
    // delegate: at once on the main thread; from another thread posted to the main thread
    // without waiting, in the order sent, to whatever delegate the image has when it arrives.
    // A posted notice whose image is destroyed first is dropped.
    void triggerLoadingAction();
    void triggerChangeAction();
    void triggerPropertyChangeAction();

    // Drops what the image holds; nothing here.
    virtual void freeData();
    // Draws the upright image into rect (view coordinates of the current GL drawing); bounds is
    // the part of the view being drawn; lowQuality allows a quicker rendering. Nothing here.
    virtual void drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality);

  protected:
    // Set by the subclass that holds the pixels.
    void setStoredSize(int32_t width, int32_t height);

  private:
    enum class Notice { Loading, Change, Properties };
    void trigger(Notice notice);
    void deliver(Notice notice);

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_orientation = 0;
    uint32_t m_correctOrientation = 0;
    PPImageDelegate* m_delegate = nullptr;
};

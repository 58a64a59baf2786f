// One picture drawn at a zoom factor and a rotation of 0, 90, 180 or 270 degrees. The view's size
// is always the (turned) pixel size of the picture times the zoom; it lives as the document of an
// IIImageClip, which places it and pans it.
//
// The picture is held as a QImage that shares the caller's pixels: nothing is copied when the
// picture is set. Zoomed out, the view draws from a cached pyramid of halved copies so that a
// large panorama stays smooth and quick; at 1:1 it draws the pixels exactly. Only the exposed
// part is drawn.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <vector>

class IIImageView : public QWidget {
    Q_OBJECT
  public:
    // A view of that frame (in its parent, y down) with angle 0, zoom 1.0 and no picture.
    explicit IIImageView(const QRect& frame = QRect(), QWidget* parent = nullptr);
    ~IIImageView() override;

    // Shows `image` (its pixels shared, not copied) turned by `rotationAngle` degrees
    // counter-clockwise, then resizes to the turned size times the zoom. A null image clears
    // the picture; the view's size then stays as it was.
    void setImage(const QImage& image, int rotationAngle);
    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    // A QImage over pixels in memory, without copying them, for setImage. `keepAlive` is held
    // as long as any QImage uses the pixels. Rows go from the top; the order of a pixel's bytes
    // is blue-green-red when `bgr`, else red-green-blue; `bytesPerPixel` is 3 or 4 (the fourth
    // byte ignored). A layout Qt cannot address (negative stride for bottom-up rows, a row
    // shorter than its pixels, bytesPerPixel other than 3 or 4) gives a null image.
    static QImage wrapPixels(const unsigned char* pixels, int width, int height,
                             qsizetype bytesPerLine, int bytesPerPixel, bool bgr,
                             std::shared_ptr<const void> keepAlive);

    // The stored pixel size, width and height exchanged for 90 and 270 degrees; (0, 0) without
    // a picture.
    QSizeF originalSize() const;

    // Accepted only for 0.01 <= zoom <= 100 (anything else, NaN included, changes nothing);
    // then resizes. The page keeps its own zoom factor; zoom() is for tests and drawing.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    static constexpr double kMinimumZoom = 0.01;
    static constexpr double kMaximumZoom = 100.0;

    int angle() const { return m_angle; }
    // Stored unchecked (the view is meant for 0, 90, 180, 270), then resizes.
    void setAngle(int angle);

    // Without a picture nothing; otherwise the size becomes originalSize() x zoom (rounded to
    // whole pixels) and the clip that holds the view places it again.
    void updateSize();

    // The drawing transform for the view's angle: from the unturned picture rectangle
    // (0, 0, W x zoom, H x zoom) to the view (y down; positive angles turn counter-clockwise
    // on screen). The identity for angle 0.
    QTransform transformWithRotationInDegrees(int degrees) const;

    // Never opaque: the clip's grey shows around and through the picture.
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool opaque() const { return m_opaque; }

    // Drawing statistics for tests and benchmarks: the pyramid level used by the last paint
    // (0 = the picture itself) and how many levels are cached.
    int lastDrawnLevel() const { return m_lastLevel; }
    int cachedLevels() const { return static_cast<int>(m_levels.size()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QImage& level(int index);

    QSizeF m_originalSize;
    QImage m_image;
    int m_angle = 0;
    double m_zoom = 1.0;
    bool m_opaque = false;
    // m_levels[k] is the picture halved k + 1 times.
    std::vector<QImage> m_levels;
    int m_lastLevel = -1;
};

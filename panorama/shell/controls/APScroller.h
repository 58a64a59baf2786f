#pragma once

#include <QImage>
#include <QRectF>
#include <QScrollBar>

// A scroll bar drawn from the program's images: a three-part knob and a stretched slot.
class APScroller : public QScrollBar {
    Q_OBJECT
  public:
    explicit APScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool isVertical() const { return height() > width(); }

    // Loaded from the program's resources on first use and kept.
    const QImage& knobImageT();
    const QImage& knobImageM();
    const QImage& knobImageB();
    const QImage& knobImageHT();
    const QImage& knobImageHM();
    const QImage& knobImageHB();
    const QImage& barImageV();
    const QImage& barImageH();

    // An image of the program's resources by name ("thumb_album_M"); null when missing.
    static QImage resourceImage(const QString& name);

    // The knob's rectangle narrowed to the middle image and centred across the bar:
    // x = ceil((knob width - image width) / 2), width = image width (y and height for a
    // horizontal bar).
    static QRectF knobDrawRect(const QRectF& knob, const QSizeF& middleImage, bool vertical);
    // The same narrowing for the slot and its bar image.
    static QRectF slotDrawRect(const QRectF& slot, const QSizeF& barImage, bool vertical);
    // Draws start and end at their own length and the middle stretched between them.
    static void drawThreePart(QPainter& painter, const QRectF& rect, const QImage& start,
                              const QImage& middle, const QImage& end, bool vertical);

    void drawKnob(QPainter& painter);
    void drawKnobSlot(QPainter& painter, const QRectF& slot, bool highlight);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QImage& cached(QImage& slot, const char* name);

    QImage m_knobImageT, m_knobImageM, m_knobImageB;
    QImage m_knobImageHT, m_knobImageHM, m_knobImageHB;
    QImage m_barImageV, m_barImageH;
};

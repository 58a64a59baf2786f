// The container that shows one document view (an IIImageView) around a normalised centre: the
// point of the document shown in the middle of the clip, in thousandths of the document's width
// and height (0..1000 per axis, y counted up from the bottom as the programs' geometry does).
// Dragging pans; double clicks, pinches and (in Peltrane) wheel movements go to the delegate.
// The clip never zooms by itself.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "IIImageClipDelegate.h"

class IIImageClip : public QWidget {
    Q_OBJECT
  public:
    explicit IIImageClip(QWidget* parent = nullptr);
    ~IIImageClip() override;

    // Makes `document` the only child (the clip owns it; an earlier document is deleted). It is
    // not placed here: the image view places itself once it has a picture.
    void setDocument(QWidget* document);
    QWidget* document() const { return m_document; }

    // The centre back to (500, 500), then placeDocument().
    void centerImage();
    // The centre in thousandths, y up.
    QPointF center() const { return m_center; }
    // The centre in document points (y up from the document's bottom): (0, 0) without one.
    QPointF normalizedCenter() const;
    // Moves the document so that normalizedCenter() lies in the middle of the clip; its size
    // stays. Called on every resize of the clip and of the document. Nothing without a document.
    void placeDocument();

    // Shifts the centre by (dx, dy) document points (y up), clamped as a drag is. Ignored while
    // the document has no width or height.
    void panX(int dx, int dy);

    // Not owned; clear it (nullptr) before the delegate goes away.
    void setClipDelegate(IIImageClipDelegate* delegate) { m_delegate = delegate; }
    IIImageClipDelegate* clipDelegate() const { return m_delegate; }

    // Timestamp (QInputEvent::timestamp, ms) of the last accepted wheel event; none yet.
    std::optional<quint64> lastScroll() const { return m_lastScroll; }
    void setLastScroll(std::optional<quint64> timestamp) { m_lastScroll = timestamp; }
    // Wheel events closer than this to the last accepted one are dropped.
    static constexpr quint64 kScrollPauseMs = 300;

    // The grey behind the picture: white 0.16.
    static QColor backgroundColor();
    bool mouseDownCanMoveWindow() const { return false; }

    // Whether a drag is under way (a press that was not a double click).
    bool isDragging() const { return m_dragging; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void clampCenter();

    QPointer<QWidget> m_document;
    QPointF m_center{500.0, 500.0};
    QPointF m_dragCenter;
    // Window position where the drag began, y up.
    QPointF m_dragStart;
    bool m_dragging = false;
    std::optional<quint64> m_lastScroll;
    IIImageClipDelegate* m_delegate = nullptr;
};

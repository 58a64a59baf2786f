/*
 * Shows a child document around a centre kept in thousandths of the document's size, y up.
 * Dragging and panX change that centre, clamp it and call placeDocument, which turns it into a
 * position for the child. Resizes of the clip or the document only place again, so the same point
 * of the picture stays in the middle. Pinches, double clicks and wheel steps do not touch the
 * centre and are left to the delegate.
 */
#include "IIImageClip.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Geometry.h"
#include "IIProgramSettings.h"

IIImageClip::IIImageClip(QWidget* parent) : QWidget(parent) {
    // Stands in for the tracking area: mouse moves arrive without a button held too.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

IIImageClip::~IIImageClip() {
    if (m_document) m_document->removeEventFilter(this);
}

QColor IIImageClip::backgroundColor() {
    return QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
}

void IIImageClip::setDocument(QWidget* document) {
    // Setting the current document again must stop here, or it would be deleted below and then
    // used.
    if (document == m_document) return;
    if (m_document) {
        m_document->removeEventFilter(this);
        delete m_document.data();
    }
    m_document = document;
    // A drag begun on the old document must not carry on with the new one. The centre is kept.
    m_dragging = false;
    if (!document) return;
    document->setParent(this);
    document->installEventFilter(this);
    // setParent hides a widget, so it has to be shown again.
    document->show();
}

void IIImageClip::centerImage() {
    m_center = QPointF(500.0, 500.0);
    placeDocument();
}

QPointF IIImageClip::normalizedCenter() const {
    if (!m_document) return QPointF(0.0, 0.0);
    return QPointF(m_center.x() / 1000.0 * m_document->width(),
                   m_center.y() / 1000.0 * m_document->height());
}

void IIImageClip::placeDocument() {
    if (!m_document) return;
    const QPointF centre = normalizedCenter();
    // For a clip 400 wide and a document 1000 wide at centre 500, the left edge lands at 200 - 500
    // = -300.
    const QRectF frameUp(width() / 2.0 - centre.x(), height() / 2.0 - centre.y(),
                         m_document->width(), m_document->height());
    // Only the origin moves (rounded); the document keeps its size.
    const QRectF frame = platform::flipRect(frameUp, static_cast<double>(height()));
    m_document->move(static_cast<int>(std::lround(frame.x())),
                     static_cast<int>(std::lround(frame.y())));
}

void IIImageClip::clampCenter() {
    m_center.setX(std::clamp(m_center.x(), 0.0, 1000.0));
    m_center.setY(std::clamp(m_center.y(), 0.0, 1000.0));
}

void IIImageClip::panX(int dx, int dy) {
    if (!m_document || m_document->width() <= 0 || m_document->height() <= 0) return;
    m_center += QPointF(dx / static_cast<double>(m_document->width()) * 1000.0,
                        dy / static_cast<double>(m_document->height()) * 1000.0);
    clampCenter();
    placeDocument();
}

bool IIImageClip::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_delegate) {
            if (IIProgramSettings::current().imageClipMosaicCalls)
                m_delegate->imageClipMagnify(this, gesture->value());
            else
                m_delegate->imageClipMagnifyWithEvent(this, gesture->value());
        }
        // Native gestures are accepted whatever their type, with or without a delegate, so none
        // goes on to the parent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void IIImageClip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

void IIImageClip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeDocument();
}

bool IIImageClip::eventFilter(QObject* watched, QEvent* event) {
    // placeDocument only moves the document, so it cannot cause another resize here. The event
    // itself still reaches the document.
    if (watched == m_document && event->type() == QEvent::Resize) placeDocument();
    return QWidget::eventFilter(watched, event);
}

void IIImageClip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The window position, y up, as the centre is kept.
    m_dragStart = platform::flipPoint(event->scenePosition(), window()->height());
    m_dragCenter = m_center;
    m_dragging = true;
    event->accept();
}

void IIImageClip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // The second press of a double click starts no drag and leaves the drag state alone.
    if (m_delegate) m_delegate->imageClipDoubleClick(this);
    event->accept();
}

void IIImageClip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    event->accept();
    // A document without width or height has no centre to move.
    if (!m_document || m_document->width() <= 0 || m_document->height() <= 0) return;
    const QPointF p = platform::flipPoint(event->scenePosition(), window()->height());
    // Measured from the press and not from the last move, so rounding never adds up. With a
    // document 2000 wide, 100 points to the right take the centre from 500 to 450, and the picture
    // follows the cursor.
    m_center.setX((m_dragStart.x() - p.x()) / m_document->width() * 1000.0 + m_dragCenter.x());
    m_center.setY((m_dragStart.y() - p.y()) / m_document->height() * 1000.0 + m_dragCenter.y());
    clampCenter();
    placeDocument();
}

void IIImageClip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
    event->accept();
}

void IIImageClip::wheelEvent(QWheelEvent* event) {
    // Never handed on to a scrolling parent.
    event->accept();
    const quint64 now = event->timestamp();
    // After an event accepted at 1000 ms, one at 1300 is dropped and one at 1301 accepted. Dropped
    // events do not extend the pause, and a timestamp that jumps back is let through.
    if (m_lastScroll && now >= *m_lastScroll && now - *m_lastScroll <= kScrollPauseMs) return;
    if (IIProgramSettings::current().imageClipMosaicCalls && m_delegate) {
        const float delta = event->pixelDelta().isNull()
                                ? static_cast<float>(event->angleDelta().y() / 120.0)
                                : static_cast<float>(event->pixelDelta().y());
        if (delta != 0.0f) m_delegate->imageClipScrollWheel(this, delta);
    }
    m_lastScroll = now;
}

/*
 * Places and paints a rounded translucent window, top-level or a panel inside its parent, and ends
 * key events there. Centring flips the frames to y-up, computes an unrounded origin, flips back
 * and rounds only for the move. Escape alone is passed on, by method name through the controller's
 * meta-object, so any QObject can be the controller.
 */
#include "QDBordlessWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "Geometry.h"
#include "Keys.h"
#include "QDWindowBackgroundViews.h"

QDBordlessWindow::QDBordlessWindow(QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint),
      m_background(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowOpacity(1.0);
}

QPointF QDBordlessWindow::centeredOrigin(const QRectF& referenceFrame, const QSizeF& ownSize) {
    return {referenceFrame.x() + (referenceFrame.width() - ownSize.width()) * 0.5,
            referenceFrame.y() + (referenceFrame.height() - ownSize.height()) * 0.5};
}

void QDBordlessWindow::center(const QWidget* reference) {
    // The frames of this window and the reference, y-down in one space, and the height of that
    // space, which the flip to y-up turns about.
    QRectF frame;
    double spaceHeight = 0.0;
    if (!isWindow()) {
        const QWidget* space = parentWidget();
        spaceHeight = space->height();
        if (reference == space || reference == nullptr)
            frame = QRectF(space->rect());
        else
            frame = QRectF(QRect(space->mapFromGlobal(reference->mapToGlobal(QPoint(0, 0))),
                                 reference->size()));
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // QRect::bottom() is top + height - 1, so the added 1 gives the true lower edge.
        spaceHeight = screen ? screen->geometry().bottom() + 1 : 0.0;
        if (reference)
            frame = QRectF(reference->frameGeometry());
        else if (screen)
            frame = QRectF(screen->geometry());
    }
    const QRectF yUp = platform::flipRect(frame, spaceHeight);
    // A 300 x 120 panel in an 800 x 601 parent gets the origin (250, 240.5); flipped back, y is
    // 601 - 240.5 - 120 = 240.5, which toPoint rounds to 241.
    const QPointF origin = centeredOrigin(yUp, QSizeF(size()));
    const QRectF placed = platform::flipRect(QRectF(origin, QSizeF(size())), spaceHeight);
    move(placed.topLeft().toPoint());
}

void QDBordlessWindow::keyPressEvent(QKeyEvent* event) {
    // Accepted before the checks, so the event does not go on to the parent widget whichever way
    // the method returns.
    event->accept();
    if (platform::Keys::codeOf(event) != platform::keycode::kEscape || !m_controller) return;
    const QMetaObject* meta = m_controller->metaObject();
    // The lookup passes over a controller without cancel(), for which invokeMethod would log a
    // warning.
    if (meta->indexOfMethod("cancel()") >= 0) QMetaObject::invokeMethod(m_controller, "cancel");
}

void QDBordlessWindow::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

void QDBordlessWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), QDRoundedBackgroundView::kCornerRadius,
                        QDRoundedBackgroundView::kCornerRadius);
    painter.fillPath(path, m_background);
}

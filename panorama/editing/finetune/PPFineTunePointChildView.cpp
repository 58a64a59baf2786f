#include "PPFineTunePointChildView.h"

#include <QCoreApplication>
#include <QWheelEvent>

PPFineTunePointChildView::PPFineTunePointChildView(QWidget* parent) : PPImageView(parent) {}

void PPFineTunePointChildView::wheelEvent(QWheelEvent* event) {
    // Handed to the container in so many words: Qt passes an ignored wheel event on only when
    // it came from the window system.
    event->accept();
    QWidget* container = parentWidget();
    if (container == nullptr) return;
    const QPointF at = mapTo(container, event->position().toPoint());
    QWheelEvent forwarded(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                          event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                          event->source(), event->pointingDevice());
    QCoreApplication::sendEvent(container, &forwarded);
}

#include "PPFineTunePointChildView.h"

#include <QWheelEvent>

PPFineTunePointChildView::PPFineTunePointChildView(QWidget* parent) : PPImageView(parent) {}

void PPFineTunePointChildView::wheelEvent(QWheelEvent* event) {
    // Ignored, Qt hands the event on to the container.
    event->ignore();
}

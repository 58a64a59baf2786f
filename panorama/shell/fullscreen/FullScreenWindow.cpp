#include "FullScreenWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "FullScreenMOV.h"
#include "Keys.h"

FullScreenWindow::FullScreenWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("FullScreenWindow");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
    setPalette(palette);
    // A click on a heads-up window would hand the keyboard to the first widget above it that
    // takes focus: never the window, so the view keeps it.
    setFocusPolicy(Qt::NoFocus);
}

void FullScreenWindow::keyPressEvent(QKeyEvent* event) {
    // Escape and space come here from whichever view lets them pass.
    const int code = platform::Keys::codeOf(event);
    if (keyTarget_ && (code == platform::keycode::kEscape || code == platform::keycode::kSpace)) {
        keyTarget_->keyDown(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void FullScreenWindow::closeEvent(QCloseEvent* event) {
    // Hidden by hand, the viewer would stay open with nothing to show it.
    event->ignore();
    emit closeRequested();
}

#include "CustomQCView.h"

#include <QKeyEvent>
#include <QVariant>

CustomQCView::CustomQCView(QWidget* parent) : QOpenGLWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

CustomQCView::~CustomQCView() = default;

void CustomQCView::setInputValue(const QString& key, const QVariant& value) {
    if (key == QLatin1String("texture")) {
        setTexture(value.value<QImage>());
    } else if (key == QLatin1String("pause")) {
        setPaused(value.toDouble() != 0.0);
    }
}

void CustomQCView::setTexture(const QImage& image) {
    texture_ = image;
}

void CustomQCView::setPaused(bool paused) {
    paused_ = paused;
}

void CustomQCView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
}

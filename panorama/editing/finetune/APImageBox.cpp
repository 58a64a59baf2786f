/*
 * Paints one picture stretched over the whole widget, with an optional sharper copy for dense
 * screens. setMarker loads both copies, and paintEvent chooses between them at each paint, so
 * moving to another screen needs no reload.
 */
#include "APImageBox.h"

#include <QPainter>

#include "APCustomCurror.h"

APImageBox::APImageBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(APCustomCurror::crossCursor());
}

void APImageBox::setBoxImage(const QImage& image) {
    image_ = image;
    sharp_ = QImage();
    marker_ = 0;
    update();
}

void APImageBox::setMarker(int number) {
    setBoxImage(markerImage(number, 1.0));
    // Must follow setBoxImage, which clears the sharp picture and the marker number.
    sharp_ = markerImage(number, 2.0);
    marker_ = number;
}

QImage APImageBox::markerImage(int number, qreal devicePixelRatio) {
    if (number < 1 || number > 3) return QImage();
    const QString base = QStringLiteral(":/tarvisso/markers/ico_Point%1").arg(number);
    if (devicePixelRatio > 1.0) {
        QImage sharp(base + QStringLiteral("@2x.png"));
        // A missing sharp picture falls through to the plain one, so the caller still gets a
        // marker.
        if (!sharp.isNull()) return sharp;
    }
    return QImage(base + QStringLiteral(".png"));
}

void APImageBox::paintEvent(QPaintEvent*) {
    const QImage& shown = devicePixelRatioF() > 1.0 && !sharp_.isNull() ? sharp_ : image_;
    if (shown.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(0, 0, width(), height()), shown);
}

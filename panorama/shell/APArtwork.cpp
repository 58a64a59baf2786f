/*
 * Draws the photo stack and the program icon with QPainter alone. Both rest on one landscape
 * routine whose measures are fractions of the rectangle it gets, so the same scene serves a tilted
 * print and the wide strip of the icon. The landscape and print helpers save and restore the
 * painter around their clip, transform and brushes, so they can follow each other on one painter.
 */
#include "APArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace APArtwork {
namespace {

// One landscape: sky, sun, two mountain ridges and a lake line, clipped to the rectangle.
void paintLandscape(QPainter& p, const QRectF& r) {
    p.save();
    p.setClipRect(r);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(84, 146, 214));
    sky.setColorAt(0.7, QColor(176, 208, 236));
    p.fillRect(r, sky);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 222, 140));
    const qreal sun = r.height() * 0.16;
    p.drawEllipse(QPointF(r.left() + r.width() * 0.74, r.top() + r.height() * 0.28), sun, sun);

    // Peaks are fractions of width and height with y counted down from the top, listed from left
    // to right; base is the height at both edges. In a rectangle 200 by 100, the peak {0.18, 0.40}
    // lies 36 right of and 40 below the top-left corner.
    auto ridge = [&](const QColor& colour, qreal base, std::initializer_list<QPointF> peaks) {
        QPainterPath path(QPointF(r.left(), r.bottom()));
        path.lineTo(r.left(), r.top() + r.height() * base);
        for (const QPointF& peak : peaks)
            path.lineTo(r.left() + r.width() * peak.x(), r.top() + r.height() * peak.y());
        path.lineTo(r.right(), r.top() + r.height() * base);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
    };
    // Painting order gives the depth: the pale far ridge first, then the darker near one over its
    // foot, then the lake over both.
    ridge(QColor(96, 122, 150), 0.62, {{0.18, 0.40}, {0.34, 0.52}, {0.55, 0.30}, {0.78, 0.50}});
    ridge(QColor(52, 78, 92), 0.80, {{0.12, 0.66}, {0.30, 0.56}, {0.52, 0.72}, {0.72, 0.60}});
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.86, r.width(), r.height() * 0.14),
               QColor(38, 58, 70));
    p.restore();
}

// The angle is in degrees, clockwise. The origin moves to the frame's centre before the turn, so
// the print turns about its own middle.
void paintPhoto(QPainter& p, const QRectF& frame, qreal angle) {
    p.save();
    p.translate(frame.center());
    p.rotate(angle);
    const QRectF r(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
    // A soft shadow under each print.
    p.setPen(Qt::NoPen);
    // Each layer is faint, but near the print all four overlap and at the outer rim just one is
    // left, which makes the edge soft.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(r.translated(0, i * 1.2).adjusted(-i, -i, i, i), 4 + i, 4 + i);
    }
    p.setBrush(QColor(246, 246, 244));
    p.drawRoundedRect(r, 4, 4);
    const qreal border = frame.width() * 0.06;
    paintLandscape(p, r.adjusted(border, border, -border, -border));
    p.restore();
}

}  // namespace

// The print size follows from the width alone: 200 wide gives prints of 124 by 89.28. The upright
// middle print comes last so that it covers the other two.
void paintPhotoStack(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = rect.width() * 0.62;
    const qreal h = w * 0.72;
    const QPointF c = rect.center();
    const QRectF base(c.x() - w / 2, c.y() - h / 2, w, h);
    paintPhoto(painter, base.translated(-rect.width() * 0.13, rect.height() * 0.02), -12);
    paintPhoto(painter, base.translated(rect.width() * 0.13, rect.height() * 0.02), 10);
    paintPhoto(painter, base.translated(0, -rect.height() * 0.04), -1);
    painter.restore();
}

QImage programIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded tile must be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QLinearGradient back(tile.topLeft(), tile.bottomLeft());
    back.setColorAt(0.0, QColor(70, 74, 82));
    back.setColorAt(1.0, QColor(32, 34, 38));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(tile, s * 0.18, s * 0.18);
    // The panorama: a strip twice as wide as high, framed in white.
    const QRectF strip(s * 0.14, s * 0.34, s * 0.72, s * 0.34);
    p.setBrush(QColor(246, 246, 244));
    p.drawRoundedRect(strip, s * 0.03, s * 0.03);
    paintLandscape(p, strip.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03));
    p.end();
    return image;
}

// Draws each size afresh instead of scaling one picture. QPixmap needs a running QGuiApplication,
// which programIcon does not.
QIcon programIconSet() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programIcon(size)));
    return icon;
}

}  // namespace APArtwork

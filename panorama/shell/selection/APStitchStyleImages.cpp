/*
 * Finds or draws the picture of a stitch-style button. A resource image of the full name wins;
 * otherwise the name is split into a base, which picks the glyph, and a highlight suffix, which
 * picks the ink. The glyphs are laid out from the centre of a 40 x 30 area in device-independent
 * pixels, and the pixmap's ratio scales them to the screen.
 */
#include "APStitchStyleImages.h"

#include <QPainter>
#include <QPainterPath>

#include "APScroller.h"

namespace {

enum class Glyph { Horizontal, Cylinder, Tile, Vertical };

// One photo frame: a rounded outline with a faint fill and a small hill inside.
void drawFrame(QPainter& p, const QRectF& r, const QColor& ink) {
    QColor fill = ink;
    // Scales the ink's own alpha, so a translucent ink gets an equally fainter fill.
    fill.setAlphaF(ink.alphaF() * 0.22f);
    p.setPen(QPen(ink, 1.4));
    p.setBrush(fill);
    p.drawRoundedRect(r, 1.6, 1.6);
}

void drawGlyph(QPainter& p, Glyph glyph, const QColor& ink) {
    const QSizeF s = kStitchStyleImageSize;
    const QPointF c(s.width() / 2.0, s.height() / 2.0);
    switch (glyph) {
        case Glyph::Horizontal: {
            // Three overlapping frames side by side.
            const double w = 12.0, h = 15.0, step = 10.0;
            // Around the centre x of 20 the frames span 4 to 16, 14 to 26 and 24 to 36, each
            // overlapping its neighbour by 2.
            for (int i = 0; i < 3; ++i)
                drawFrame(p, QRectF(c.x() - w / 2 + (i - 1) * step, c.y() - h / 2, w, h), ink);
            break;
        }
        case Glyph::Vertical: {
            const double w = 15.0, h = 9.0, step = 7.5;
            // Around the centre y of 15 the frames span 3 to 12, 10.5 to 19.5 and 18 to 27, so
            // they overlap by 1.5.
            for (int i = 0; i < 3; ++i)
                drawFrame(p, QRectF(c.x() - w / 2, c.y() - h / 2 + (i - 1) * step, w, h), ink);
            break;
        }
        case Glyph::Tile: {
            const double w = 10.0, h = 8.0, gap = 1.6;
            // Half the gap lies on either side of the centre: the columns start at 9.2 and 20.8,
            // the rows at 6.2 and 15.8.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 2; ++col)
                    drawFrame(p,
                              QRectF(c.x() - w - gap / 2 + col * (w + gap),
                                     c.y() - h - gap / 2 + row * (h + gap), w, h),
                              ink);
            break;
        }
        case Glyph::Cylinder: {
            // A band around the viewer: the top rim, the sides and the front of the bottom rim.
            const double rx = 13.0, ry = 4.0, half = 5.5;
            const QRectF top(c.x() - rx, c.y() - half - ry, 2 * rx, 2 * ry);
            const QRectF bottom(c.x() - rx, c.y() + half - ry, 2 * rx, 2 * ry);
            QColor fill = ink;
            fill.setAlphaF(ink.alphaF() * 0.22f);
            QPainterPath band;
            band.moveTo(c.x() - rx, c.y() - half);
            // Angles run counter-clockwise from three o'clock, so this follows the rim's lower,
            // front half from left to right; the negative sweep below brings the path back from
            // right to left.
            band.arcTo(top, 180, 180);
            band.lineTo(c.x() + rx, c.y() + half);
            band.arcTo(bottom, 0, -180);
            band.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(band);
            p.setPen(QPen(ink, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(top);
            p.drawLine(QPointF(c.x() - rx, c.y() - half), QPointF(c.x() - rx, c.y() + half));
            p.drawLine(QPointF(c.x() + rx, c.y() - half), QPointF(c.x() + rx, c.y() + half));
            // drawArc takes sixteenths of a degree, unlike arcTo.
            p.drawArc(bottom, 180 * 16, 180 * 16);
            // The seams of the frames on the band's front.
            QColor seam = ink;
            seam.setAlphaF(ink.alphaF() * 0.6f);
            p.setPen(QPen(seam, 1.0));
            // The front of the rim at 5 from the centre lies sqrt(1 - (5/13)^2), about 0.92, of ry
            // below its axis; 0.9 puts the seam's ends close to it.
            for (double x : {-5.0, 5.0})
                p.drawLine(QPointF(c.x() + x, c.y() - half + ry * 0.9),
                           QPointF(c.x() + x, c.y() + half + ry * 0.9));
            break;
        }
    }
}

}  // namespace

QPixmap APStitchStyleImage(const QString& name, qreal devicePixelRatio) {
    const QImage resource = APScroller::resourceImage(name);
    if (!resource.isNull()) return QPixmap::fromImage(resource);

    QString base = name;
    const bool on = base.endsWith(QStringLiteral("_Highlight"));
    if (on) base.chop(static_cast<int>(qstrlen("_Highlight")));
    Glyph glyph;
    if (base == QLatin1String("ico_Stitch_H"))
        glyph = Glyph::Horizontal;
    else if (base == QLatin1String("ico_Stitch_360"))
        glyph = Glyph::Cylinder;
    else if (base == QLatin1String("ico_Stitch_Tile"))
        glyph = Glyph::Tile;
    else if (base == QLatin1String("ico_Stitch_V"))
        glyph = Glyph::Vertical;
    else
        return {};

    const qreal dpr = std::max<qreal>(devicePixelRatio, 1.0);
    // At a ratio of 2 this is 80 x 60 pixels. The ratio must be set before the painter opens, so
    // that the glyph's coordinates stay within 40 x 30.
    QPixmap pixmap(kStitchStyleImageSize * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = on ? QColor(96, 172, 255) : QColor(168, 168, 168);
    drawGlyph(painter, glyph, ink);
    return pixmap;
}

// Tarvisso's own drawings: the photo stack of the start panel and the program icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace APArtwork {

// Three photos fanned out, each a small landscape in a white frame, fitted into the rectangle.
void paintPhotoStack(QPainter& painter, const QRectF& rect);

// The program icon: a wide landscape strip over a rounded dark tile.
QImage programIcon(int size);
QIcon programIconSet();

}  // namespace APArtwork

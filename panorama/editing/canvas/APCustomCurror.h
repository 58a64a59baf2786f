// The program's own mouse cursors for the correction tools, made from the images under
// :/tarvisso/cursors the first time each is asked for and kept for the life of the process.
// Main thread only. An image that cannot be loaded gives the nearest standard cursor.
#pragma once

#include <QCursor>
#include <QString>

class APCustomCurror {
  public:
    APCustomCurror() = delete;

    // Over a control point of the control-point page; hot spot in the centre.
    static const QCursor& crossCursor();
    // Inside an overlap in pair-picking mode; hot spot in the centre.
    static const QCursor& selectRectCursor();
    // A control point may be added here; hot spot top left.
    static const QCursor& validCursor();
    // A control point may not be added here; hot spot top left.
    static const QCursor& inValidCursor();
    // Over a control point, or dragging one over a valid place; hot spot top left.
    static const QCursor& arrorCursor();
    // Dragging a control point over an invalid place or outside every overlap; top left.
    static const QCursor& arrorInvalidCursor();

    // The cursor of the image :/tarvisso/cursors/<name>.png, or of <name>@2x.png for a device
    // pixel ratio above 1; the hot spot in logical pixels, in the centre or top left. fallback
    // when neither image loads.
    static QCursor makeCursor(const QString& name, bool centred, qreal devicePixelRatio,
                              Qt::CursorShape fallback);
};

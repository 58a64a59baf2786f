// The images of the four stitch-style buttons by name ("ico_Stitch_H", "ico_Stitch_360",
// "ico_Stitch_Tile", "ico_Stitch_V", each also with "_Highlight" for the on state): a resource
// image of that name when the program has one, else the glyph drawn here: a wide strip of three
// frames, a cylinder, a 2 x 2 grid of tiles and a tall strip; grey when off, blue when on.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The images' size in device-independent pixels.
inline constexpr QSize kStitchStyleImageSize(40, 30);

// Null for an unknown name.
QPixmap APStitchStyleImage(const QString& name, qreal devicePixelRatio = 2.0);

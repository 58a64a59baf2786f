// Files and pictures the editing tests make for themselves.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageTypes.h"
#include "StitchEngine.h"

namespace editingtest {

// The top-down RGB picture held in a 24-bit engine block (bottom row first, B, G, R).
imageio::RgbImage DibToRgb(const DIB* dib);
// A QImage (any format) as a packed RGB picture.
imageio::RgbImage QImageToRgb(const QImage& image);
// An RGB picture as an RGB888 QImage sharing nothing with it.
QImage RgbToQImage(const imageio::RgbImage& rgb);
// The header of a block.
DibInfoHeader Header(const DIB* dib);

}  // namespace editingtest

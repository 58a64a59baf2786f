// The stitching engine's bitmap block of a picture: 80-byte header, 24 bits per pixel in
// blue-green-red order, rows padded to 4 bytes, bottom row first, resolution 72.
#pragma once

#include <string>

#include "ImageTypes.h"

struct DIB;

namespace imageio {

// The picture turned upright by `orientation` (1..8; anything else counts as 1) as a block
// allocated with malloc, which the receiver releases with free. Null when the picture is
// empty, too large or memory runs out.
DIB* MakeEngineBitmap(const RgbImage& stored, int orientation = 1);

// Reads a file and makes its upright block at full size. Null on failure, with the reason
// in *error when given.
DIB* ReadEngineBitmap(const std::string& path, ImageError* error = nullptr);

}  // namespace imageio

// Files and pictures the editing tests make for themselves.
#pragma once

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <ostream>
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

// Views of a textured cylinder around the camera, kW x kH pixels each.
inline constexpr int64_t kW = 240, kH = 180;
struct StyleCase {
    const char* name;
    int style;  // engine style; -1 lets the engine choose
    int64_t cols, rows;
    double lens;
};
inline void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}
// Writes the views of a layout as PNG files in row-major order; their paths.
QStringList WriteViews(const std::string& dir, const StyleCase& c, uint32_t seed = 5);
// One view of the first row at a column position that may lie between the layout's columns.
QString WriteViewAt(const std::string& path, const StyleCase& c, double column);

}  // namespace editingtest

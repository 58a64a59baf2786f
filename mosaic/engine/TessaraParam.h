// The settings of one mosaic run and the packed pixel records the engine exchanges.
#pragma once

#include <cstdint>
#include <memory>

#include "ImageTypes.h"

namespace mosaic {

enum TessaraMosaicStyle : int64_t {
    TessaraStyleTile = 0,       // a plain grid
    TessaraStyleInterlace = 1,  // odd rows shifted by half a cell
};

enum TessaraFrameStyle : int64_t {
    TessaraFrameBackgroundAlpha = 0,  // the background's own alpha, or no mask
    TessaraFrameMaskShape = 1,        // the alpha of maskBorder, stretched to the mosaic
};

struct TessaraParam {
    TessaraFrameStyle frameStyle = TessaraFrameMaskShape;
    TessaraMosaicStyle mosaicStyle = TessaraStyleTile;
    int64_t blockHeight = 20;
    int64_t blockWidth = 20;
    int64_t mosaicColumn = 100;
    bool isTransColor = true;
    // Only its alpha is used.
    std::shared_ptr<const imageio::RgbaImage> maskBorder;
};

}  // namespace mosaic

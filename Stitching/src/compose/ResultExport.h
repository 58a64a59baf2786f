// What the host receives besides the result: the overlap of every neighbour pair and its
// seam path, and a result bitmap made on demand.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

class CStitchOptions;

// Rebuilds the overlap array (owned by the handle); false, with count 0, without memory.
bool ExportOverlapRects(CStitchOptions* opts, tagRECT** array, int64_t* countOut);
// Rebuilds the array of borrowed seam paths; the caller frees the previous array first.
bool ExportSeamPaths(CStitchOptions* opts, uint16_t*** array, int64_t* count);
// A black 24-bit result of the output's size, announced to the host; false when the handle
// holds a result already, the host takes no announcement, or no bitmap can be had.
bool CreateResultImage(CStitchOptions* opts);

}  // namespace stitch

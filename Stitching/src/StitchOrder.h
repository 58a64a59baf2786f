// The automatic arrangement of the photos.
#pragma once

#include <cstdint>

#include "EngineState.h"

class CStitchOptions;

// Orders the handle's elements into their row, column, ring or grid; the engine's code.
int64_t RunArrangement(CStitchOptions* opts, int64_t maxCols, int64_t maxRows,
                       const CProgress& progress);

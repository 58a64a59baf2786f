// Between the engine's coordinates (y counted from the bottom row of the panorama, rectangle-
// local seam paths) and the program's (y from the top row). One place for every y flip.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

// A rectangle's y flipped in a bitmap H rows high: top and bottom exchange places.
tagRECT APFlipRect(const tagRECT& rect, int64_t height);

// An engine overlap rectangle as the canvas sees it: left and right unchanged, y from the top.
inline tagRECT APOverlapToCanvas(const tagRECT& overlap, int64_t fullHeight) {
    return APFlipRect(overlap, fullHeight);
}

// A canvas point to the engine's point local to the overlap (x from its left edge, y from its
// bottom edge); (-1, -1) stands for none and passes unchanged. canvasRect is the overlap as
// APOverlapToCanvas gives it.
tagPOINT APCanvasToOverlapLocal(const tagPOINT& point, const tagRECT& canvasRect);

// The seam path's points on the canvas as a malloc'd block for APBlendPolyLine::setPts, or
// null for a path of no points. *count receives the number of points.
tagPOINT* APSeamPathToPolyline(const uint16_t* path, const tagRECT& canvasRect, bool vertical,
                               int* count);

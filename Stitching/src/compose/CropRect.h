// The crop rectangle of a composed canvas: the axis-aligned clean interior of the coverage
// mask, cut by the rule of the stitch style.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

class CMask;

// In mask coordinates (left, top inclusive; right, bottom exclusive; y counts stored rows).
// Empty (all zero) without a mask or for a style above 3; the whole mask when the rule would
// leave nothing.
tagRECT ComputeCropRect(const CMask* mask, int32_t style);

// Every pixel of the rectangle (mask coordinates) covered; an empty rectangle is.
bool RectCovered(const CMask& mask, const tagRECT& rect);
// The largest rectangle of covered pixels inside `within` (the first of equal ones in scan
// order); empty when there is none.
tagRECT LargestCoveredRect(const CMask& mask, const tagRECT& within);
// The crop cut down so that it holds no uncovered pixel: the crop itself when it holds none;
// for the ring the tallest band of fully covered rows, so that it stays one turn wide; else
// the largest covered rectangle inside it.
tagRECT CoveredCropRect(const CMask& mask, const tagRECT& crop, int32_t style);

}  // namespace stitch

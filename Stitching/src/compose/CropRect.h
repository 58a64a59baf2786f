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

}  // namespace stitch

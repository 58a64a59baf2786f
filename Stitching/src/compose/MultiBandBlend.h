// Helpers of the multi-band blending that CSeamBlender runs over a seam's transition band
// (the blending steps themselves are members of CSeamBlender, see SeamBlender.h).
#pragma once

#include <cstdint>

namespace stitch {

// Index j of a row of n samples, mirrored about the first and the last sample as often as
// needed (x[-1] = x[1], x[n] = x[n - 2]); every index of a one-sample row is 0. Narrow
// bands reach levels one or two samples wide, so no width may divide by zero here.
int64_t ReflectIndex(int64_t j, int64_t n);

}  // namespace stitch

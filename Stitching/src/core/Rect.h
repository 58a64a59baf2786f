// Rectangle helpers with the Windows names; right and bottom are exclusive.
#pragma once

#include "StitchEngine.h"

namespace stitch {

bool SetRectEmpty(tagRECT* r);
bool SetRect(tagRECT* r, int64_t left, int64_t top, int64_t right, int64_t bottom);
// dst is written even when the intersection is empty.
bool IntersectRect(tagRECT* dst, const tagRECT* a, const tagRECT* b);
bool OffsetRect(tagRECT* r, int64_t dx, int64_t dy);
bool IsRectEmpty(const tagRECT* r);
bool PtInRect(const tagRECT* r, int64_t x, int64_t y);
bool UnionRect(tagRECT* dst, const tagRECT* a, const tagRECT* b);
bool EqualRect(const tagRECT* a, const tagRECT* b);

inline int64_t RectWidth(const tagRECT& r) {
    return r.right - r.left;
}
inline int64_t RectHeight(const tagRECT& r) {
    return r.bottom - r.top;
}

}  // namespace stitch

/*
 * Computes on half-open rectangles through pointers that may be null: a null input makes the
 * writing functions return false without storing anything. Intersection and union build the result
 * in a local, so dst may be one of the inputs.
 */
#include "Rect.h"

#include <algorithm>

namespace stitch {

bool SetRectEmpty(tagRECT* r) {
    if (!r) return false;
    *r = tagRECT{0, 0, 0, 0};
    return true;
}

bool SetRect(tagRECT* r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (!r) return false;
    *r = tagRECT{left, top, right, bottom};
    return true;
}

bool IntersectRect(tagRECT* dst, const tagRECT* a, const tagRECT* b) {
    if (!a || !b) return false;
    // Disjoint inputs give an inverted rectangle: spans 0..10 and 20..30 yield left 20 and right
    // 10, so the return value has to be checked.
    const tagRECT r{std::max(a->left, b->left), std::max(a->top, b->top),
                    std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (dst) *dst = r;
    return r.left < r.right && r.top < r.bottom;
}

bool OffsetRect(tagRECT* r, int64_t dx, int64_t dy) {
    if (!r) return false;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return true;
}

bool IsRectEmpty(const tagRECT* r) {
    return !r || r->left >= r->right || r->top >= r->bottom;
}

bool PtInRect(const tagRECT* r, int64_t x, int64_t y) {
    return r && r->left <= x && x < r->right && r->top <= y && y < r->bottom;
}

bool UnionRect(tagRECT* dst, const tagRECT* a, const tagRECT* b) {
    if (!a || !b) return false;
    // Empty inputs are not skipped: {0, 0, 0, 0} with {5, 5, 8, 8} gives {0, 0, 8, 8}.
    const tagRECT r{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    if (dst) *dst = r;
    return r.left < r.right && r.top < r.bottom;
}

bool EqualRect(const tagRECT* a, const tagRECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

}  // namespace stitch

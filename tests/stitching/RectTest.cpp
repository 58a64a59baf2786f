/*
 * Pins down the rectangle helpers on 64-bit coordinates: right and bottom edges are exclusive, and
 * null rectangles get a defined answer instead of a crash.
 */
#include <gtest/gtest.h>

#include "Rect.h"

using namespace stitch;

namespace {

bool Same(const tagRECT& r, int64_t l, int64_t t, int64_t rt, int64_t b) {
    return r.left == l && r.top == t && r.right == rt && r.bottom == b;
}

TEST(Rect, IntersectWritesTheRectangleEvenWhenEmpty) {
    const tagRECT a{0, 0, 10, 10}, b{20, 20, 30, 30};
    tagRECT out{};
    EXPECT_FALSE(IntersectRect(&out, &a, &b));
    // Left is max(0, 20) = 20 and right is min(10, 30) = 10, so a disjoint pair leaves an inverted
    // rectangle that callers must not use as an area.
    EXPECT_TRUE(Same(out, 20, 20, 10, 10));
    EXPECT_FALSE(IntersectRect(&out, nullptr, &b));
}

TEST(Rect, UnionAndOffset) {
    const tagRECT a{0, 0, 10, 10}, b{5, -5, 30, 8};
    tagRECT out{};
    EXPECT_TRUE(UnionRect(&out, &a, &b));
    EXPECT_TRUE(Same(out, 0, -5, 30, 10));
    EXPECT_TRUE(OffsetRect(&out, 3, -2));
    // The offset works in place on the union: top -5 - 2 = -7 and right 30 + 3 = 33.
    EXPECT_TRUE(Same(out, 3, -7, 33, 8));
}

TEST(Rect, ContainmentIsHalfOpen) {
    const tagRECT r{0, 0, 10, 10};
    struct Case {
        int64_t x, y;
        bool inside;
    } cases[] = {{0, 5, true}, {10, 5, false}, {9, 9, true}, {5, 10, false}, {-1, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(PtInRect(&r, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(PtInRect(nullptr, 0, 0));
}

TEST(Rect, EmptinessAndMissingRectangles) {
    const tagRECT flat{0, 0, 10, 0}, full{0, 0, 1, 1};
    // Zero height alone makes a rectangle empty, whatever its width.
    EXPECT_TRUE(IsRectEmpty(&flat));
    EXPECT_FALSE(IsRectEmpty(&full));
    EXPECT_TRUE(IsRectEmpty(nullptr));
    EXPECT_FALSE(EqualRect(&full, nullptr));
    EXPECT_FALSE(SetRectEmpty(nullptr));
    tagRECT r{1, 2, 3, 4};
    EXPECT_TRUE(SetRectEmpty(&r));
    EXPECT_TRUE(Same(r, 0, 0, 0, 0));
}

}  // namespace

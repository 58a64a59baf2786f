/*
 * Converts rectangles, points and seam paths between bottom-up engine rows and top-down canvas
 * rows by subtracting y from a height or a bottom edge.
 */
#include "APSeamGeometry.h"

#include <cstdlib>

tagRECT APFlipRect(const tagRECT& rect, int64_t height) {
    return tagRECT{rect.left, height - rect.bottom, rect.right, height - rect.top};
}

tagPOINT APCanvasToOverlapLocal(const tagPOINT& point, const tagRECT& canvasRect) {
    if (point.x == -1 && point.y == -1) return point;
    return tagPOINT{point.x - canvasRect.left, canvasRect.bottom - point.y};
}

tagPOINT* APSeamPathToPolyline(const uint16_t* path, const tagRECT& canvasRect, bool vertical,
                               int* count) {
    if (count) *count = 0;
    if (!path || path[0] < 3) return nullptr;
    // The first entry counts itself and the start, so {5, 10, 3, 4, 6} holds three values from
    // position 10. Each step moves one pixel left on a vertical seam, or one down the canvas on a
    // horizontal one.
    const int n = path[0] - 2;
    const int64_t start = path[1];
    const int64_t hr = static_cast<int32_t>(canvasRect.bottom - canvasRect.top);
    auto* points = static_cast<tagPOINT*>(std::malloc(sizeof(tagPOINT) * static_cast<size_t>(n)));
    if (!points) return nullptr;
    for (int i = 0; i < n; ++i) {
        const int64_t v = path[2 + i];
        points[i] = vertical ? tagPOINT{canvasRect.left + start - i, canvasRect.top + hr - v}
                             : tagPOINT{canvasRect.left + v, canvasRect.top + hr - start + i};
    }
    if (count) *count = n;
    return points;
}

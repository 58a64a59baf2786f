// The canvas layout: every photo's border mapped onto the output canvas of one pyramid level,
// giving each photo its outline (bounds and per-row and per-column spans) and placement, and
// the canvas its output rectangle. The 360-degree ring also spreads its residual closing
// rotation around the circle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "EngineState.h"
#include "StitchEngine.h"

namespace stitch {

class CStitchOptions;

// The leftmost and rightmost column of a row (or topmost and bottommost row of a column).
struct OutlineSpan {
    int64_t min;
    int64_t max;
    bool Empty() const { return min > max; }
};
constexpr OutlineSpan kEmptySpan{2147483647, -2147483647};

// The ring's drift angles at a column's min row and at its max row.
struct ColumnAngles {
    double atMin;
    double atMax;
};

// Entries of a store addressed by an absolute canvas row or column.
template <class T>
class CanvasIndexed {
  public:
    CanvasIndexed() = default;
    CanvasIndexed(T* store, int64_t first, int64_t count)
        : m_pStore(store), m_lFirst(first), m_lCount(count) {}
    T& operator[](int64_t i) const {
        ENGINE_ASSERT(Contains(i));
        return m_pStore[i - m_lFirst];
    }
    bool Contains(int64_t i) const { return i >= m_lFirst && i - m_lFirst < m_lCount; }
    int64_t First() const { return m_lFirst; }
    int64_t End() const { return m_lFirst + m_lCount; }

  private:
    T* m_pStore = nullptr;
    int64_t m_lFirst = 0;
    int64_t m_lCount = 0;
};

// One photo's footprint on the canvas. rowSpans is valid for bounds.top <= y < bottom and
// colSpans, colAngles for bounds.left <= x < right (the bounds given to Init).
class ImageOutline {
  public:
    ImageOutline() = default;
    ImageOutline(const ImageOutline&) = delete;
    ImageOutline& operator=(const ImageOutline&) = delete;

    // Copies the rectangle into bounds and allocates the stores for it (uninitialised);
    // false when they cannot be had. An empty rectangle gets no stores.
    bool Init(const tagRECT& rect);

    tagRECT bounds{0, 0, 0, 0};
    CanvasIndexed<OutlineSpan> rowSpans;
    CanvasIndexed<OutlineSpan> colSpans;
    CanvasIndexed<ColumnAngles> colAngles;
    std::unique_ptr<OutlineSpan[]> rowSpanStore;
    std::unique_ptr<OutlineSpan[]> colSpanStore;
    std::unique_ptr<ColumnAngles[]> colAngleStore;
};

class CStitchLayout {
  public:
    // One photo's mapped border: canvas points in border order, on the ring with the drift
    // angle of each point, and the range of its angular coordinate.
    struct PointList {
        bool present = false;
        std::vector<tagPOINT> points;
        std::vector<double> angles;
        int64_t lo = 2147483647;
        int64_t hi = -2147483647;
    };
    using PointLists = std::vector<PointList>;

    // outlines: one per grid cell, row-major (index = columns * row + column).
    CStitchLayout(tagRECT* outputRect, ImageOutline* outlines, CStitchOptions* options,
                  int64_t level);

    // Row, column and grid styles. 0, -2 when memory is short, -4 when the canvas has no
    // circumference.
    int64_t Layout();
    // The 360-degree ring with its residual closing rotation (unit axis, radians).
    int64_t Layout360(const double axis[3], double angle);

    // Steps.
    int64_t PlacePlanar(PointLists& lists);
    int64_t PlaceProjected(PointLists& lists);
    void ComputeBounds(const PointLists& lists, ImageOutline* outlines);
    int64_t BuildOutlines(const PointLists& lists, ImageOutline* outlines);
    int64_t BuildOutlines360(const PointLists& lists, ImageOutline* outlines);
    int64_t PlaceWithDrift(PointLists& lists, const ImageOutline* firstPass, const double axis[3],
                           double angle);
    // Rounds a panorama point into the list (angular coordinate modulo the circumference,
    // height clamped to the band) and widens the list's angular range.
    void StoreOutlinePoint(PointList& list, double x, double y);
    void MapWithDrift(PointList& list, int64_t x, int64_t y, const double axis[3], double angle);
    static void ResetSpans(ImageOutline& outline);
    static void FillEdgeSpans(ImageOutline& outline, int64_t x0, int64_t y0, int64_t x1,
                              int64_t y1);
    static void FillEdgeSpans360(ImageOutline& outline, int64_t x0, int64_t y0, int64_t x1,
                                 int64_t y1, double a0, double a1);

    int64_t Perimeter() const { return m_lPerimeter; }
    double Radius() const { return m_dRadius; }
    int64_t MinHeight() const { return m_lMinHeight; }
    int64_t MaxHeight() const { return m_lMaxHeight; }

  private:
    bool IsColumn() const;
    size_t CellSlots() const;
    // Bounds, spans and placements from the mapped borders.
    int64_t FinishOutlines(const PointLists& lists, bool ring);
    // Walks the border of a w x h pixel rectangle in border order.
    template <class Fn>
    static void WalkBorder(int64_t w, int64_t h, Fn&& visit);
    // Calls visit(element, list, w, h) for every present photo with pixels at the level, its
    // list marked present and sized for its border.
    template <class Fn>
    void ForEachPhoto(PointLists& lists, Fn&& visit);
    // Adds delta to the angular coordinate of every point of the list.
    void ShiftAngular(PointList& list, int64_t delta) const;
    // The list's angular range taken again over its points.
    void AngularRange(PointList& list) const;
    void CrossElementWrap(PointLists& lists) const;
    // Moves each photo by whole turns to lie within half a turn of its left and upper
    // neighbours (row-major; the first photo stays), so that no photo of a row, column or grid
    // lands a turn away from the photos next to it.
    void UnwrapByNeighbours(PointLists& lists) const;
    // Copies every present element's outline bounds into its placement.
    void StorePlacements(const ImageOutline* outlines);

    int64_t m_lLevel;
    int64_t m_lPerimeter = 0;
    double m_dRadius = 0.0;
    int64_t m_lMinHeight = 0;
    int64_t m_lMaxHeight = 0;
    tagRECT* m_pOutputRect;
    ImageOutline* m_pOutlines;
    CStitchOptions* m_pOptions;
};

}  // namespace stitch

/*
 * Finds where each photo of the grid lands on the canvas at one level and which rows and columns
 * it covers there. A border walk over each photo is mapped to canvas points, by projection or by a
 * planar matrix. The points give the bounding rectangles, the output rectangle and the row and
 * column spans, and the rectangles end up in the elements. The projected path also settles
 * circumference, radius and height limits, which the wrapping steps and the drift pass rely on, so
 * it has to run before them. Layout360 goes through the placement twice: the rectangles of the
 * plain pass are the input of the drift-corrected one.
 */
#include "StitchLayout.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "ImagePyramid.h"
#include "Mat3.h"
#include "NewArray.h"
#include "Projection.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

// Seeds for running minima and maxima, which is why the one called Low holds the large value. A
// range left at both seeds reads as inverted.
constexpr int64_t kSentinelLow = 2147483647;
constexpr int64_t kSentinelHigh = -2147483647;
// Canvas coordinates far beyond any real canvas; keeps rounding defined for wild values.
constexpr double kCoordinateLimit = 1099511627776.0;  // 2^40

// NaN is caught first because clamp lets it through and lrint has no defined result for it. In the
// default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundCoordinate(double v) {
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
    return std::lrint(v);
}

}  // namespace

// Drops what an earlier call allocated, then allocates all three arrays or none. An empty
// rectangle counts as success and leaves the outline without spans, so photos that have no pixels
// at this level pass through.
bool ImageOutline::Init(const tagRECT& rect) {
    bounds = rect;
    rowSpanStore.reset();
    colSpanStore.reset();
    colAngleStore.reset();
    rowSpans = {};
    colSpans = {};
    colAngles = {};
    const int64_t height = rect.bottom - rect.top;
    const int64_t width = rect.right - rect.left;
    if (height <= 0 || width <= 0) return true;
    rowSpanStore = NewArray<OutlineSpan>(height);
    colSpanStore = NewArray<OutlineSpan>(width);
    colAngleStore = NewArray<ColumnAngles>(width);
    if (!rowSpanStore || !colSpanStore || !colAngleStore) {
        rowSpanStore.reset();
        colSpanStore.reset();
        colAngleStore.reset();
        return false;
    }
    // The views take canvas coordinates as index, negative ones included: with rect.top at -40,
    // rowSpans[-40] is the first entry of the store.
    rowSpans = CanvasIndexed<OutlineSpan>(rowSpanStore.get(), rect.top, height);
    colSpans = CanvasIndexed<OutlineSpan>(colSpanStore.get(), rect.left, width);
    colAngles = CanvasIndexed<ColumnAngles>(colAngleStore.get(), rect.left, width);
    return true;
}

// Keeps the pointers and owns none of them. The output rectangle, the options and the outlines,
// one per grid cell, must outlive the layout.
CStitchLayout::CStitchLayout(tagRECT* outputRect, ImageOutline* outlines, CStitchOptions* options,
                             int64_t level)
    : m_lLevel(level), m_pOutputRect(outputRect), m_pOutlines(outlines), m_pOptions(options) {}

// Decides which coordinate is the angular one: y for a column, x for the other styles. The
// remaining coordinate is the height.
bool CStitchLayout::IsColumn() const {
    return m_pOptions->grid.style == kStyleColumn;
}

// A negative product is raised to 0, since the cast to size_t would turn it into a huge list size.
size_t CStitchLayout::CellSlots() const {
    return static_cast<size_t>(std::max<int64_t>(m_pOptions->grid.cols * m_pOptions->grid.rows, 0));
}

// Goes once around the border in a closed loop, so that consecutive points are neighbours in the
// photo; BuildSpans joins them in this order. Corners are visited twice, which makes 2 * (w + h)
// calls: 14 for a photo of 4 by 3.
template <class Fn>
void CStitchLayout::WalkBorder(int64_t w, int64_t h, Fn&& visit) {
    for (int64_t x = 0; x < w; ++x) visit(x, int64_t{0});
    for (int64_t y = 0; y < h; ++y) visit(w - 1, y);
    for (int64_t x = w - 1; x >= 0; --x) visit(x, h - 1);
    for (int64_t y = h - 1; y >= 0; --y) visit(int64_t{0}, y);
}

// Hands over the photos row by row with their size at this level, rounded down: a width of 1001 at
// scale 4 becomes 250. A photo too small for the level is still marked present, so that
// ComputeBounds gives it an empty rectangle instead of leaving an old one.
template <class Fn>
void CStitchLayout::ForEachPhoto(PointLists& lists, Fn&& visit) {
    const ElementGrid& grid = m_pOptions->grid;
    const int64_t s = LevelScale(static_cast<int>(m_lLevel));
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            const CStitchElement* e = m_pOptions->Element(col, row);
            if (!e) continue;
            PointList& list = lists[static_cast<size_t>(grid.cols * row + col)];
            list.present = true;
            const int64_t w = e->pyramid.width / s, h = e->pyramid.height / s;
            if (w <= 0 || h <= 0) continue;  // a level without pixels has no outline
            list.points.reserve(static_cast<size_t>(2 * (w + h)));
            visit(*e, list, w, h);
        }
    }
}

namespace {

// Allocation failures inside the layout become the engine's memory code.
template <class Fn>
int64_t GuardMemory(Fn&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
}

}  // namespace

// The bounds come first because the span arrays are allocated from them. Placements are stored
// after the spans succeed, so running out of memory leaves the elements' placements alone, though
// the output rectangle has already changed.
int64_t CStitchLayout::FinishOutlines(const PointLists& lists, bool ring) {
    ComputeBounds(lists, m_pOutlines);
    const int64_t code =
        ring ? BuildOutlines360(lists, m_pOutlines) : BuildOutlines(lists, m_pOutlines);
    if (code == kStitchOk) StorePlacements(m_pOutlines);
    return code;
}

int64_t CStitchLayout::Layout() {
    return GuardMemory([&]() -> int64_t {
        PointLists lists(CellSlots());
        const int64_t code =
            m_pOptions->focalMode == kFocalPlanar ? PlacePlanar(lists) : PlaceProjected(lists);
        if (code != kStitchOk) return code;
        return FinishOutlines(lists, false);
    });
}

// The first pass supplies rectangles without the closing rotation, along with the perimeter and
// radius that PlaceWithDrift needs. The second pass then bends the edges of these rectangles.
int64_t CStitchLayout::Layout360(const double axis[3], double angle) {
    return GuardMemory([&]() -> int64_t {
        PointLists first(CellSlots());
        if (const int64_t code = PlaceProjected(first); code != kStitchOk) return code;
        // The photos' rectangles before the drift correction.
        std::unique_ptr<ImageOutline[]> firstPass(new ImageOutline[CellSlots()]);
        // This also writes the output rectangle; the value is provisional and FinishOutlines
        // replaces it.
        ComputeBounds(first, firstPass.get());
        first.clear();

        PointLists lists(CellSlots());
        if (const int64_t code = PlaceWithDrift(lists, firstPass.get(), axis, angle);
            code != kStitchOk) {
            return code;
        }
        firstPass.reset();
        return FinishOutlines(lists, true);
    });
}

// Rounds a projected point and adds it to the list while keeping the angular range. The perimeter
// must be set already, as it is the divisor here.
void CStitchLayout::StoreOutlinePoint(PointList& list, double x, double y) {
    int64_t ix = RoundCoordinate(x);
    int64_t iy = RoundCoordinate(y);
    // References into ix and iy, so the changes below reach the point that is pushed at the end.
    int64_t& angular = IsColumn() ? iy : ix;
    int64_t& height = IsColumn() ? ix : iy;
    // The remainder keeps its sign: with a perimeter of 1000, 1030 becomes 30 but -30 stays -30.
    angular %= m_lPerimeter;
    list.lo = std::min(list.lo, angular);
    list.hi = std::max(list.hi, angular);
    // Points near the poles project to extreme heights; the cut at five radii keeps them from
    // blowing up the canvas.
    height = std::clamp(height, m_lMinHeight, m_lMaxHeight);
    list.points.push_back({ix, iy});
}

// Moves the points but leaves lo and hi as they were. Callers that need the new range call
// AngularRange afterwards.
void CStitchLayout::ShiftAngular(PointList& list, int64_t delta) const {
    for (tagPOINT& p : list.points) (IsColumn() ? p.y : p.x) += delta;
}

// Rebuilds the range from the points. An empty list ends with lo above hi.
void CStitchLayout::AngularRange(PointList& list) const {
    list.lo = kSentinelLow;
    list.hi = kSentinelHigh;
    for (const tagPOINT& p : list.points) {
        const int64_t a = IsColumn() ? p.y : p.x;
        list.lo = std::min(list.lo, a);
        list.hi = std::max(list.hi, a);
    }
}

// Maps each photo's border onto the panorama surface and then picks the turn on which each photo
// lies. A focal length of 1000 at scale 2 gives 3141.59 + 0.5, cut to a perimeter of 3142.
int64_t CStitchLayout::PlaceProjected(PointLists& lists) {
    const CStitchOptions& opts = *m_pOptions;
    const int64_t s = LevelScale(static_cast<int>(m_lLevel));
    const double circumference = 2.0 * std::numbers::pi * opts.focal / static_cast<double>(s) + 0.5;
    // The angular coordinate is taken modulo the circumference: it needs one pixel at least.
    if (!(circumference >= 1.0 && circumference < kCoordinateLimit)) return kStitchInternal;
    m_lPerimeter = static_cast<int64_t>(circumference);
    // Derived from the whole-pixel perimeter and not from the focal length, so that one turn of
    // the projection matches the modulo: a perimeter of 3142 gives 500.06.
    m_dRadius = static_cast<double>(m_lPerimeter) * 0.5 / std::numbers::pi;
    m_lMinHeight = static_cast<int64_t>(-5.0 * m_dRadius);
    m_lMaxHeight = static_cast<int64_t>(5.0 * m_dRadius);
    const double f = opts.focal / static_cast<double>(s);
    const CProjection projection(opts.grid.style, opts.outputType);

    ForEachPhoto(lists, [&](const CStitchElement& e, PointList& list, int64_t w, int64_t h) {
        // The full-resolution centre, scaled.
        const double cx = static_cast<double>(e.pyramid.width - 1) * 0.5 / static_cast<double>(s);
        // For a height of 1001 at scale 4 this is 125, while the centre of the reduced photo, (250
        // - 1) / 2, would be 124.5.
        const double cy = static_cast<double>(e.pyramid.height - 1) * 0.5 / static_cast<double>(s);
        WalkBorder(w, h, [&](int64_t x, int64_t y) {
            const Point3 photo{static_cast<double>(x) - cx, static_cast<double>(y) - cy, f};
            Point3 pano{0.0, 0.0, m_dRadius};
            projection.ImageToPano(photo, e.rotation, &pano);
            StoreOutlinePoint(list, pano.x, pano.y);
        });
        // A photo across the zero angle has points near 0 and near P: one piece around P.
        if (list.hi - list.lo > m_lPerimeter / 2) {
            // With a perimeter of 1000, points at 990 and 10 span 980, so 10 becomes 1010 and the
            // photo covers 990 to 1010. This presumes that a photo covers no more than half a
            // turn.
            for (tagPOINT& p : list.points) {
                int64_t& a = IsColumn() ? p.y : p.x;
                if (a < m_lPerimeter / 2) a += m_lPerimeter;
            }
            AngularRange(list);
        }
    });
    CrossElementWrap(lists);
    // A ring closes on itself, so its photos stay on the turn found above. The other styles need
    // one connected layout.
    if (opts.grid.style != kStyleRing) UnwrapByNeighbours(lists);
    return kStitchOk;
}

// Handles a single row or column whose photos run across the zero angle, walking from the first
// photo to the last and lowering by one turn those that have jumped ahead.
void CStitchLayout::CrossElementWrap(PointLists& lists) const {
    const ElementGrid& grid = m_pOptions->grid;
    // Index i along the row (column style: down the single column).
    int64_t n = 0;
    int64_t stride = 1;
    if (grid.style == kStyleColumn) {
        n = grid.rows;
        stride = grid.cols;
    } else if (grid.style == kStyleRow) {
        n = grid.cols;
    } else {
        return;
    }
    auto at = [&](int64_t i) -> PointList& { return lists[static_cast<size_t>(i * stride)]; };
    auto placed = [&](int64_t i) { return at(i).present && !at(i).points.empty(); };

    if (grid.style == kStyleColumn) {
        int64_t last = n - 1;
        while (last >= 0 && !placed(last)) --last;
        if (last >= 0) {
            // Leading photos above the last one's range go down by one turn; their kept
            // ranges stay as they were for the pass below.
            const int64_t lastHi = at(last).hi;
            // Stops at the first cell that is empty or does not reach past lastHi, so just an
            // unbroken run at the start is moved.
            for (int64_t i = 0; i < n - 1 && placed(i) && at(i).hi > lastHi; ++i) {
                ShiftAngular(at(i), -m_lPerimeter);
            }
        }
    }
    int64_t previous = placed(0) ? 0 : -1;
    for (int64_t i = 1; i < n; ++i) {
        if (!placed(i)) continue;
        // A photo that begins beyond the end of its predecessor is taken to have wrapped. With a
        // perimeter of 1000, 900 to 1100 after 100 to 300 becomes -100 to 100, and the next photo
        // is compared with this new range.
        if (previous >= 0 && at(previous).hi < at(i).lo) {
            ShiftAngular(at(i), -m_lPerimeter);
            AngularRange(at(i));
        }
        // Empty cells do not get here, so the next photo is compared with the last one that was
        // placed.
        previous = i;
    }
}

// Moves each photo by whole turns until its centre is as near as possible to those of its placed
// neighbours. Going row by row means the left and upper neighbours are settled first; the first
// photo finds none and stays as the anchor.
void CStitchLayout::UnwrapByNeighbours(PointLists& lists) const {
    const ElementGrid& grid = m_pOptions->grid;
    const auto placedAt = [&](int64_t col, int64_t row, const std::vector<bool>& placed) {
        if (col < 0 || row < 0) return false;
        return static_cast<bool>(placed[static_cast<size_t>(grid.cols * row + col)]);
    };
    const auto centre = [](const PointList& l) {
        return (static_cast<double>(l.lo) + static_cast<double>(l.hi)) / 2.0;
    };
    const double turn = static_cast<double>(m_lPerimeter);
    std::vector<bool> placed(lists.size(), false);
    double allSum = 0.0;
    int64_t allCount = 0;
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            const size_t k = static_cast<size_t>(grid.cols * row + col);
            PointList& list = lists[k];
            if (!list.present || list.points.empty()) continue;
            // The column's first pass leaves the ranges of the photos it moved as they were.
            AngularRange(list);
            // Its left and upper neighbours, placed before it; else every photo placed so far.
            double sum = 0.0;
            int64_t count = 0;
            const int64_t before[2][2] = {{-1, 0}, {0, -1}};
            for (const auto& d : before) {
                if (!placedAt(col + d[0], row + d[1], placed)) continue;
                sum += centre(lists[static_cast<size_t>(grid.cols * (row + d[1]) + col + d[0])]);
                ++count;
            }
            if (count == 0) {
                sum = allSum;
                count = allCount;
            }
            if (count > 0) {
                // With a turn of 1000, neighbours centred on 1050 and a photo on 40, the quotient
                // 1.01 rounds to 1 and the photo moves to 1040. A photo already on the nearest
                // turn gives 0.
                const double turns =
                    std::round((sum / static_cast<double>(count) - centre(list)) / turn);
                if (turns != 0.0) {
                    ShiftAngular(list, static_cast<int64_t>(turns) * m_lPerimeter);
                    AngularRange(list);
                }
            }
            placed[k] = true;
            // Added after the shift, so that later photos without neighbours follow the final
            // positions.
            allSum += centre(list);
            ++allCount;
        }
    }
}

// Reads the first six rotation entries as a 2 by 3 affine matrix from photo to canvas pixels.
// There is no angle to wrap, and lo and hi are not kept because the rest of the planar path does
// not use them.
int64_t CStitchLayout::PlacePlanar(PointLists& lists) {
    ForEachPhoto(lists, [&](const CStitchElement& e, PointList& list, int64_t w, int64_t h) {
        const double* m = e.rotation;
        WalkBorder(w, h, [&](int64_t x, int64_t y) {
            const double dx = static_cast<double>(x), dy = static_cast<double>(y);
            const double cx = m[0] * dx + m[1] * dy + m[2];
            const double cy = m[3] * dx + m[4] * dy + m[5];
            list.points.push_back({RoundCoordinate(cx - 0.5), RoundCoordinate(cy)});
        });
    });
    return kStitchOk;
}

// Turns each point list into a rectangle and joins these into the output rectangle. It has to see
// the final points, since BuildSpans uses the rectangles to size its arrays.
void CStitchLayout::ComputeBounds(const PointLists& lists, ImageOutline* outlines) {
    tagRECT out{kSentinelLow, kSentinelLow, kSentinelHigh, kSentinelHigh};
    bool any = false;
    for (size_t k = 0; k < lists.size(); ++k) {
        const PointList& list = lists[k];
        if (!list.present) continue;
        tagRECT& b = outlines[k].bounds;
        if (list.points.empty()) {
            // No pixels at this level: an empty outline that widens nothing.
            b = {0, 0, 0, 0};
            continue;
        }
        b = {kSentinelLow, kSentinelLow, kSentinelHigh, kSentinelHigh};
        for (const tagPOINT& p : list.points) {
            b.left = std::min(b.left, p.x);
            b.right = std::max(b.right, p.x);
            b.top = std::min(b.top, p.y);
            b.bottom = std::max(b.bottom, p.y);
        }
        // Right and bottom are exclusive: points from 0 to 99 give a right edge of 100.
        ++b.right;
        ++b.bottom;
        out.left = std::min(out.left, b.left);
        out.top = std::min(out.top, b.top);
        out.right = std::max(out.right, b.right);
        out.bottom = std::max(out.bottom, b.bottom);
        any = true;
    }
    // Without a single point the seeds would remain as an inverted rectangle.
    if (!any) out = {0, 0, 0, 0};
    // The ring's canvas is one circumference wide.
    if (m_pOptions->grid.style == kStyleRing && out.right - out.left > m_lPerimeter) {
        // Photos moved past the zero angle can widen the union beyond one turn: with a perimeter
        // of 1000, 10 to 300 and 900 to 1101 make 1091. The photos keep their own rectangles,
        // which may reach past the output.
        out.left = 0;
        out.right = m_lPerimeter;
    }
    *m_pOutputRect = out;
}

// Must run between Init and the first point, because the comparisons in BuildSpans start from
// these values.
void CStitchLayout::ResetSpans(ImageOutline& outline) {
    const tagRECT& b = outline.bounds;
    for (int64_t y = b.top; y < b.bottom; ++y) outline.rowSpans[y] = kEmptySpan;
    for (int64_t x = b.left; x < b.right; ++x) {
        outline.colSpans[x] = kEmptySpan;
        outline.colAngles[x] = {0.0, 0.0};
    }
}

// Passes zero angles, the same values that ResetSpans stores.
void CStitchLayout::FillEdgeSpans(ImageOutline& outline, int64_t x0, int64_t y0, int64_t x1,
                                  int64_t y1) {
    FillEdgeSpans360(outline, x0, y0, x1, y1, 0.0, 0.0);
}

// Covers the columns and rows strictly between two border points; the end points are entered by
// BuildSpans itself. If a top edge steps from y 5 to y 9, the columns between get a minimum no
// greater than 9, so the gap claims no pixels above the edge.
void CStitchLayout::FillEdgeSpans360(ImageOutline& outline, int64_t x0, int64_t y0, int64_t x1,
                                     int64_t y1, double a0, double a1) {
    const int64_t xMin = std::min(x0, x1), xMax = std::max(x0, x1);
    const int64_t yMin = std::min(y0, y1), yMax = std::max(y0, y1);
    // Each angle belongs to the end point that supplies the bound; at equal heights the first
    // point's angle serves for both.
    const double angleAtYMax = y0 >= y1 ? a0 : a1;
    const double angleAtYMin = y0 <= y1 ? a0 : a1;
    // A long step gives the columns and rows it crosses only its inner bound.
    for (int64_t x = xMin + 1; x < xMax; ++x) {
        OutlineSpan& span = outline.colSpans[x];
        if (yMax < span.min) {
            span.min = yMax;
            outline.colAngles[x].atMin = angleAtYMax;
        }
        if (yMin > span.max) {
            span.max = yMin;
            outline.colAngles[x].atMax = angleAtYMin;
        }
    }
    // Rows work the same way with x and y exchanged, but carry no angles.
    for (int64_t y = yMin + 1; y < yMax; ++y) {
        OutlineSpan& span = outline.rowSpans[y];
        span.min = std::min(span.min, xMax);
        span.max = std::max(span.max, xMin);
    }
}

namespace {

// Fills the spans of every present element from its border points; with angles, the column
// angles follow the points that set each column's min and max.
int64_t BuildSpans(const CStitchLayout::PointLists& lists, ImageOutline* outlines,
                   bool withAngles) {
    // The points index the arrays directly. That holds because ComputeBounds took the bounds from
    // these same lists, so each point and each step between two points lies inside.
    for (size_t k = 0; k < lists.size(); ++k) {
        const CStitchLayout::PointList& list = lists[k];
        if (!list.present) continue;
        ImageOutline& outline = outlines[k];
        if (!outline.Init(outline.bounds)) return kStitchNoMemory;
        CStitchLayout::ResetSpans(outline);
        const size_t n = list.points.size();
        for (size_t i = 0; i < n; ++i) {
            const tagPOINT& p = list.points[i];
            // The last point is paired with the first, which closes the outline.
            const tagPOINT& q = list.points[i + 1 < n ? i + 1 : 0];
            const double a = withAngles ? list.angles[i] : 0.0;
            OutlineSpan& row = outline.rowSpans[p.y];
            row.min = std::min(row.min, p.x);
            row.max = std::max(row.max, p.x);
            OutlineSpan& col = outline.colSpans[p.x];
            // The strict comparison lets the first point at a given height keep its angle when
            // later ones tie.
            if (p.y < col.min) {
                col.min = p.y;
                outline.colAngles[p.x].atMin = a;
            }
            if (p.y > col.max) {
                col.max = p.y;
                outline.colAngles[p.x].atMax = a;
            }
            // A step of one pixel skips nothing; from x 10 to x 12 column 11 would stay without an
            // entry.
            if (std::abs(p.x - q.x) >= 2 || std::abs(p.y - q.y) >= 2) {
                const double b = withAngles ? list.angles[i + 1 < n ? i + 1 : 0] : 0.0;
                CStitchLayout::FillEdgeSpans360(outline, p.x, p.y, q.x, q.y, a, b);
            }
        }
    }
    return kStitchOk;
}

}  // namespace

int64_t CStitchLayout::BuildOutlines(const PointLists& lists, ImageOutline* outlines) {
    return BuildSpans(lists, outlines, false);
}

// Needs one angle for each point, in the same order, as MapWithDrift stores them.
int64_t CStitchLayout::BuildOutlines360(const PointLists& lists, ImageOutline* outlines) {
    return BuildSpans(lists, outlines, true);
}

// Takes a canvas point back to its viewing ray, turns the ray by this position's share of the
// closing rotation and projects it again.
void CStitchLayout::MapWithDrift(PointList& list, int64_t x, int64_t y, const double axis[3],
                                 double angle) {
    const CProjection projection(m_pOptions->grid.style, m_pOptions->outputType);
    Point3 ray{0.0, 0.0, 0.0};
    projection.PanoToXYZ({static_cast<double>(x), static_cast<double>(y), m_dRadius}, &ray);
    // The closing rotation grows linearly around the ring.
    const double a = angle * static_cast<double>(x) / static_cast<double>(m_lPerimeter);
    double m[9];
    AxisAngleToMat3(m, axis, a);
    const double v[3] = {ray.x, ray.y, ray.z};
    double t[3];
    Mat3MulVec(m, v, t);
    const Point3 turned{t[0], t[1], t[2]};
    Point3 pano{0.0, 0.0, m_dRadius};
    projection.XYZToPano(turned, &pano);
    // Stored together with the point, so that both lists keep the same length and order.
    list.angles.push_back(a);
    StoreOutlinePoint(list, pano.x, pano.y);
}

// Walks the edges of each first-pass rectangle, not the photo's own border, and maps every point
// with its drift. The cell index equals the column here, and cells whose rectangle is empty stay
// present but without points.
int64_t CStitchLayout::PlaceWithDrift(PointLists& lists, const ImageOutline* firstPass,
                                      const double axis[3], double angle) {
    // The ring is one row.
    for (int64_t i = 0; i < m_pOptions->grid.cols; ++i) {
        if (!m_pOptions->Element(i, 0)) continue;
        PointList& list = lists[static_cast<size_t>(i)];
        list.present = true;
        const tagRECT& b = firstPass[i].bounds;
        const int64_t w = b.right - b.left, h = b.bottom - b.top;
        if (w <= 0 || h <= 0) continue;
        list.points.reserve(static_cast<size_t>(2 * (w + h)));
        list.angles.reserve(static_cast<size_t>(2 * (w + h)));
        // The rectangle's outer boundary.
        for (int64_t x = b.left; x < b.right; ++x) MapWithDrift(list, x, b.top, axis, angle);
        // Uses the exclusive edge b.right itself, so the walk encloses the covered pixels; the
        // bottom edge is treated alike.
        for (int64_t y = b.top; y < b.bottom; ++y) MapWithDrift(list, b.right, y, axis, angle);
        for (int64_t x = b.right - 1; x >= b.left; --x) {
            MapWithDrift(list, x, b.bottom, axis, angle);
        }
        for (int64_t y = b.bottom - 1; y >= b.top; --y) MapWithDrift(list, b.left, y, axis, angle);
        if (list.hi - list.lo > m_lPerimeter / 2) {
            // The same unwrapping as in PlaceProjected, on x because a ring runs along the row.
            // The order of the points does not change, so the angles still match.
            for (tagPOINT& p : list.points) {
                if (p.x < m_lPerimeter / 2) p.x += m_lPerimeter;
            }
            AngularRange(list);
        }
    }
    return kStitchOk;
}

// Copies the final rectangles into the elements. A photo without pixels at this level receives the
// empty rectangle from ComputeBounds.
void CStitchLayout::StorePlacements(const ImageOutline* outlines) {
    const ElementGrid& grid = m_pOptions->grid;
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            if (CStitchElement* e = m_pOptions->Element(col, row)) {
                e->placement = outlines[grid.cols * row + col].bounds;
            }
        }
    }
}

}  // namespace stitch

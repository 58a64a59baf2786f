/*
 * Gathers for the host one overlap rectangle and one seam path per neighbour pair of the element
 * grid, and makes a result bitmap on request. Both exports walk the grid in the same order for a
 * given style, so equal indexes mean the same pair; a grid's overlap list merely ends with extra
 * strip rectangles. For a ring the order of calls matters: the overlap export can free an
 * element's seamRight, so it has to run before ExportSeamPaths, which hands out borrowed pointers
 * to those arrays.
 */
#include "ResultExport.h"

#include <new>
#include <vector>

#include "EngineState.h"
#include "Image.h"
#include "Rect.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

// The overlap of two placements relative to the output's origin; disjoint ones are empty.
tagRECT OverlapOf(const tagRECT& a, const tagRECT& b, const tagRECT& output) {
    tagRECT r{};
    if (!IntersectRect(&r, &a, &b)) return tagRECT{0, 0, 0, 0};
    OffsetRect(&r, -output.left, -output.top);
    return r;
}

// A missing element yields an empty rectangle, so its pair still takes a slot and later entries
// keep their index. The constant is static because a reference to it is returned.
const tagRECT& PlacementAt(ElementGrid& g, int64_t col, int64_t row) {
    static const tagRECT kNone{0, 0, 0, 0};
    const CStitchElement* e = GetElement(&g, col, row);
    return e ? e->placement : kNone;
}

}  // namespace

bool ExportOverlapRects(CStitchOptions* opts, tagRECT** array, int64_t* countOut) {
    ElementGrid& g = opts->grid;
    const tagRECT& out = opts->outputRect;
    std::vector<tagRECT> rects;
    switch (g.style) {
        case kStyleRow:
        case kStyleColumn: {
            const bool row = g.style == kStyleRow;
            const int64_t n = row ? g.cols : g.rows;
            for (int64_t i = 0; i + 1 < n; ++i) {
                rects.push_back(
                    row ? OverlapOf(PlacementAt(g, i, 0), PlacementAt(g, i + 1, 0), out)
                        : OverlapOf(PlacementAt(g, 0, i), PlacementAt(g, 0, i + 1), out));
            }
            break;
        }
        case kStyleRing: {
            const int64_t n = g.cols;
            for (int64_t i = 0; i + 1 < n; ++i) {
                tagRECT r{};
                IntersectRect(&r, &PlacementAt(g, i, 0), &PlacementAt(g, i + 1, 0));
                // Tested in absolute coordinates, before the shift to the output's origin: with
                // out.right at 1000, an overlap ending at 1000 stays and one ending at 1001 is
                // emptied.
                if (r.right > out.right) {
                    // Past the output's right edge the pair has no seam the host can show.
                    r = tagRECT{0, 0, 0, 0};
                    if (CStitchElement* e = GetElement(&g, i, 0)) {
                        // ExportSeamPaths then reports a null path for this pair, in step with the
                        // empty rectangle.
                        delete[] e->seamRight;
                        e->seamRight = nullptr;
                    }
                } else if (IntersectRect(&r, &r, &out)) {
                    OffsetRect(&r, -out.left, -out.top);
                } else {
                    r = tagRECT{0, 0, 0, 0};
                }
                rects.push_back(r);
            }
            // The last element's wrapRect meets the first placement and closes the ring, so n
            // elements give n pairs, not n - 1.
            const CStitchElement* last = GetElement(&g, n - 1, 0);
            rects.push_back(last ? OverlapOf(last->wrapRect, PlacementAt(g, 0, 0), out)
                                 : tagRECT{0, 0, 0, 0});
            break;
        }
        // With 3 columns and 2 rows this gives 4 side-by-side pairs row by row, then 1 placement
        // pair and 1 strip pair from column 0, 6 entries in all.
        default: {
            for (int64_t r = 0; r < g.rows; ++r) {
                for (int64_t c = 0; c + 1 < g.cols; ++c) {
                    rects.push_back(OverlapOf(PlacementAt(g, c, r), PlacementAt(g, c + 1, r), out));
                }
            }
            for (int64_t r = 0; r + 1 < g.rows; ++r) {
                rects.push_back(OverlapOf(PlacementAt(g, 0, r), PlacementAt(g, 0, r + 1), out));
            }
            for (int64_t r = 0; r + 1 < g.rows; ++r) {
                const CStitchElement* a = GetElement(&g, 0, r);
                const CStitchElement* b = GetElement(&g, 0, r + 1);
                rects.push_back(a && b ? OverlapOf(a->stripRect, b->stripRect, out)
                                       : tagRECT{0, 0, 0, 0});
            }
            break;
        }
    }
    // Pointer and count are reset before the new array is requested, so a failed allocation leaves
    // an empty list and not a freed pointer.
    delete[] * array;
    *array = nullptr;
    *countOut = 0;
    // An empty list still gets one entry, which makes the array non-null with count 0.
    auto* fresh = new (std::nothrow) tagRECT[rects.empty() ? 1 : rects.size()];
    if (!fresh) return false;
    for (size_t i = 0; i < rects.size(); ++i) fresh[i] = rects[i];
    *array = fresh;
    *countOut = static_cast<int64_t>(rects.size());
    return true;
}

bool ExportSeamPaths(CStitchOptions* opts, uint16_t*** array, int64_t* count) {
    ElementGrid& g = opts->grid;
    std::vector<uint16_t*> seams;
    const auto seamOf = [&](int64_t c, int64_t r, bool right) -> uint16_t* {
        CStitchElement* e = GetElement(&g, c, r);
        return e ? (right ? e->seamRight : e->seamDown) : nullptr;
    };
    switch (g.style) {
        case kStyleRow:
            for (int64_t i = 0; i + 1 < g.cols; ++i) seams.push_back(seamOf(i, 0, true));
            break;
        case kStyleColumn:
            // A column keeps its paths in seamRight as well; SaveSeamRecords fills seamDown for
            // the vertical pairs of a grid.
            for (int64_t i = 0; i + 1 < g.rows; ++i) seams.push_back(seamOf(0, i, true));
            break;
        case kStyleRing:
            for (int64_t i = 0; i < g.cols; ++i) seams.push_back(seamOf(i, 0, true));
            break;
        default:
            for (int64_t r = 0; r < g.rows; ++r)
                for (int64_t c = 0; c + 1 < g.cols; ++c) seams.push_back(seamOf(c, r, true));
            for (int64_t r = 0; r + 1 < g.rows; ++r) seams.push_back(seamOf(0, r, false));
            break;
    }
    *array = nullptr;
    *count = 0;
    auto* fresh = new (std::nothrow) uint16_t*[seams.empty() ? 1 : seams.size()]();
    if (!fresh) return false;
    for (size_t i = 0; i < seams.size(); ++i) fresh[i] = seams[i];
    *array = fresh;
    *count = static_cast<int64_t>(seams.size());
    return true;
}

bool CreateResultImage(CStitchOptions* opts) {
    const StitchCallbacks& cb = Engine().callbacks;
    if (opts->result || !cb.resultCreated) return false;
    const int64_t w = static_cast<int32_t>(opts->outputRect.right - opts->outputRect.left);
    const int64_t h = static_cast<int32_t>(opts->outputRect.bottom - opts->outputRect.top);
    if (w <= 0 || h <= 0) return false;
    CImage image;
    if (image.Create(w, h, 24) != kImageOk) return false;
    // The handle owns the bitmap before the host is told, so it stays there even when the callback
    // returns non-zero, and a further call then returns false.
    opts->result = image.Detach();
    return cb.resultCreated(opts->result, cb.context) == 0;
}

}  // namespace stitch

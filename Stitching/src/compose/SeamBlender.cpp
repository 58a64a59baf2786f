/*
 * Finds the cheapest path through the overlap of two images and blends them along it. Blend clips
 * the overlap, FindSeam turns it into a map of colour differences, ComputeSeam searches that map
 * row by row with dynamic programming, and BuildTransitionBand marks the similar cells around the
 * path before MultiBandBlend runs. A pair joined vertically has its map transposed, so the search
 * knows one orientation. Path and map are stored with the element, and ReblendWithSeam reloads
 * them to route the seam through points from the caller. The steps share m_map and m_pSeam, so
 * their order is fixed.
 */
#include "SeamBlender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Image.h"
#include "Mask.h"
#include "NewArray.h"
#include "Rect.h"
#include "StageMark.h"
#include "StitchOptions.h"
#include "TempFile.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

// Path costs are 64-bit: a long seam over large differences must never reach the cost
// that stands for "unreachable".
using Cost = uint64_t;
constexpr Cost kInfinite = std::numeric_limits<Cost>::max();

// The seam format stores rows and columns in 16 bits, 65535 being "no point".
constexpr int64_t kMaxMapWidth = 65535;
// Entry 0 of a path holds the row count plus 2, so 65533 rows give 65535, the most 16 bits can
// hold. A map 65535 wide ends at column 65534, which keeps 65535 free for "no point".
constexpr int64_t kMaxMapRows = 65533;

int64_t RoundUp4(int64_t v) {
    return (v + 3) & ~int64_t{3};
}

// a * b when both are non-negative and the product fits.
bool CheckedProduct(int64_t a, int64_t b, int64_t* out) {
    // Dividing the limit by a tests the product without computing it, since a signed overflow
    // would be undefined.
    if (a < 0 || b < 0 || (a != 0 && b > INT64_MAX / a)) return false;
    *out = a * b;
    return true;
}

// Null when memory runs out. The 0 in entry 0 marks an empty path, which readers recognise by a
// count below 3.
SeamPathPtr NewSeamPath(int64_t mapRows) {
    SeamPathPtr path = NewArray<uint16_t>(SeamPathRoom(mapRows));
    if (path) path[0] = 0;
    return path;
}

int64_t CoveredInRow(const DifferenceMap& map, int64_t y) {
    const uint16_t* row = map.Row(y);
    int64_t n = 0;
    for (int64_t x = 0; x < map.width; ++x) n += row[x] != kUncovered;
    return n;
}

// The first and last rows covered to at least half; false when there is none.
bool CoveredRowRange(const DifferenceMap& map, int64_t* first, int64_t* last) {
    // The half is rounded down: a map 9 wide needs 4 covered cells in a row.
    const int64_t half = map.width / 2;
    *first = *last = -1;
    for (int64_t y = 0; y < map.height; ++y) {
        if (CoveredInRow(map, y) < half) continue;
        if (*first < 0) *first = y;
        *last = y;
    }
    return *first >= 0;
}

// The cheapest of the three cells next to column x in the previous cost row: the same
// column wins ties, then x - 1. The full search sends a tie at column 0 to column 1.
struct Step {
    Cost cost;
    // Column of the predecessor minus x: -1, 0 or 1.
    int8_t offset;
};
Step CheapestPredecessor(const Cost* prev, int64_t x, int64_t w, bool tieRightAtLeftEdge) {
    Step s{prev[x], 0};
    if (x > 0 && prev[x - 1] < s.cost) s = {prev[x - 1], -1};
    if (x + 1 < w) {
        // With costs 5, 5, 7 in the previous row, column 0 steps to column 1 when the flag is set
        // and stays at column 0 otherwise. If both are infinite the offset means nothing, and
        // CostRow drops the cell.
        const bool better =
            (x == 0 && tieRightAtLeftEdge) ? prev[x + 1] <= s.cost : prev[x + 1] < s.cost;
        if (better) s = {prev[x + 1], 1};
    }
    return s;
}

// One row of a dynamic-programming pass over columns [lo, hi]; cells outside stay
// infinite. Returns false when no cell of the row can be reached.
bool CostRow(const DifferenceMap& map, int64_t y, const Cost* prev, Cost* cur, int8_t* back,
             int64_t lo, int64_t hi, bool tieRightAtLeftEdge) {
    // A cell's cost is its own difference plus the cheapest neighbouring cost in prev. With prev
    // starting 5, 2 and a difference of 4 at column 0, the cell costs 6 and its back-pointer is 1.
    const int64_t w = map.width;
    const uint16_t* values = map.Row(y);
    // The buffers are swapped between rows, so old costs have to be cleared here; otherwise a cell
    // outside the window would look reachable to the next row.
    std::fill(cur, cur + w, kInfinite);
    bool reached = false;
    for (int64_t x = lo; x <= hi; ++x) {
        back[x] = 0;
        if (values[x] == kUncovered) continue;
        const Step s = CheapestPredecessor(prev, x, w, tieRightAtLeftEdge);
        if (s.cost == kInfinite) continue;
        cur[x] = s.cost + values[x];
        back[x] = s.offset;
        reached = true;
    }
    return reached;
}

// Column of the first minimum, scanning from the left or from the right.
int64_t CheapestColumn(const Cost* costs, int64_t w, bool fromRight) {
    // The strict comparison below keeps the first minimum met: costs 3, 1, 1 give column 1 from
    // the left and column 2 from the right.
    int64_t best = fromRight ? w - 1 : 0;
    for (int64_t i = 1; i < w; ++i) {
        const int64_t x = fromRight ? w - 1 - i : i;
        if (costs[x] < costs[best]) best = x;
    }
    return best;
}

}  // namespace

int64_t SeamPathRoom(int64_t mapRows) {
    // Two header entries plus one per row, rounded up to a multiple of 4: 100 rows need 102 and
    // get 104. ReblendWithSeam relies on this same formula to know how much an element's own array
    // holds.
    return RoundUp4(std::max<int64_t>(mapRows, 0) + 2);
}

bool SeamPathFitsMap(const uint16_t* path, int64_t mapWidth, int64_t mapHeight) {
    // Entry 0 counts the used entries, header included, so 3 is the smallest path with a point.
    // Entry 1 is the last row, and the columns follow from that row back to the first.
    if (!path || path[0] < 3) return false;
    const int64_t last = path[1];
    if (last >= mapHeight || SeamFirstRow(path) < 0) return false;
    for (int64_t i = 2; i < path[0]; ++i) {
        if (path[i] != kSeamNoPoint && path[i] >= mapWidth) return false;
    }
    return true;
}

int64_t SeamColumnAt(const uint16_t* path, int64_t row) {
    if (!path || path[0] < 3 || row > path[1] || row < SeamFirstRow(path)) return -1;
    // In the path 5, 20, 7, 8, 9 row 20 has column 7 and row 18 has column 9, at index 2 + (20 -
    // 18) = 4. A gap and a row outside the path both answer -1.
    const uint16_t v = path[2 + (path[1] - row)];
    return v == kSeamNoPoint ? -1 : v;
}

bool DifferenceMap::Allocate(int64_t w, int64_t h) {
    // The old map goes first, and the sizes are set once the memory is there. Rows lie w cells
    // apart; the rounding to 4 adds only spare room at the end.
    Free();
    int64_t room = 0;
    if (!CheckedProduct(RoundUp4(w), h, &room)) return false;
    values = NewArray<uint16_t>(room);
    if (!values) return false;
    width = w;
    height = h;
    return true;
}

CSeamBlender::CSeamBlender(CImage* imageA, CMask* maskA, CImage* imageB, CMask* maskB,
                           CStitchOptions* opts)
    : m_pImageA(imageA), m_pMaskA(maskA), m_pImageB(imageB), m_pMaskB(maskB), m_pOpts(opts) {}

CSeamBlender::CSeamBlender(CStitchOptions* opts, CImage* imageA, CMask* maskA, CImage* imageB,
                           CMask* maskB)
    : CSeamBlender(imageA, maskA, imageB, maskB, opts) {}

CSeamBlender::~CSeamBlender() = default;

int64_t CSeamBlender::HalfWidthFor(int64_t mapWidth, int64_t finestLevel) {
    // The reach is 128 halved per level, or an eighth of the map if that is more, but small enough
    // that 2 * half + 1 fits the width. Width 400 at level 2 gives max(32, 50) = 50; width 40 at
    // level 0 gives min(19, 128) = 19.
    const int64_t f = std::clamp<int64_t>(finestLevel, 0, 8);
    const int64_t s = 128 >> f;
    return std::max<int64_t>(0, std::min((mapWidth - 1) / 2, std::max(s, mapWidth / 8)));
}

// Map rows run along the seam. For a vertical pair the map is transposed, so its x counts pixel
// rows and its y pixel columns.
void CSeamBlender::MapToPixel(const tagRECT& rc, int64_t x, int64_t y, int64_t* px,
                              int64_t* py) const {
    *px = rc.left + (m_bHorizontal ? x : y);
    *py = rc.top + (m_bHorizontal ? y : x);
}

bool CSeamBlender::OverlapFits(const tagRECT& rc, CImage* image, const CMask* mask) const {
    if (!image || !mask || image->BitCount() != 24 || IsRectEmpty(&rc)) return false;
    // The smaller of bitmap and mask sets the limit, because both are read at the same
    // coordinates.
    const int64_t w = std::min(image->Width(), mask->Width());
    const int64_t h = std::min(image->Height(), mask->Height());
    return rc.left >= 0 && rc.top >= 0 && rc.right <= w && rc.bottom <= h;
}

void CSeamBlender::AdoptSeam(SeamPathPtr path) {
    // Reading goes through m_pSeam and ownership through m_seamOwned, so ReplaceSeam can hand the
    // array to an element while the later steps keep reading it.
    m_seamOwned = std::move(path);
    m_pSeam = m_seamOwned.get();
}

void CSeamBlender::DropSeam() {
    m_seamOwned.reset();
    m_pSeam = nullptr;
}

// Positions from and to bound the share of the progress scale this pair may use. A true answer
// from ReportAbsolute means the user cancelled.
int64_t CSeamBlender::Blend(const tagRECT& overlap, const tagRECT& originA, const tagRECT& originB,
                            CStitchElement* owner, bool horizontal, int64_t from, int64_t to,
                            const CProgress& progress) {
    if (progress.ReportAbsolute(from)) return kStitchCancelled;
    m_pElement = owner;
    m_bHorizontal = horizontal;
    if (!m_pImageA || !m_pImageB || !m_pMaskA || !m_pMaskB) return kStitchUnobtainable;
    CImageLock lockA(*m_pImageA), lockB(*m_pImageB);
    if (!lockA.Ok() || !lockB.Ok()) return kStitchUnobtainable;

    // Only the part of the overlap that both bitmaps and masks hold is ever touched.
    tagRECT area = overlap;
    const tagRECT inA{originA.left, originA.top,
                      originA.left + std::min(m_pImageA->Width(), m_pMaskA->Width()),
                      originA.top + std::min(m_pImageA->Height(), m_pMaskA->Height())};
    const tagRECT inB{originB.left, originB.top,
                      originB.left + std::min(m_pImageB->Width(), m_pMaskB->Width()),
                      originB.top + std::min(m_pImageB->Height(), m_pMaskB->Height())};
    IntersectRect(&area, &area, &inA);
    IntersectRect(&area, &area, &inB);
    const int64_t w = RectWidth(area), h = RectHeight(area);
    // An overlap under 8 pixels either way counts as done with nothing changed. This comes before
    // the bit-depth test, so such a pair succeeds at other depths too.
    if (w < 8 || h < 8) return kStitchOk;
    if (m_pImageA->BitCount() != 24 || m_pImageB->BitCount() != 24) return kStitchUnobtainable;

    // The seam is crossed along the map's width, which is the overlap's height once a vertical
    // pair is transposed.
    m_lHalfWidth = HalfWidthFor(horizontal ? w : h, m_pOpts->finestLevel);
    // Both rectangles are the same area in each image's own coordinates, so offset (x, y) from
    // either corner names the same point of the overlap.
    m_rcA = area;
    OffsetRect(&m_rcA, -originA.left, -originA.top);
    m_rcB = area;
    OffsetRect(&m_rcB, -originB.left, -originB.top);

    // A tenth of the range goes to the seam search: from 20 to 60 it ends at 24.
    const int64_t mid = from + (to - from) / 10;
    MarkStage(m_pOpts, "seams", true);
    const int64_t seamed = FindSeam(from, mid, progress);
    MarkStage(m_pOpts, "seams", false);
    if (seamed != kStitchOk) return seamed;
    // FindSeam succeeds without a seam when the path is too short, and there is then nothing to
    // blend along.
    if (!m_pSeam) return kStitchOk;
    MarkStage(m_pOpts, "blend", true);
    const int64_t blended = MultiBandBlend(mid, to, progress);
    MarkStage(m_pOpts, "blend", false);
    if (blended != kStitchOk) return blended;
    return progress.ReportAbsolute(to) ? kStitchCancelled : kStitchOk;
}

int64_t CSeamBlender::FindSeam(int64_t from, int64_t to, const CProgress& progress) {
    DropSeam();
    // Allocated in image orientation; a vertical pair exchanges it for the transposed map below.
    if (!m_map.Allocate(RectWidth(m_rcA), RectHeight(m_rcA))) return kStitchNoMemory;
    BuildDifferenceMap();
    if (!m_bHorizontal) {
        if (const int64_t code = TransposeDifferenceMap(); code != kStitchOk) {
            m_map.Free();
            return code;
        }
    }
    m_lMapWidth = m_map.width;
    m_lMapHeight = m_map.height;
    if (progress.ReportAbsolute(from + (to - from) / 2)) {
        m_map.Free();
        return kStitchCancelled;
    }
    SeamPathPtr path;
    // ComputeSeam reports success with an empty path when the coverage is too thin, hence the
    // separate look at the count.
    int64_t code = ComputeSeam(m_map, &path);
    if (code != kStitchOk || !path || path[0] <= kShortestSeam) {
        // A short seam is discarded: A and B stay as they are and no records are kept.
        m_map.Free();
        return code;
    }
    AdoptSeam(std::move(path));
    // The records are saved while m_map is still loaded and before any blending, so a grid pair's
    // cut-outs show the pixels as they were before this pair was blended. BuildTransitionBand
    // reads the map too, so it is freed after both.
    code = SaveSeamRecords();
    if (code == kStitchOk) code = BuildTransitionBand();
    m_map.Free();
    if (code != kStitchOk) {
        // Whatever an element took stays the element's; the rest goes here.
        DropSeam();
        return code;
    }
    return progress.ReportAbsolute(to) ? kStitchCancelled : kStitchOk;
}

int64_t CSeamBlender::BuildDifferenceMap() {
    CImageLock lockA(*m_pImageA), lockB(*m_pImageB);
    if (!lockA.Ok() || !lockB.Ok()) return kStitchUnobtainable;
    const int64_t w = RectWidth(m_rcA), h = RectHeight(m_rcA);
    // Ranges are split by rows and each row is written by one range, so the threads share no
    // output cells.
    ParallelRanges(m_pOpts, h, 16, 1, [&](int64_t first, int64_t end) {
        for (int64_t y = first; y < end; ++y) {
            const int64_t ya = m_rcA.top + y, yb = m_rcB.top + y;
            const uint8_t* rowA = m_pImageA->Row(ya) + 3 * m_rcA.left;
            const uint8_t* rowB = m_pImageB->Row(yb) + 3 * m_rcB.left;
            uint16_t* out = m_map.values.get() + y * w;
            for (int64_t x = 0; x < w; ++x) {
                // A cell counts as covered when both masks have its bit set; otherwise there are
                // no two colours to compare.
                if (!m_pMaskA->GetBit(ya, m_rcA.left + x) ||
                    !m_pMaskB->GetBit(yb, m_rcB.left + x)) {
                    out[x] = kUncovered;
                    continue;
                }
                // Three channels differ by at most 255 each, so the sum is at most 765 and fits 16
                // bits.
                int sum = 0;
                for (int c = 0; c < 3; ++c) sum += std::abs(rowA[3 * x + c] - rowB[3 * x + c]);
                out[x] = static_cast<uint16_t>(sum);
            }
        }
    });
    return kStitchOk;
}

int64_t CSeamBlender::TransposeDifferenceMap() {
    DifferenceMap t;
    // Width and height change places, and cell (x, y) moves to row x, column y.
    if (!t.Allocate(m_map.height, m_map.width)) return kStitchNoMemory;
    // Blocks of the transposed rows: each thread writes rows of its own.
    ParallelRanges(m_pOpts, m_map.width, 32, 1, [&](int64_t first, int64_t end) {
        for (int64_t y = 0; y < m_map.height; ++y) {
            for (int64_t x = first; x < end; ++x) t.Row(x)[y] = m_map.At(x, y);
        }
    });
    m_map = std::move(t);
    return kStitchOk;
}

int64_t CSeamBlender::ComputeSeam(const DifferenceMap& map, SeamPathPtr* out) {
    out->reset();
    const int64_t w = map.width, h = map.height;
    SeamPathPtr path = NewSeamPath(h);
    if (!path) return kStitchNoMemory;
    int64_t first = 0, last = 0;
    // These cases return the empty path with a success code, so callers have to check the count as
    // well.
    if (w < 1 || w > kMaxMapWidth || h > kMaxMapRows || !CoveredRowRange(map, &first, &last)) {
        *out = std::move(path);
        return kStitchOk;
    }
    // A thinly covered row cuts off the nearer end of the range.
    int64_t start = first, end = last;
    // With rows 0 to 99, a thin row 30 is nearer the beginning (30 < 69) and moves start to 31. A
    // thin row 60 is nearer the end (60 >= 39), sets end to 59 and stops the loop.
    for (int64_t y = first; y < end; ++y) {
        if (CoveredInRow(map, y) >= w / 2) continue;
        if (y - first >= last - y) {
            end = y - 1;
        } else {
            start = y + 1;
        }
    }
    if (start >= end) {
        *out = std::move(path);
        return kStitchOk;
    }

    auto prev = NewArray<Cost>(w), cur = NewArray<Cost>(w);
    int64_t backRoom = 0;
    // The start row has no predecessor, so end - start rows of back-pointers are enough.
    if (!CheckedProduct(end - start, w, &backRoom)) return kStitchNoMemory;
    auto back = NewArray<int8_t>(backRoom);
    if (!prev || !cur || !back) return kStitchNoMemory;
    // Back-pointers of row y (start < y <= end) name a column of the row it was reached from.
    auto backRow = [&](int64_t y) { return back.get() + (y - start - 1) * w; };

    const uint16_t* startValues = map.Row(start);
    for (int64_t x = 0; x < w; ++x) prev[x] = startValues[x];
    int64_t reach = end;  // last row the forward pass reached
    for (int64_t y = start + 1; y <= end; ++y) {
        // On failure the buffers are not swapped, so prev still holds the costs of row reach, from
        // which the path is traced.
        if (!CostRow(map, y, prev.get(), cur.get(), backRow(y), 0, w - 1, true)) {
            reach = y - 1;
            break;
        }
        std::swap(prev, cur);
    }

    // One entry per row from start to end plus the two header entries: rows 31 to 59 are 29 points
    // and a count of 31.
    const int64_t n = end - start + 3;
    path[0] = static_cast<uint16_t>(n);
    path[1] = static_cast<uint16_t>(end);
    auto put = [&](int64_t y, int64_t x) { path[2 + (end - y)] = static_cast<uint16_t>(x); };
    // Rows past the break start as gaps; the backward pass fills those it can reach.
    for (int64_t y = reach + 1; y <= end; ++y) put(y, kSeamNoPoint);

    // The cheapest total in the last reached row ends the path, and the back-pointers lead from
    // there up to the start row.
    int64_t x = CheapestColumn(prev.get(), w, false);
    put(reach, x);
    for (int64_t y = reach; y > start; --y) {
        x += backRow(y)[x];
        put(y - 1, x);
    }
    if (reach == end) {
        *out = std::move(path);
        return kStitchOk;
    }

    // The covered area breaks off: the part above the break comes from a pass down from
    // the end row. It stops at the row after the forward pass's last one, so each pass
    // keeps its own back-pointers and every point lies in its own row.
    const uint16_t* endValues = map.Row(end);
    for (int64_t i = 0; i < w; ++i) prev[i] = endValues[i];
    int64_t low = end;  // last row the backward pass computed
    for (int64_t y = end - 1; y > reach; --y) {
        // Here the back-pointers of row y name a column of row y + 1.
        if (!CostRow(map, y, prev.get(), cur.get(), backRow(y), 0, w - 1, true)) break;
        std::swap(prev, cur);
        low = y;
    }
    // Ties go to the rightmost column here, but to the leftmost in the forward pass. Rows between
    // reach and low, if there are any, stay gaps.
    x = CheapestColumn(prev.get(), w, true);
    put(low, x);
    for (int64_t y = low; y < end; ++y) {
        x += backRow(y)[x];
        put(y + 1, x);
    }
    *out = std::move(path);
    return kStitchOk;
}

// Judges the points first and builds a path afterwards. It clears *valid on refusal but does not
// set it otherwise, so the caller has to pass it in non-zero. A refusal still returns kStitchOk;
// error codes are for failures such as lack of memory.
int64_t CSeamBlender::SeamThroughPoints(const DifferenceMap& map, const uint16_t* oldSeam,
                                        bool horizontal, const SeamEditPoints& points,
                                        bool onlyJudge, uint8_t* valid, SeamPathPtr* out) {
    out->reset();
    const int64_t w = map.width, h = map.height;
    auto refuse = [&]() {
        *valid = 0;
        return kStitchOk;
    };
    if (!SeamPathFitsMap(oldSeam, w, h)) return refuse();

    struct MapPoint {
        bool present;
        int64_t col, row;
    };
    bool outside = false;
    auto toMap = [&](const tagPOINT& p) {
        // The pair (-1, -1) means that a point was not given. Other points are offsets within the
        // overlap and change axes along with the map for a vertical pair.
        if (p.x == -1 && p.y == -1) return MapPoint{false, -1, -1};
        const MapPoint m{true, horizontal ? p.x : p.y, horizontal ? p.y : p.x};
        if (m.col < 0 || m.col >= w || m.row < 0 || m.row >= h) outside = true;
        return m;
    };
    const MapPoint p0 = toMap(points.through);
    MapPoint p1 = toMap(points.start);
    MapPoint p2 = toMap(points.end);
    if (outside) return refuse();

    const int64_t oldFirst = SeamFirstRow(oldSeam), oldLast = oldSeam[1];
    // A point already on the old seam asks for no change, unless it shares its row with the start
    // or end point. A missing point has row -1 and so matches no row.
    if (p0.present && SeamColumnAt(oldSeam, p0.row) == p0.col && p0.row != p1.row &&
        p0.row != p2.row) {
        return refuse();
    }
    // Without a point to pass through, the whole seam is searched afresh and the start and end
    // points have no influence.
    if (!p0.present) {
        if (const int64_t code = ComputeSeam(map, out); code != kStitchOk) return code;
        if ((*out)[0] < 3) {
            out->reset();
            return refuse();
        }
        return kStitchOk;
    }
    // The old seam is kept beyond the ends of the new part, so the ends must lie on it.
    if ((p1.present && (p1.row < oldFirst || p1.row > oldLast)) ||
        (p2.present && (p2.row < oldFirst || p2.row > oldLast))) {
        return refuse();
    }

    int64_t coveredFirst = -1, coveredLast = -1;
    const bool anyCovered = CoveredRowRange(map, &coveredFirst, &coveredLast);
    // A missing end falls back to the first or last row covered to half, so coverage matters only
    // if an end was left out. The test below also refuses a start row after the end row, as no
    // point can lie between them.
    const int64_t startRow = p1.present ? p1.row : coveredFirst;
    const int64_t endRow = p2.present ? p2.row : coveredLast;
    if ((!anyCovered && (!p1.present || !p2.present)) || p0.row < startRow || p0.row > endRow) {
        return refuse();
    }
    // The cones begin at this cell, so it needs a real difference as its cost.
    if (map.At(p0.col, p0.row) == kUncovered) return refuse();
    // Judging stops before the search buffers are allocated and leaves *valid as the caller set
    // it.
    if (onlyJudge) return kStitchOk;

    // Cones widening one column per row from the point, up to the end row and down to
    // the start row.
    auto prev = NewArray<Cost>(w), cur = NewArray<Cost>(w);
    int64_t backRoom = 0;
    if (!CheckedProduct(endRow - startRow + 1, w, &backRoom)) return kStitchNoMemory;
    auto back = NewArray<int8_t>(backRoom);
    auto columns = NewArray<int64_t>(endRow - startRow + 1);
    if (!prev || !cur || !back || !columns) return kStitchNoMemory;
    // Both cones share this table: one writes the rows after the point, the other the rows before
    // it, and the point's own row is unused.
    auto backRow = [&](int64_t y) { return back.get() + (y - startRow) * w; };
    auto window = [&](int64_t k, int64_t* lo, int64_t* hi) {
        // The first step keeps off the two edge columns. With the point at column 0 of a map 100
        // wide, step 1 may use column 1 only and step 2 columns 0 to 2.
        if (k == 1) {
            *lo = std::max<int64_t>(p0.col - 1, 1);
            *hi = std::min<int64_t>(p0.col + 1, w - 2);
        } else {
            *lo = std::max<int64_t>(p0.col - k, 0);
            *hi = std::min<int64_t>(p0.col + k, w - 1);
        }
    };
    // One cone in direction dir (+1 up, -1 down) to row `limit`; returns the last row
    // reached and leaves that row's costs in prev.
    auto cone = [&](int64_t dir, int64_t limit) {
        // The given point is the only finite cost at the beginning, so a path traced back through
        // the cone ends there.
        std::fill(prev.get(), prev.get() + w, kInfinite);
        prev[p0.col] = map.At(p0.col, p0.row);
        int64_t reached = p0.row;
        // Adding dir to the limit lets the limit row itself be processed; a point already on that
        // row makes no step.
        for (int64_t k = 1; p0.row + dir * k != limit + dir; ++k) {
            const int64_t y = p0.row + dir * k;
            int64_t lo = 0, hi = 0;
            window(k, &lo, &hi);
            if (!CostRow(map, y, prev.get(), cur.get(), backRow(y), lo, hi, false)) break;
            std::swap(prev, cur);
            reached = y;
        }
        return reached;
    };
    // The section's end column: the given point when the cone reached it, else the
    // cheapest cell of the last row reached.
    auto endColumn = [&](MapPoint* p, int64_t reached, int64_t wanted) {
        // A cone that stops early clears the point's flag, which later makes the new path end at
        // the row reached, without the old seam beyond it.
        if (reached != wanted) p->present = false;
        if (p->present && prev[p->col] != kInfinite) return p->col;
        return CheapestColumn(prev.get(), w, false);
    };
    auto column = [&](int64_t y) -> int64_t& { return columns[y - startRow]; };

    const int64_t top = cone(1, endRow);
    // The end column and its trace have to be finished before the second cone runs, because that
    // one overwrites prev.
    int64_t x = endColumn(&p2, top, endRow);
    column(top) = x;
    for (int64_t y = top; y > p0.row; --y) {
        x += backRow(y)[x];
        column(y - 1) = x;
    }
    const int64_t bottom = cone(-1, startRow);
    x = endColumn(&p1, bottom, startRow);
    column(bottom) = x;
    for (int64_t y = bottom; y < p0.row; ++y) {
        x += backRow(y)[x];
        column(y + 1) = x;
    }

    // With both end points kept, the old seam carries on beyond the section. An old seam over rows
    // 10 to 90 with a new section from 30 to 60 still gives rows 10 to 90 and a count of 83.
    const int64_t highest = p2.present ? oldLast : top;
    const int64_t lowest = p1.present ? oldFirst : bottom;
    SeamPathPtr path = NewSeamPath(h);
    if (!path) return kStitchNoMemory;
    path[0] = static_cast<uint16_t>(highest - lowest + 3);
    path[1] = static_cast<uint16_t>(highest);
    for (int64_t y = highest; y >= lowest; --y) {
        // Gaps of the old seam come back as -1 and are written as gaps again.
        const int64_t c = (y > top || y < bottom) ? SeamColumnAt(oldSeam, y) : column(y);
        path[2 + (highest - y)] = c < 0 ? kSeamNoPoint : static_cast<uint16_t>(c);
    }
    *out = std::move(path);
    return kStitchOk;
}

int64_t CSeamBlender::BuildTransitionBand() {
    // A row of the band is 2 * h + 1 cells wide with the seam in the middle at index h, so index h
    // + d stands for map column x + d.
    const int64_t h = m_lHalfWidth, bandWidth = 2 * h + 1;
    m_lBandWidth = bandWidth;
    m_lSeamRows = m_pSeam[0] - 2;
    m_lFirstSeamRow = SeamFirstRow(m_pSeam);
    int64_t cells = 0;
    if (!CheckedProduct(m_lSeamRows, bandWidth, &cells)) return kStitchNoMemory;
    m_bandMask = NewArray<uint8_t>(cells);
    m_bandExtents = NewArray<int64_t>(2 * m_lSeamRows);
    if (!m_bandMask || !m_bandExtents) return kStitchNoMemory;
    std::memset(m_bandMask.get(), 0, static_cast<size_t>(cells));
    std::fill(m_bandExtents.get(), m_bandExtents.get() + 2 * m_lSeamRows, 0);
    for (int64_t i = 0; i < m_lSeamRows; ++i) {
        const int64_t x = BandColumn(i), y = m_lFirstSeamRow + i;
        // A gap, or a seam cell whose difference is too large, leaves the row unmarked with
        // extents 0 and 0. A row with just its middle marked has the same extents, so the mask
        // tells the two apart.
        if (x < 0 || m_map.At(x, y) >= kSimilarLimit) continue;
        uint8_t* marks = m_bandMask.get() + i * bandWidth;
        marks[h] = 1;
        int64_t left = 0, right = 0;
        // Marks spread from the seam while the cells stay similar, and stop at the first that is
        // not, at the map's edge or at h. With h = 3, the seam at column 10 and columns 8 to 11
        // similar, left is 2, right is 1 and marks 1 to 4 are set.
        while (left < h && x - left - 1 >= 0 && m_map.At(x - left - 1, y) < kSimilarLimit) {
            marks[h - ++left] = 1;
        }
        while (right < h && x + right + 1 < m_map.width &&
               m_map.At(x + right + 1, y) < kSimilarLimit) {
            marks[h + ++right] = 1;
        }
        m_bandExtents[2 * i] = left;
        m_bandExtents[2 * i + 1] = right;
    }
    return kStitchOk;
}

int64_t CSeamBlender::BandColumn(int64_t i) const {
    return SeamColumnAt(m_pSeam, m_lFirstSeamRow + i);
}

// Writes the map in the orientation of the search, so a vertical pair's file is already transposed
// when it is loaded again. On failure no file is left and the id is -1.
int64_t CSeamBlender::SaveDifferenceMap(int64_t* id) const {
    *id = CreateTempFile(m_pOpts->tempPath);
    if (*id < 0) return kStitchUnobtainable;
    if (!SaveTempBuffer16(m_pOpts->tempPath, *id, m_map.values.get(),
                          static_cast<uint64_t>(m_map.width),
                          static_cast<uint64_t>(m_map.height))) {
        DeleteTempFile(m_pOpts, *id);
        *id = -1;
        return kStitchUnobtainable;
    }
    return kStitchOk;
}

// Frees the element's old path, so pointers to it that ExportSeamPaths handed out earlier end
// here.
void CSeamBlender::ReplaceSeam(uint16_t** slot, int64_t* mapId, int64_t newId) {
    DeleteTempFile(m_pOpts, *mapId);
    *mapId = newId;
    delete[] * slot;
    *slot = m_seamOwned.release();  // the element owns it now; m_pSeam still reads it
}

int64_t CSeamBlender::SaveSeamRecords() {
    // Without an element nothing is stored, and the blender itself keeps owning the path.
    if (!m_pElement) return kStitchOk;
    if (m_pOpts->grid.style == kStyleGrid && !m_bHorizontal) return SaveGridPairRecords();
    int64_t id = -1;
    // The new map is on disk before the old records are touched, so a failure leaves the element
    // as it was.
    if (const int64_t code = SaveDifferenceMap(&id); code != kStitchOk) return code;
    ReplaceSeam(&m_pElement->seamRight, &m_pElement->diffMapRightId, id);
    return kStitchOk;
}

int64_t CSeamBlender::SaveGridPairRecords() {
    const int64_t w = RectWidth(m_rcA), h = RectHeight(m_rcA);
    const char* folder = m_pOpts->tempPath;
    // All five files are written before a slot of the element changes. On a failure the new ones
    // are deleted and the element keeps its earlier records.
    int64_t ids[5] = {-1, -1, -1, -1, -1};  // image A, mask A, image B, mask B, map
    auto fail = [&](int64_t code) {
        for (int64_t id : ids) DeleteTempFile(m_pOpts, id);
        return code;
    };
    try {
        CImage cut[2];
        CMask cutMask[2] = {CMask(w, h), CMask(w, h)};
        CImage* sources[2] = {m_pImageA, m_pImageB};
        const CMask* sourceMasks[2] = {m_pMaskA, m_pMaskB};
        const tagRECT* rects[2] = {&m_rcA, &m_rcB};
        for (int s = 0; s < 2; ++s) {
            if (cut[s].Create(w, h, 24) != kImageOk) return kStitchNoMemory;
            cut[s].FillColor(m_pOpts->backgroundColor);
            CImageLock src(*sources[s]), dst(cut[s]);
            if (!src.Ok() || !dst.Ok()) return kStitchNoMemory;
            const tagRECT& rc = *rects[s];
            for (int64_t y = 0; y < h; ++y) {
                // The whole rectangle is copied, masked out or not; the mask cut-out beside it
                // tells which pixels count.
                std::memcpy(cut[s].Row(y), sources[s]->Row(rc.top + y) + 3 * rc.left,
                            static_cast<size_t>(3 * w));
                for (int64_t x = 0; x < w; ++x) {
                    if (sourceMasks[s]->GetBit(rc.top + y, rc.left + x)) {
                        cutMask[s].SetBit(y, x, true);
                    }
                }
            }
        }
        for (int s = 0; s < 2; ++s) {
            int64_t& imageId = ids[2 * s];
            int64_t& maskId = ids[2 * s + 1];
            imageId = CreateTempFile(folder);
            if (imageId < 0 || !SaveTempImage(folder, imageId, &cut[s])) {
                return fail(kStitchUnobtainable);
            }
            maskId = CreateTempFile(folder);
            if (maskId < 0 || !SaveTempMask(folder, maskId, &cutMask[s])) {
                return fail(kStitchUnobtainable);
            }
        }
    } catch (const std::bad_alloc&) {
        return fail(kStitchNoMemory);
    }
    if (const int64_t code = SaveDifferenceMap(&ids[4]); code != kStitchOk) return fail(code);

    CStitchElement* e = m_pElement;
    int64_t* slots[4] = {&e->gridPairImageA, &e->gridPairMaskA, &e->gridPairImageB,
                         &e->gridPairMaskB};
    for (int i = 0; i < 4; ++i) {
        DeleteTempFile(m_pOpts, *slots[i]);
        *slots[i] = ids[i];
    }
    // The map and path go last, once the cut-outs they belong to are in their slots.
    ReplaceSeam(&e->seamDown, &e->diffMapDownId, ids[4]);
    return kStitchOk;
}

int64_t CSeamBlender::GradientOfDifference(DifferenceMap* map) {
    const int64_t w = map->width, h = map->height;
    DifferenceMap source;
    if (!source.Allocate(w, h)) return kStitchNoMemory;
    // The gradient reads its neighbours from a copy, because writing into the map would change
    // values that later cells still need.
    std::memcpy(source.values.get(), map->values.get(), static_cast<size_t>(w * h) * 2);
    auto at = [&](int64_t x, int64_t y) {
        // Coordinates are clamped, so edge cells use their nearest neighbour inside the map.
        return int64_t{
            source.At(std::clamp<int64_t>(x, 0, w - 1), std::clamp<int64_t>(y, 0, h - 1))};
    };
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            bool uncovered = false;
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dx = -1; dx <= 1; ++dx) uncovered |= at(x + dx, y + dy) == kUncovered;
            }
            // A cell with an uncovered one in its 3 x 3 surroundings keeps its old value, so
            // uncovered cells stay marked and the marker does not enter a sum.
            if (uncovered) continue;
            const int64_t gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                               (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
            const int64_t gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                               (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
            // The Sobel weights add up to 4 per side. A step from 0 to 80 between the left and
            // right columns gives gx = 320 and gy = 0, stored as 40. Differences up to 765 give at
            // most 6120 / 8 = 765, which fits the cell.
            map->Row(y)[x] = static_cast<uint16_t>((std::abs(gx) + std::abs(gy)) / 8);
        }
    }
    return kStitchOk;
}

// Takes the rectangles in each image's own coordinates. The stored map is reloaded instead of
// rebuilt, so the search sees the differences as they were when the pair was first blended.
int64_t CSeamBlender::ReblendWithSeam(int64_t col, int64_t row, bool horizontal,
                                      const SeamEditPoints& points, bool onlyJudge,
                                      const tagRECT& rcA, const tagRECT& rcB, uint8_t* valid,
                                      uint16_t* path, int64_t pathRoom, const CProgress& progress) {
    if (!valid) return kStitchInvalid;
    CStitchElement* e = m_pOpts->Element(col, row);
    if (!e) return kStitchUnobtainable;
    m_pElement = e;
    m_bHorizontal = horizontal;
    m_rcA = rcA;
    m_rcB = rcB;

    // The same choice of slots as in SaveSeamRecords: the down records for a vertical pair of a
    // grid, the right ones for other pairs.
    const bool gridVertical = m_pOpts->grid.style == kStyleGrid && !horizontal;
    const int64_t mapId = gridVertical ? e->diffMapDownId : e->diffMapRightId;
    const uint16_t* oldSeam = gridVertical ? e->seamDown : e->seamRight;
    uint16_t* samples = nullptr;
    uint64_t w = 0, h = 0;
    if (mapId < 0 || !LoadTempBuffer16(m_pOpts->tempPath, mapId, &samples, &w, &h)) {
        return kStitchUnobtainable;
    }
    m_map.values.reset(samples);
    m_map.width = static_cast<int64_t>(w);
    m_map.height = static_cast<int64_t>(h);
    m_lMapWidth = m_map.width;
    m_lMapHeight = m_map.height;

    // The map must be the one of this overlap, and the overlap inside both photos.
    const int64_t ow = RectWidth(rcA), oh = RectHeight(rcA);
    // Map rows follow the seam, so for a vertical pair the map's width has to equal the overlap's
    // height.
    const bool sizesAgree = RectWidth(rcB) == ow && RectHeight(rcB) == oh &&
                            m_map.width == (horizontal ? ow : oh) &&
                            m_map.height == (horizontal ? oh : ow);
    if (!sizesAgree || !OverlapFits(rcA, m_pImageA, m_pMaskA) ||
        !OverlapFits(rcB, m_pImageB, m_pMaskB)) {
        m_map.Free();
        return kStitchUnobtainable;
    }
    m_lHalfWidth = HalfWidthFor(m_map.width, m_pOpts->finestLevel);

    SeamPathPtr newSeam;
    int64_t code =
        SeamThroughPoints(m_map, oldSeam, horizontal, points, onlyJudge, valid, &newSeam);
    // A refusal and a mere judgement both leave with kStitchOk here, before pixels or the stored
    // path are touched.
    if (code != kStitchOk || !*valid || onlyJudge || !newSeam) {
        m_map.Free();
        return code;
    }
    const int64_t count = newSeam[0];
    // With the special room value the caller passes the element's own array, which has room for a
    // path over the map's full height. A different pointer gives a room of -1, which no count
    // fits.
    const int64_t room = pathRoom == kPathRoomOfElement
                             ? (path == oldSeam ? SeamPathRoom(m_map.height) : -1)
                             : pathRoom;
    if (!path || count > room) {
        // The new seam would not fit the caller's buffer: nothing is changed.
        *valid = 0;
        m_map.Free();
        return kStitchOk;
    }
    AdoptSeam(std::move(newSeam));
    // The band is marked from the map, so the map is released only afterwards and before the
    // blend.
    code = BuildTransitionBand();
    m_map.Free();
    if (code == kStitchOk) code = MultiBandBlend(0, 100, progress);
    if (code == kStitchOk) {
        // The path is copied into the caller's array only after the blend succeeded; a cancelled
        // or failed one leaves the old path there. The array stays where it is, and DropSeam frees
        // the temporary path.
        std::memcpy(path, m_pSeam, static_cast<size_t>(count) * sizeof(uint16_t));
    }
    DropSeam();
    return code;
}

}  // namespace stitch

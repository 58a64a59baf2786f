/*
 * Puts the photos of a layout in order by comparing their pictures, for a row, column, ring or
 * grid. Run hands over to Process, which scores ordered pairs of photos on a coarse pyramid level,
 * cuts the resulting neighbour lists down to the best few, and searches for the cheapest chain or
 * grid that uses every cell. The lists live in the elements themselves, and that is how a grid
 * pass can leave them for later row and column passes. The search writes target cells into the
 * elements, and ApplyOrder then moves the records there, except in an automatic pass, which stops
 * at the targets and the mean cost.
 */
#include "StitchOrder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "Image.h"
#include "ImagePyramid.h"
#include "Rect.h"

namespace stitch {

namespace {

// Stands for "nothing found yet", both as a match score and as a path cost. A search that ends
// with this value found no usable result.
constexpr double kLargest = std::numeric_limits<double>::max();
// Upper limit of neighbours kept per photo and direction. It bounds the branching of the path
// search, whose work grows exponentially with it.
constexpr int64_t kMaxKept = 4;

// Sums of blue + green + red over rectangles of one bitmap, from a table of prefix sums.
class ChannelSums {
  public:
    // The table has one row and one column more than the bitmap, filled with zeros, so a rectangle
    // touching the left or top edge needs no special case. Entry (x, y) holds the sum of
    // everything left of x and above y.
    explicit ChannelSums(const BgrView& v)
        : m_lStride(v.width + 1), m_table(static_cast<size_t>((v.width + 1) * (v.height + 1)), 0) {
        for (int64_t y = 0; y < v.height; ++y) {
            const uint8_t* p = v.Row(y);
            int64_t run = 0;
            for (int64_t x = 0; x < v.width; ++x, p += 3) {
                // The run covers the current row alone; adding the entry above completes the
                // prefix sum. One row with pixel sums 30 and 60 gives the entries 0, 30, 90.
                run += p[0] + p[1] + p[2];
                At(x + 1, y + 1) = At(x + 1, y) + run;
            }
        }
    }
    // The rectangle is half open and must lie inside the bitmap, as no bounds are tested. With the
    // entries 0, 30, 90 the second pixel of the row gives 90 - 30 - 0 + 0 = 60.
    int64_t Sum(const tagRECT& r) const {
        return Get(r.right, r.bottom) - Get(r.left, r.bottom) - Get(r.right, r.top) +
               Get(r.left, r.top);
    }

  private:
    int64_t& At(int64_t x, int64_t y) { return m_table[static_cast<size_t>(y * m_lStride + x)]; }
    int64_t Get(int64_t x, int64_t y) const {
        return m_table[static_cast<size_t>(y * m_lStride + x)];
    }
    int64_t m_lStride;
    std::vector<int64_t> m_table;
};

// Moves the lowest of entries i .. n - 1 to position i for i < keep; the earliest of equal
// scores is taken at each step.
template <typename T, typename Score>
void PartialSelectionSort(T* list, int64_t n, int64_t keep, Score score) {
    for (int64_t i = 0; i < keep && i < n; ++i) {
        int64_t lowest = i;
        for (int64_t j = i + 1; j < n; ++j) {
            if (score(list[j]) < score(list[lowest])) lowest = j;
        }
        if (lowest != i) std::swap(list[i], list[lowest]);
    }
}

bool SameCell(const MATCH_DATA& m, const ORDER_PARAM& p) {
    return m.col == p.col && m.row == p.row;
}

// The point (-1, -1) means that no cell is known, which is how an undecided chain start or end is
// recorded.
bool IsCell(const tagPOINT& p) {
    return p.x != -1 || p.y != -1;
}

// Both link scores start at the given penalty, so a link that is never filled in still costs
// something instead of counting as a perfect match.
ORDER_PARAM FreshEntry(int64_t col, int64_t row, int64_t index, double score) {
    ORDER_PARAM e;
    e.col = col;
    e.row = row;
    e.index = index;
    e.scoreNext = score;
    e.scoreBelow = score;
    return e;
}

// Sum of |a[i] - b[i] + m| over n bytes. One row stays far below 2^31 (n x 510), so it sums
// in 32 bits; blocks of a fixed length let the compiler use vector instructions.
int64_t RowDifference(const uint8_t* a, const uint8_t* b, int64_t n, int32_t m) {
    constexpr int64_t kBlock = 16;
    int32_t sum = 0;
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        int32_t block = 0;
        for (int64_t k = 0; k < kBlock; ++k) {
            const int32_t v = a[i + k] - b[i + k] + m;
            block += v < 0 ? -v : v;
        }
        sum += block;
    }
    for (; i < n; ++i) {
        const int32_t v = a[i] - b[i] + m;
        sum += v < 0 ? -v : v;
    }
    return sum;
}

}  // namespace

// Tries each shift of b against a inside the half-open window and returns the one with the lowest
// mean difference. The cell of the result is left for the caller to fill in. If no shift gives an
// overlap of at least 3 x 3 pixels, the score stays at kLargest.
MATCH_DATA FindBestOffset(const BgrView& a, const BgrView& b, const tagRECT& window) {
    MATCH_DATA best;
    best.score = kLargest;
    const ChannelSums sumsA(a);
    const ChannelSums sumsB(b);
    tagRECT rectA;
    SetRect(&rectA, 0, 0, a.width, a.height);
    for (int64_t dy = window.top; dy < window.bottom; ++dy) {
        for (int64_t dx = window.left; dx < window.right; ++dx) {
            tagRECT rectB;
            SetRect(&rectB, 0, 0, b.width, b.height);
            OffsetRect(&rectB, dx, dy);
            tagRECT o;
            IntersectRect(&o, &rectA, &rectB);
            const int64_t w = RectWidth(o);
            const int64_t h = RectHeight(o);
            // Slivers of a few pixels match anything; they are never scored.
            if (w < 3 || h < 3) continue;
            const int64_t n = w * h;
            // The overlap is in a's coordinates; shifting it back by the offset gives the same
            // area in b's own coordinates.
            tagRECT inB = o;
            OffsetRect(&inB, -dx, -dy);
            // Evens out a difference in exposure between the two photos. If the overlap averages
            // 100 in a and 120 in b, m is 20, and a pixel pair of 100 and 120 counts as 100 - 120
            // + 20 = 0.
            const int64_t m = sumsB.Sum(inB) / (3 * n) - sumsA.Sum(o) / (3 * n);
            const int32_t m32 = static_cast<int32_t>(m);  // within -255..255
            // Dividing by the overlap area makes overlaps of different size comparable. For 100
            // pixels whose three channels are each off by 2, the sum is 600 and the score 600 x 16
            // / 100 = 96.
            const double perPixel = 16.0 / static_cast<double>(n);
            int64_t diff = 0;
            bool beaten = false;
            for (int64_t y = o.top; y < o.bottom && !beaten; ++y) {
                const uint8_t* pa = a.Row(y) + 3 * o.left;
                const uint8_t* pb = b.Row(y - dy) + 3 * (o.left - dx);
                // One row stays far below 2^31 (3 x width x 510), so it sums in 32 bits.
                diff += RowDifference(pa, pb, 3 * w, m32);
                // The sum can only grow, so a shift is dropped at the first row where it reaches
                // the best score. Because equality also counts as beaten, the earliest of equally
                // good shifts wins.
                beaten = static_cast<double>(diff) * perPixel >= best.score;
            }
            if (beaten) continue;
            best.dx = dx;
            best.dy = dy;
            best.score = static_cast<double>(diff) * perPixel;
        }
    }
    return best;
}

// Takes the smallest column count of the range that divides count and keeps the rows within
// maxRows. For 12 photos, columns 2 to 6 and at most 3 rows, 2 and 3 columns give too many rows,
// so the result is 4 x 3.
void GridShapeInRange(int64_t count, int64_t firstCols, int64_t lastCols, int64_t maxRows,
                      int64_t* cols, int64_t* rows) {
    for (int64_t nc = std::max<int64_t>(firstCols, 1); nc <= lastCols; ++nc) {
        if (count % nc == 0 && count / nc <= maxRows) {
            *cols = nc;
            *rows = count / nc;
            return;
        }
    }
    // Nothing in the range fits, so the limits are given up: the smallest divisor from 2 up to the
    // square root becomes the column count. A prime count has none and ends as a single row, for
    // example 7 x 1.
    for (int64_t d = 2; d <= count / d; ++d) {
        if (count % d == 0) {
            *cols = d;
            *rows = count / d;
            return;
        }
    }
    *cols = count;
    *rows = 1;
}

void ChooseGridShape(int64_t count, int64_t maxCols, int64_t maxRows, int64_t* cols,
                     int64_t* rows) {
    // Starting at 2 columns and stopping at count / 2 leaves out the single column and the single
    // row, which the range search can then reach only as its last resort.
    GridShapeInRange(count, 2, std::min(count / 2, maxCols), maxRows, cols, rows);
}

CStitchOrder::CStitchOrder(CStitchOptions* opts, int64_t initialCols)
    : m_pOptions(opts), m_lCount(0), m_lTryCols(initialCols), m_progress(&m_ucIdleCancel) {
    const ElementGrid& g = opts->grid;
    // Dividing first keeps the product from overflowing. A layout that fails the test leaves the
    // count at 0, which Run refuses.
    if (g.cols > 0 && g.rows > 0 && g.cols <= std::numeric_limits<int64_t>::max() / g.rows) {
        m_lCount = g.cols * g.rows;
    }
}

// The options must outlive this object, since releasing the lists goes through them. In an
// automatic pass with reuse the elements' lists may survive this call; ReleaseLists decides.
CStitchOrder::~CStitchOrder() {
    ReleaseLists();
}

// Remembers the percentage so that the long path search can report again at the same value, just
// to ask for a cancel. A true result means cancelled.
bool CStitchOrder::Report(int64_t percent) {
    m_lPollPercent = percent;
    return m_progress.Report(percent);
}

// The ordering step reports over the last fifth of an automatic pass's range, else 80..90.
int64_t CStitchOrder::OrderingFrom() const {
    // For an automatic range of 0 to 80 this gives 64, the value at which MatchAllPairs stops, and
    // the span below gives the remaining 16.
    return m_bAuto ? m_lProgressFrom + (m_lProgressTo - m_lProgressFrom) * 4 / 5 : 80;
}

int64_t CStitchOrder::OrderingSpan() const {
    return m_bAuto ? (m_lProgressTo - m_lProgressFrom) / 5 : 10;
}

// Serves two purposes that must agree: the score below which a match counts as valid, and the
// price of a link for which no match is known.
double CStitchOrder::DefaultScore() const {
    return m_pOptions->grid.style == kStyleGrid ? kGridThreshold : kSequenceThreshold;
}

CStitchElement* CStitchOrder::ElementAt(const ORDER_PARAM& e) const {
    return m_pOptions->Element(e.col, e.row);
}

// Used when no order can be found: each photo's target becomes the cell it already occupies.
void CStitchOrder::SetIdentityTargets() {
    const ElementGrid& g = m_pOptions->grid;
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            if (CStitchElement* e = m_pOptions->Element(c, r)) {
                e->targetCol = c;
                e->targetRow = r;
            }
        }
    }
}

// An automatic caller runs several passes over the same options and compares them, so such a pass
// moves no photos. A plain call also applies the order it finds.
int64_t CStitchOrder::Run(int64_t maxCols, int64_t maxRows, uint8_t autoPass,
                          const CProgress& progress) {
    m_lMaxCols = maxCols;
    m_lMaxRows = maxRows;
    m_bAuto = autoPass;
    m_bReuseLists = 0;
    m_progress = progress;
    ElementGrid& g = m_pOptions->grid;
    if (!g.elements || m_lCount < 2 || m_lCount != g.count) return kStitchInvalid;

    if (m_bAuto) {
        const int32_t n = static_cast<int32_t>(g.count);
        // A count that can be divided allows a grid, whose pass does the matching and leaves its
        // lists for the row and column passes; these then need only a tenth of the progress each.
        // A prime count has just a row and a column pass, each matching for itself, so they share
        // the range equally.
        if (!IsPrime(n)) {
            if (g.style == kStyleGrid) m_lProgressFrom = 0, m_lProgressTo = 80;
            if (g.style == kStyleRow) m_lProgressFrom = 80, m_lProgressTo = 90;
            if (g.style == kStyleColumn) m_lProgressFrom = 90, m_lProgressTo = 100;
            m_bReuseLists = 1;
        } else {
            if (g.style == kStyleRow) m_lProgressFrom = 0, m_lProgressTo = 50;
            if (g.style == kStyleColumn) m_lProgressFrom = 50, m_lProgressTo = 100;
        }
    }

    const int64_t cols = g.cols;
    const int64_t rows = g.rows;
    int64_t code;
    try {
        code = Process();
    } catch (const std::bad_alloc&) {
        // The path search grows its vectors without catching a failure itself, so running out of
        // memory there ends up here.
        ReleaseLists();
        code = kStitchNoMemory;
    }
    // A failed or cancelled arrangement leaves the layout as it was handed over.
    if (code != kStitchOk) {
        g.cols = cols;
        g.rows = rows;
    }
    return code;
}

int64_t CStitchOrder::Process() {
    const int32_t style = m_pOptions->grid.style;
    // Matching is skipped for a row or column pass that follows a grid pass, since the elements
    // still hold that pass's shortened lists. For a row these fit as they are: right neighbours in
    // one row of cells.
    if (!(m_bAuto && m_bReuseLists && style != kStyleGrid)) {
        const int64_t code = MatchAllPairs();
        if (code != kStitchOk) return code;
    } else if (style == kStyleColumn) {
        // The grid pass ran over one row of cells: its cell (i, 0) is the column's (0, i).
        for (int64_t r = 0; r < m_lCount; ++r) {
            CStitchElement* e = m_pOptions->Element(0, r);
            if (!e) continue;
            // Just the sorted head of the lower list is of use, and SelectCandidates keeps no more
            // than four entries there. This overwrites the right-neighbour lists, so a pass that
            // needs them has to run before the column pass.
            const size_t n = static_cast<size_t>(std::min<int64_t>(m_lCount - 1, kMaxKept));
            if (e->candidates.size() < n) e->candidates.resize(n);
            for (size_t i = 0; i < n && i < e->candidatesDown.size(); ++i) {
                MATCH_DATA m = e->candidatesDown[i];
                // The entry names its neighbour by its cell in the single row; exchanging column
                // and row turns (3, 0) into (0, 3), the same photo in the column layout.
                std::swap(m.col, m.row);
                e->candidates[i] = m;
            }
            e->candidateCount = e->candidateDownCount;
        }
    }

    // Must come before the inversion and the searches, which trust the candidate counts to cover
    // valid, sorted entries.
    SelectCandidates();

    int64_t code;
    if (style == kStyleGrid) {
        code = OrderGrid();
    } else {
        code = InvertCandidates();
        if (code == kStitchOk) code = OrderSequence();
    }
    if (code != kStitchOk) {
        ReleaseLists();
        // An internal result at this point means that no order was found and fallback targets were
        // written already, so the call still counts as a success. Other codes, such as a cancel,
        // are passed on.
        return code == kStitchInternal ? kStitchOk : code;
    }
    // An automatic pass leaves its result in the targets and the mean cost, and the records stay
    // where they are.
    if (!m_bAuto) return ApplyOrder();
    ReleaseLists();
    return kStitchOk;
}

// Compares each photo with each other one in both orders, because the search windows look only to
// the right or downwards: that f lies right of e is found in e's list, the reverse in f's.
int64_t CStitchOrder::MatchAllPairs() {
    const int64_t from = m_bAuto ? m_lProgressFrom : 0;
    const int64_t span = m_bAuto ? (m_lProgressTo - m_lProgressFrom) * 4 / 5 : 80;
    const int64_t count = m_lCount;
    const ElementGrid& g = m_pOptions->grid;
    const bool grid = g.style == kStyleGrid;
    if (Report(from)) return kStitchCancelled;
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            const int64_t i = Linear(c, r);
            const int64_t at = from + i * span / count;
            if (Report(at)) return kStitchCancelled;
            // Taken as the difference of two rounded positions, so that the slices add up to the
            // span exactly. With 4 photos and a span of 80, photo 1 starts at 20 with a slice of
            // 20, and its partner 2 reports 20 + 2 x 20 / 4 = 30.
            const int64_t slice = (i + 1) * span / count - i * span / count;
            CStitchElement* e = m_pOptions->Element(c, r);
            if (!e) continue;
            // Unused entries name no cell, so a scan of the whole list never finds them.
            MATCH_DATA none;
            none.col = none.row = -1;
            none.score = kLargest;
            try {
                // One entry per possible partner is set up in advance, so MatchPair can write by
                // index without growing the list.
                e->candidates.assign(static_cast<size_t>(count - 1), none);
                e->candidateCount = 0;
                if (grid) {
                    e->candidatesDown.assign(static_cast<size_t>(count - 1), none);
                    e->candidateDownCount = 0;
                }
            } catch (const std::bad_alloc&) {
                return kStitchNoMemory;
            }
            for (int64_t rf = 0; rf < g.rows; ++rf) {
                for (int64_t cf = 0; cf < g.cols; ++cf) {
                    const int64_t j = Linear(cf, rf);
                    if (Report(at + j * slice / count)) return kStitchCancelled;
                    CStitchElement* f = m_pOptions->Element(cf, rf);
                    if (!f || f == e) continue;
                    const int64_t code = MatchPair(e, f, cf, rf);
                    if (code != kStitchOk) return code;
                }
            }
        }
    }
    return Report(from + span) ? kStitchCancelled : kStitchOk;
}

// Appends the best placement of f to the right of e to e's list and, for a grid, also the best one
// below e. Any failure ends the whole matching, so a partly filled list is not used further.
int64_t CStitchOrder::MatchPair(CStitchElement* e, CStitchElement* f, int64_t fCol, int64_t fRow) {
    const int k = static_cast<int>(m_pOptions->coarsestLevel);
    if (k < 0) return kStitchUnobtainable;
    DIB* levelE = e->pyramid.GetLevel(k);
    if (!levelE) return kStitchUnobtainable;
    DIB* levelF = f->pyramid.GetLevel(k);
    if (!levelF) {
        e->pyramid.ReleaseLevel(k);
        return kStitchUnobtainable;
    }
    int64_t code = kStitchOk;
    {
        // The two images live in a block of their own so that they are gone before the levels they
        // were attached to are released below.
        CImage a;
        CImage b;
        MATCH_DATA found;
        if (a.Attach(levelE) != kImageOk || b.Attach(levelF) != kImageOk ||
            SearchOverlap(&a, &b, false, &found) != kStitchOk) {
            code = kStitchUnobtainable;
        } else {
            found.col = fCol;
            found.row = fRow;
            e->candidates[static_cast<size_t>(e->candidateCount++)] = found;
            if (m_pOptions->grid.style == kStyleGrid) {
                if (SearchOverlap(&a, &b, true, &found) != kStitchOk) {
                    code = kStitchUnobtainable;
                } else {
                    // The second search replaced the whole record, so the cell has to be entered
                    // again.
                    found.col = fCol;
                    found.row = fRow;
                    e->candidatesDown[static_cast<size_t>(e->candidateDownCount++)] = found;
                }
            }
        }
    }
    // The levels are given back here on failure alone; after a success they are left as obtained,
    // and the same photo comes up again in the next pairs.
    if (code != kStitchOk) {
        e->pyramid.ReleaseLevel(k);
        f->pyramid.ReleaseLevel(k);
    }
    return code;
}

// The range of shifts to try, with right and bottom excluded. Shifts along the main direction
// start at 0, so b is never looked for to the left of or above a; across it a tenth of the size is
// allowed either way.
tagRECT CStitchOrder::SearchWindow(int64_t w, int64_t h, bool vertical) const {
    const ElementGrid& g = m_pOptions->grid;
    tagRECT r;
    if (g.style == kStyleColumn || (g.style == kStyleGrid && vertical)) {
        const int64_t e = std::max<int64_t>(w / 10, 6);
        // For a level of 60 x 90 pixels, dx runs from -6 to 5 and dy from 0 to 81, as max(75, 82)
        // is 82.
        SetRect(&r, -e, 0, e, std::max(5 * h / 6, h - 8));
    } else if (g.style == kStyleRing || g.cols * g.rows > 10) {
        // Long rows and rings: neighbours must share at least a quarter of the width.
        const int64_t e = std::max<int64_t>(h / 10, 4);
        // The larger limit counts: a width of 40 gives max(30, 28) = 30, a width of 100 gives
        // max(75, 88) = 88.
        SetRect(&r, 0, -e, std::max(3 * w / 4, w - 12), e);
    } else {
        const int64_t e = std::max<int64_t>(h / 10, 6);
        SetRect(&r, 0, -e, std::max(7 * w / 8, w - 8), e);
    }
    return r;
}

int64_t CStitchOrder::SearchOverlap(CImage* a, CImage* b, bool vertical, MATCH_DATA* out) const {
    // The views below point straight into the bitmaps and are valid only while both locks are
    // held, that is until this method returns.
    CImageLock lockA(*a);
    CImageLock lockB(*b);
    if (!lockA.Ok() || !lockB.Ok() || a->BitCount() != 24 || b->BitCount() != 24) {
        return kStitchUnobtainable;
    }
    const BgrView va{a->Bits(), a->Stride(), a->Width(), a->Height()};
    const BgrView vb{b->Bits(), b->Stride(), b->Width(), b->Height()};
    *out = FindBestOffset(va, vb, SearchWindow(va.width, va.height, vertical));
    return kStitchOk;
}

// Sorts the best entries of each list to the front and lowers the count to those worth following.
// The vectors keep their full length, because the grid search and the closing link look up pairs
// beyond the count.
void CStitchOrder::SelectCandidates() {
    const ElementGrid& g = m_pOptions->grid;
    const bool grid = g.style == kStyleGrid;
    const double threshold = DefaultScore();
    const bool many = g.count > 20;
    const bool reused = m_bAuto && m_bReuseLists && !grid;
    auto byScore = [](const MATCH_DATA& m) { return m.score; };
    CStitchElement* firstWithout = nullptr;
    int64_t firstKeep = 0;
    int64_t without = 0;
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            CStitchElement* e = m_pOptions->Element(c, r);
            if (!e) continue;
            int64_t keep = std::min(e->candidateCount, kMaxKept);
            // More than 20 photos get three candidates instead of four to limit the search. Reused
            // lists were already cut in the grid pass and must not lose another entry.
            if (many && !reused) keep -= 1;
            keep = std::max<int64_t>(keep, 0);
            PartialSelectionSort(e->candidates.data(), e->candidateCount, keep, byScore);
            int64_t valid = 0;
            for (int64_t i = 0; i < keep; ++i) {
                // The head is sorted, so the entries below the threshold stand at its front, and
                // their number can serve directly as the new count.
                if (e->candidates[static_cast<size_t>(i)].score < threshold) ++valid;
            }
            if (grid || valid > 0) {
                e->candidateCount = valid;
            } else if (++without == 1) {
                // In a chain the last photo has no right neighbour, so the first photo without a
                // valid match is taken for the end and its poor candidates are set aside.
                m_ptEnd = {c, r};
                firstWithout = e;
                firstKeep = keep;
                e->candidateCount = 0;
            } else {
                // Two chain ends without a neighbour cannot both be right: let both try theirs.
                if (without == 2) {
                    m_ptEnd = {-1, -1};
                    // The entries of the first photo are still there, sorted; restoring its count
                    // is enough to bring them back. From here on no end is assumed.
                    firstWithout->candidateCount = firstKeep;
                }
                e->candidateCount = keep;
            }
            if (grid) {
                int64_t keepDown = std::min(e->candidateDownCount, kMaxKept);
                if (many) keepDown -= 1;
                keepDown = std::max<int64_t>(keepDown, 0);
                PartialSelectionSort(e->candidatesDown.data(), e->candidateDownCount, keepDown,
                                     byScore);
                int64_t validDown = 0;
                for (int64_t i = 0; i < keepDown; ++i) {
                    if (e->candidatesDown[static_cast<size_t>(i)].score < kGridThreshold) {
                        ++validDown;
                    }
                }
                e->candidateDownCount = validDown;
            }
        }
    }
}

// Turns the lists around: for each cell it gathers the photos that name it as their next
// neighbour, cheapest first. The backward search needs these lists, and they also show which photo
// can only be the first of the chain.
int64_t CStitchOrder::InvertCandidates() {
    const ElementGrid& g = m_pOptions->grid;
    try {
        m_ppPredecessors.assign(static_cast<size_t>(m_lCount), {});
        // One photo adds at most one link to a list, so this capacity suffices and the later
        // appends do not allocate.
        for (auto& list : m_ppPredecessors) list.reserve(static_cast<size_t>(m_lCount - 1));
        m_plPredecessorCounts.assign(static_cast<size_t>(m_lCount), 0);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    auto byScore = [](const ORDER_PARAM& p) { return p.scoreNext; };
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            if (!m_pOptions->Element(c, r)) continue;
            std::vector<ORDER_PARAM>& preds = m_ppPredecessors[static_cast<size_t>(Linear(c, r))];
            for (int64_t pr = 0; pr < g.rows; ++pr) {
                for (int64_t pc = 0; pc < g.cols; ++pc) {
                    const CStitchElement* p = m_pOptions->Element(pc, pr);
                    if (!p || (pc == c && pr == r)) continue;
                    for (int64_t k = 0; k < p->candidateCount; ++k) {
                        const MATCH_DATA& m = p->candidates[static_cast<size_t>(k)];
                        if (m.col != c || m.row != r) continue;
                        // The entry names the predecessor, while its score and offsets describe
                        // the link from there to this cell.
                        ORDER_PARAM link = FreshEntry(pc, pr, k, kSequenceThreshold);
                        link.dxNext = m.dx;
                        link.dyNext = m.dy;
                        link.scoreNext = m.score;
                        preds.push_back(link);
                        break;
                    }
                }
            }
            m_plPredecessorCounts[static_cast<size_t>(Linear(c, r))] =
                static_cast<int64_t>(preds.size());
            if (preds.empty()) {
                // A photo that nobody names as a neighbour can only stand first. One such photo
                // fixes the start; with a second one no chain can hold them all, and the layout
                // keeps its order.
                if (!IsCell(m_ptStart)) {
                    m_ptStart = {c, r};
                    continue;
                }
                SetIdentityTargets();
                return kStitchInternal;
            }
            const int64_t n = static_cast<int64_t>(preds.size());
            PartialSelectionSort(preds.data(), n, n, byScore);
        }
    }
    return kStitchOk;
}

// Finds the cheapest chain through all photos and numbers the targets along it. A known start is
// preferred over a known end; with neither, each photo is tried as the end.
int64_t CStitchOrder::OrderSequence() {
    const ElementGrid& g = m_pOptions->grid;
    const int64_t from = OrderingFrom();
    const int64_t span = OrderingSpan();
    const int64_t to = from + span;
    m_lPollPercent = from;
    const int64_t count = m_lCount;
    double best = kLargest;
    const bool noEnd = !IsCell(m_ptEnd);
    // A ring is closed, so a chain through all photos can be entered at any cell, and the first
    // one will do.
    if (g.style == kStyleRing && !IsCell(m_ptStart) && noEnd) m_ptStart = {0, 0};
    const bool forward = IsCell(m_ptStart);

    std::vector<ORDER_PARAM> path;
    try {
        path.assign(static_cast<size_t>(count), ORDER_PARAM{});
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    int64_t code = kStitchOk;
    if (forward) {
        path[0] = FreshEntry(m_ptStart.x, m_ptStart.y, 0, kSequenceThreshold);
        code = SearchForward(path.data(), &best);
    } else if (!noEnd) {
        path[0] = FreshEntry(m_ptEnd.x, m_ptEnd.y, -1, kSequenceThreshold);
        code = SearchBackward(path.data(), &best);
    } else {
        // No end known: every photo is tried as the last one, last cell first.
        int64_t k = 0;
        // The best cost is carried from one end to the next, so a good early chain cuts the later
        // searches short.
        for (int64_t r = g.rows - 1; r >= 0 && code == kStitchOk; --r) {
            for (int64_t c = g.cols - 1; c >= 0 && code == kStitchOk; --c, ++k) {
                if (Report(from + k * span / count)) return kStitchCancelled;
                if (!m_pOptions->Element(c, r)) continue;
                path[0] = FreshEntry(c, r, -1, kSequenceThreshold);
                code = SearchBackward(path.data(), &best);
            }
        }
    }
    if (code != kStitchOk) return code;
    // No search completed a chain, for example because the kept candidates do not connect all
    // photos.
    if (best == kLargest) {
        SetIdentityTargets();
        return kStitchInternal;
    }

    // A backward search starts at the last photo, so its path has to be turned round before
    // positions are handed out.
    if (!forward) std::reverse(m_pBestPath.begin(), m_pBestPath.end());
    for (int64_t i = 0; i < count; ++i) {
        CStitchElement* e = ElementAt(m_pBestPath[static_cast<size_t>(i)]);
        if (!e) continue;
        e->targetCol = g.style == kStyleColumn ? 0 : i;
        e->targetRow = g.style == kStyleColumn ? i : 0;
    }
    // A ring has as many links as photos, an open chain one fewer: five photos make 5 or 4 links.
    m_dMeanCost = best / static_cast<double>(g.style == kStyleRing ? count : count - 1);
    return Report(to) ? kStitchCancelled : kStitchOk;
}

// Tries each allowed grid shape with each photo as the top left one, sharing one best cost among
// all of them, so shapes compete by their total cost. On success or fallback it also changes the
// layout's columns and rows.
int64_t CStitchOrder::OrderGrid() {
    ElementGrid& g = m_pOptions->grid;
    const int64_t from = OrderingFrom();
    const int64_t span = OrderingSpan();
    const int64_t to = from + span;
    m_lPollPercent = from;
    const int64_t count = m_lCount;
    double best = kLargest;
    std::vector<ORDER_PARAM> path;
    try {
        path.assign(static_cast<size_t>(count), ORDER_PARAM{});
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }

    int64_t first;
    int64_t last;
    int64_t steps;
    if (m_pOptions->autoGrid) {
        first = 2;
        last = std::min(g.count / 2, m_lMaxCols);
        // The number of column counts from 2 to last. It can be 0 for very few photos, but then
        // the loop that divides by it does not run.
        steps = last - 1;
    } else {
        first = last = m_lTryCols != 0 ? m_lTryCols : g.cols;
        steps = 1;
    }
    for (int64_t nc = first; nc <= last; ++nc) {
        const int64_t sub = (nc - first) * span / steps;
        if (Report(from + sub)) return kStitchCancelled;
        // Shapes that leave an incomplete row or exceed a limit are passed over. For 12 photos 5
        // columns drop out here, while 2, 3, 4 and 6 remain, limits permitting.
        if (nc <= 0 || count % nc != 0 || nc > m_lMaxCols || count / nc > m_lMaxRows) continue;
        m_lTryCols = nc;
        m_lTryRows = count / nc;
        const int64_t slice = (nc - first + 1) * span / steps - sub;
        for (int64_t r = 0; r < g.rows; ++r) {
            for (int64_t c = 0; c < g.cols; ++c) {
                if (Report(from + sub + Linear(c, r) * slice / count)) return kStitchCancelled;
                if (!m_pOptions->Element(c, r)) continue;
                path[0] = FreshEntry(c, r, 0, kGridThreshold);
                const int64_t code = SearchGrid(path.data(), &best);
                if (code != kStitchOk) return code;
            }
        }
    }

    if (best == kLargest) {
        int64_t cols;
        int64_t rows;
        // No shape could be filled with matches: the photos keep their sequence and are merely
        // broken into rows of a permitted width, or of the smallest divisor if none is permitted.
        GridShapeInRange(count, first, last, m_lMaxRows, &cols, &rows);
        for (int64_t i = 0; i < count; ++i) {
            g.elements[i].targetCol = i % cols;
            g.elements[i].targetRow = i / cols;
        }
        g.cols = cols;
        g.rows = rows;
        return kStitchInternal;
    }

    for (int64_t i = 0; i < count; ++i) {
        ORDER_PARAM& entry = m_pBestPath[static_cast<size_t>(i)];
        if (CStitchElement* e = ElementAt(entry)) {
            e->targetCol = i % m_lBestCols;
            e->targetRow = i / m_lBestCols;
        }
        // The path still names cells of the old shape. The linear index identifies the record in
        // both shapes: cell (5, 0) of a single row has index 5 and becomes (2, 1) with 3 columns.
        const int64_t q = Linear(entry.col, entry.row);
        entry.col = q % m_lBestCols;
        entry.row = q / m_lBestCols;
    }
    // The shape may change only after the loop, whose cell lookups still work with the old one.
    g.cols = m_lBestCols;
    g.rows = m_lBestRows;
    // Counts the lower links and the right links: 4 columns by 3 rows have 2 x 4 + 3 x 3 = 17.
    const int64_t links = (g.rows - 1) * g.cols + (g.cols - 1) * g.rows;
    m_dMeanCost = best / static_cast<double>(links);
    return Report(to) ? kStitchCancelled : kStitchOk;
}

// Moves the records to their target cells by exchanging two at a time. All targets are checked
// first, so a bad set is refused before anything has moved.
int64_t CStitchOrder::ApplyOrder() {
    const int64_t from = m_bAuto ? 0 : 90;
    const int64_t span = m_bAuto ? 0 : 10;
    const int64_t to = m_bAuto ? 0 : 100;
    const ElementGrid& g = m_pOptions->grid;
    const int64_t count = g.cols * g.rows;
    if (!g.elements || count <= 0 || count != m_lCount) return kStitchInvalid;

    // Targets that are not a permutation of the occupied cells would never settle.
    std::vector<uint8_t> taken;
    std::vector<std::pair<CStitchElement*, CStitchElement*>> done;
    try {
        taken.assign(static_cast<size_t>(count), 0);
        done.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            const CStitchElement* e = m_pOptions->Element(c, r);
            if (!e) continue;
            // A target must be an occupied cell; exchanging with an absent photo is not possible.
            if (!m_pOptions->Element(e->targetCol, e->targetRow)) return kStitchInternal;
            uint8_t& slot = taken[static_cast<size_t>(Linear(e->targetCol, e->targetRow))];
            if (slot) return kStitchInternal;
            slot = 1;
        }
    }

    // A cancelled reordering puts every photo back where it was.
    auto undo = [&done]() {
        // The exchanges must be taken back in reverse order, since one record may have taken part
        // in several of them.
        for (auto it = done.rbegin(); it != done.rend(); ++it) SwapElements(it->first, it->second);
    };
    for (int64_t pass = 0;; ++pass) {
        if (Report(from + pass * span / count)) {
            undo();
            return kStitchCancelled;
        }
        CStitchElement* moved = nullptr;
        for (int64_t r = 0; r < g.rows && !moved; ++r) {
            for (int64_t c = 0; c < g.cols && !moved; ++c) {
                CStitchElement* e = m_pOptions->Element(c, r);
                if (!e) continue;
                CStitchElement* t = m_pOptions->Element(e->targetCol, e->targetRow);
                if (t == e) continue;
                // The photo from e now sits in its target cell, and e holds the one that was
                // there, which is dealt with in a later pass. With targets 1, 2, 0 for cells 0, 1,
                // 2, the exchanges 0-1 and then 0-2 put all three in place.
                SwapElements(e, t);
                done.emplace_back(e, t);
                moved = e;
            }
        }
        // Each exchange settles one record, so a permutation needs fewer than count.
        if (!moved) break;
        ENGINE_ASSERT(static_cast<int64_t>(done.size()) < count);
    }
    if (Report(to)) {
        undo();
        return kStitchCancelled;
    }
    return kStitchOk;
}

// In a series of passes that share the lists, those in the elements are kept until the column
// pass, the last user, lets them go. The predecessor lists belong to one pass and are freed in any
// case.
void CStitchOrder::ReleaseLists() {
    const ElementGrid& g = m_pOptions->grid;
    if (!(m_bAuto && m_bReuseLists && g.style != kStyleColumn) && g.elements) {
        for (int64_t i = 0; i < m_pOptions->elementCapacity; ++i) {
            CStitchElement& e = g.elements[i];
            // Swapping with an empty vector frees the memory, whereas clear() would keep the
            // capacity.
            std::vector<MATCH_DATA>().swap(e.candidates);
            std::vector<MATCH_DATA>().swap(e.candidatesDown);
            e.candidateCount = 0;
            e.candidateDownCount = 0;
        }
    }
    std::vector<std::vector<ORDER_PARAM>>().swap(m_ppPredecessors);
    std::vector<int64_t>().swap(m_plPredecessorCounts);
}

int64_t RunArrangement(CStitchOptions* opts, int64_t maxCols, int64_t maxRows,
                       const CProgress& progress) {
    if (!opts) return kStitchInvalid;
    try {
        // An initial column count of 0 makes a grid whose shape is not chosen automatically use
        // the layout's own columns.
        CStitchOrder order(opts, 0);
        return order.Run(maxCols, maxRows, 0, progress);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
}

// ---- Path search: depth-first branch and bound over the kept candidates -------------------

double CStitchOrder::PathCost(const ORDER_PARAM* path, int64_t n, bool reverse) const {
    if (m_pOptions->grid.style == kStyleGrid) return GridPathCost(path, n);
    double cost = 0.0;
    // A backward path holds in each entry the link to the entry before it.
    for (int64_t i = reverse ? 1 : 0; i < (reverse ? n : n - 1); ++i) cost += path[i].scoreNext;
    if (m_pOptions->grid.style == kStyleRing && n == m_lCount) {
        cost += reverse ? path[0].scoreNext : path[n - 1].scoreNext;
    }
    return cost;
}

// Cells are laid out row by row, so n cells make q full rows and one of r cells. With w = 3 and n
// = 5, the right links are those of entries 0, 1 and 3, and the lower links those of entries 0 and
// 1.
double CStitchOrder::GridPathCost(const ORDER_PARAM* path, int64_t n) const {
    const int64_t w = m_lTryCols;
    const int64_t q = n / w;
    const int64_t r = n % w;
    double cost = 0.0;
    for (int64_t row = 0; row <= q; ++row) {
        const int64_t inRow = row < q ? w : r;
        for (int64_t c = 0; c + 1 < inRow; ++c) cost += path[row * w + c].scoreNext;
    }
    for (int64_t i = 0; i + w < n; ++i) cost += path[i].scoreBelow;
    return cost;
}

bool CStitchOrder::IsOnPath(const ORDER_PARAM* path, int64_t n, int64_t col, int64_t row) {
    for (int64_t i = 0; i < n; ++i) {
        if (path[i].col == col && path[i].row == row) return true;
    }
    return false;
}

int64_t CStitchOrder::SearchForward(ORDER_PARAM* path, double* best) {
    return DepthFirst(SearchKind::kForward, path, best);
}

int64_t CStitchOrder::SearchBackward(ORDER_PARAM* path, double* best) {
    return DepthFirst(SearchKind::kBackward, path, best);
}

int64_t CStitchOrder::SearchGrid(ORDER_PARAM* path, double* best) {
    return DepthFirst(SearchKind::kGrid, path, best);
}

// Searches without recursion: alternatives not yet tried wait on a stack, each with the depth it
// belongs to in index. The caller fills path[0] beforehand. Scores are sums of absolute values and
// thus not negative, so a partial path that already costs as much as the best one can be dropped.
int64_t CStitchOrder::DepthFirst(SearchKind kind, ORDER_PARAM* path, double* best) {
    std::vector<uint8_t> onPath(static_cast<size_t>(m_lCount), 0);
    auto mark = [&](int64_t i, uint8_t v) {
        onPath[static_cast<size_t>(Linear(path[i].col, path[i].row))] = v;
    };
    std::vector<ORDER_PARAM> stack;
    std::vector<ORDER_PARAM> alternatives;
    mark(0, 1);
    int64_t d = 1;
    for (int64_t placements = 1;; ++placements) {
        bool placed = false;
        if (d < m_lCount) {
            CollectAlternatives(kind, path, d, onPath, &alternatives);
            for (size_t a = 0; a < alternatives.size() && !placed; ++a) {
                // Alternatives that fail here are forgotten for good, which is sound because the
                // best cost can only fall.
                if (!(Bound(kind, path, alternatives[a]) < *best)) continue;
                Place(kind, path, alternatives[a]);
                mark(d, 1);
                // Pushed last to first, so that the cheaper ones, which come earlier in the list,
                // are popped first. Their bounds are tested on popping.
                for (size_t b = alternatives.size(); b-- > a + 1;) stack.push_back(alternatives[b]);
                ++d;
                placed = true;
            }
        } else {
            const int64_t code = Complete(kind, path, best);
            if (code != kStitchOk) return code;
        }
        while (!placed && !stack.empty()) {
            const ORDER_PARAM alt = stack.back();
            stack.pop_back();
            // Tested again or for the first time here, as the best cost may have dropped since the
            // push. Entries before alt.index are unchanged: everything pushed deeper has been
            // popped already.
            if (!(Bound(kind, path, alt) < *best)) continue;
            // Cells from this depth on leave the path and become available again before the
            // alternative takes its place.
            for (int64_t i = alt.index; i < d; ++i) mark(i, 0);
            Place(kind, path, alt);
            mark(alt.index, 1);
            d = alt.index + 1;
            placed = true;
        }
        if (!placed) return kStitchOk;
        // Poor matches make the search exponential: report now and then so that it can be
        // cancelled, and settle for the best path found once the budget is spent.
        if (placements % kSearchPollInterval == 0 && Report(m_lPollPercent)) {
            return kStitchCancelled;
        }
        // The budget counts for one starting cell. The best path so far remains valid, so this is
        // a normal end.
        if (placements >= kSearchBudget) return kStitchOk;
    }
}

// Lists the photos that may stand at position d, leaving out those on the path, and stamps each
// with d so that backtracking knows its place.
void CStitchOrder::CollectAlternatives(SearchKind kind, const ORDER_PARAM* path, int64_t d,
                                       const std::vector<uint8_t>& onPath,
                                       std::vector<ORDER_PARAM>* out) const {
    out->clear();
    auto available = [&](int64_t col, int64_t row) {
        return !onPath[static_cast<size_t>(Linear(col, row))];
    };
    if (kind == SearchKind::kBackward) {
        const size_t cell = static_cast<size_t>(Linear(path[d - 1].col, path[d - 1].row));
        for (const ORDER_PARAM& p : m_ppPredecessors[cell]) {
            if (!available(p.col, p.row)) continue;
            out->push_back(p);
            // Until now this held the position in the predecessor's candidate list; the search
            // needs the depth.
            out->back().index = d;
        }
        return;
    }
    // The first cell of a grid row has no left neighbour and is reached from the cell above
    // instead. With 3 columns, position 3 comes from the lower neighbours of position 0.
    const bool rowStart = kind == SearchKind::kGrid && d % m_lTryCols == 0;
    const CStitchElement* e = ElementAt(path[rowStart ? d - m_lTryCols : d - 1]);
    if (!e) return;
    const double fresh = DefaultScore();
    const std::vector<MATCH_DATA>& list = rowStart ? e->candidatesDown : e->candidates;
    const int64_t kept = rowStart ? e->candidateDownCount : e->candidateCount;
    for (int64_t k = 0; k < kept; ++k) {
        const MATCH_DATA& m = list[static_cast<size_t>(k)];
        if (!available(m.col, m.row)) continue;
        ORDER_PARAM alt = FreshEntry(m.col, m.row, d, fresh);
        if (rowStart) {
            alt.dxBelow = m.dx;
            alt.dyBelow = m.dy;
            alt.scoreBelow = m.score;
        } else {
            alt.dxNext = m.dx;
            alt.dyNext = m.dy;
            alt.scoreNext = m.score;
        }
        out->push_back(alt);
    }
    if (rowStart || kind != SearchKind::kGrid || d < m_lTryCols) return;
    // Panning a tilted row turns each view against its neighbour, which a search for shifts
    // scores poorly, while the view above still matches well: a cell may also come from the
    // kept lower neighbours of the cell above, its left link then scored from the full list.
    const CStitchElement* above = ElementAt(path[d - m_lTryCols]);
    if (!above) return;
    for (int64_t k = 0; k < above->candidateDownCount; ++k) {
        const MATCH_DATA& m = above->candidatesDown[static_cast<size_t>(k)];
        if (!available(m.col, m.row)) continue;
        // A photo already offered by the left neighbour must not be tried twice at the same
        // position.
        const bool listed = std::any_of(out->begin(), out->end(), [&](const ORDER_PARAM& p) {
            return p.col == m.col && p.row == m.row;
        });
        if (listed) continue;
        ORDER_PARAM alt = FreshEntry(m.col, m.row, d, fresh);
        alt.scoreNext = kGridThreshold;
        for (const MATCH_DATA& left : e->candidates) {
            if (left.col != m.col || left.row != m.row) continue;
            alt.dxNext = left.dx;
            alt.dyNext = left.dy;
            // The cap keeps a poor left match from costing more than a missing one, so the good
            // match from above can still carry the cell.
            alt.scoreNext = std::min(left.score, kGridThreshold);
            break;
        }
        out->push_back(alt);
    }
}

// Looks through the whole lower list, not just the kept part, because a cell chosen by its left
// link may rank low below the upper one. Null means that the pair has no entry.
const MATCH_DATA* CStitchOrder::FindLower(const ORDER_PARAM& above, const ORDER_PARAM& cell) const {
    const CStitchElement* e = ElementAt(above);
    if (!e) return nullptr;
    for (const MATCH_DATA& m : e->candidatesDown) {
        if (SameCell(m, cell)) return &m;
    }
    return nullptr;
}

// The price of adding alt, which has to agree with what Place stores and GridPathCost sums. With 3
// columns, position 1 pays its left link, position 3 the link from above, and position 4 both.
double CStitchOrder::LinkCost(SearchKind kind, const ORDER_PARAM* path,
                              const ORDER_PARAM& alt) const {
    if (kind != SearchKind::kGrid) return alt.scoreNext;
    const int64_t w = m_lTryCols;
    if (alt.index % w == 0) return alt.scoreBelow;
    if (alt.index < w) return alt.scoreNext;
    const MATCH_DATA* below = FindLower(path[alt.index - w], alt);
    return alt.scoreNext + (below ? below->score : kGridThreshold);
}

double CStitchOrder::Bound(SearchKind kind, const ORDER_PARAM* path, const ORDER_PARAM& alt) const {
    return PathCost(path, alt.index, kind == SearchKind::kBackward) + LinkCost(kind, path, alt);
}

void CStitchOrder::Place(SearchKind kind, ORDER_PARAM* path, const ORDER_PARAM& alt) const {
    const int64_t i = alt.index;
    // A backward entry carries the link to the entry before it, so it is stored complete. In the
    // other searches a link belongs to its left or upper cell, and the new entry starts fresh.
    if (kind == SearchKind::kBackward) {
        path[i] = alt;
        return;
    }
    const double fresh = DefaultScore();
    const int64_t w = m_lTryCols;
    if (kind == SearchKind::kGrid && i % w == 0) {
        path[i - w].dxBelow = alt.dxBelow;
        path[i - w].dyBelow = alt.dyBelow;
        path[i - w].scoreBelow = alt.scoreBelow;
    } else {
        path[i - 1].dxNext = alt.dxNext;
        path[i - 1].dyNext = alt.dyNext;
        path[i - 1].scoreNext = alt.scoreNext;
        if (kind == SearchKind::kGrid && i >= w) {
            // The lower link was not part of the alternative, so it is looked up here, with the
            // same fallback price as in LinkCost.
            const MATCH_DATA* below = FindLower(path[i - w], alt);
            path[i - w].dxBelow = below ? below->dx : 0;
            path[i - w].dyBelow = below ? below->dy : 0;
            path[i - w].scoreBelow = below ? below->score : kGridThreshold;
        }
    }
    path[i] = FreshEntry(alt.col, alt.row, i, fresh);
}

// Searches the full candidate list, as the pair need not be among the kept ones. Without an entry
// the link stays as it was, so it must already hold the default price.
void CStitchOrder::CloseLink(ORDER_PARAM* last, const ORDER_PARAM& first) const {
    const CStitchElement* e = ElementAt(*last);
    if (!e) return;
    for (size_t k = 0; k < e->candidates.size(); ++k) {
        const MATCH_DATA& m = e->candidates[k];
        if (!SameCell(m, first)) continue;
        last->dxNext = m.dx;
        last->dyNext = m.dy;
        last->index = static_cast<int64_t>(k);
        last->scoreNext = m.score;
        return;
    }
}

int64_t CStitchOrder::Complete(SearchKind kind, ORDER_PARAM* path, double* best) {
    const int32_t style = m_pOptions->grid.style;
    const int64_t n = m_lCount;
    const bool closes = style == kStyleRow || style == kStyleRing;
    // A row gets its closing link recorded as well, but PathCost charges for it only in a ring.
    if (kind == SearchKind::kForward && closes) CloseLink(&path[n - 1], path[0]);
    if (kind == SearchKind::kBackward && closes) {
        // path[0] stays for the whole search: forget the closing link of an earlier chain.
        path[0].dxNext = path[0].dyNext = 0;
        path[0].index = -1;
        path[0].scoreNext = kSequenceThreshold;
        CloseLink(&path[0], path[n - 1]);
    }
    const double cost = PathCost(path, n, kind == SearchKind::kBackward);
    if (!(cost < *best)) return kStitchOk;
    try {
        // The path is copied because the search goes on overwriting it. The best cost is lowered
        // only after the copy, so the two always belong together.
        m_pBestPath.assign(path, path + n);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    *best = cost;
    if (kind == SearchKind::kGrid) {
        m_lBestCols = m_lTryCols;
        m_lBestRows = m_lTryRows;
    }
    return kStitchOk;
}

}  // namespace stitch

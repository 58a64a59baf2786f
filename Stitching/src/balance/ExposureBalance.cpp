/*
 * Works out a brightness offset per photo so that neighbours come close to each other where they
 * overlap. MeasurePair stores in the first photo of a pair how much brighter the second one is,
 * and the two entry points turn these differences into offsets. BalanceRing walks a closed single
 * row once and shares out the error left at the end, while BalanceGrid measures pairs right and
 * down and lets Relax settle the offsets step by step. The state lives in the elements of the
 * options: offsets are zeroed first, differences must be measured before they are used, and with
 * balancing switched off the zeros remain.
 */
#include "ExposureBalance.h"

#include <algorithm>
#include <cstdlib>

#include "ImagePyramid.h"
#include "LevelPair.h"
#include "Rect.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

// The number of passes is fixed; there is no test for convergence.
constexpr int kRelaxPasses = 50;
// Grey sums (blue + green + red) outside [46, 720) are near black or near white.
constexpr int kGreyLow = 46;
constexpr int kGreyHigh = 720;

int GreySum(const uint8_t* p) {
    return p[0] + p[1] + p[2];
}

bool Qualifies(int grey) {
    return grey >= kGreyLow && grey < kGreyHigh;
}

// Half the mean residual, rounded to the nearest level: truncating it would leave every
// residual below two levels per neighbour standing, so pairs could stay up to four apart.
int64_t HalfMean(int64_t residual, int64_t neighbours) {
    // Adding neighbours, half the divisor, rounds to nearest: residual -3 with 2 neighbours gives
    // (3 + 2) / 4 = 1, returned as -1. The caller must rule out zero neighbours, which would
    // divide by zero.
    const int64_t magnitude = (std::abs(residual) + neighbours) / (2 * neighbours);
    return residual < 0 ? -magnitude : magnitude;
}

}  // namespace

int64_t CExposureBalance::MeasurePair(int64_t col1, int64_t row1, int64_t col2, int64_t row2) {
    CStitchElement* first = m_pOptions->Element(col1, row1);
    if (!first) return kStitchUnobtainable;
    // Equal rows mean a pair to the right, which also covers the ring's step from the last column
    // back to column 0.
    const int entry = row1 == row2 ? 0 : 1;
    int64_t& diff = first->brightnessDiff[entry];
    // Cleared before anything else can fail: the callers ignore the return code, so an unmeasured
    // pair has to read as equally bright and not keep an old value.
    diff = 0;
    CStitchElement* second = m_pOptions->Element(col2, row2);
    if (!second) return kStitchUnobtainable;

    const MatchList& matches = entry == 0 ? first->matchRight : first->matchDown;
    const int64_t n = std::min(matches.count, kMaxMatches);
    // Without a point pair there is no displacement to measure at.
    if (n <= 0) return kStitchOk;
    const int k = static_cast<int>(m_pOptions->coarsestLevel);
    const int f = static_cast<int>(m_pOptions->finestLevel);
    if (k < 0 || f < 0 || k >= 63 || f >= 63) return kStitchUnobtainable;
    const int64_t sk = LevelScale(k), sf = LevelScale(f);
    int64_t sx = 0, sy = 0;
    for (int64_t i = 0; i < n; ++i) {
        sx += matches.pairs[i].x1 - matches.pairs[i].x2;
        sy += matches.pairs[i].y1 - matches.pairs[i].y2;
    }
    // The mean shift is converted from the finest level's scale to the coarsest's. With scales 2
    // and 8, a sum of 600 over 3 matches gives 600 * 2 / 8 / 3 = 50. A point x of the second photo
    // lies at x + dx in the first.
    const int64_t dx = (sx * sf / sk) / n;
    const int64_t dy = (sy * sf / sk) / n;

    tagRECT r1, r2, overlap;
    SetRect(&r1, 0, 0, first->pyramid.width / sk, first->pyramid.height / sk);
    SetRect(&r2, 0, 0, second->pyramid.width / sk, second->pyramid.height / sk);
    OffsetRect(&r2, dx, dy);
    if (!IntersectRect(&overlap, &r1, &r2)) return kStitchOk;

    CLevelPair levels(first, second, k);
    if (levels.Code() != kStitchOk) return levels.Code();
    // Never read outside the bitmaps, whatever sizes the records state.
    const tagRECT bounds1 = ImageBounds(levels.First());
    tagRECT bounds2 = ImageBounds(levels.Second());
    OffsetRect(&bounds2, dx, dy);
    if (!IntersectRect(&overlap, &overlap, &bounds1) ||
        !IntersectRect(&overlap, &overlap, &bounds2)) {
        return kStitchOk;
    }

    int64_t sum1 = 0, sum2 = 0, counted = 0;
    for (int64_t y = overlap.top; y < overlap.bottom; ++y) {
        const uint8_t* p1 = levels.First().Row(y);
        const uint8_t* p2 = levels.Second().Row(y - dy);
        for (int64_t x = overlap.left; x < overlap.right; ++x) {
            const int g1 = GreySum(p1 + 3 * x);
            const int g2 = GreySum(p2 + 3 * (x - dx));
            // A pixel is dropped from both sums if either photo fails, so the two means describe
            // the same places.
            if (!Qualifies(g1) || !Qualifies(g2)) continue;
            sum1 += g1;
            sum2 += g2;
            ++counted;
        }
    }
    const int64_t area = RectWidth(overlap) * RectHeight(overlap);
    // At least a tenth of the overlap must qualify. The test for zero is still needed, since area
    // / 10 is 0 for fewer than ten pixels.
    if (counted > 0 && counted >= area / 10) {
        // Dividing by 3 * counted turns grey sums into mean levels per channel. Over 1000 pixels,
        // sums of 300000 and 330000 give 110 - 100 = 10: the second photo is brighter, so the
        // first needs an offset 10 higher than the second's.
        diff = sum2 / (3 * counted) - sum1 / (3 * counted);
    }
    return kStitchOk;
}

void CExposureBalance::BalanceRing() {
    const int64_t n = m_pOptions->grid.cols;
    auto element = [&](int64_t i) { return m_pOptions->Element(i, 0); };
    for (int64_t i = 0; i < n; ++i) {
        if (CStitchElement* e = element(i)) e->brightnessOffset = 0;
    }
    if (!m_pOptions->brightnessBalance || n < 1) return;

    // An absent photo counts as no difference, so the walk passes over its place.
    auto difference = [&](int64_t i) -> int64_t {
        CStitchElement* e = element(i);
        return e ? e->brightnessDiff[0] : 0;
    };
    int64_t closing = 0;
    for (int64_t i = 0; i < n; ++i) {
        MeasurePair(i, 0, (i + 1) % n, 0);
        closing += difference(i);
    }
    // Walk the ring and spread the closing error evenly over the steps.
    int64_t offsets = 0, running = 0;
    for (int64_t i = 0; i < n; ++i) {
        running -= difference((i + n - 1) % n);
        // Multiplying before dividing keeps rounding errors from piling up along the ring.
        // Differences 3, 1, 2, 2 close at 8, so 2 is added per step and the offsets become -2, -3,
        // -2, -2.
        const int64_t offset = (i * closing) / n + running;
        if (CStitchElement* e = element(i)) e->brightnessOffset = offset;
        offsets += offset;
    }
    // Taking the same amount from all offsets leaves their differences alone and centres them near
    // zero.
    const int64_t mean = offsets / n;
    for (int64_t i = 0; i < n; ++i) {
        if (CStitchElement* e = element(i)) e->brightnessOffset -= mean;
    }
}

void CExposureBalance::BalanceGrid() {
    ElementGrid& grid = m_pOptions->grid;
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            if (CStitchElement* e = m_pOptions->Element(col, row)) e->brightnessOffset = 0;
        }
    }
    if (!m_pOptions->brightnessBalance) return;
    CellList cells;
    if (grid.cols <= 0 || grid.rows <= 0 || !cells.Init(grid.cols * grid.rows)) return;
    cells.CollectPresentCells(&grid);
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            if (!cells.Contains(col, row)) continue;
            // Relax reads a difference only between two listed cells, exactly the pairs measured
            // here.
            if (cells.Contains(col + 1, row)) MeasurePair(col, row, col + 1, row);
            if (cells.Contains(col, row + 1)) MeasurePair(col, row, col, row + 1);
        }
    }
    Relax(cells);
}

// Moves each cell half way towards what its neighbours ask for, in place, so later cells in a pass
// already see the new values. Two cells at 0 with a difference of 10 go to 5 and -3, then to 4 and
// -4 after centring; the next pass reaches 5 and -5.
void CExposureBalance::Relax(const CellList& cells) {
    const int64_t count = cells.Count();
    if (count <= 0) return;
    auto listed = [&](int64_t col, int64_t row) -> CStitchElement* {
        return cells.Contains(col, row) ? m_pOptions->Element(col, row) : nullptr;
    };
    for (int pass = 0; pass < kRelaxPasses; ++pass) {
        for (int64_t i = 0; i < count; ++i) {
            int64_t col, row;
            cells.Get(i, &col, &row);
            CStitchElement* e = m_pOptions->Element(col, row);
            if (!e) continue;
            const int64_t o = e->brightnessOffset;
            int64_t residual = 0, neighbours = 0;
            if (CStitchElement* l = listed(col - 1, row)) {
                // Differences are stored in the left or upper cell, so the sign is plus here and
                // minus for the right and lower neighbours. The residual is zero once the offsets
                // differ by the measured amount.
                residual += o - l->brightnessOffset + l->brightnessDiff[0];
                ++neighbours;
            }
            if (CStitchElement* r = listed(col + 1, row)) {
                residual += o - r->brightnessOffset - e->brightnessDiff[0];
                ++neighbours;
            }
            if (CStitchElement* u = listed(col, row - 1)) {
                residual += o - u->brightnessOffset + u->brightnessDiff[1];
                ++neighbours;
            }
            if (CStitchElement* b = listed(col, row + 1)) {
                residual += o - b->brightnessOffset - e->brightnessDiff[1];
                ++neighbours;
            }
            // A cell without listed neighbours has nothing to agree with: it keeps its offset.
            if (neighbours > 0) e->brightnessOffset = o - HalfMean(residual, neighbours);
        }
        int64_t sum = 0;
        for (int64_t i = 0; i < count; ++i) {
            int64_t col, row;
            cells.Get(i, &col, &row);
            if (CStitchElement* e = m_pOptions->Element(col, row)) sum += e->brightnessOffset;
        }
        // Only differences between cells are constrained, so the common level is recentred after
        // each pass to stop it drifting.
        const int64_t mean = sum / count;
        for (int64_t i = 0; i < count; ++i) {
            int64_t col, row;
            cells.Get(i, &col, &row);
            if (CStitchElement* e = m_pOptions->Element(col, row)) e->brightnessOffset -= mean;
        }
    }
}

}  // namespace stitch

/*
 * Refines the offset between neighbouring photos one pyramid level at a time by matching 8 x 8
 * patches around corners of photo B inside photo A. The first level starts from the coarse offset
 * kept in the pair's list; later levels predict from the pair's transform, which is read but not
 * written here and so must be solved between levels. Matches, overlaps and flags go into photo A's
 * record. Where corners or matches are too few, three default pairs stand in. Outside grids and
 * planar mode, a photo that nearly repeats its neighbour is dropped and the gap realigned.
 */
#include "FineAlign.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "EngineRandom.h"
#include "Image.h"
#include "LevelPair.h"
#include "PairTransform.h"
#include "Ransac.h"
#include "Rect.h"
#include "RosenfeldCorner.h"
#include "StitchOptions.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

// Sizes the corner arrays on the stack as well as limiting the detector, so a pair's list needs
// room for 40 matches.
constexpr int64_t kMaxCorners = 40;
constexpr int64_t kThinOverlap = 13;
// MatchPatch succeeds only for a patch variance of at least 64 and returns its square root, so 8
// is the lowest successful score. Testing with > therefore also turns away the failure values 0
// and -1.
constexpr double kMinScore = 8.0;
// Over the 192 samples of a patch this is a mean difference of 24 per sample. Planar mode does not
// apply it.
constexpr int64_t kNoWinnerSad = 4608;
constexpr int64_t kEvidenceMatchCount = 8;

// Corners of the region (inclusive bounds) of a locked 24-bit image, strongest first.
int64_t DetectCorners(CImage* image, const tagRECT& region, tagPOINT* out) {
    // The bounds go in as left, right, top, bottom, not in tagRECT's order of left, top, right,
    // bottom.
    CornerRegion r{static_cast<int32_t>(region.left), static_cast<int32_t>(region.right),
                   static_cast<int32_t>(region.top), static_cast<int32_t>(region.bottom)};
    CRosenfeldCorner detector(image, &r, 4, 1);
    return detector.Detect(static_cast<int>(kMaxCorners), out);
}

tagRECT Inset(const tagRECT& r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return tagRECT{r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

// Full-resolution bounds become level pixels by truncating division: with s = 4, left 10 becomes 2
// and right 103 becomes 25.
tagRECT ToLevel(const tagRECT& r, int64_t s) {
    return tagRECT{r.left / s, r.top / s, r.right / s, r.bottom / s};
}

// Right and bottom name the last pixel, so right - left is one less than the width. OffsetRect and
// IntersectRect work on these inclusive bounds in ComputePairOverlap.
tagRECT ImageRect(int64_t w, int64_t h) {
    tagRECT r{};
    SetRect(&r, 0, 0, w - 1, h - 1);
    return r;
}

// Copies the 8 x 8 patch centred at (x, y): columns x - 4 .. x + 3, rows y - 4 .. y + 3.
bool CopyPatch(CImage* image, int64_t x, int64_t y, uint8_t* patch) {
    const DibInfoHeader* h = image->Header();
    // The patch reaches four pixels back and three forward, so valid centres are 4 .. width - 4
    // and 4 .. height - 4. In a photo 100 wide, x = 96 still fits, its last column being 99.
    if (x - 4 < 0 || y - 4 < 0 || x + 3 >= h->width || y + 3 >= h->height) return false;
    for (int r = 0; r < CFineAlign::kPatch; ++r) {
        std::memcpy(patch + r * CFineAlign::kPatch * 3, image->Row(y - 4 + r) + (x - 4) * 3,
                    CFineAlign::kPatch * 3);
    }
    return true;
}

// The coarse rotation about the level centre plus the coarse offset.
tagPOINT PredictCoarse(int64_t x, int64_t y, double angle, int64_t wA, int64_t hA, int64_t dx,
                       int64_t dy) {
    // The centre comes from A's size and serves both the B point going in and the A point coming
    // out.
    const double cx = wA * 0.5, cy = hA * 0.5;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // With angle 0 this is a plain shift: (100, 50) with dx = 30, dy = -2 gives (130, 48). The
    // cast drops the fraction.
    return tagPOINT{static_cast<int64_t>((x - cx) * cs + (y - cy) * sn + dx + cx),
                    static_cast<int64_t>((y - cy) * cs - (x - cx) * sn + dy + cy)};
}

// The planar model of the coarser level: its translation doubles at this level.
tagPOINT PredictPlanar(const double* t, int64_t x, int64_t y) {
    // Only t[2] and t[5] carry pixels and need doubling: a shift of 15 on the coarser level is 30
    // here. The other four are ratios and hold at either scale.
    return tagPOINT{static_cast<int64_t>(t[0] * x + t[1] * y + 2 * t[2]),
                    static_cast<int64_t>(t[3] * x + t[4] * y + 2 * t[5])};
}

}  // namespace

// A view of one neighbour pair. The pointers lead into A's record, so writing through them changes
// the grid itself, while coarseAngle, coarseScore and closesRing are copies. They follow the
// record's place in memory: once SwapRecords has moved photos, a Pair must be built anew.
struct CFineAlign::Pair {
    CStitchElement* a = nullptr;
    CStitchElement* b = nullptr;
    bool horizontal = true;
    MatchList* list = nullptr;
    tagRECT* overlap = nullptr;     // in A's full-resolution pixels
    tagRECT* overlapInB = nullptr;  // in B's
    double* transform = nullptr;
    double coarseAngle = 0.0;
    uint8_t* fallback = nullptr;
    uint8_t* evidence = nullptr;
    double coarseScore = 0.0;
    bool closesRing = false;  // B is the first photo of a ring
};

// Planar mode selects the six-number model in PredictWithModel, changes the search radii, and
// switches off both the marking and the dropping of duplicates.
bool CFineAlign::Planar() const {
    return m_pOpts->focalMode == kFocalPlanar;
}

CFineAlign::Pair CFineAlign::MakePair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                                      bool horizontal) {
    Pair p;
    p.a = m_pOpts->Element(colA, rowA);
    p.b = m_pOpts->Element(colB, rowB);
    p.horizontal = horizontal;
    p.closesRing = m_pOpts->grid.style == kStyleRing && colB == 0 && rowB == 0;
    // Without A there is no record to point into, so the pointers stay null; callers must test
    // both a and b before using them.
    if (!p.a) return p;
    const int side = horizontal ? 0 : 1;
    p.list = horizontal ? &p.a->matchRight : &p.a->matchDown;
    p.overlap = horizontal ? &p.a->overlapRight : &p.a->overlapDown;
    p.overlapInB = horizontal ? &p.a->overlapRightInNeighbour : &p.a->overlapDownInNeighbour;
    p.transform = horizontal ? p.a->transformRight : p.a->transformDown;
    p.coarseAngle = p.a->coarseAngle[side];
    p.fallback = &p.a->pairFallback[side];
    p.evidence = &p.a->pairEvidence[side];
    p.coarseScore = p.a->coarseScore[side];
    return p;
}

CStitchElement* CFineAlign::Along(int64_t i) {
    return m_pOpts->grid.style == kStyleColumn ? m_pOpts->Element(0, i) : m_pOpts->Element(i, 0);
}

int64_t CFineAlign::AlignLevel(int64_t level, bool first, int64_t progressFrom, int64_t progressTo,
                               const CProgress& progress) {
    return AlignAllPairs(level, first, progressFrom, progressTo, progress);
}

int64_t CFineAlign::AlignAllPairs(int64_t level, bool first, int64_t p0, int64_t p1,
                                  const CProgress& progress) {
    ElementGrid& g = m_pOpts->grid;
    const auto run = [&](int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, bool h) {
        return first ? AlignPair(colA, rowA, colB, rowB, level, h)
                     : RefinePair(colA, rowA, colB, rowB, level, h);
    };
    const auto report = [&](int64_t k, int64_t n) {
        // Progress is reported before the pair is worked on and maps k of n onto p0 .. p1: pair 3
        // of 12 between 20 and 40 reports 25. The max guards the division when there are no pairs.
        return progress.ReportAbsolute(p0 + (k * (p1 - p0)) / std::max<int64_t>(n, 1));
    };
    if (g.style == kStyleGrid) {
        // Down pairs plus right pairs, the total of both passes: 3 rows by 4 columns give 2 x 4 +
        // 3 x 3 = 17.
        const int64_t n = (g.rows - 1) * g.cols + (g.cols - 1) * g.rows;
        int64_t k = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool h = pass == 0;
            const int64_t outer = h ? g.rows : g.cols, inner = h ? g.cols - 1 : g.rows - 1;
            for (int64_t o = 0; o < outer; ++o) {
                for (int64_t i = 0; i < inner; ++i, ++k) {
                    if (report(k, n)) return kStitchCancelled;
                    const int64_t colA = h ? i : o, rowA = h ? o : i;
                    const int64_t colB = h ? i + 1 : o, rowB = h ? o : i + 1;
                    // A grid may have gaps; a pair with a missing photo is passed over but still
                    // counts toward progress.
                    if (!m_pOpts->Element(colA, rowA) || !m_pOpts->Element(colB, rowB)) continue;
                    const int64_t code = run(colA, rowA, colB, rowB, h);
                    if (code != kStitchOk) return code;
                }
            }
        }
        return kStitchOk;
    }
    // Row, column and ring: the layout may shrink as duplicates go, so re-read it each time.
    for (int64_t i = 0;; ++i) {
        const int64_t n = NeighbourPairCount(g);
        if (i >= n) break;
        if (report(i, n)) return kStitchCancelled;
        const bool ring = g.style == kStyleRing, column = g.style == kStyleColumn;
        const int64_t along = column ? g.rows : g.cols;
        // On a ring the last photo's neighbour is photo 0, so the index wraps.
        const int64_t j = ring ? (i + 1) % along : i + 1;
        const int64_t code = column ? run(0, i, 0, j, false) : run(i, 0, j, 0, true);
        if (code != kStitchOk) return code;
        // AlignPair marks no photo as unusable, so there is nothing to drop on the first level.
        if (first) continue;
        const int64_t dropped = DropDuplicate(i, level);
        if (dropped < 0) return dropped;
        const bool closing = ring && i == along - 1;
        // When A went, B has moved into slot i, so the same index must run again for B and its
        // successor. A closing pair has no later pair to visit.
        if (dropped == 1 && !closing) --i;
    }
    return kStitchOk;
}

// dx and dy are the full-resolution offset from B's coordinates to A's. Photos 1000 wide with dx =
// 700 overlap in columns 700 .. 999 of A and 0 .. 299 of B. While the overlap is not empty,
// overlap->left - overlapInB->left gives dx back, and DefaultPairsModel, RegisteredReliably and
// MergeOverlap recover the offset that way.
void CFineAlign::ComputePairOverlap(Pair& pair, int64_t dx, int64_t dy) const {
    const tagRECT ra = ImageRect(pair.a->pyramid.width, pair.a->pyramid.height);
    const tagRECT rb = ImageRect(pair.b->pyramid.width, pair.b->pyramid.height);
    tagRECT moved = rb;
    OffsetRect(&moved, dx, dy);
    IntersectRect(pair.overlap, &ra, &moved);
    moved = ra;
    OffsetRect(&moved, -dx, -dy);
    IntersectRect(pair.overlapInB, &rb, &moved);
}

// Keeps matches that fit the layout: B must lie right of or below A, and the sideways drift must
// stay under a quarter of the level's size. With h = 400 a drift of 99 passes and 100 fails.
// Survivors move forward in place and keep their order, strongest corner first.
void CFineAlign::FilterMatches(MatchList* list, int64_t w, int64_t h, bool horizontal) {
    int64_t kept = 0;
    for (int64_t i = 0; i < list->count; ++i) {
        const MatchPair& m = list->pairs[i];
        const bool ok = horizontal ? (m.x1 >= m.x2 && std::abs(m.y1 - m.y2) < h / 4)
                                   : (m.y1 >= m.y2 && std::abs(m.x1 - m.x2) < w / 4);
        if (ok) list->pairs[kept++] = m;
    }
    list->count = kept;
}

namespace {

// The three B points of the default pairs.
void DefaultBPoints(const tagRECT& r, bool horizontal, tagPOINT out[3]) {
    const int64_t w = r.right - r.left, h = r.bottom - r.top;
    // The points sit at thirds and halves so that they form a triangle, not a line. A 90 x 60
    // region at the origin gives (30, 20), (60, 30) and (30, 40) for a horizontal pair.
    out[0] = {r.left + w / 3, r.top + h / 3};
    if (horizontal) {
        out[1] = {r.right - w / 3, r.top + h / 2};
        out[2] = {r.left + w / 3, r.bottom - h / 3};
    } else {
        out[1] = {r.left + w / 2, r.bottom - h / 3};
        out[2] = {r.right - w / 3, r.top + h / 3};
    }
}

// Overwrites the list with three pairs, taking fixed B points and asking mapA for their places in
// A. Evidence that depends on the old count must be noted before this runs.
template <typename MapA>
void SetDefaultPairs(MatchList* list, const tagRECT& r, bool horizontal, MapA mapA) {
    tagPOINT b[3];
    DefaultBPoints(r, horizontal, b);
    list->count = 3;
    for (int i = 0; i < 3; ++i) {
        const tagPOINT a = mapA(b[i]);
        list->pairs[i] = MatchPair{a.x, a.y, b[i].x, b[i].y};
    }
}

}  // namespace

// Sees only the list, so unlike the two other default makers it cannot raise the fallback flag;
// callers do that themselves.
void CFineAlign::DefaultPairsShift(MatchList* list, const tagRECT& r, bool horizontal, int64_t dx,
                                   int64_t dy) {
    SetDefaultPairs(list, r, horizontal, [&](const tagPOINT& b) {
        return tagPOINT{b.x + dx, b.y + dy};
    });
}

void CFineAlign::DefaultPairsCoarse(Pair& pair, const tagRECT& r, int64_t wA, int64_t hA,
                                    int64_t dx, int64_t dy) const {
    SetDefaultPairs(pair.list, r, pair.horizontal, [&](const tagPOINT& b) {
        return PredictCoarse(b.x, b.y, pair.coarseAngle, wA, hA, dx, dy);
    });
    *pair.fallback = 1;
}

// Predicts where B's point (x, y) lies in A, in pixels of this level. False means the rotation
// model has no projection there, and *out then holds a marker, not a usable point. Planar
// prediction always succeeds.
bool CFineAlign::PredictWithModel(const Pair& pair, int64_t level, int64_t x, int64_t y,
                                  tagPOINT* out) const {
    if (Planar()) {
        *out = PredictPlanar(pair.transform, x, y);
        return true;
    }
    const double s = static_cast<double>(LevelScale(static_cast<int>(level)));
    // Photo centres are taken from the full-resolution size and scaled down, which keeps them
    // consistent across levels even where a level's own size was rounded.
    const double cxA = (pair.a->pyramid.width - 1) * 0.5 / s;
    const double cyA = (pair.a->pyramid.height - 1) * 0.5 / s;
    const double cxB = (pair.b->pyramid.width - 1) * 0.5 / s;
    const double cyB = (pair.b->pyramid.height - 1) * 0.5 / s;
    *out = ProjectWithRotation(pair.transform, static_cast<int>(level), x, y, m_pOpts->focal, cxA,
                               cyA, cxB, cyB);
    return !IsNoProjection(*out);
}

void CFineAlign::DefaultPairsModel(Pair& pair, const tagRECT& r, int64_t level) const {
    // Where the model gives no projection, fall back on the offset of the overlap.
    const int64_t s = LevelScale(static_cast<int>(level));
    // The overlap holds full-resolution pixels, so its offset is divided down to this level.
    const int64_t dx = (pair.overlap->left - pair.overlapInB->left) / s;
    const int64_t dy = (pair.overlap->top - pair.overlapInB->top) / s;
    SetDefaultPairs(pair.list, r, pair.horizontal, [&](const tagPOINT& b) {
        tagPOINT a{};
        if (!PredictWithModel(pair, level, b.x, b.y, &a)) a = tagPOINT{b.x + dx, b.y + dy};
        return a;
    });
    *pair.fallback = 1;
}

// Finds the patch in the window and moves *point from the predicted centre to the matched one. The
// result is the patch's own contrast, the square root of its variance, not the quality of the
// match. It is 0 for a window too small and -1 for a flat patch or no winner, and in those cases
// *point is left alone.
double CFineAlign::MatchPatch(CImage* image, const uint8_t* patch, const tagRECT* window,
                              tagPOINT* point) const {
    const int64_t left = window->left, top = window->top;
    const int64_t right = window->right, bottom = window->bottom;
    // Callers that accept scores of 0 and up, such as AlignPair outside planar mode, thereby keep
    // the bare prediction as the match.
    if (right - left < kPatch || bottom - top < kPatch) return 0.0;

    int32_t mean[3] = {0, 0, 0};
    for (int i = 0; i < kPatchBytes; ++i) mean[i % 3] += patch[i];
    // Rounded division by the 64 pixels of the patch.
    for (int32_t& m : mean) m = (32 + m) >> 6;
    int32_t d[kPatchBytes];
    int64_t squares = 0;
    for (int i = 0; i < kPatchBytes; ++i) {
        d[i] = patch[i] - mean[i % 3];
        squares += int64_t{d[i]} * d[i];
    }
    const double var = static_cast<double>(squares) / 192.0;
    if (var < 64.0) return -1.0;  // a flat patch matches anywhere

    // The right and bottom bounds are exclusive here. A window 22 wide has 15 positions for a
    // patch 8 wide.
    const int64_t nu = right - 7 - left, nv = bottom - 7 - top;
    const int64_t positions = nu * nv;
    std::vector<int64_t> sad(static_cast<size_t>(positions));
    std::vector<double> spread(static_cast<size_t>(positions));

    // Block sums and sums of squares come from integral images of the window: four values
    // (three channels and the squares) per corner.
    const int64_t w = right - left, h = bottom - top, iw = w + 1;
    // The extra first row and column stay zero, so blocks touching the window's top or left edge
    // need no special case in blockSum.
    std::vector<int64_t> integral(static_cast<size_t>((w + 1) * (h + 1) * 4), 0);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = image->Row(top + y) + left * 3;
        int64_t runSum[4] = {0, 0, 0, 0};
        int64_t* above = &integral[static_cast<size_t>((y * iw + 1) * 4)];
        int64_t* here = &integral[static_cast<size_t>(((y + 1) * iw + 1) * 4)];
        for (int64_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                runSum[c] += row[3 * x + c];
                runSum[3] += int64_t{row[3 * x + c]} * row[3 * x + c];
            }
            for (int q = 0; q < 4; ++q) here[4 * x + q] = above[4 * x + q] + runSum[q];
        }
    }
    const auto blockSum = [&](int64_t u, int64_t v, int q) {
        const auto at = [&](int64_t x, int64_t y) {
            return integral[static_cast<size_t>((y * iw + x) * 4 + q)];
        };
        // Adds and subtracts four corners, so the cost of a sum does not depend on the block's
        // size.
        return at(u + kPatch, v + kPatch) - at(u, v + kPatch) - at(u + kPatch, v) + at(u, v);
    };

    int64_t smallest = 0xFFFFFFF;
    for (int64_t v = 0; v < nv; ++v) {
        for (int64_t u = 0; u < nu; ++u) {
            int32_t block[3];
            for (int c = 0; c < 3; ++c) {
                block[c] = static_cast<int32_t>((blockSum(u, v, c) + 32) >> 6);
            }
            const int64_t sq = blockSum(u, v, 3);
            const size_t at = static_cast<size_t>(v * nu + u);
            // The block's variance averaged over the three channels, on the same scale as var, so
            // both can be held against 64.
            spread[at] = static_cast<double>(sq / 64 - (int64_t{block[0]} * block[0] +
                                                        int64_t{block[1]} * block[1] +
                                                        int64_t{block[2]} * block[2])) /
                         3.0;
            // The patch's deviations laid over this block's means.
            int32_t target[kPatchBytes];
            // An even difference in brightness between the photos thus costs nothing: with a patch
            // mean of 100 and a block mean of 120, a patch value of 110 is compared as 130.
            for (int i = 0; i < kPatchBytes; i += 3) {
                target[i] = block[0] + d[i];
                target[i + 1] = block[1] + d[i + 1];
                target[i + 2] = block[2] + d[i + 2];
            }
            int32_t total = 0;
            for (int r = 0; r < kPatch; ++r) {
                const uint8_t* row = image->Row(top + v + r) + (left + u) * 3;
                const int32_t* t = target + r * kPatch * 3;
                for (int i = 0; i < kPatch * 3; ++i) total += std::abs(row[i] - t[i]);
            }
            sad[at] = total;
            // A perfect block, with a sum of 0, must not set the limit, since nothing lies below
            // 1.5 x 0. It still passes the limit that the other blocks set.
            if (total >= 1 && total < smallest) smallest = total;
        }
    }
    const int64_t limit = static_cast<int64_t>(1.5 * static_cast<double>(smallest));

    // Among the clear minima, the one nearest the prediction.
    int64_t bestDistance = positions, winner = -1;
    for (int64_t v = 0; v < nv; ++v) {
        for (int64_t u = 0; u < nu; ++u) {
            const int64_t at = v * nu + u;
            const int64_t s = sad[static_cast<size_t>(at)];
            if (!(s < limit) || spread[static_cast<size_t>(at)] < 64.0) continue;
            // A candidate must be strictly below each neighbour inside the window, so on a plateau
            // of equal sums neither cell counts as a minimum.
            if ((u > 0 && s >= sad[static_cast<size_t>(at - 1)]) ||
                (u + 1 < nu && s >= sad[static_cast<size_t>(at + 1)]) ||
                (v > 0 && s >= sad[static_cast<size_t>(at - nu)]) ||
                (v + 1 < nv && s >= sad[static_cast<size_t>(at + nu)])) {
                continue;
            }
            const int64_t distance =
                std::abs(left + u + 4 - point->x) + std::abs(top + v + 4 - point->y);
            // The strict comparison lets the first candidate in row order win a tie.
            if (distance < bestDistance) {
                bestDistance = distance;
                winner = at;
            }
        }
    }
    if (winner < 0) return -1.0;
    // Outside planar mode even the nearest minimum is refused when its difference is too large.
    if (!Planar() && sad[static_cast<size_t>(winner)] > kNoWinnerSad) return -1.0;
    // Turns the running index back into a position and then into a patch centre: with nu = 15,
    // winner 37 is column 7, row 2, so x = left + 11 and y = top + 6.
    point->x = left + winner % nu + 4;
    point->y = top + winner / nu + 4;
    return std::sqrt(var);
}

// On entry p holds the prediction in A, on success the match. The window is clipped to A; a corner
// of B too close to the border for a full patch gives -1.
double CFineAlign::SearchCorner(CImage& imageA, CImage& imageB, int64_t x, int64_t y,
                                const tagRECT& around, tagPOINT* p) const {
    uint8_t patch[kPatchBytes];
    if (!CopyPatch(&imageB, x, y, patch)) return -1.0;
    const tagRECT rectA = ImageRect(imageA.Header()->width, imageA.Header()->height);
    tagRECT window{};
    IntersectRect(&window, &around, &rectA);
    return MatchPatch(&imageA, patch, &window, p);
}

int64_t CFineAlign::AlignPair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB, int64_t level,
                              bool horizontal) {
    Pair pair = MakePair(colA, rowA, colB, rowB, horizontal);
    if (!pair.a || !pair.b) return kStitchUnobtainable;
    CLevelPair images(pair.a, pair.b, static_cast<int>(level));
    if (images.Code() != kStitchOk) return images.Code();
    const int64_t wA = images.First().Header()->width, hA = images.First().Header()->height;
    const int64_t s = LevelScale(static_cast<int>(level));

    // Entry 0 brings in the coarse offset in pixels of this level. It is copied because the same
    // list is refilled with results below. dx and dy agree with the overlap only when x2 and y2
    // are 0.
    const MatchPair coarse = pair.list->pairs[0];
    const int64_t dx = coarse.x1, dy = coarse.y1;
    ComputePairOverlap(pair, s * (coarse.x1 - coarse.x2), s * (coarse.y1 - coarse.y2));
    const tagRECT r = ToLevel(*pair.overlapInB, s);
    if ((horizontal ? RectWidth(r) : RectHeight(r)) < kThinOverlap) {
        DefaultPairsShift(pair.list, r, horizontal, dx, dy);
        *pair.fallback = 1;
        return kStitchOk;
    }

    const tagRECT region = Inset(r, 2, 2, 2, 2);
    tagPOINT corners[kMaxCorners];
    const int64_t n = DetectCorners(&images.Second(), region, corners);
    // Corners that are too few or degenerate cannot support a transform, so the coarse turn and
    // offset supply the pairs.
    if (n < 3 || IsDegenerateSample(static_cast<int>(n), corners)) {
        DefaultPairsCoarse(pair, region, wA, hA, dx, dy);
        return kStitchOk;
    }

    // The window of 2 x (4 + k) pixels lets the match move k pixels each way. Planar mode leaves
    // the coarse turn out of its prediction and searches 7; the other modes include it and search
    // 1.
    const int64_t k = Planar() ? 7 : 1;
    MatchList& list = *pair.list;
    list.count = 0;
    for (int64_t c = 0; c < n; ++c) {
        const int64_t x = corners[c].x, y = corners[c].y;
        tagPOINT p = Planar() ? tagPOINT{x + dx, y + dy}
                              : PredictCoarse(x, y, pair.coarseAngle, wA, hA, dx, dy);
        const double score = SearchCorner(images.First(), images.Second(), x, y,
                                          {p.x - 4 - k, p.y - 4 - k, p.x + k + 4, p.y + k + 4}, &p);
        if (Planar() && score <= kMinScore) continue;
        if (score >= 0.0) list.pairs[list.count++] = MatchPair{p.x, p.y, x, y};
    }
    FilterMatches(&list, wA, hA, horizontal);
    // Three matches are the least that count as a real result; below that the fallback flag marks
    // the pair as predicted.
    if (list.count > 2) {
        *pair.fallback = 0;
        // Without a finer level to refine on, this level's matches are all the evidence.
        if (level == m_pOpts->finestLevel) NoteMatchEvidence(pair, n);
    } else {
        DefaultPairsCoarse(pair, region, wA, hA, dx, dy);
    }
    return kStitchOk;
}

// Keeps only the matches that agree with one model. False when no model is found or fewer than
// three matches remain; the list may already be cut down then, so the caller has to replace it.
bool CFineAlign::RansacMatches(Pair& pair, int64_t level) {
    MatchList& list = *pair.list;
    const int n = static_cast<int>(list.count);
    const double s = static_cast<double>(LevelScale(static_cast<int>(level)));
    CMatchRansac ransac((pair.a->pyramid.width - 1) * 0.5 / s,
                        (pair.a->pyramid.height - 1) * 0.5 / s,
                        (pair.b->pyramid.width - 1) * 0.5 / s,
                        (pair.b->pyramid.height - 1) * 0.5 / s, m_pOpts->focal / s);
    // Each record points at two neighbouring entries, the A point and then the B point. The vector
    // gets its full size first, because growing it later would leave the pointers dangling.
    std::vector<tagPOINT> points(static_cast<size_t>(2 * n));
    std::vector<tagPOINT*> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        points[static_cast<size_t>(2 * i)] = {list.pairs[i].x1, list.pairs[i].y1};
        points[static_cast<size_t>(2 * i + 1)] = {list.pairs[i].x2, list.pairs[i].y2};
        records[static_cast<size_t>(i)] = &points[static_cast<size_t>(2 * i)];
    }
    ransac.SetData(n, 3, records.data());
    if (!ransac.RansacRun(16.0, 0.99, 500)) return false;
    int64_t kept = 0;
    for (int i = 0; i < n; ++i) {
        if (ransac.IsInlier(i)) list.pairs[kept++] = list.pairs[i];
    }
    list.count = kept;
    return kept > 2;
}

// Predicts each corner with the transform of the coarser level, searches around it, then filters
// by layout and by RANSAC. Survivors become the pair's matches; otherwise the model supplies
// default pairs. The images are released at the end of the inner block, before the overlap is
// updated.
int64_t CFineAlign::RefinePair(int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                               int64_t level, bool horizontal) {
    Pair pair = MakePair(colA, rowA, colB, rowB, horizontal);
    if (!pair.a || !pair.b) return kStitchUnobtainable;
    {
        CLevelPair images(pair.a, pair.b, static_cast<int>(level));
        if (images.Code() != kStitchOk) return images.Code();
        const int64_t wA = images.First().Header()->width, hA = images.First().Header()->height;
        const int64_t s = LevelScale(static_cast<int>(level));
        const tagRECT inner{2, 2, wA - 2, hA - 2};

        // The far edge of the overlap is the least reliable part of the previous estimate.
        tagRECT full = *pair.overlapInB;
        if (horizontal) {
            full.right -= (full.right - full.left) / 10;
        } else {
            full.bottom -= (full.bottom - full.top) / 10;
        }
        const tagRECT r = ToLevel(full, s);
        // Restarts the random sequence for each pair, so a pair's draws do not depend on the pairs
        // handled before it.
        EngineSrand(2008);
        // This early return and the one for too few corners skip UpdatePairOverlap, so the coarser
        // level's overlap stands and no photo is marked as a duplicate.
        if ((horizontal ? RectWidth(r) : RectHeight(r)) < kThinOverlap) {
            DefaultPairsModel(pair, r, level);
            return kStitchOk;
        }
        const tagRECT region = Inset(r, 4, 4, 3, 3);
        tagPOINT corners[kMaxCorners];
        const int64_t n = DetectCorners(&images.Second(), region, corners);
        if (n < 3) {
            DefaultPairsModel(pair, region, level);
            return kStitchOk;
        }

        // The window is one pixel longer to the right and bottom, so matches can move from -k to k
        // + 1.
        const int64_t k = Planar() ? 7 : 15;
        MatchList& list = *pair.list;
        list.count = 0;
        // The corners' searches are independent: run them in parallel, keep them in order.
        struct Found {
            tagPOINT p{};
            double score = -1.0;
        };
        std::vector<Found> found(static_cast<size_t>(n));
        // Each call writes only its own slot of found, and the shared list is filled afterwards on
        // one thread, so the order does not depend on the scheduling.
        ParallelFor(m_pOpts, n, [&](int64_t c) {
            const int64_t x = corners[c].x, y = corners[c].y;
            Found& f = found[static_cast<size_t>(c)];
            if (!PredictWithModel(pair, level, x, y, &f.p)) return;
            f.score =
                SearchCorner(images.First(), images.Second(), x, y,
                             {f.p.x - 4 - k, f.p.y - 4 - k, f.p.x + k + 5, f.p.y + k + 5}, &f.p);
        });
        for (int64_t c = 0; c < n; ++c) {
            const Found& f = found[static_cast<size_t>(c)];
            if (f.score > kMinScore && PtInRect(&inner, f.p.x, f.p.y)) {
                list.pairs[list.count++] = MatchPair{f.p.x, f.p.y, corners[c].x, corners[c].y};
            }
        }
        FilterMatches(&list, wA, hA, horizontal);
        const bool matched = list.count >= 3 && RansacMatches(pair, level);
        // Must run before DefaultPairsModel, which sets the count to 3; those pairs are not
        // matches.
        if (level == m_pOpts->finestLevel) NoteFinestMatches(pair, matched ? list.count : 0, n);
        if (matched) {
            *pair.fallback = 0;
            NoteMatchEvidence(pair, n);
        } else {
            DefaultPairsModel(pair, region, level);
            // Keep the default points inside the photo.
            for (int64_t i = 0; i < list.count; ++i) {
                if (horizontal) {
                    list.pairs[i].x1 = std::min(list.pairs[i].x1, wA - 4);
                } else {
                    list.pairs[i].y1 = std::min(list.pairs[i].y1, hA - 4);
                }
            }
        }
    }
    UpdatePairOverlap(pair, level);
    return kStitchOk;
}

// Averages the match offsets, scales them to full resolution and stores the new overlap. On the
// way it marks a photo that nearly repeats its neighbour, which DropDuplicate acts on later.
void CFineAlign::UpdatePairOverlap(Pair& pair, int64_t level) {
    const MatchList& list = *pair.list;
    if (list.count <= 0) return;
    int64_t sx = 0, sy = 0;
    for (int64_t i = 0; i < list.count; ++i) {
        sx += list.pairs[i].x1 - list.pairs[i].x2;
        sy += list.pairs[i].y1 - list.pairs[i].y2;
    }
    const int64_t s = LevelScale(static_cast<int>(level));
    // The mean is truncated before scaling: offsets 100, 101 and 104 at s = 4 give 305 / 3 = 101,
    // so dx = 404.
    const int64_t dx = s * (sx / list.count), dy = s * (sy / list.count);
    // A neighbour moved by less than a tenth of the photo nearly repeats it. Planar
    // stitches never drop a photo, so none is marked there either.
    const double share =
        pair.horizontal ? static_cast<double>(dx) / static_cast<double>(pair.a->pyramid.width)
                        : static_cast<double>(dy) / static_cast<double>(pair.a->pyramid.height);
    // A step of 80 in a photo 1000 wide is 0.08 and qualifies. For the closing pair of a ring it
    // is A that is marked, so the first photo stays.
    if (share < 0.1 && m_pOpts->grid.style != kStyleGrid && m_pOpts->grid.count >= 3 && !Planar() &&
        RegisteredReliably(pair, dx, dy, s)) {
        (pair.closesRing ? pair.a : pair.b)->usable = 0;
    }
    // Has to come last: RegisteredReliably compares the new step with the overlap still stored
    // from before.
    ComputePairOverlap(pair, dx, dy);
}

void CFineAlign::NoteMatchEvidence(Pair& pair, int64_t corners) const {
    // Chance matches of photos that do not overlap never explain most corners.
    const int64_t kept = pair.list->count;
    // Needs at least 8 matches and half of the corners: 12 of 20 pass, 9 of 20 do not. The flag is
    // only ever set here, so evidence from a coarser level survives.
    if (kept >= kEvidenceMatchCount && 2 * kept >= corners) *pair.evidence |= kEvidenceMatches;
}

// Acts only on 16 corners or more: 7 matches out of 16 refute the pair, while 7 out of 15 change
// nothing.
void CFineAlign::NoteFinestMatches(Pair& pair, int64_t kept, int64_t corners) const {
    // A textured overlap whose corners mostly find no partner at full detail does not show
    // what the coarse peak said: that peak was chance agreement of washed-out levels.
    if (corners >= 2 * kEvidenceMatchCount && 2 * kept < corners) {
        *pair.evidence &= static_cast<uint8_t>(~kEvidenceCoarsePeak);
        *pair.evidence |= kEvidenceRefuted;
    }
}

bool CFineAlign::RegisteredReliably(const Pair& pair, int64_t dx, int64_t dy, int64_t s) const {
    // A photo dropped on a fallback prediction, a bad coarse peak or a few chance matches
    // (an unrelated photo agrees with its neighbour somewhere) is a real photo lost.
    if (*pair.fallback != 0 || !(pair.coarseScore > 0.0)) return false;
    if ((*pair.evidence & kEvidenceMatches) == 0) return false;
    // The step must also agree with the one the coarser level found for the pair.
    const int64_t before = pair.horizontal ? pair.overlap->left - pair.overlapInB->left
                                           : pair.overlap->top - pair.overlapInB->top;
    const int64_t size = pair.horizontal ? pair.a->pyramid.width : pair.a->pyramid.height;
    // The tolerance is two level pixels or a twentieth of the photo, whichever is larger. With
    // size 1000 and s = 8 it is 50, so a step going from 80 to 140 is not trusted.
    return std::abs((pair.horizontal ? dx : dy) - before) <= std::max(2 * s, size / 20);
}

// Chains the offsets of two pairs across the photo that is leaving, stores the resulting overlap
// in pb and returns the offset in level pixels for RealignMergedPair.
tagPOINT CFineAlign::MergeOverlap(Pair& pb, const Pair& pa, const Pair& ab, int64_t level) const {
    // pb and pa start at the same photo and share its overlap fields, so both sums must be
    // finished before ComputePairOverlap overwrites them.
    const int64_t dx =
        (pa.overlap->left - pa.overlapInB->left) + (ab.overlap->left - ab.overlapInB->left);
    const int64_t dy =
        (pa.overlap->top - pa.overlapInB->top) + (ab.overlap->top - ab.overlapInB->top);
    ComputePairOverlap(pb, dx, dy);
    const int64_t s = LevelScale(static_cast<int>(level));
    return tagPOINT{dx / s, dy / s};
}

// Takes a marked photo out of the layout once both of its neighbours are known. Answers 1 when A
// went, 0 when A stays, or the code of a failed realignment, which the caller recognises by its
// negative value.
int64_t CFineAlign::DropDuplicate(int64_t i, int64_t level) {
    ElementGrid& g = m_pOpts->grid;
    if (Planar() || g.style == kStyleGrid || g.count == 2) return 0;
    const bool column = g.style == kStyleColumn, ring = g.style == kStyleRing;
    int64_t& along = column ? g.rows : g.cols;
    const int64_t j = ring ? (i + 1) % along : i + 1;
    CStitchElement* a = Along(i);
    CStitchElement* b = Along(j);
    if (!a || !b || (a->usable && b->usable)) return 0;
    const auto pairAt = [&](int64_t from, int64_t to) {
        return column ? MakePair(0, from, 0, to, false) : MakePair(from, 0, to, 0, true);
    };

    if (a->usable) {
        // B goes when its own pair with its successor is refined, unless it ends the layout.
        if (j != along - 1) return 0;
        // Built before the layout shrinks, while B's index still lies inside it. Rows and columns
        // need no more than the shorter layout, as nothing follows B.
        Pair closing = pairAt(i, 0), ab = pairAt(i, j), closingOfB = pairAt(j, 0);
        --along;
        --g.count;
        if (!ring) return 0;
        // The ring now closes from A: A -> B -> first photo, realigned as one pair.
        const tagPOINT offset = MergeOverlap(closing, ab, closingOfB, level);
        const int64_t code = RealignMergedPair(closing, level, offset.x, offset.y);
        return code == kStitchOk ? 0 : code;
    }

    if (i == 0) {
        a->usable = 1;  // the first photo has no predecessor to merge with
        return 0;
    }
    // B was judged against A, which is leaving. The realignment below judges it again against A's
    // predecessor and may mark it anew.
    b->usable = 1;
    const int64_t p = i - 1;
    Pair merged = pairAt(p, j);
    const tagPOINT offset = MergeOverlap(merged, pairAt(p, i), pairAt(i, j), level);
    const bool closing = ring && j == 0;
    if (!closing) {
        // The records after A move down one place; A's goes just outside the layout.
        CStitchElement* base = g.elements;
        // Repeated swaps carry A to the last slot and keep the others in order; lowering the count
        // then leaves it out.
        for (int64_t k = i; k + 1 < g.count; ++k) SwapRecords(&base[k], &base[k + 1]);
    }
    --along;
    --g.count;
    // Built afresh because B now sits in slot i. The predecessor's record did not move, so the
    // overlap that MergeOverlap stored in it is still there.
    Pair realign = pairAt(p, closing ? 0 : i);
    const int64_t code = RealignMergedPair(realign, level, offset.x, offset.y);
    return code == kStitchOk ? 1 : code;
}

// Matches a pair that has no transform of its own, starting from a plain offset in level pixels.
// MergeOverlap must have filled the pair's overlap first, since the search region comes from it.
int64_t CFineAlign::RealignMergedPair(Pair& pair, int64_t level, int64_t dx, int64_t dy) {
    if (!pair.a || !pair.b) return kStitchUnobtainable;
    {
        CLevelPair images(pair.a, pair.b, static_cast<int>(level));
        if (images.Code() != kStitchOk) return images.Code();
        const int64_t wA = images.First().Header()->width, hA = images.First().Header()->height;
        const int64_t s = LevelScale(static_cast<int>(level));
        const tagRECT r = ToLevel(*pair.overlapInB, s);
        const bool horizontal = pair.horizontal;
        MatchList& list = *pair.list;
        *pair.fallback = 1;
        if ((horizontal ? RectWidth(r) : RectHeight(r)) < kThinOverlap) {
            DefaultPairsShift(&list, r, horizontal, dx, dy);
        } else {
            const tagRECT region = Inset(r, 4, 4, 3, 3);
            tagPOINT corners[kMaxCorners];
            const int64_t n = DetectCorners(&images.Second(), region, corners);
            if (n < 3 || IsDegenerateSample(static_cast<int>(n), corners)) {
                DefaultPairsShift(&list, region, horizontal, dx, dy);
            } else {
                list.count = 0;
                for (int64_t c = 0; c < n; ++c) {
                    const int64_t x = corners[c].x, y = corners[c].y;
                    tagPOINT p{x + dx, y + dy};
                    // A window of 22 pixels lets the match move 7 pixels each way.
                    if (SearchCorner(images.First(), images.Second(), x, y,
                                     {p.x - 11, p.y - 11, p.x + 11, p.y + 11}, &p) >= 0.0) {
                        list.pairs[list.count++] = MatchPair{p.x, p.y, x, y};
                    }
                }
                FilterMatches(&list, wA, hA, horizontal);
                if (list.count <= 2) {
                    DefaultPairsShift(&list, region, horizontal, dx, dy);
                } else {
                    *pair.fallback = 0;
                }
            }
        }
    }
    UpdatePairOverlap(pair, level);
    return kStitchOk;
}

bool CFineAlign::AutoMatchRadius(double viewScale, int64_t* radius) {
    if (!radius || !(viewScale > 0.0) || !std::isfinite(viewScale)) return false;
    *radius = static_cast<int64_t>(std::min(32.0 / viewScale, 100.0));
    return true;
}

// Moves a hand-placed point dst in A to the best match for src in B, at level 0. When nothing
// matches well enough, dst keeps its value and the call still answers kStitchOk.
int64_t CFineAlign::AutoMatch(int64_t col, int64_t row, bool horizontal, int64_t radius,
                              const tagPOINT* src, tagPOINT* dst) {
    if (!src || !dst || radius < 0) return kStitchInvalid;
    const ElementGrid& g = m_pOpts->grid;
    if (g.cols <= 0) return kStitchUnobtainable;
    // The last column wraps to column 0; the test above keeps the remainder from dividing by zero.
    const int64_t colB = horizontal ? (col + 1) % g.cols : col;
    const int64_t rowB = horizontal ? row : row + 1;
    Pair pair = MakePair(col, row, colB, rowB, horizontal);
    if (!pair.a || !pair.b) return kStitchUnobtainable;
    CLevelPair images(pair.a, pair.b, 0);
    if (images.Code() != kStitchOk) return images.Code();
    const int64_t wA = images.First().Header()->width, hA = images.First().Header()->height;
    const int64_t wB = images.Second().Header()->width, hB = images.Second().Header()->height;
    const tagRECT rectA = ImageRect(wA, hA);
    if (!PtInRect(&rectA, dst->x, dst->y) || src->x < 0 || src->y < 0 || src->x >= wB ||
        src->y >= hB) {
        return kStitchInvalid;
    }
    // A smaller photo cannot hold a patch, and std::clamp below needs 4 <= size - 4.
    if (wB < kPatch || hB < kPatch) return kStitchOk;
    // Beyond the photo's size a wider search changes nothing.
    radius = std::min(radius, wA + hA);
    uint8_t patch[kPatchBytes];
    CopyPatch(&images.Second(), std::clamp<int64_t>(src->x, 4, wB - 4),
              std::clamp<int64_t>(src->y, 4, hB - 4), patch);
    const tagRECT around{dst->x - 4 - radius, dst->y - 4 - radius, dst->x + radius + 5,
                         dst->y + radius + 5};
    tagRECT window{};
    IntersectRect(&window, &around, &rectA);
    tagPOINT found = *dst;
    // The search works on a copy, so a match whose score is not above the minimum cannot disturb
    // dst.
    if (MatchPatch(&images.First(), patch, &window, &found) > kMinScore) *dst = found;
    return kStitchOk;
}

}  // namespace stitch

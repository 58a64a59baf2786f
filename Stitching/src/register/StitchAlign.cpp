/*
 * Takes photos laid out in an element grid from rough neighbour offsets to a finished alignment,
 * and composes them too when the options ask for it. The coarse pass measures one offset per
 * neighbour pair at the coarsest level and stores it, with score and evidence bits, in the left or
 * upper element; the later steps work on the same grid through m_pOptions. The fine levels then
 * run from coarse to fine, followed by the evidence check and the colour correction. A code other
 * than kStitchOk ends the run and goes back to the caller.
 */
#include "StitchAlign.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "CoarseAlign.h"
#include "ColorCorrection.h"
#include "EngineState.h"
#include "FineAlign.h"
#include "FocalEstimate.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "PairTransform.h"
#include "StageMark.h"
#include "StitchBlend.h"
#include "StitchOptions.h"
#include "StitchOrder.h"

namespace stitch {

namespace {

// Returns a reference into the element, so doubling or repairing an offset through it changes the
// stored match in place. A link belongs to its left or upper photo; the lower or right one holds
// no copy.
MatchPair& Offset(CStitchElement* e, bool right) {
    return right ? e->matchRight.pairs[0] : e->matchDown.pairs[0];
}

// Two level bitmaps that agree unshifted to under two levels a channel on average.
constexpr double kRepeatDifference = 96.0;
// How much lower the difference search's own offset must score to overrule the correlation.
constexpr double kDifferenceMargin = 1.25;

// The arrangement's difference score (lower is better) of b against a at one offset.
double DifferenceAt(const BgrView& a, const BgrView& b, int64_t dx, int64_t dy) {
    // The window's right and bottom are exclusive, so a window one wide and one high leaves (dx,
    // dy) as the single candidate.
    return FindBestOffset(a, b, tagRECT{dx, dy, dx + 1, dy + 1}).score;
}

}  // namespace

int64_t CStitchAlign::Run(const CProgress& progress) {
    if (progress.ReportAbsolute(0)) return kStitchCancelled;
    const int64_t k = m_pOptions->coarsestLevel, f = m_pOptions->finestLevel;
    bool startFiner = false;
    MarkStage(m_pOptions, "coarse", true);
    const int64_t coarse = CoarseAlignAll(k, &startFiner, progress);
    MarkStage(m_pOptions, "coarse", false);
    if (coarse != kStitchOk) return coarse;
    // Must agree with CoarseAlignAll, which has doubled the stored offsets exactly when it leaves
    // startFiner true. Starting at any other level would read them at the wrong scale.
    const int64_t s = startFiner ? std::max(k - 1, f) : k;

    CFineAlign fine(m_pOptions);
    CFocalEstimate focal(m_pOptions);
    CPairTransform pairs(m_pOptions);
    // The levels share 20..80, each three times the share of the coarser one before it.
    float total = 0.0f, weight = 1.0f;
    // With three levels the weights are 1, 3 and 9, total is 13 and unit about 4.6, so the levels
    // end near 24.6, 38.5 and 80.
    for (int64_t j = 0; j <= s - f; ++j, weight *= 3.0f) total += weight;
    const float unit = 60.0f / total;
    float pos = 20.0f;
    weight = 1.0f;
    for (int64_t j = 0, level = s; level >= f; ++j, --level, weight *= 3.0f) {
        const float next = pos + weight * unit;
        static const char* const kFineStages[] = {"fine 0", "fine 1", "fine 2", "fine 3",
                                                  "fine 4", "fine 5", "fine 6", "fine 7+"};
        // Level 7 and all coarser ones share the last name, which keeps the index inside the
        // table. The closing mark comes before the code is tested, so a failing stage is closed as
        // well.
        MarkStage(m_pOptions, kFineStages[std::min<int64_t>(level, 7)], true);
        int64_t code = fine.AlignLevel(level, j == 0, static_cast<int64_t>(pos),
                                       static_cast<int64_t>(next), progress);
        MarkStage(m_pOptions, kFineStages[std::min<int64_t>(level, 7)], false);
        if (code != kStitchOk) return code;
        // The result's mode replaces the option, so a finer level estimates again only while the
        // mode is still kFocalEstimated. This comes before the pair transforms so that the options
        // already hold this level's focal length when those run.
        if (m_pOptions->focalMode == kFocalEstimated) {
            FocalResult result;
            MarkStage(m_pOptions, "focal", true);
            code = focal.Estimate(level, &result);
            MarkStage(m_pOptions, "focal", false);
            if (code != kStitchOk) return code;
            m_pOptions->focalMode = result.focalMode;
            m_pOptions->focal = result.focal;
            m_pOptions->focalSet = true;
        }
        MarkStage(m_pOptions, "rotations", true);
        code = pairs.Estimate(level);
        MarkStage(m_pOptions, "rotations", false);
        if (code != kStitchOk) return code;
        pos = next;
    }
    // Waits for the fine levels, since the coarse pass by itself can set no evidence bit but
    // kEvidenceCoarsePeak.
    if (const int64_t code = CheckOverlapEvidence(); code != kStitchOk) return code;

    CColorCorrection colour(m_pOptions);
    MarkStage(m_pOptions, "colour", true);
    // Works one level coarser than the finest, or at the coarsest when there is no level between:
    // f = 0 and k = 3 give level 1, f = k gives k.
    const int64_t coloured = colour.Run(std::min(f + 1, k), 0, progress.Span(80, 100));
    MarkStage(m_pOptions, "colour", false);
    if (coloured != kStitchOk) return coloured;
    if (progress.ReportAbsolute(100)) return kStitchCancelled;
    if (m_pOptions->composeInAlign != 1) return kStitchOk;

    ProgressRun composeRun;
    if (const int64_t code = CStitchBlend(m_pOptions, f).Run(false, composeRun.Root());
        code != kStitchOk) {
        return code;
    }
    // Once composing has succeeded the levels between are released, while the coarsest and the
    // finest stay. With k = 3, f = 0 and s = 3 this frees levels 2 and 1.
    for (int64_t level = s; level > f; --level) {
        if (level != k) ReleaseLevelInAll(&m_pOptions->grid, static_cast<int>(level));
    }
    return kStitchOk;
}

// Fills the offsets of all neighbour pairs at one level. The caller must pass *startFiner as
// false, because the pairs only ever raise it.
int64_t CStitchAlign::CoarseAlignAll(int64_t level, bool* startFiner, const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    CImage first, second;
    // Pairs are counted at every position, empty cells included.
    const int64_t total = std::max<int64_t>(NeighbourPairCount(g), 1);
    int64_t p = 0;
    // Aligns the photos of two cells and stores the result in the first one. An empty cell counts
    // as success but still advances p, so progress keeps in step with total. The two images are
    // reused from pair to pair, so each path after an attach detaches both.
    const auto alignPair = [&](int64_t c0, int64_t r0, int64_t c1, int64_t r1,
                               bool horizontal) -> int64_t {
        if (progress.ReportAbsolute(p * 20 / total)) return kStitchCancelled;
        ++p;
        CStitchElement* a = GetElement(&g, c0, r0);
        CStitchElement* b = GetElement(&g, c1, r1);
        if (!a || !b) return kStitchOk;
        if (first.Attach(a->pyramid.GetLevel(static_cast<int>(level))) != kImageOk ||
            second.Attach(b->pyramid.GetLevel(static_cast<int>(level))) != kImageOk) {
            first.Detach();
            second.Detach();
            return kStitchUnobtainable;
        }
        const int64_t code = CoarseAlignPair(&first, &second, horizontal, a, startFiner);
        first.Detach();
        second.Detach();
        if (code == kStitchNoOverlap) {
            // The distance from the start of the element array is the photo's index, the same
            // numbering CheckOverlapEvidence reports.
            m_pOptions->failedPhoto[0] = a - g.elements;
            m_pOptions->failedPhoto[1] = b - g.elements;
        }
        return code;
    };
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c + 1 < g.cols; ++c) {
            if (const int64_t code = alignPair(c, r, c + 1, r, true); code != kStitchOk)
                return code;
        }
    }
    for (int64_t c = 0; c < g.cols; ++c) {
        for (int64_t r = 0; r + 1 < g.rows; ++r) {
            if (const int64_t code = alignPair(c, r, c, r + 1, false); code != kStitchOk)
                return code;
        }
    }
    // The link that closes the ring is kept as the right-hand match of the last column, which the
    // row loop above leaves out.
    if (g.style == kStyleRing) {
        if (const int64_t code = alignPair(g.cols - 1, 0, 0, 0, true); code != kStitchOk)
            return code;
    }
    // Needs the offsets and scores of all pairs, and must come before the doubling below because
    // its tolerance is in pixels of this level.
    if (g.style == kStyleGrid) RepairGridLoops();

    if (*startFiner) {
        // With a single level there is nothing finer to start at, so the flag is withdrawn and the
        // offsets keep their scale.
        if (m_pOptions->coarsestLevel == m_pOptions->finestLevel) {
            *startFiner = false;
            return kStitchOk;
        }
        // The fine passes start one level finer, where every offset is twice as long.
        const auto twice = [](MatchPair& m) {
            m.x1 *= 2;
            m.y1 *= 2;
        };
        for (int64_t r = 0; r < g.rows; ++r) {
            for (int64_t c = 0; c < g.cols; ++c) {
                CStitchElement* e = GetElement(&g, c, r);
                if (!e) continue;
                if (c + 1 < g.cols) twice(Offset(e, true));
                if (r + 1 < g.rows) twice(Offset(e, false));
            }
        }
        // The loop above skips the last column's right-hand match, so the closing link is doubled
        // here, and just once.
        if (g.style == kStyleRing) {
            if (CStitchElement* last = GetElement(&g, g.cols - 1, 0)) twice(Offset(last, true));
        }
    }
    if (progress.ReportAbsolute(20)) return kStitchCancelled;
    return kStitchOk;
}

// Finds the offset of second against first and records it in element, the left or upper photo.
// When it returns early, element is left unchanged.
int64_t CStitchAlign::CoarseAlignPair(CImage* first, CImage* second, bool horizontal,
                                      CStitchElement* element, bool* startFiner) {
    const int64_t w = first->Width(), h = first->Height();
    tagRECT window;
    if (horizontal) {
        // The search runs along the join from no shift to almost the full size, and a tenth of the
        // other side, at least 10 pixels, across it. For w = 200 and h = 150 the larger of 180 and
        // 192 gives dx 0..192, with dy -15..15. Up to 80 pixels the nine tenths are the larger.
        const int64_t side = std::max<int64_t>(h / 10, 10);
        window = tagRECT{0, -side, std::max(9 * w / 10, w - 8), side};
    } else {
        const int64_t side = std::max<int64_t>(w / 10, 10);
        window = tagRECT{-side, 0, side, std::max(9 * h / 10, h - 8)};
    }
    int64_t dx = 0, dy = 0;
    double angle = 0.0, score = 0.0;
    {
        CCoarseAlign align(first, second);
        align.UseThreadsOf(m_pOptions);
        if (const int64_t code = align.Align(&dx, &dy, &angle, window, &score); code != kStitchOk) {
            return code;
        }
    }
    CImageLock lockA(*first), lockB(*second);
    // The checks in this block read 24-bit pixels. When a lock fails or the depth differs they are
    // skipped and the correlation's offset stands.
    if (lockA.Ok() && lockB.Ok() && first->BitCount() == 24 && second->BitCount() == 24) {
        const BgrView a{first->Bits(), first->Stride(), w, h};
        const BgrView b{second->Bits(), second->Stride(), second->Width(), second->Height()};
        // The same photo twice agrees unshifted, although a shift of two pixels shows its
        // texture; laid side by side it would make a collage of one view.
        const double same = DifferenceAt(a, b, 0, 0);
        // The second test keeps plain photos out, since they agree at any shift. With same = 10,
        // the photo against itself two pixels over must score above 136 before the pair counts as
        // a repeat.
        if (same < kRepeatDifference && DifferenceAt(a, a, 2, 0) > 4.0 * same + kRepeatDifference) {
            return kStitchNoOverlap;
        }
        // Written as a negation so that a score that is not a number is rechecked too.
        if (!(score > 0.0)) {
            // Edges that disagree at every offset (one-sided edges, a texture washed out at
            // this level) make the correlation a poor judge; the arrangement's difference
            // search overrules it where it clearly prefers another offset.
            const MATCH_DATA best = FindBestOffset(
                a, b, tagRECT{window.left, window.top, window.right + 1, window.bottom + 1});
            // A best score of 100 overrules an offset that scores 130 but not one that scores 120,
            // because 125 must be the lower value. Only offset and angle change; score stays the
            // correlation's and is what gets stored below.
            if (best.score < kSequenceThreshold &&
                best.score * kDifferenceMargin < DifferenceAt(a, b, dx, dy)) {
                dx = best.dx;
                dy = best.dy;
                angle = 0.0;
            }
        }
    }
    // Side 0 is the right-hand link and 1 the downward one, the numbering that Link::side and the
    // loop repair rely on. The evidence is assigned, not added, so bits from an earlier run are
    // dropped.
    const int side = horizontal ? 0 : 1;
    element->pairEvidence[side] = score >= kClearCoarseScore ? kEvidenceCoarsePeak : 0;
    MatchList& list = horizontal ? element->matchRight : element->matchDown;
    list.count = 1;
    list.pairs[0] = MatchPair{dx, dy, 0, 0};
    element->coarseAngle[side] = angle;
    element->coarseScore[side] = score;
    // An overlap under 14 pixels, such as w = 200 with dx = 190, is too narrow for this level. One
    // such pair moves the whole grid to the finer start.
    if ((horizontal ? w - dx : h - dy) < 14) *startFiner = true;
    return kStitchOk;
}

// Gathers the links between photos that are present, counts the evidenced links of each photo,
// judges the links without evidence, and for a grid checks that evidenced links alone connect the
// photos. The first link to fail is named in failedPhoto.
int64_t CStitchAlign::CheckOverlapEvidence() {
    ElementGrid& g = m_pOptions->grid;
    struct Link {
        CStitchElement* a;
        CStitchElement* b;
        int side;
    };
    std::vector<Link> links;
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            CStitchElement* e = GetElement(&g, c, r);
            if (!e) continue;
            CStitchElement* right = c + 1 < g.cols ? GetElement(&g, c + 1, r) : nullptr;
            CStitchElement* down = r + 1 < g.rows ? GetElement(&g, c, r + 1) : nullptr;
            if (right) links.push_back({e, right, 0});
            if (down) links.push_back({e, down, 1});
        }
    }
    // With two columns the closing link would join the same two photos as the ordinary one and
    // count them twice.
    if (g.style == kStyleRing && g.cols > 2) {
        CStitchElement* last = GetElement(&g, g.cols - 1, 0);
        CStitchElement* first = GetElement(&g, 0, 0);
        if (last && first) links.push_back({last, first, 0});
    }
    std::vector<int64_t> registered(static_cast<size_t>(m_pOptions->elementCapacity), 0);
    const auto index = [&](const CStitchElement* e) { return static_cast<size_t>(e - g.elements); };
    const auto shown = [](const Link& l) {
        return (l.a->pairEvidence[l.side] & kEvidenceOfOverlap) != 0;
    };
    for (const Link& l : links) {
        if (!shown(l)) continue;
        ++registered[index(l.a)];
        ++registered[index(l.b)];
    }
    // A pair without evidence keeps its fallback only between photos that registered with
    // other neighbours (a weakly textured overlap such as sky); otherwise the photos do not
    // belong together. A chain needs every link: one whose textured overlap refuted it would
    // lay the rest of the chain far off. A grid places such photos through their other links.
    for (const Link& l : links) {
        if (shown(l)) continue;
        const bool refuted = (l.a->pairEvidence[l.side] & kEvidenceRefuted) != 0;
        // In a row, the end photo has one link, so a link without evidence there always fails. In
        // a ring of four, one unrefuted link may lack evidence, since both its photos register on
        // their other side.
        if (registered[index(l.a)] > 0 && registered[index(l.b)] > 0 &&
            (!refuted || g.style == kStyleGrid)) {
            continue;
        }
        m_pOptions->failedPhoto[0] = static_cast<int64_t>(index(l.a));
        m_pOptions->failedPhoto[1] = static_cast<int64_t>(index(l.b));
        return kStitchNoOverlap;
    }
    if (g.style != kStyleGrid) return kStitchOk;
    // The fallback places a grid's photo through its other links, so those links must hold
    // the whole grid together: two blocks that only fallbacks join (a row of photos laid out
    // as a grid) would be a collage.
    std::vector<size_t> parent(registered.size());
    // Disjoint sets: each photo starts as its own root, and root() shortens the chains it follows.
    // Photos joined by evidenced links end under one root.
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto root = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const Link& l : links) {
        if (shown(l)) parent[root(index(l.a))] = root(index(l.b));
    }
    // In a 2 x 2 grid where only the two horizontal links have evidence, each photo passes the
    // count above, yet the rows keep separate roots and the left column's link is reported.
    for (const Link& l : links) {
        if (root(index(l.a)) == root(index(l.b))) continue;
        m_pOptions->failedPhoto[0] = static_cast<int64_t>(index(l.a));
        m_pOptions->failedPhoto[1] = static_cast<int64_t>(index(l.b));
        return kStitchNoOverlap;
    }
    return kStitchOk;
}

// Makes the two ways round each block of four photos agree. Cells run left to right and then down,
// so a corrected trDown is the next cell's tlDown, and a corrected blRight the tlRight of the cell
// below. Scores are not altered by a repair.
void CStitchAlign::RepairGridLoops() {
    ElementGrid& g = m_pOptions->grid;
    for (int64_t r = 1; r < g.rows; ++r) {
        for (int64_t c = 1; c < g.cols; ++c) {
            CStitchElement* tl = GetElement(&g, c - 1, r - 1);
            CStitchElement* tr = GetElement(&g, c, r - 1);
            CStitchElement* bl = GetElement(&g, c - 1, r);
            // The loop closes only through a photo in the lower-right cell.
            if (!tl || !tr || !bl || !GetElement(&g, c, r)) continue;
            MatchPair& tlRight = Offset(tl, true);
            MatchPair& tlDown = Offset(tl, false);
            MatchPair& trDown = Offset(tr, false);
            MatchPair& blRight = Offset(bl, true);
            // P goes down and then right, Q right and then down; both give the position of the
            // lower-right photo relative to the upper-left one.
            const int32_t px = static_cast<int32_t>(tlDown.x1 + blRight.x1);
            const int32_t py = static_cast<int32_t>(tlDown.y1 + blRight.y1);
            const int32_t qx = static_cast<int32_t>(tlRight.x1 + trDown.x1);
            const int32_t qy = static_cast<int32_t>(tlRight.y1 + trDown.y1);
            if (std::abs(qx - px) <= 4 && std::abs(qy - py) <= 4) continue;
            const double scoreQ = tl->coarseScore[0] + tr->coarseScore[1];
            const double scoreP = tl->coarseScore[1] + bl->coarseScore[0];
            // The way with the higher score sum is trusted, P on a tie, and the weaker link of the
            // other way is recomputed to close the loop. With P = (90, 102), tlRight = (90, 0) and
            // trDown = (0, 70) the weaker link, trDown becomes (0, 102).
            if (scoreQ <= scoreP) {
                if (tr->coarseScore[1] <= tl->coarseScore[0]) {
                    trDown.x1 = px - static_cast<int32_t>(tlRight.x1);
                    trDown.y1 = py - static_cast<int32_t>(tlRight.y1);
                } else {
                    tlRight.x1 = px - static_cast<int32_t>(trDown.x1);
                    tlRight.y1 = py - static_cast<int32_t>(trDown.y1);
                }
            } else {
                if (bl->coarseScore[0] <= tl->coarseScore[1]) {
                    blRight.x1 = qx - static_cast<int32_t>(tlDown.x1);
                    blRight.y1 = qy - static_cast<int32_t>(tlDown.y1);
                } else {
                    tlDown.x1 = qx - static_cast<int32_t>(blRight.x1);
                    tlDown.y1 = qy - static_cast<int32_t>(blRight.y1);
                }
            }
        }
    }
}

}  // namespace stitch

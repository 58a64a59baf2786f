#include "CropRect.h"

#include <algorithm>
#include <vector>

#include "Mask.h"
#include "Rect.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

// The mask seen as lines (rows, or columns when transposed) of positions across them.
class MaskLines {
  public:
    MaskLines(const CMask& mask, bool transposed) : m_mask(mask), m_bTransposed(transposed) {}

    int64_t Lines() const { return m_bTransposed ? m_mask.Width() : m_mask.Height(); }
    int64_t Positions() const { return m_bTransposed ? m_mask.Height() : m_mask.Width(); }
    bool Bit(int64_t line, int64_t pos) const {
        return m_bTransposed ? m_mask.GetBit(pos, line) : m_mask.GetBit(line, pos);
    }

    int64_t Count(int64_t line) const {
        int64_t n = 0;
        for (int64_t p = 0; p < Positions(); ++p) n += Bit(line, p) ? 1 : 0;
        return n;
    }
    // No set bit after a run of set bits has ended.
    bool SingleRun(int64_t line) const {
        bool inRun = false, ended = false;
        for (int64_t p = 0; p < Positions(); ++p) {
            const bool b = Bit(line, p);
            if (b && ended) return false;
            if (b) inRun = true;
            if (!b && inRun) ended = true;
        }
        return true;
    }
    // Every position in [from, to) set; a line outside the mask is never full.
    bool Full(int64_t line, int64_t from, int64_t to) const {
        if (line < 0 || line >= Lines()) return false;
        for (int64_t p = from; p < to; ++p) {
            if (!Bit(line, p)) return false;
        }
        return true;
    }
    // Line `pos` of the other direction, full over lines [from, to).
    bool FullAcross(int64_t pos, int64_t from, int64_t to) const {
        for (int64_t line = from; line < to; ++line) {
            if (!Bit(line, pos)) return false;
        }
        return true;
    }

  private:
    const CMask& m_mask;
    bool m_bTransposed;
};

// The near and far edge (exclusive) of the lines that hold one clean run with 99 % of the
// pixels of the reference lines at 1/5 and 4/5.
void FindRunEdges(const MaskLines& lines, int64_t* nearEdge, int64_t* farEdge) {
    const int64_t n = lines.Lines();
    const int64_t n5 = n / 5, n45 = (4 * n) / 5;
    const int64_t nearThreshold = (99 * lines.Count(n5)) / 100;
    *nearEdge = n5;
    for (int64_t i = 0; i < n5; ++i) {
        if (lines.SingleRun(i) && lines.Count(i) >= nearThreshold) {
            *nearEdge = i;
            break;
        }
    }
    const int64_t farThreshold = (99 * lines.Count(n45)) / 100;
    *farEdge = n45 + 1;
    for (int64_t i = n - 1; i > n45; --i) {
        if (lines.SingleRun(i) && lines.Count(i) >= farThreshold) {
            *farEdge = i + 1;
            break;
        }
    }
}

// The near and far edge (exclusive) of the positions whose cross lines are full over the
// lines [from, to), searched within the outer fifths.
void FindFullCrossEdges(const MaskLines& lines, int64_t from, int64_t to, int64_t* nearEdge,
                        int64_t* farEdge) {
    const int64_t q = lines.Positions();
    const int64_t q5 = q / 5, q45 = (4 * q) / 5;
    *nearEdge = q5;
    for (int64_t p = 0; p < q5; ++p) {
        if (lines.FullAcross(p, from, to)) {
            *nearEdge = p;
            break;
        }
    }
    *farEdge = q45 + 1;
    for (int64_t p = q - 1; p > q45; --p) {
        if (lines.FullAcross(p, from, to)) {
            *farEdge = p + 1;
            break;
        }
    }
}

// Moves the near edge onto the first line of the block of full lines that holds it, or onto
// the first full line after it.
int64_t RefineNearEdge(const MaskLines& lines, int64_t edge, int64_t from, int64_t to) {
    if (lines.Full(edge, from, to)) {
        while (edge > 0 && lines.Full(edge - 1, from, to)) --edge;
        return edge;
    }
    for (int64_t i = edge + 1; i < lines.Lines(); ++i) {
        if (lines.Full(i, from, to)) return i;
    }
    return edge;
}

// Moves the far edge (exclusive) past the block of full lines that starts at it, or back onto
// the last full line before it.
int64_t RefineFarEdge(const MaskLines& lines, int64_t edge, int64_t from, int64_t to) {
    if (lines.Full(edge, from, to)) {
        while (edge < lines.Lines() && lines.Full(edge, from, to)) ++edge;
        return edge;
    }
    for (int64_t i = edge - 1; i >= 0; --i) {
        if (lines.Full(i, from, to)) return i + 1;
    }
    return edge;
}

}  // namespace

tagRECT ComputeCropRect(const CMask* mask, int32_t style) {
    if (!mask || !mask->Bits() || style < kStyleRow || style > kStyleGrid) return {0, 0, 0, 0};
    const int64_t w = mask->Width(), h = mask->Height();
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};

    if (style == kStyleRing) {
        // Only the top and bottom are cut: the canvas is one circumference wide.
        const MaskLines rows(*mask, false);
        const int64_t h5 = h / 5, h45 = (4 * h) / 5;
        tagRECT r{0, h5, w, h45 + 1};
        for (int64_t y = 0; y < h5; ++y) {
            if (rows.Full(y, 0, w)) {
                r.top = y;
                break;
            }
        }
        for (int64_t y = h - 1; y > h45; --y) {
            if (rows.Full(y, 0, w)) {
                r.bottom = y + 1;
                break;
            }
        }
        return r;
    }

    // Rows and grids are cut first at the top and bottom, columns first at the left and
    // right: the lines are rows, or columns for the vertical column.
    const MaskLines lines(*mask, style == kStyleColumn);
    int64_t nearLine = 0, farLine = 0, nearPos = 0, farPos = 0;
    FindRunEdges(lines, &nearLine, &farLine);
    FindFullCrossEdges(lines, nearLine, farLine, &nearPos, &farPos);
    if (nearPos < farPos) {
        nearLine = RefineNearEdge(lines, nearLine, nearPos, farPos);
        farLine = RefineFarEdge(lines, farLine, nearPos, farPos);
    }
    if (nearLine >= farLine || nearPos >= farPos) {
        // Nothing clean is left: offer the whole canvas rather than an empty crop.
        return {0, 0, w, h};
    }
    if (style == kStyleColumn) return {nearLine, nearPos, farLine, farPos};
    return {nearPos, nearLine, farPos, farLine};
}

namespace {

// Bits [from, to) of a mask row all set, a byte at a time where the range allows.
bool RowCovered(const CMask& mask, int64_t y, int64_t from, int64_t to) {
    const uint8_t* row = mask.Row(y);
    int64_t x = from;
    for (; x < to && (x & 7) != 0; ++x) {
        if (!mask.GetBit(y, x)) return false;
    }
    for (; x + 8 <= to; x += 8) {
        if (row[x >> 3] != 0xFF) return false;
    }
    for (; x < to; ++x) {
        if (!mask.GetBit(y, x)) return false;
    }
    return true;
}

// The rectangle clipped to the mask.
tagRECT InsideMask(const CMask& mask, const tagRECT& r) {
    return {std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0),
            std::min(r.right, mask.Width()), std::min(r.bottom, mask.Height())};
}

}  // namespace

bool RectCovered(const CMask& mask, const tagRECT& rect) {
    if (IsRectEmpty(&rect)) return true;
    const tagRECT r = InsideMask(mask, rect);
    // Part of the rectangle outside the mask is not covered.
    if (!EqualRect(&r, &rect)) return false;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        if (!RowCovered(mask, y, r.left, r.right)) return false;
    }
    return true;
}

tagRECT LargestCoveredRect(const CMask& mask, const tagRECT& within) {
    const tagRECT r = InsideMask(mask, within);
    tagRECT best{0, 0, 0, 0};
    if (IsRectEmpty(&r)) return best;
    const int64_t w = r.right - r.left;
    // Per column, the covered run that ends on the current row; a stack of rising runs
    // gives the widest rectangle of each height.
    std::vector<int64_t> height(static_cast<size_t>(w), 0);
    std::vector<int64_t> stack;
    stack.reserve(static_cast<size_t>(w) + 1);
    int64_t bestArea = 0;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        for (int64_t i = 0; i < w; ++i) {
            height[static_cast<size_t>(i)] =
                mask.GetBit(y, r.left + i) ? height[static_cast<size_t>(i)] + 1 : 0;
        }
        stack.clear();
        for (int64_t i = 0; i <= w; ++i) {
            const int64_t hi = i < w ? height[static_cast<size_t>(i)] : 0;
            while (!stack.empty() && height[static_cast<size_t>(stack.back())] >= hi) {
                const int64_t h = height[static_cast<size_t>(stack.back())];
                stack.pop_back();
                const int64_t left = stack.empty() ? 0 : stack.back() + 1;
                const int64_t area = h * (i - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = {r.left + left, y - h + 1, r.left + i, y + 1};
                }
            }
            stack.push_back(i);
        }
    }
    return best;
}

tagRECT CoveredCropRect(const CMask& mask, const tagRECT& crop, int32_t style) {
    if (RectCovered(mask, crop)) return crop;
    const tagRECT r = InsideMask(mask, crop);
    if (style == kStyleRing && !IsRectEmpty(&r)) {
        int64_t bestTop = 0, bestRows = 0;
        for (int64_t y = r.top; y < r.bottom;) {
            if (!RowCovered(mask, y, r.left, r.right)) {
                ++y;
                continue;
            }
            int64_t end = y;
            while (end < r.bottom && RowCovered(mask, end, r.left, r.right)) ++end;
            if (end - y > bestRows) {
                bestTop = y;
                bestRows = end - y;
            }
            y = end;
        }
        if (bestRows > 0) return {r.left, bestTop, r.right, bestTop + bestRows};
    }
    return LargestCoveredRect(mask, r);
}

}  // namespace stitch

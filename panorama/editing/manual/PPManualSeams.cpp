/*
 * Holds the seams being edited: for each overlap its canvas rectangles, its direction and a
 * polyline record that also carries the user's control points as strings. setOverlapRects must run
 * before setPaths, which converts paths against those rectangles; after that one index names the
 * same overlap in each list. Pointer positions are classified by findAreaForPosition and turned
 * into a cursor by cursorFor, while addPoint, moveActivePoint and delPoint edit the line at
 * m_nCurRect. Adding and moving share valid3Point and hitTest, which keep the points in order
 * along the seam and apart. pairForOverlap turns an overlap index into the two photos it joins.
 */
#include "PPManualSeams.h"

#include <algorithm>
#include <cstdlib>

#include "APPhotoStitchingEngine.h"
#include "APSeamGeometry.h"

namespace {

tagPOINT pointAt(const APBlendPolyLine& line, int64_t index) {
    // An index outside the list is an expected case: neighbours asks for the places before the
    // first and after the last point and relies on getting kManualNoPoint.
    if (index < 0 || index >= line.pointsArray().size()) return kManualNoPoint;
    const QPointF p = APBlendPolyLine::pointFromString(line.pointsArray().at(index));
    return tagPOINT{static_cast<int64_t>(p.x()), static_cast<int64_t>(p.y())};
}

QString pointString(tagPOINT pt) {
    return APBlendPolyLine::stringFromPoint(
        QPointF(static_cast<double>(pt.x), static_cast<double>(pt.y)));
}

bool isNone(tagPOINT pt) {
    return pt.x == -1 && pt.y == -1;
}

}  // namespace

// --- loading ---

int64_t PPManualSeams::overlapsInUse(int style, int64_t cols, int64_t rows, int64_t engineCount) {
    if (engineCount <= 0) return 0;
    if (style != APEngineTile) return engineCount;
    // A grid of 3 columns and 2 rows has (3 - 1) * 2 = 4 seams between photos side by side and 2 -
    // 1 = 1 between the rows, so at most 5 overlaps are used.
    if (cols < 1 || rows < 1) return 0;
    // The engine lists more rectangles than seams for a grid; those past the seams are not
    // seams of their own. An engine that lists fewer is taken at its word.
    return std::min((cols - 1) * rows + rows - 1, engineCount);
}

// Vertical tells how the photos are stacked, not how the seam runs: the seam between two photos
// above each other runs from left to right. In a grid of 3 by 2, indexes 0 to 3 give false and
// index 4 gives true.
bool PPManualSeams::seamIsVertical(int style, int64_t cols, int64_t rows, int64_t i) {
    if (style == APEngineVertical) return true;
    if (style == APEngineTile) return i >= (cols - 1) * rows;
    return false;
}

void PPManualSeams::setOverlapRects(const tagRECT* rects, int64_t count, bool hasStyle, int style,
                                    int64_t cols, int64_t rows, int64_t fullHeight) {
    // Null keeps the earlier state whole, whereas a valid pointer with a count of 0 clears it.
    if (rects == nullptr) return;
    m_rects.clear();
    m_pairRects.clear();
    m_verts.clear();
    // The old lines were made for the old rectangles. Until setPaths runs again, line() returns
    // null and the editing methods refuse.
    m_lines.clear();
    m_nCurRect = 0;
    // Without a style the overlaps are treated as those of photos in a horizontal row.
    const int used = hasStyle ? style : APEngineHorizontal;
    const int64_t n = overlapsInUse(used, cols, rows, count);
    for (int64_t i = 0; i < n; ++i) {
        const bool vertical = seamIsVertical(used, cols, rows, i);
        // A grid's seam across runs through the strip where two rows overlap, listed after the
        // overlaps of the rows' first photos; its path is local to that strip.
        const int64_t strip = i + rows - 1;
        // In a grid of 3 by 2 the seam across has index 4, and its strip is 4 + 2 - 1 = 5. If the
        // engine lists no rectangle 5, rectangle 4 serves instead.
        const int64_t seamIndex = used == APEngineTile && vertical && strip < count ? strip : i;
        // Two rectangles are kept per overlap because they can differ for a seam across: this one
        // is for picking a photo pair, the next one for the seam's path and its control points.
        m_pairRects.push_back(APOverlapToCanvas(rects[i], fullHeight));
        m_rects.push_back(APOverlapToCanvas(rects[seamIndex], fullHeight));
        m_verts.push_back(vertical);
    }
}

void PPManualSeams::setPaths(uint16_t* const* paths, int64_t count) {
    if (count < 1 || paths == nullptr) return;
    m_lines.clear();
    // One record per overlap whatever the engine's count, so the indexes stay shared.
    for (int64_t i = 0; i < nOverlaps(); ++i) {
        addBlendLine(i < count ? paths[i] : nullptr, m_verts[i], m_rects[i]);
    }
}

void PPManualSeams::addBlendLine(const uint16_t* path, bool bVert, const tagRECT& rect) {
    auto line = std::make_unique<APBlendPolyLine>();
    int n = 0;
    tagPOINT* pts = APSeamPathToPolyline(path, rect, bVert, &n);
    line->setPts(pts);
    // Null points go with a count of 0, so the count does not promise points that are not there.
    line->setNPts(pts != nullptr ? n : 0);
    line->setBVert(bVert);
    m_lines.push_back(std::move(line));
}

bool PPManualSeams::replacePath(const uint16_t* path, int pathIndex) {
    APBlendPolyLine* old = line(pathIndex);
    // A line found here also vouches for the index into m_rects, since setPaths makes one line per
    // overlap. The record keeps its place and direction; its polyline is exchanged.
    if (old == nullptr) return false;
    int n = 0;
    tagPOINT* pts = APSeamPathToPolyline(path, m_rects[pathIndex], old->bVert(), &n);
    old->setPts(pts);
    old->setNPts(pts != nullptr ? n : 0);
    return true;
}

tagRECT PPManualSeams::rect(int64_t index) const {
    if (index < 0 || index >= nOverlaps()) return tagRECT{0, 0, 0, 0};
    return m_rects[index];
}

tagRECT PPManualSeams::pairRect(int64_t index) const {
    if (index < 0 || index >= nOverlaps()) return tagRECT{0, 0, 0, 0};
    return m_pairRects[index];
}

namespace {

QRectF ToRectF(const tagRECT& r) {
    return QRectF(static_cast<double>(r.left), static_cast<double>(r.top),
                  static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top));
}

}  // namespace

QRectF PPManualSeams::rectF(int64_t index) const {
    return ToRectF(rect(index));
}

QRectF PPManualSeams::pairRectF(int64_t index) const {
    return ToRectF(pairRect(index));
}

bool PPManualSeams::isVertical(int64_t index) const {
    return index >= 0 && index < nOverlaps() && m_verts[index];
}

const APBlendPolyLine* PPManualSeams::line(int64_t index) const {
    if (index < 0 || index >= seamCount()) return nullptr;
    return m_lines[index].get();
}

APBlendPolyLine* PPManualSeams::line(int64_t index) {
    if (index < 0 || index >= seamCount()) return nullptr;
    return m_lines[index].get();
}

// --- control points ---

std::vector<tagPOINT> PPManualSeams::controlPoints(int64_t index) const {
    std::vector<tagPOINT> out;
    if (const APBlendPolyLine* l = line(index)) {
        for (int64_t j = 0; j < l->pointsArray().size(); ++j) out.push_back(pointAt(*l, j));
    }
    return out;
}

bool PPManualSeams::hasControlPoints() const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [](const auto& l) { return !l->pointsArray().isEmpty(); });
}

void PPManualSeams::clearPoints(int64_t index) {
    if (APBlendPolyLine* l = line(index)) {
        l->pointsArray().clear();
        // -1 means no active point, which moving and get3Point both refuse.
        l->setNActivePoints(-1);
    }
}

bool PPManualSeams::hitTest(tagPOINT pt, int nCurOverlapRect, bool bExcludeActivePt,
                            bool bSetActivePt) {
    APBlendPolyLine* l = line(nCurOverlapRect);
    if (l == nullptr) return false;
    const auto px = static_cast<int32_t>(pt.x);
    const auto py = static_cast<int32_t>(pt.y);
    for (int j = 0; j < l->pointsArray().size(); ++j) {
        // A point being moved must not collide with its own old position, or short moves would be
        // refused.
        if (bExcludeActivePt && j == l->nActivePoints()) continue;
        const tagPOINT c = pointAt(*l, j);
        // The reach is a square, not a circle: both distances must be below the margin. When
        // several points qualify, the first in the list wins.
        if (std::abs(px - static_cast<int32_t>(c.x)) < kManualMargin &&
            std::abs(py - static_cast<int32_t>(c.y)) < kManualMargin) {
            if (bSetActivePt) l->setNActivePoints(j);
            return true;
        }
    }
    return false;
}

// Gives the direction of the larger distance, with y growing downwards. From (10, 10) to (14, 8)
// is right, as 2 < 4; to (14, 6) both distances are 4, which gives up-right. No movement gives
// kMoveNone.
int PPManualSeams::getMoveOrient(tagPOINT from, tagPOINT now) {
    if (from.x < 0 && from.y < 0) return kMoveNone;
    const auto dx = static_cast<int32_t>(now.x - from.x);
    const auto dy = static_cast<int32_t>(now.y - from.y);
    if (dx > 0 && std::abs(dy) < dx) return kMoveRight;
    if (dx < 0 && std::abs(dy) < -dx) return kMoveLeft;
    if (dy < 0 && std::abs(dx) < -dy) return kMoveUp;
    if (dy > 0 && std::abs(dx) < dy) return kMoveDown;
    if (dx > 0 && dx == dy) return kMoveDownRight;
    if (dx < 0 && dx == dy) return kMoveUpLeft;
    if (dx > 0 && dx == -dy) return kMoveUpRight;
    if (dx < 0 && dx == -dy) return kMoveDownLeft;
    return kMoveNone;
}

// Checks that c lies inside the overlap, clear of its edges, and that the seam keeps advancing
// from p1 through c to p2. A missing c counts as valid, whatever the index.
bool PPManualSeams::valid3Point(tagPOINT p1, tagPOINT c, tagPOINT p2, bool bVert,
                                int nCurOverlapRect) const {
    if (isNone(c)) return true;
    if (nCurOverlapRect < 0 || nCurOverlapRect >= nOverlaps()) return false;
    const tagRECT r = m_rects[nCurOverlapRect];
    const bool inside = c.x >= r.left + kManualMargin && c.x < r.right - kManualMargin &&
                        c.y >= r.top + kManualMargin && c.y < r.bottom - kManualMargin;
    if (!inside) return false;
    if (!bVert) {
        // A missing neighbour is replaced by one a single pixel away on the proper side, so that
        // the end of the seam passes its half of the test.
        if (isNone(p1)) p1 = tagPOINT{c.x, c.y + 1};
        if (isNone(p2)) p2 = tagPOINT{c.x, c.y - 1};
        // Here p1 must lie below c and p2 above it, each further away in y than in x. For c = (50,
        // 100), p1 = (60, 130) passes, while (90, 130) reads as a move to the left and fails. An
        // exact diagonal fails too.
        return getMoveOrient(p1, c) == kMoveUp && getMoveOrient(p2, c) == kMoveDown;
    }
    if (isNone(p1)) p1 = tagPOINT{c.x - 1, c.y};
    if (isNone(p2)) p2 = tagPOINT{c.x + 1, c.y};
    return getMoveOrient(p1, c) == kMoveRight && getMoveOrient(p2, c) == kMoveLeft;
}

// Relies on the list being sorted along the seam, and keeps it so. For points at y 100, 200 and
// 300, a new one at 200 gets place 2, after its equal; one past them all gets the end.
int PPManualSeams::insertionPlace(int64_t index, tagPOINT pt) const {
    const APBlendPolyLine* l = line(index);
    if (l == nullptr) return 0;
    const int n = static_cast<int>(l->pointsArray().size());
    for (int k = 0; k < n; ++k) {
        const tagPOINT c = pointAt(*l, k);
        if (l->bVert() ? c.x > pt.x : c.y > pt.y) return k;
    }
    return n;
}

void PPManualSeams::neighbours(int64_t index, tagPOINT pt, int before, int after,
                               tagPOINT ptsThrough[3]) const {
    // before and after are list places (the list runs down the canvas, or to the right). The
    // engine's seam runs from the bottom of the panorama up for a seam from top to bottom, so
    // its neighbour before a point is the list's next one there.
    const APBlendPolyLine* l = line(index);
    ptsThrough[0] = pt;
    ptsThrough[1] = kManualNoPoint;
    ptsThrough[2] = kManualNoPoint;
    if (l == nullptr) return;
    const tagPOINT lower = pointAt(*l, before);
    const tagPOINT upper = pointAt(*l, after);
    // The order matches valid3Point, which expects p1 below the point on a seam from top to bottom
    // and to its left on a seam across.
    ptsThrough[1] = l->bVert() ? lower : upper;
    ptsThrough[2] = l->bVert() ? upper : lower;
}

// ptsThrough is written after the hit test has passed; an earlier refusal leaves the caller's
// array untouched.
bool PPManualSeams::canAddPoint(tagPOINT pt, int nCurOverlapRect, tagPOINT ptsThrough[3]) {
    if (line(nCurOverlapRect) == nullptr) return false;
    if (hitTest(pt, nCurOverlapRect, false, false)) return false;
    const int k = insertionPlace(nCurOverlapRect, pt);
    // The new point is not in the list yet, so the point now at place k will be the one after it.
    neighbours(nCurOverlapRect, pt, k - 1, k, ptsThrough);
    return valid3Point(ptsThrough[1], pt, ptsThrough[2], isVertical(nCurOverlapRect),
                       nCurOverlapRect);
}

bool PPManualSeams::canMoveActivePoint(tagPOINT pt, tagPOINT ptsThrough[3]) {
    const APBlendPolyLine* l = line(m_nCurRect);
    if (l == nullptr) return false;
    const int a = l->nActivePoints();
    if (a < 0 || a >= l->pointsArray().size()) return false;
    if (hitTest(pt, m_nCurRect, true, false)) return false;
    // Skips the active point itself. As it must stay between these two, a move cannot change the
    // order of the list.
    neighbours(m_nCurRect, pt, a - 1, a + 1, ptsThrough);
    return valid3Point(ptsThrough[1], pt, ptsThrough[2], l->bVert(), m_nCurRect);
}

bool PPManualSeams::isPtInValidArea(tagPOINT pt, int nCurOverlapRect, bool bAddPt) {
    // No control point may be added or moved while a photo pair is being picked.
    if (m_isFineTunePoint) return false;
    tagPOINT through[3] = {kManualNoPoint, kManualNoPoint, kManualNoPoint};
    // The move test works on m_nCurRect and its active point; the index passed in counts just for
    // adding.
    return bAddPt ? canAddPoint(pt, nCurOverlapRect, through) : canMoveActivePoint(pt, through);
}

// Returns 1 when the point was added, 0 when its position was refused or there is no current line,
// and -1 when the list is full. The limit is tested first, so a full list gives -1 even for a bad
// position.
int PPManualSeams::addPoint(tagPOINT pt) {
    APBlendPolyLine* l = line(m_nCurRect);
    if (l == nullptr) return 0;
    if (l->pointsArray().size() >= kManualMaxPoints) return -1;
    tagPOINT through[3];
    if (!canAddPoint(pt, m_nCurRect, through)) return 0;
    const int k = insertionPlace(m_nCurRect, pt);
    l->pointsArray().insert(k, pointString(pt));
    // The new point becomes the active one, so a following moveActivePoint acts on it.
    l->setNActivePoints(k);
    return 1;
}

bool PPManualSeams::delPoint(tagPOINT pt) {
    APBlendPolyLine* l = line(m_nCurRect);
    // The hit test is told to set the active point, which is how the index to delete is found.
    if (l == nullptr || !hitTest(pt, m_nCurRect, false, true)) return false;
    const int a = l->nActivePoints();
    l->pointsArray().removeAt(a);
    const int n = static_cast<int>(l->pointsArray().size());
    // The point that slides into the gap becomes active. Deleting the last of three gives min(2,
    // 1) = 1, the new last one, and deleting a sole point gives -1.
    l->setNActivePoints(std::min(a, n - 1));
    return true;
}

bool PPManualSeams::moveActivePoint(tagPOINT pt, bool bRestore) {
    APBlendPolyLine* l = line(m_nCurRect);
    if (l == nullptr) return false;
    const int a = l->nActivePoints();
    // An active index past the list moves nothing, so it cannot report a move either.
    if (a < 0 || a >= l->pointsArray().size()) return false;
    if (bRestore) {
        // Written back without any checks, because the position was in the list before the move.
        l->pointsArray()[a] = pointString(m_lastRightPtBeforeMove);
        return true;
    }
    tagPOINT through[3];
    if (!canMoveActivePoint(pt, through)) return false;
    // Each accepted move replaces this, so a restore takes back the latest step rather than a
    // whole drag.
    m_lastRightPtBeforeMove = pointAt(*l, a);
    l->pointsArray()[a] = pointString(pt);
    return true;
}

bool PPManualSeams::get3Point(tagPOINT ptsThrough[3], bool bDelCtrlPoint) {
    ptsThrough[0] = ptsThrough[1] = ptsThrough[2] = kManualNoPoint;
    APBlendPolyLine* l = line(m_nCurRect);
    if (l == nullptr) return false;
    const int a = l->nActivePoints();
    if (a < 0 || a >= l->pointsArray().size()) return false;
    // Read before the deletion below, so the caller gets the removed point together with the
    // neighbours it had.
    neighbours(m_nCurRect, pointAt(*l, a), a - 1, a + 1, ptsThrough);
    if (bDelCtrlPoint) {
        l->pointsArray().removeAt(a);
        l->setNActivePoints(std::min(a, static_cast<int>(l->pointsArray().size()) - 1));
    }
    return true;
}

// --- pointer, cursors, pair picking ---

tagPOINT PPManualSeams::toImagePoint(QPointF viewPoint, const PP_Matrix& imageToView) {
    const QPointF q = PP_TransformPoint(PP_MatrixInvert(imageToView), viewPoint);
    // Fractions are cut toward zero, so 12.9 becomes 12 and -0.4 becomes 0.
    return tagPOINT{static_cast<int64_t>(q.x()), static_cast<int64_t>(q.y())};
}

int PPManualSeams::whichRectSel(QPointF p, const PP_Matrix& imageToView) const {
    for (int i = 0; i < nOverlaps(); ++i) {
        const QRectF v = PP_TransformRect(imageToView, m_isFineTunePoint ? pairRectF(i) : rectF(i));
        // The right and bottom edges are left out, so two rectangles that merely touch do not both
        // claim their common edge. Where rectangles overlap, the lowest index wins.
        if (p.x() >= v.left() && p.x() < v.right() && p.y() >= v.top() && p.y() < v.bottom()) {
            return i;
        }
    }
    return -1;
}

// The order of the tests matters: a control point is looked for before validity, since a position
// on a point is refused for adding and would otherwise read as invalid.
int PPManualSeams::findAreaForPosition(QPointF p, const PP_Matrix& imageToView, bool dragging) {
    if (p.y() < 0) return kManualAreaAbove;
    const int found = whichRectSel(p, imageToView);
    if (found < 0) return kManualAreaOutside;
    if (m_isFineTunePoint) return kManualAreaPairPick;
    if (pointUnderView(found, p, imageToView) >= 0) return kManualAreaOnPoint;
    const tagPOINT q = toImagePoint(p, imageToView);
    // Validity is judged against the current overlap, not the one found under the pointer. A drag
    // asks whether the active point may go there, a hover whether a new point may be added.
    return isPtInValidArea(q, m_nCurRect, !dragging) ? kManualAreaValid : kManualAreaInvalid;
}

int PPManualSeams::pointUnderView(int64_t index, QPointF p, const PP_Matrix& imageToView) const {
    const std::vector<tagPOINT> points = controlPoints(index);
    for (size_t j = 0; j < points.size(); ++j) {
        const QPointF v = PP_TransformPoint(imageToView, QPointF(static_cast<double>(points[j].x),
                                                                 static_cast<double>(points[j].y)));
        // The reach is measured in the view, so it stays the same on screen at any zoom, unlike
        // the image pixels of hitTest. A point shown at x 100 is met from 97.5 up to, but not
        // including, 102.5.
        if (p.x() >= v.x() - 2.5 && p.x() < v.x() + 2.5 && p.y() >= v.y() - 2.5 &&
            p.y() < v.y() + 2.5) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

PPManualCursor PPManualSeams::cursorFor(bool pairPicking, int area, bool dragging, bool clicking,
                                        double zoom, double fitZoom) {
    const auto hand = [&] {
        if (clicking && zoom != fitZoom) return PPManualCursor::ClosedHand;
        return zoom > fitZoom ? PPManualCursor::OpenHand : PPManualCursor::Arrow;
    };
    if (pairPicking) {
        if (area == kManualAreaOutside) return hand();
        return area == kManualAreaPairPick ? PPManualCursor::SelectRect : PPManualCursor::Arrow;
    }
    switch (area) {
        case kManualAreaOutside:
            // During a drag the refusal is shown even where the hand would otherwise appear.
            return dragging ? PPManualCursor::ArrorInvalid : hand();
        case kManualAreaValid:
            return dragging ? PPManualCursor::Arror : PPManualCursor::Valid;
        case kManualAreaInvalid:
            return dragging ? PPManualCursor::ArrorInvalid : PPManualCursor::Invalid;
        case kManualAreaOnPoint:
            return PPManualCursor::Arror;
        default:
            return PPManualCursor::Arrow;
    }
}

// Gives the seam's column and row in the engine's grid. The id is written just when the result is
// true.
bool PPManualSeams::seamIdentifier(int style, int64_t i, bool vert, int64_t cols, int64_t rows,
                                   tagPOINT* id) {
    if (i < 0) return false;
    switch (style) {
        case APEngineHorizontal:
        case APEngine360:
            *id = tagPOINT{i, 0};
            return true;
        case APEngineVertical:
            *id = tagPOINT{0, i};
            return true;
        case APEngineTile:
            if (cols < 2 || rows < 2) return false;
            if (!vert) {
                // With 3 columns each row has 2 such seams, so index 3 gives column 3 % 2 = 1 and
                // row 3 / 2 = 1.
                if (i >= (cols - 1) * rows) return false;
                *id = tagPOINT{i % (cols - 1), i / (cols - 1)};
                return true;
            }
            // The seams across follow those side by side, one per pair of engine rows.
            if (i < (cols - 1) * rows || i >= (cols - 1) * rows + rows - 1) return false;
            *id = tagPOINT{0, i - (cols - 1) * rows};
            return true;
        default:
            return false;
    }
}

PPManualPair PPManualSeams::pairForOverlap(int style, int64_t i, bool vert, int64_t cols,
                                           int64_t rows, int64_t photoCount) {
    PPManualPair pair;
    if (photoCount < 2 || !seamIdentifier(style, i, vert, cols, rows, &pair.imageIDPt)) {
        return pair;
    }
    // The engine numbers its photos row by row (row x cols + col) and counts rows from the
    // bottom photo; the pair is an element and its right or upper neighbour. Photos above each
    // other come upper one first.
    const bool across = style == APEngineVertical || (style == APEngineTile && vert);
    // Outside a grid a row length of 1 makes element equal to i for a row and for a column of
    // photos alike.
    const int64_t rowLength = style == APEngineTile ? cols : 1;
    // In a grid 3 wide, seam (1, 1) starts at element 1 * 3 + 1 = 4 and joins photos 4 and 5. The
    // seam across at (0, 0) joins element 0 with 0 + 3 = 3, and photo 3, the upper one, comes
    // first.
    const int64_t element = pair.imageIDPt.y * rowLength + pair.imageIDPt.x;
    const int64_t neighbour = across ? element + rowLength : element + 1;
    pair.vertical = across;
    pair.first = across ? neighbour : element;
    // The last seam of a ring joins the last photo with the first.
    pair.second = (across ? element : neighbour) % photoCount;
    // For a ring of 4 photos, overlap 3 gives 3 and 4 % 4 = 0 and is valid; overlap 4 would start
    // at photo 4, which does not exist. Since the wrap hides an excess in second, first is the one
    // tested.
    pair.valid = pair.first < photoCount;
    return pair;
}

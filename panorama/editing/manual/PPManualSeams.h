// The manual seam tool's own arithmetic, apart from any window or OpenGL: the overlaps and
// seams loaded from the engine, the user's control points on each seam with their place rules,
// the pointer areas, the cursor table and the photo pair of an overlap. All points and
// rectangles are canvas image pixels (x from the left edge, y from the top row of the panorama)
// unless a name says otherwise.
#pragma once

#include <QPointF>
#include <QRectF>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "APBlendPolyLine.h"
#include "PPGeometry.h"
#include "StitchEngine.h"

// Where the pointer is.
enum ManualToolArea : int {
    kManualAreaOutside = 0,   // outside every overlap (the canvas may be panned)
    kManualAreaPairPick = 1,  // inside an overlap, in pair-picking mode
    kManualAreaValid = 2,     // inside an overlap in seam mode, at a valid place
    kManualAreaInvalid = 3,   // inside an overlap in seam mode, at an invalid place
    kManualAreaOnPoint = 4,   // on a control point of that overlap's seam
    kManualAreaAbove = 6,     // above the canvas's top edge
};

// Direction from one point to another: 1 up, 3 right, 5 down, 7 left (more along that axis
// than across it), 2, 4, 6, 8 the exact diagonals, 0 none.
enum MoveOrient : int {
    kMoveNone = 0,
    kMoveUp = 1,
    kMoveUpRight = 2,
    kMoveRight = 3,
    kMoveDownRight = 4,
    kMoveDown = 5,
    kMoveDownLeft = 6,
    kMoveLeft = 7,
    kMoveUpLeft = 8,
};

// The cursors the tool asks for.
enum class PPManualCursor {
    Arrow,
    OpenHand,
    ClosedHand,
    SelectRect,    // inside an overlap in pair-picking mode
    Valid,         // a control point may be added here
    Invalid,       // a control point may not be added here
    Arror,         // over a control point, or dragging one over a valid place
    ArrorInvalid,  // dragging a control point over an invalid place or outside every overlap
};

// The photo pair of an overlap: the engine's identifier (column, row) and the indexes of the
// two photos in the engine's photo order.
struct PPManualPair {
    bool valid = false;
    tagPOINT imageIDPt{0, 0};
    int64_t first = 0;
    int64_t second = 0;
    bool vertical = false;  // the photos lie one above the other
};

inline constexpr tagPOINT kManualNoPoint{-1, -1};
inline constexpr int kManualMaxPoints = 30;
// Control points keep this far inside their overlap; the hit square of a point is this wide.
inline constexpr int64_t kManualMargin = 5;

class PPManualSeams {
  public:
    PPManualSeams() = default;
    PPManualSeams(const PPManualSeams&) = delete;
    PPManualSeams& operator=(const PPManualSeams&) = delete;

    // --- loading ---
    // How many of the engine's overlaps the tool uses: all for a row, a column or a ring; for a
    // tile grid one per seam, (cols - 1) x rows + rows - 1, but never more than the engine has.
    static int64_t overlapsInUse(int style, int64_t cols, int64_t rows, int64_t engineCount);
    // The direction flag of seam i: YES where the photos lie one above the other.
    static bool seamIsVertical(int style, int64_t cols, int64_t rows, int64_t i);
    // Empties the lists and loads the overlaps (engine order, y from the bottom of a panorama
    // fullHeight rows high). hasStyle false: no bridge, every seam side by side.
    void setOverlapRects(const tagRECT* rects, int64_t count, bool hasStyle, int style,
                         int64_t cols, int64_t rows, int64_t fullHeight);
    // One seam record per overlap in use; path i for the i-th (a missing path, or one past the
    // count, gives an empty record in its place). A count below 1 changes nothing.
    void setPaths(uint16_t* const* paths, int64_t count);
    // A record for the path, appended; without memory for its polyline it has no points.
    void addBlendLine(const uint16_t* path, bool bVert, const tagRECT& rect);
    // The seam's record rebuilt from the engine's new path, keeping its control points and
    // active index. False for an index outside the list.
    bool replacePath(const uint16_t* path, int pathIndex);

    int64_t nOverlaps() const { return static_cast<int64_t>(m_rects.size()); }
    int64_t seamCount() const { return static_cast<int64_t>(m_lines.size()); }
    // The seam's overlap in canvas pixels (left, top, right, bottom exclusive), where its path
    // and control points lie; empty for an index outside the list.
    tagRECT rect(int64_t index) const;
    QRectF rectF(int64_t index) const;
    // The overlap of the seam's photo pair, which pair picking shows and takes clicks in: the
    // seam's own except for a grid's seams across, whose pair is the rows' first photos.
    tagRECT pairRect(int64_t index) const;
    QRectF pairRectF(int64_t index) const;
    bool isVertical(int64_t index) const;
    // The seam record, or null for an index outside the list.
    const APBlendPolyLine* line(int64_t index) const;
    APBlendPolyLine* line(int64_t index);

    // --- the current overlap and mode ---
    int nCurRect() const { return m_nCurRect; }
    void setNCurRect(int index) { m_nCurRect = index; }
    bool isFineTunePoint() const { return m_isFineTunePoint; }
    void setIsFineTunePoint(bool pairPicking) { m_isFineTunePoint = pairPicking; }

    // --- control points (canvas pixels, integral) ---
    std::vector<tagPOINT> controlPoints(int64_t index) const;
    bool hasControlPoints() const;
    // Whether pt lies within 4 pixels of a control point of the seam (skipping the active one
    // when asked); the first one hit becomes the active point when asked.
    bool hitTest(tagPOINT pt, int nCurOverlapRect, bool bExcludeActivePt, bool bSetActivePt);
    // The place test of a point c between its neighbour before it p1 and after it p2 (either
    // may be none).
    bool valid3Point(tagPOINT p1, tagPOINT c, tagPOINT p2, bool bVert, int nCurOverlapRect) const;
    static int getMoveOrient(tagPOINT from, tagPOINT now);
    bool canAddPoint(tagPOINT pt, int nCurOverlapRect, tagPOINT ptsThrough[3]);
    bool canMoveActivePoint(tagPOINT pt, tagPOINT ptsThrough[3]);
    bool isPtInValidArea(tagPOINT pt, int nCurOverlapRect, bool bAddPt);
    // In seam nCurRect: -1 the seam is full, 0 not a place for a point, 1 added and active.
    int addPoint(tagPOINT pt);
    // Removes the control point under pt; the active index stays or falls back to the last.
    bool delPoint(tagPOINT pt);
    // Moves the active point to pt, or back where its last move started (bRestore).
    bool moveActivePoint(tagPOINT pt, bool bRestore);
    // The active point and its neighbours before and after it along the seam, canvas pixels;
    // false (and none) without an active point. bDelCtrlPoint drops the active point after.
    bool get3Point(tagPOINT ptsThrough[3], bool bDelCtrlPoint);
    // Drops every control point of the seam.
    void clearPoints(int64_t index);
    tagPOINT lastRightPtBeforeMove() const { return m_lastRightPtBeforeMove; }

    // --- pointer, cursors, pair picking ---
    // The first overlap whose view rectangle holds the view point (pair overlaps in pair
    // picking, seam overlaps otherwise); -1 none.
    int whichRectSel(QPointF viewPoint, const PP_Matrix& imageToView) const;
    // The area of a view point; dragging: the active point is being dragged.
    int findAreaForPosition(QPointF viewPoint, const PP_Matrix& imageToView, bool dragging);
    // The control point of seam index whose 5 x 5 view square holds the view point; -1 none.
    int pointUnderView(int64_t index, QPointF viewPoint, const PP_Matrix& imageToView) const;
    static PPManualCursor cursorFor(bool pairPicking, int area, bool dragging, bool clicking,
                                    double zoom, double fitZoom);
    // The engine's (column, row) of seam i; false when the grid holds no such seam.
    static bool seamIdentifier(int style, int64_t i, bool vert, int64_t cols, int64_t rows,
                               tagPOINT* id);
    // The pair of overlap i; invalid when the grid or the photo count cannot hold it.
    static PPManualPair pairForOverlap(int style, int64_t i, bool vert, int64_t cols, int64_t rows,
                                       int64_t photoCount);

    // A view point as the canvas pixel under it (truncated toward zero).
    static tagPOINT toImagePoint(QPointF viewPoint, const PP_Matrix& imageToView);

  private:
    // Insertion place of a new point in seam index: before the first point further along.
    int insertionPlace(int64_t index, tagPOINT pt) const;
    // The through-points around a place: the point, its neighbour before and after it in the
    // engine's seam order.
    void neighbours(int64_t index, tagPOINT pt, int before, int after,
                    tagPOINT ptsThrough[3]) const;

    std::vector<tagRECT> m_rects;
    std::vector<tagRECT> m_pairRects;
    std::vector<bool> m_verts;
    std::vector<std::unique_ptr<APBlendPolyLine>> m_lines;
    int m_nCurRect = 0;
    bool m_isFineTunePoint = true;
    tagPOINT m_lastRightPtBeforeMove{0, 0};
};

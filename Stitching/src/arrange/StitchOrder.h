// The automatic arrangement of the photos: every photo is compared with every other one at
// the coarsest level, each keeps its few best neighbour candidates, and a branch-and-bound
// path search chains them into a row, column or ring or fills a grid.
#pragma once

#include <cstdint>
#include <vector>

#include "EngineState.h"
#include "StitchOptions.h"

namespace stitch {

class CImage;

// One entry of a path, a predecessor list or the stack of alternatives.
struct ORDER_PARAM {
    int64_t col = 0, row = 0;
    int64_t dxNext = 0, dyNext = 0;    // link to the next entry (grid: the right neighbour)
    int64_t dxBelow = 0, dyBelow = 0;  // link to the lower neighbour (grid)
    // Path: position in the path; predecessor: position of the link in the predecessor's
    // list; alternative: depth at which it is resumed.
    int64_t index = 0;
    double scoreNext = 0.0;
    double scoreBelow = 0.0;
};

// A 24-bit bitmap seen as rows of blue, green, red; rows as stored.
struct BgrView {
    const uint8_t* bits = nullptr;
    int64_t stride = 0;
    int64_t width = 0, height = 0;
    const uint8_t* Row(int64_t y) const { return bits + y * stride; }
};

// Difference scores below which a neighbour candidate is valid: row, column and ring; grid.
constexpr double kSequenceThreshold = 1650.0;
constexpr double kGridThreshold = 2050.0;

// The offset of lowest difference score of b against a inside window (dx in [left, right),
// dy in [top, bottom)): pixel (x, y) of a lies on (x - dx, y - dy) of b. Offsets whose
// overlap is narrower or lower than 3 pixels are never scored; without any admissible
// offset the score stays the largest finite double and the offset (0, 0).
MATCH_DATA FindBestOffset(const BgrView& a, const BgrView& b, const tagRECT& window);

// The grid shape of count cells with the fewest columns in [firstCols, lastCols] that divide
// count with at most maxRows rows; when none fits, the fewest columns from 2 on that divide
// count (2 for an even count), a single row when count is prime. Every cell lies in the grid.
void GridShapeInRange(int64_t count, int64_t firstCols, int64_t lastCols, int64_t maxRows,
                      int64_t* cols, int64_t* rows);
// The shape StitchArrange gives a grid whose columns and rows no longer match its count.
void ChooseGridShape(int64_t count, int64_t maxCols, int64_t maxRows, int64_t* cols, int64_t* rows);

class CStitchOrder {
  public:
    // initialCols: the grid shape to try without the automatic grid (0: the handle's).
    CStitchOrder(CStitchOptions* opts, int64_t initialCols);
    ~CStitchOrder();
    CStitchOrder(const CStitchOrder&) = delete;
    CStitchOrder& operator=(const CStitchOrder&) = delete;

    // 0, -1 cancelled, -2 memory, -3 a level not obtainable, -6 a handle whose grid does not
    // hold its count. An automatic pass records targets, cost and path but moves nothing.
    // Whatever fails, cancelling included, leaves the handle's elements and shape as they were.
    int64_t Run(int64_t maxCols, int64_t maxRows, uint8_t autoPass, const CProgress& progress);
    // Moves every element to its target cell: 0, -1 (every exchange undone), -4 when the
    // targets are not a permutation of the occupied cells or -6 when the grid no longer holds
    // the cells counted at construction (nothing moved).
    int64_t ApplyOrder();

    // The stages of Run, in calling order; public for the style detection and for tests.
    int64_t Process();
    int64_t MatchAllPairs();
    int64_t MatchPair(CStitchElement* e, CStitchElement* f, int64_t fCol, int64_t fRow);
    tagRECT SearchWindow(int64_t width, int64_t height, bool vertical) const;
    int64_t SearchOverlap(CImage* a, CImage* b, bool vertical, MATCH_DATA* out) const;
    void SelectCandidates();
    int64_t InvertCandidates();
    int64_t OrderSequence();
    int64_t OrderGrid();
    void ReleaseLists();

    // Path search (path of m_lCount entries; best is the cost to beat, lowered on success).
    double PathCost(const ORDER_PARAM* path, int64_t n, bool reverse) const;
    double GridPathCost(const ORDER_PARAM* path, int64_t n) const;
    int64_t SearchForward(ORDER_PARAM* path, double* best);
    int64_t SearchBackward(ORDER_PARAM* path, double* best);
    int64_t SearchGrid(ORDER_PARAM* path, double* best);
    static bool IsOnPath(const ORDER_PARAM* path, int64_t n, int64_t col, int64_t row);

    // Placements one search may make before it settles for the best path found so far, and
    // how often a long search reports (repeating its percentage) so that it can be cancelled.
    static constexpr int64_t kSearchBudget = int64_t{1} << 17;
    static constexpr int64_t kSearchPollInterval = int64_t{1} << 12;

    CStitchOptions* m_pOptions;
    int64_t m_lCount;
    std::vector<std::vector<ORDER_PARAM>> m_ppPredecessors;
    std::vector<int64_t> m_plPredecessorCounts;
    std::vector<ORDER_PARAM> m_pBestPath;  // empty until a complete path is found
    tagPOINT m_ptStart{-1, -1};
    tagPOINT m_ptEnd{-1, -1};
    int64_t m_lTryCols;
    int64_t m_lTryRows = 0;
    int64_t m_lBestCols = 0;
    int64_t m_lBestRows = 0;
    int64_t m_lMaxCols = 0;
    int64_t m_lMaxRows = 0;
    uint8_t m_bAuto = 0;
    uint8_t m_bReuseLists = 0;
    double m_dMeanCost = 2050.0;
    int64_t m_lProgressFrom = 0;
    int64_t m_lProgressTo = 100;

  private:
    enum class SearchKind { kForward, kBackward, kGrid };

    bool Report(int64_t percent);
    double DefaultScore() const;
    int64_t OrderingFrom() const;
    int64_t OrderingSpan() const;
    int64_t Linear(int64_t col, int64_t row) const { return m_pOptions->grid.cols * row + col; }
    CStitchElement* ElementAt(const ORDER_PARAM& e) const;
    void SetIdentityTargets();

    int64_t DepthFirst(SearchKind kind, ORDER_PARAM* path, double* best);
    void CollectAlternatives(SearchKind kind, const ORDER_PARAM* path, int64_t d,
                             const std::vector<uint8_t>& onPath,
                             std::vector<ORDER_PARAM>* out) const;
    double LinkCost(SearchKind kind, const ORDER_PARAM* path, const ORDER_PARAM& alt) const;
    double Bound(SearchKind kind, const ORDER_PARAM* path, const ORDER_PARAM& alt) const;
    void Place(SearchKind kind, ORDER_PARAM* path, const ORDER_PARAM& alt) const;
    int64_t Complete(SearchKind kind, ORDER_PARAM* path, double* best);
    void CloseLink(ORDER_PARAM* last, const ORDER_PARAM& first) const;
    const MATCH_DATA* FindLower(const ORDER_PARAM& above, const ORDER_PARAM& cell) const;

    CProgress m_progress;
    uint8_t m_ucIdleCancel = 0;  // cancel byte of the reporter before Run
    int64_t m_lPollPercent = 0;  // latest percentage reported, repeated by long searches
};

// Orders the handle's elements into their row, column, ring or grid; the engine's code.
int64_t RunArrangement(CStitchOptions* opts, int64_t maxCols, int64_t maxRows,
                       const CProgress& progress);

}  // namespace stitch

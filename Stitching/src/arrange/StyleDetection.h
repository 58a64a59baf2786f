// Automatic stitch style: runs the arrangement as a row, a column and a grid, compares their
// mean link costs and, where two come close, lets keypoints confirm or refute the links that
// tell them apart; a long row is then tested for closing into a ring.
#pragma once

#include <cstdint>
#include <vector>

#include "EngineState.h"
#include "StitchOptions.h"
#include "StitchOrder.h"

namespace stitch {

class SIFTObject;

// 0 (the handle holds the chosen style, shape, output type and detection level, and the
// elements stand in their target cells), -5 (no pass found an arrangement), or the code of a
// failed pass, keypoint step or reordering.
int64_t DetectStitchStyle(CStitchOptions* opts, int64_t maxCols, int64_t maxRows,
                          const CProgress& progress);

// Which keypoint test can overturn the cheapest style.
enum class StyleTest { kNone, kRowOrGrid, kRowOrColumn, kColumnOrGrid };

struct StyleChoice {
    int32_t style;   // the result when the keypoints are not asked (or confirm nothing)
    StyleTest test;  // the test to run when the runner-up comes close
};

// The choice among the three mean costs (2050.0 meaning no arrangement).
StyleChoice ChooseStyle(double costR, double costC, double costG);

// The pyramid level at which keypoints are detected (already clamped to the working levels).
int64_t ChooseDetectionLevel(CStitchOptions* opts);

// The overlap of elements A and B at a level, B lying at (dx, dy) in A, in A's and in B's
// pixels.
void PairOverlapRects(CStitchOptions* opts, int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                      int64_t level, int64_t dx, int64_t dy, tagRECT* rectA, tagRECT* rectB);
// Keypoints of one element's region at a level.
int64_t DetectRegionKeypoints(CStitchOptions* opts, int64_t col, int64_t row, int64_t level,
                              const tagRECT& rect, SIFTObject** detector);
// Whether keypoints confirm that B overlaps A at the offset (dx, dy) of level k, looked at in
// level `level`. An empty overlap confirms nothing.
int64_t ConfirmLink(CStitchOptions* opts, const ORDER_PARAM& a, const ORDER_PARAM& b, int64_t dx,
                    int64_t dy, int64_t level, bool* confirmed);

// isRow becomes 0 when one link of the row path that looks vertical is confirmed.
int64_t TestRowOrColumn(CStitchOptions* opts, const std::vector<ORDER_PARAM>& rowPath, int* isRow);
// isGrid becomes 1 when one vertical link of the grid path is confirmed.
int64_t TestRowOrGrid(CStitchOptions* opts, const std::vector<ORDER_PARAM>& gridPath, int64_t cols,
                      int64_t rows, int* isGrid);
// isGrid becomes 1 when one horizontal link of the grid path is confirmed.
int64_t TestColumnOrGrid(CStitchOptions* opts, const std::vector<ORDER_PARAM>& gridPath,
                         int64_t cols, int64_t rows, int* isGrid);
// Whether the last photo of a row path overlaps its first (the row closes into a ring).
int64_t TestRing(CStitchOptions* opts, const std::vector<ORDER_PARAM>& rowPath, bool* ring);

}  // namespace stitch

/*
 * Checks what the engine hands to its host after a stitch: the overlap rectangle and seam path of
 * each neighbouring pair, and the result image. The pair tests lay records out on a regular grid,
 * adjust single cells, then run the exports, which allocate their arrays through output pointers.
 * Exporting overlaps can also clear a cell's seam, so it runs before the seams are exported or
 * inspected.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EngineHost.h"
#include "RecordGrid.h"
#include "ResultExport.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

// Records placed side by side, each 100 wide with 20 of overlap, on an output from x = 0.
struct Placed : testhost::RecordGrid {
    // Columns advance by 80 and rows by 60 with cells 100 x 75, so vertical neighbours overlap by
    // 15. The output ends exactly at the last cell's right and bottom edges.
    Placed(int32_t style, int64_t cols, int64_t rows) : RecordGrid(style, cols, rows) {
        for (int64_t r = 0; r < rows; ++r) {
            for (int64_t c = 0; c < cols; ++c) {
                cells[r * cols + c].placement = {c * 80, r * 60, c * 80 + 100, r * 60 + 75};
            }
        }
        opts.outputRect = {0, 0, (cols - 1) * 80 + 100, (rows - 1) * 60 + 75};
    }
    // Frees only the two exported arrays. The paths that the seam array points to are the cells'
    // own and must not be deleted here.
    ~Placed() {
        delete[] overlaps;
        delete[] seams;
    }
    tagRECT* overlaps = nullptr;
    uint16_t** seams = nullptr;
    int64_t overlapCount = -1, seamCount = -1;
};

// Seams number one less than the photos, plus one in a ring for the pair that closes it. A grid
// has one more overlap than seams for each pair of adjacent rows: 4 x 4 gives 15 seams and 15 + 3
// = 18 overlaps.
TEST(ResultExport, PairCountsOfEveryStyle) {
    struct Case {
        int32_t style;
        int64_t cols, rows, overlaps, seams;
    } cases[] = {{kStyleRow, 3, 1, 2, 2},
                 {kStyleColumn, 1, 4, 3, 3},
                 {kStyleRing, 6, 1, 6, 6},
                 {kStyleGrid, 3, 2, 6, 5},
                 {kStyleGrid, 4, 4, 18, 15}};
    for (const Case& c : cases) {
        Placed p(c.style, c.cols, c.rows);
        ASSERT_TRUE(ExportOverlapRects(&p.opts, &p.overlaps, &p.overlapCount));
        ASSERT_TRUE(ExportSeamPaths(&p.opts, &p.seams, &p.seamCount));
        EXPECT_EQ(p.overlapCount, c.overlaps) << c.style << " " << c.cols << "x" << c.rows;
        EXPECT_EQ(p.seamCount, c.seams) << c.style << " " << c.cols << "x" << c.rows;
    }
}

TEST(ResultExport, OverlapsAreRelativeToTheOutputAndNeverInverted) {
    Placed p(kStyleRow, 3, 1);
    p.opts.outputRect = {-10, 5, 300, 80};
    p.cells[2].placement = {500, 0, 600, 75};  // disjoint from its neighbour
    uint16_t seam[4] = {4, 0, 3, 3};
    p.cells[0].seamRight = new uint16_t[4];
    std::copy(seam, seam + 4, p.cells[0].seamRight);
    ASSERT_TRUE(ExportOverlapRects(&p.opts, &p.overlaps, &p.overlapCount));
    ASSERT_EQ(p.overlapCount, 2);
    // The shared strip runs from x = 80 to 100. Subtracting the output's left edge of -10 gives 90
    // to 110, and the top becomes 0 - 5 = -5 without being clipped.
    EXPECT_EQ(p.overlaps[0].left, 90);
    EXPECT_EQ(p.overlaps[0].right, 110);
    EXPECT_EQ(p.overlaps[0].top, -5);
    EXPECT_EQ(p.overlaps[1].left, 0);
    EXPECT_EQ(p.overlaps[1].right, 0);
    ASSERT_TRUE(ExportSeamPaths(&p.opts, &p.seams, &p.seamCount));
    // The export passes on the cell's own pointer, not a copy, so the path lives only as long as
    // the cell keeps it.
    EXPECT_EQ(p.seams[0], p.cells[0].seamRight);
    EXPECT_EQ(p.seams[1], nullptr);
}

TEST(ResultExport, RingPairPastTheOutputIsEmptyAndLosesItsSeam) {
    Placed p(kStyleRing, 6, 1);
    p.opts.outputRect.right = 300;  // pairs from photo 3 on reach past it
    for (CStitchElement& e : p.cells) e.seamRight = new uint16_t[2]{2, 0};
    p.cells[5].wrapRect = {0, 0, 30, 75};
    ASSERT_TRUE(ExportOverlapRects(&p.opts, &p.overlaps, &p.overlapCount));
    ASSERT_EQ(p.overlapCount, 6);
    // Photos 2 and 3 share x = 240 to 260, inside the limit of 300. Photos 3 and 4 share 320 to
    // 340, beyond it, so that pair is emptied and its seam dropped.
    EXPECT_EQ(p.overlaps[2].right, 260);
    EXPECT_NE(p.cells[2].seamRight, nullptr);
    EXPECT_EQ(p.overlaps[3].right, 0);
    EXPECT_EQ(p.cells[3].seamRight, nullptr);
    // The closing pair of the ring takes its position from the last photo's wrapRect, at the start
    // of the canvas.
    EXPECT_EQ(p.overlaps[5].left, 0);
    EXPECT_EQ(p.overlaps[5].right, 30);
}

TEST(ResultExport, ResultImageOnlyWhenTheHostTakesIt) {
    testhost::EngineHost host;
    StitchCallbacks table = host.Table();
    StitchHandle h = StitchCreate(0, 0, 0, &table);
    h->outputRect = {0, 0, 40, 30};
    EXPECT_TRUE(CreateResultImage(h));
    EXPECT_EQ(host.ResultsCreated(), 1);
    EXPECT_FALSE(CreateResultImage(h));  // holds one already
    StitchReleaseResult(h);
    StitchDestroy(h);

    table.resultCreated = nullptr;
    h = StitchCreate(0, 0, 0, &table);
    h->outputRect = {0, 0, 40, 30};
    EXPECT_FALSE(CreateResultImage(h));
    // Without a callback to receive it, no image may stay attached to the handle.
    EXPECT_EQ(h->result, nullptr);
    StitchDestroy(h);
    EXPECT_EQ(host.LiveBlocks(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "RecordGrid.h"
#include "StitchAlign.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

// A 2 x 2 grid of records with coarse offsets and scores set by the test.
struct Grid2x2 : testhost::RecordGrid {
    Grid2x2() : RecordGrid(kStyleGrid, 2, 2) {
        for (CStitchElement& e : cells) e.matchRight.count = e.matchDown.count = 1;
        // Right offsets (100, 0), lower offsets (0, 80): the loop closes at (100, 80).
        Right(0) = {100, 0, 0, 0};
        Right(2) = {100, 0, 0, 0};
        Down(0) = {0, 80, 0, 0};
        Down(1) = {0, 80, 0, 0};
    }
    MatchPair& Right(int i) { return cells[i].matchRight.pairs[0]; }
    MatchPair& Down(int i) { return cells[i].matchDown.pairs[0]; }
};

TEST(RepairGridLoops, ToleratesFourPixelsAndRewritesTheWeakestLink) {
    struct Case {
        const char* what;
        int64_t gap;       // put into TR's lower offset
        double scores[4];  // TL right, TL down, TR down, BL right
        int64_t tlRightX, tlDownY, trDownX, blRightX;
    } cases[] = {
        {"4 px closes", 4, {5, 5, 5, 5}, 100, 80, 4, 100},
        // Path Q (TL right + TR down) scores 3 <= path P 10: its weaker link, TR down, goes.
        {"5 px, TR down weakest", 5, {2, 5, 1, 5}, 100, 80, 0, 100},
        {"5 px, TL right weakest", 5, {1, 5, 2, 5}, 95, 80, 5, 100},
        // Path P weaker: BL right rewritten so that P ends where Q ends.
        {"5 px, BL right weakest", 5, {6, 5, 6, 1}, 100, 80, 5, 105},
    };
    for (const Case& c : cases) {
        Grid2x2 g;
        g.Down(1).x1 = c.gap;
        g.cells[0].coarseScore[0] = c.scores[0];
        g.cells[0].coarseScore[1] = c.scores[1];
        g.cells[1].coarseScore[1] = c.scores[2];
        g.cells[2].coarseScore[0] = c.scores[3];
        CStitchAlign(&g.opts).RepairGridLoops();
        EXPECT_EQ(g.Right(0).x1, c.tlRightX) << c.what;
        EXPECT_EQ(g.Down(0).y1, c.tlDownY) << c.what;
        EXPECT_EQ(g.Down(1).x1, c.trDownX) << c.what;
        EXPECT_EQ(g.Right(2).x1, c.blRightX) << c.what;
    }
}

TEST(RepairGridLoops, NeedsAllFourCells) {
    Grid2x2 g;
    g.Down(1).x1 = 30;
    g.cells[3].present = 0;
    CStitchAlign(&g.opts).RepairGridLoops();
    EXPECT_EQ(g.Down(1).x1, 30);
}

}  // namespace

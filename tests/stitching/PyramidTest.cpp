/*
 * Checks how the engine sizes, names and builds its reduced photo copies, and how it looks up
 * photos in the grid. The level and name checks call free functions on plain values. The halving
 * check needs locked pixel buffers and a live engine handle, which is created before the call and
 * destroyed after it. The grid checks edit the cells of a small record grid directly and look at
 * what the lookups then return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineHost.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "RecordGrid.h"
#include "StitchEngine.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

// The expected coarsest levels match the number of times the pixel count must be divided by 4 to
// fall below 3600: 14400 gives 3600, then 900, so 2. The finest level is the requested output
// size, capped at the coarsest: 60 x 60 with size 2 gives 1.
TEST(Pyramid, LevelCountKeepsTheCoarsestLevelSmall) {
    struct Case {
        int64_t w, h;
        int outputSize;
        int64_t coarsest, finest;
    } cases[] = {
        {3599, 1, 0, 0, 0},  {3600, 1, 0, 1, 0},    {14399, 1, 1, 1, 1},
        {14400, 1, 2, 2, 2}, {4000, 3000, 0, 6, 0}, {60, 60, 2, 1, 1},
    };
    for (const Case& c : cases) {
        CStitchOptions opts;
        opts.outputSize = c.outputSize;
        // The smallest photo decides.
        const tagPOINT sizes[2] = {{c.w * 2, c.h * 2}, {c.w, c.h}};
        ChooseLevelCount(&opts.grid, 2, sizes, &opts);
        EXPECT_EQ(opts.coarsestLevel, c.coarsest) << c.w << "x" << c.h;
        EXPECT_EQ(opts.finestLevel, c.finest) << c.w << "x" << c.h;
    }
}

TEST(Pyramid, LevelNames) {
    struct Case {
        const char* path;
        const char* level;
    } cases[] = {{"/photos/IMG_1.JPG", "/photos/IMG_10.JPG"},
                 {"/a.b/c.d.tif", "/a.b/c.d0.tif"},
                 {"/photos/noext", "/photos/noext"}};
    for (const Case& c : cases) {
        char out[kStitchNameSize];
        MakeLevelName(c.path, out);
        EXPECT_STREQ(out, c.level);
    }
    std::string full(1019, 'a');
    full += ".JPG";  // 1,023 characters: no room to insert
    char out[kStitchNameSize];
    MakeLevelName(full.c_str(), out);
    // The digit replaces the last character of the stem, so the length stays at 1,023 and the
    // extension survives whole.
    EXPECT_EQ(std::strlen(out), 1023u);
    EXPECT_EQ(out[1018], '0');
    EXPECT_EQ(out[1019], '.');
}

TEST(Pyramid, Downsample2xRoundsTheMeanDown) {
    testhost::EngineHost host;
    StitchCallbacks table = host.Table();
    StitchHandle h = StitchCreate(0, 0, 0, &table);
    CImage src;
    ASSERT_EQ(src.Create(5, 3, 24), kImageOk);
    ASSERT_EQ(src.Lock(), kImageOk);
    // Only a 4 x 2 block of the 5 x 3 source is filled, because the odd last column and row have
    // no partner and do not reach the 2 x 1 result.
    const uint8_t v[2][4] = {{1, 2, 200, 201}, {3, 5, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) src.Row(y)[3 * x + c] = static_cast<uint8_t>(v[y][x] + c);
    src.Unlock();
    CImage dst;
    ProgressRun run;
    ASSERT_EQ(Downsample2x(&src, &dst, 0, 100, run.Root()), kStitchOk);
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.Height(), 1);
    ASSERT_EQ(dst.Lock(), kImageOk);
    // Adding 2 before dividing by 4 rounds to the nearest value: the sum 11 has mean 2.75 and
    // gives 3.
    EXPECT_EQ(dst.Row(0)[0], (1 + 2 + 3 + 5 + 2) / 4);
    EXPECT_EQ(dst.Row(0)[1], (2 + 3 + 4 + 6 + 2) / 4);
    EXPECT_EQ(dst.Row(0)[3], (200 + 201 + 255 + 255 + 2) / 4);
    dst.Unlock();
    StitchDestroy(h);
}

TEST(Pyramid, GetElementOnlyYieldsPresentCells) {
    testhost::RecordGrid t(kStyleGrid, 3, 2);
    ElementGrid& g = t.opts.grid;
    std::vector<CStitchElement>& cells = t.cells;
    // Cells are stored row by row, so index 4 in a grid of 3 columns is column 1, row 1.
    cells[4].present = 0;
    EXPECT_EQ(GetElement(&g, 0, 0), &cells[0]);
    EXPECT_EQ(GetElement(&g, 2, 1), &cells[5]);
    EXPECT_EQ(GetElement(&g, 1, 1), nullptr);
    EXPECT_EQ(GetElement(&g, 3, 0), nullptr);
    EXPECT_EQ(GetElement(&g, 0, 2), nullptr);
    EXPECT_EQ(GetElement(&g, -1, 0), nullptr);
    g.elements = nullptr;
    EXPECT_EQ(GetElement(&g, 0, 0), nullptr);
}

TEST(Pyramid, CellListsAndConnectivity) {
    testhost::RecordGrid t(kStyleGrid, 2, 2);
    ElementGrid& g = t.opts.grid;
    std::vector<CStitchElement>& cells = t.cells;
    CellList list;
    ASSERT_TRUE(list.Init(4));
    list.CollectPresentCells(&g);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(IsGridConnected(&g));

    cells[0].present = 0;
    list.CollectPresentCells(&g);
    ASSERT_EQ(list.Count(), 2);
    int64_t c, r;
    list.Get(0, &c, &r);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 1);
    list.Get(1, &c, &r);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(list.Contains(1, 0));
    EXPECT_FALSE(list.Contains(1, 1));
    EXPECT_FALSE(IsGridConnected(&g));
}

}  // namespace

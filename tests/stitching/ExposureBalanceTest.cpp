#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BalanceFixture.h"
#include "EngineState.h"
#include "ExposureBalance.h"
#include "ImagePyramid.h"
#include "Photo.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using balance::Halves;
using balance::LoadedSet;
using balance::Squeezed;
using testhost::Photo;

constexpr int64_t kViewW = 160, kViewH = 120;  // coarsest level 2: 40 x 30

// Point pairs saying that the neighbour's origin lies at (dx, dy) of the photo (level 0,
// y from the bottom row).
void SetMatches(MatchList& list, int64_t dx, int64_t dy) {
    list.count = 3;
    const int64_t at[3][2] = {{5, 7}, {20, 3}, {11, 17}};
    for (int i = 0; i < 3; ++i) list.pairs[i] = {at[i][0] + dx, at[i][1] + dy, at[i][0], at[i][1]};
}

// Views of a squeezed scene on a grid of steps (stepX, stepY), each brightened by its offset.
std::vector<Photo> GridViews(int64_t cols, int64_t rows, int64_t stepX, int64_t stepY,
                             const std::vector<int>& brightness, bool wrap = false) {
    const int64_t sceneW = stepX * (cols - 1) + kViewW, sceneH = stepY * (rows - 1) + kViewH;
    Photo scene = Squeezed(testhost::MakeTexturedPhoto(sceneW, sceneH, 11), 40, 0.6);
    if (wrap) {
        // A ring: the scene repeats after cols steps.
        const int64_t period = stepX * cols;
        Photo round(period + kViewW, sceneH);
        for (int64_t y = 0; y < sceneH; ++y) {
            for (int64_t x = 0; x < round.width; ++x) {
                std::memcpy(round.At(x, y), scene.At(x % period, y), 3);
            }
        }
        scene = round;
    }
    std::vector<Photo> views;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            Photo v = testhost::CropView(scene, c * stepX, r * stepY, kViewW, kViewH);
            testhost::AddNoiseAndBrightness(v, 0, brightness[static_cast<size_t>(r * cols + c)], 0);
            views.push_back(v);
        }
    }
    return views;
}

// Brightness plus offset must agree between every pair of neighbours.
void ExpectCancelled(LoadedSet& set, const std::vector<int>& brightness, bool ring) {
    const int64_t cols = set.Handle()->grid.cols, rows = set.Handle()->grid.rows;
    auto level = [&](int64_t c, int64_t r) {
        return set.At(c, r).brightnessOffset + brightness[static_cast<size_t>(r * cols + c)];
    };
    int64_t sum = 0;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            sum += set.At(c, r).brightnessOffset;
            if (c + 1 < cols || (ring && cols > 1)) {
                EXPECT_NEAR(level(c, r), level((c + 1) % cols, r), 2) << c << "," << r;
            }
            if (r + 1 < rows) {
                EXPECT_NEAR(level(c, r), level(c, r + 1), 2) << c << "," << r;
            }
        }
    }
    // The offsets add up to zero within one truncated division.
    EXPECT_LE(std::abs(sum), cols * rows);
}

TEST(ExposureBalance, OffsetsCancelKnownBrightnessOffsets) {
    struct Case {
        const char* what;
        int style;
        int64_t cols, rows;
        std::vector<int> brightness;
    } cases[] = {
        {"row", kStyleRow, 4, 1, {0, 15, -10, 6}},
        {"column", kStyleColumn, 1, 3, {-12, 9, 0}},
        {"grid", kStyleGrid, 2, 2, {0, 12, -8, 20}},
        {"grid 3x2", kStyleGrid, 3, 2, {5, -5, 10, 0, 18, -14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedSet set(c.style, GridViews(c.cols, c.rows, 100, 90, c.brightness));
        ASSERT_TRUE(set.Ok());
        if (c.style == kStyleGrid) set.SetGrid(c.cols, c.rows);
        ASSERT_EQ(set.Handle()->coarsestLevel, 2);
        for (int64_t r = 0; r < c.rows; ++r) {
            for (int64_t col = 0; col < c.cols; ++col) {
                SetMatches(set.At(col, r).matchRight, 100, 0);
                SetMatches(set.At(col, r).matchDown, 0, -90);
                set.At(col, r).brightnessOffset = 99;
            }
        }
        CExposureBalance(set.Handle()).BalanceGrid();
        ExpectCancelled(set, c.brightness, false);
        // A row measures only right neighbours, a column only lower ones.
        if (c.style == kStyleRow) {
            EXPECT_EQ(set.At(0, 0).brightnessDiff[1], 0);
        } else if (c.style == kStyleColumn) {
            EXPECT_EQ(set.At(0, 0).brightnessDiff[0], 0);
        }
    }
}

TEST(ExposureBalance, RingOffsetsDifferByTheMeasuredDifferences) {
    const std::vector<int> brightness = {0, 10, -5, 15, 5, -10};
    LoadedSet set(kStyleRing, GridViews(6, 1, 100, 0, brightness, true));
    ASSERT_TRUE(set.Ok());
    for (int64_t c = 0; c < 6; ++c) SetMatches(set.At(c, 0).matchRight, 100, 0);
    CExposureBalance(set.Handle()).BalanceRing();
    // Without noise the ring is consistent: the differences close to 0 and the offsets
    // differ by exactly the measured differences, the last pair wrapping to the first.
    int64_t closing = 0;
    for (int64_t c = 0; c < 6; ++c) {
        const CStitchElement& e = set.At(c, 0);
        const CStitchElement& n = set.At((c + 1) % 6, 0);
        EXPECT_EQ(e.brightnessDiff[0], brightness[(c + 1) % 6] - brightness[c]);
        EXPECT_EQ(e.brightnessOffset - n.brightnessOffset, e.brightnessDiff[0]);
        closing += e.brightnessDiff[0];
    }
    EXPECT_EQ(closing, 0);
    ExpectCancelled(set, brightness, true);
}

TEST(ExposureBalance, RingSpreadsItsClosingErrorInEvenSteps) {
    // Left halves grey 103 (photo 0) or 100, right halves 110: every pair measures -10 but the
    // last -7, a closing error of -57 over 6 steps.
    std::vector<Photo> photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(Halves(kViewW, kViewH, 80, i == 0 ? 103 : 100, 110));
    LoadedSet set(kStyleRing, photos);
    ASSERT_TRUE(set.Ok());
    for (int64_t c = 0; c < 6; ++c) SetMatches(set.At(c, 0).matchRight, 80, 0);
    CExposureBalance(set.Handle()).BalanceRing();
    const int64_t expected[6] = {-1, 0, 0, 1, 1, 2};
    for (int64_t c = 0; c < 6; ++c) {
        EXPECT_EQ(set.At(c, 0).brightnessDiff[0], c == 5 ? -7 : -10) << c;
        EXPECT_EQ(set.At(c, 0).brightnessOffset, expected[c]) << c;
    }
}

TEST(ExposureBalance, BalanceOffLeavesEveryOffsetZeroAndMeasuresNothing) {
    for (int style : {kStyleRow, kStyleRing}) {
        LoadedSet set(style, GridViews(6, 1, 100, 0, {0, 30, 0, 30, 0, 30}));
        ASSERT_TRUE(set.Ok());
        set.Handle()->brightnessBalance = 0;
        for (int64_t c = 0; c < 6; ++c) {
            SetMatches(set.At(c, 0).matchRight, 100, 0);
            set.At(c, 0).brightnessOffset = 7;
            set.At(c, 0).brightnessDiff[0] = 55;
        }
        CExposureBalance balance(set.Handle());
        style == kStyleRing ? balance.BalanceRing() : balance.BalanceGrid();
        for (int64_t c = 0; c < 6; ++c) {
            EXPECT_EQ(set.At(c, 0).brightnessOffset, 0);
            EXPECT_EQ(set.At(c, 0).brightnessDiff[0], 55);
        }
    }
}

// Two uniform photos over each other: the first of grey sum `first`, the second grey 100.
int64_t MeasureUniform(const uint8_t first[3]) {
    Photo a(80, 60), b(80, 60);
    for (int64_t i = 0; i < 80 * 60; ++i) {
        std::memcpy(&a.bgr[static_cast<size_t>(3 * i)], first, 3);
        std::memset(&b.bgr[static_cast<size_t>(3 * i)], 100, 3);
    }
    LoadedSet set(kStyleRow, {a, b});
    EXPECT_TRUE(set.Ok());
    SetMatches(set.At(0, 0).matchRight, 0, 0);
    CExposureBalance(set.Handle()).MeasurePair(0, 0, 1, 0);
    return set.At(0, 0).brightnessDiff[0];
}

TEST(ExposureBalance, OnlyPixelsWithGreySumsFrom46To719Count) {
    struct Case {
        uint8_t bgr[3];
        int64_t diff;
    } cases[] = {
        {{15, 15, 16}, 100 - 15},      // 46 counts
        {{15, 15, 15}, 0},             // 45 does not
        {{239, 240, 240}, 100 - 239},  // 719 counts
        {{240, 240, 240}, 0},          // 720 does not
    };
    for (const Case& c : cases) EXPECT_EQ(MeasureUniform(c.bgr), c.diff) << int(c.bgr[2]);
}

TEST(ExposureBalance, ATenthOfQualifyingPixelsIsNeeded) {
    // Level 1 is 40 x 30, the full overlap 1,200 pixels: 3 rows of 40 are exactly a tenth.
    for (int64_t rows : {2, 3}) {
        Photo a(80, 60), b(80, 60);
        for (int64_t y = 0; y < 60; ++y) {
            for (int64_t x = 0; x < 80; ++x) {
                std::memset(a.At(x, y), y < 2 * rows ? 60 : 5, 3);
                std::memset(b.At(x, y), 90, 3);
            }
        }
        LoadedSet set(kStyleRow, {a, b});
        ASSERT_TRUE(set.Ok());
        ASSERT_EQ(set.Handle()->coarsestLevel, 1);
        SetMatches(set.At(0, 0).matchRight, 0, 0);
        CExposureBalance(set.Handle()).MeasurePair(0, 0, 1, 0);
        EXPECT_EQ(set.At(0, 0).brightnessDiff[0], rows == 3 ? 30 : 0) << rows;
    }
}

TEST(ExposureBalance, PairsWithoutAMeasurableOverlapGiveZero) {
    LoadedSet set(kStyleRow, GridViews(2, 1, 100, 0, {0, 20}));
    ASSERT_TRUE(set.Ok());
    CExposureBalance balance(set.Handle());
    CStitchElement& e = set.At(0, 0);
    struct Case {
        const char* what;
        int64_t count, dx;
        int64_t code;
    } cases[] = {
        {"registered", 3, 100, kStitchOk},
        {"no point pair", 0, 100, kStitchOk},
        {"rectangles apart", 3, 400, kStitchOk},
    };
    for (const Case& c : cases) {
        SetMatches(e.matchRight, c.dx, 0);
        e.matchRight.count = c.count;
        e.brightnessDiff[0] = 77;
        EXPECT_EQ(balance.MeasurePair(0, 0, 1, 0), c.code) << c.what;
        EXPECT_EQ(e.brightnessDiff[0], c.count > 0 && c.dx == 100 ? 20 : 0) << c.what;
    }
    // A neighbour that is not there, or a level that is gone.
    e.brightnessDiff[0] = 77;
    EXPECT_EQ(balance.MeasurePair(1, 0, 2, 0), kStitchUnobtainable);
    EXPECT_EQ(set.At(1, 0).brightnessDiff[0], 0);
    SetMatches(e.matchRight, 100, 0);
    CImagePyramid& pyramid = set.At(1, 0).pyramid;
    MemFree(pyramid.levels[2]);
    pyramid.levels[2] = nullptr;
    EXPECT_EQ(balance.MeasurePair(0, 0, 1, 0), kStitchUnobtainable);
    EXPECT_EQ(e.brightnessDiff[0], 0);
    balance.BalanceGrid();
    EXPECT_EQ(e.brightnessOffset, 0);
    EXPECT_EQ(set.At(1, 0).brightnessOffset, 0);
}

TEST(ExposureBalance, RelaxKeepsCellsWithoutListedNeighbours) {
    LoadedSet set(kStyleGrid, GridViews(2, 2, 100, 90, {0, 0, 0, 0}));
    ASSERT_TRUE(set.Ok());
    set.SetGrid(2, 2);
    set.At(0, 0).brightnessOffset = 5;
    set.At(1, 1).brightnessOffset = -5;
    set.At(0, 0).brightnessDiff[0] = 40;
    CellList diagonal;
    ASSERT_TRUE(diagonal.Init(2));
    diagonal.Push(0, 0);
    diagonal.Push(1, 1);
    CExposureBalance(set.Handle()).Relax(diagonal);
    EXPECT_EQ(set.At(0, 0).brightnessOffset, 5);
    EXPECT_EQ(set.At(1, 1).brightnessOffset, -5);

    // A single photo, and an empty list.
    CellList one;
    ASSERT_TRUE(one.Init(1));
    one.Push(1, 0);
    set.At(1, 0).brightnessOffset = 9;
    CExposureBalance(set.Handle()).Relax(one);
    EXPECT_EQ(set.At(1, 0).brightnessOffset, 0);
    CellList none;
    ASSERT_TRUE(none.Init(1));
    CExposureBalance(set.Handle()).Relax(none);
}

TEST(ExposureBalance, AbsentCellsAreNeitherMeasuredNorBalanced) {
    const std::vector<int> brightness = {0, 12, -8, 20};
    LoadedSet set(kStyleGrid, GridViews(2, 2, 100, 90, brightness));
    ASSERT_TRUE(set.Ok());
    set.SetGrid(2, 2);
    for (int64_t r = 0; r < 2; ++r) {
        for (int64_t c = 0; c < 2; ++c) {
            SetMatches(set.At(c, r).matchRight, 100, 0);
            SetMatches(set.At(c, r).matchDown, 0, -90);
        }
    }
    set.At(1, 1).present = 0;
    set.At(1, 1).brightnessOffset = 33;
    CExposureBalance(set.Handle()).BalanceGrid();
    EXPECT_EQ(set.At(1, 1).brightnessOffset, 33);
    EXPECT_EQ(set.At(1, 0).brightnessDiff[1], 0);
    EXPECT_NEAR(set.At(0, 0).brightnessOffset, set.At(1, 0).brightnessOffset + 12, 2);
    EXPECT_NEAR(set.At(0, 0).brightnessOffset, set.At(0, 1).brightnessOffset - 8, 2);
}

}  // namespace

/*
 * Checks the seam code at three levels: searching a difference map for a seam, rerouting an
 * existing seam through given points, and blending whole image pairs before editing their seams
 * again. The first two levels work on hand-filled maps. The blending tests go through a fixture
 * that shares its options, test host and element records with the blender, so each round sets the
 * grid and reads the results back from the owning element. Return codes and the valid flag are
 * separate answers: a refused edit still returns 0 and only clears the flag, while cancellation,
 * failed allocation and temp file trouble return -1, -2 and -3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "SeamBlender.h"
#include "SeamTestSupport.h"
#include "TempFile.h"

using namespace stitch;

namespace {

using namespace seamtest;  // the pair fixtures of the seam tests

// Builds a map by asking f once per cell, row by row with x running fastest. EXPECT is used
// because the fatal ASSERT macros need a function that returns void; the same holds for the other
// helpers here that return a value.
DifferenceMap MakeMap(int64_t w, int64_t h, const std::function<uint16_t(int64_t, int64_t)>& f) {
    DifferenceMap map;
    EXPECT_TRUE(map.Allocate(w, h));
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) map.Row(y)[x] = f(x, y);
    }
    return map;
}

// Random differences in lo..hi.
std::function<uint16_t(int64_t, int64_t)> Noise(uint32_t seed, int lo, int hi) {
    // The vector sits behind a shared pointer so that copies of the returned std::function see the
    // same drawn values, while the generator itself is copied along with each of them.
    auto values = std::make_shared<std::vector<uint16_t>>();
    std::mt19937 rng(seed);
    return [values, rng, lo, hi](int64_t x, int64_t y) mutable {
        // Each cell owns one position in the random sequence, so its value does not depend on the
        // order in which cells are asked: cell (5, 2) is draw 2005, and draws before it are made
        // first if missing. The factor 1000 keeps cells apart only while x stays below 1000.
        const size_t i = static_cast<size_t>(y * 1000 + x);
        while (values->size() <= i) {
            values->push_back(static_cast<uint16_t>(lo + static_cast<int>(rng() % (hi - lo + 1))));
        }
        return (*values)[i];
    };
}

SeamPathPtr Seam(const DifferenceMap& map) {
    SeamPathPtr path;
    // An empty path also counts as success, so callers that expect points must look at path[0]
    // themselves.
    EXPECT_EQ(CSeamBlender::ComputeSeam(map, &path), 0);
    return path;
}

// The format every reader of a seam path relies on; `continuous` also asks for steps of
// at most one column and no gaps.
void ExpectWellFormed(const uint16_t* path, const DifferenceMap& map, bool continuous) {
    // A failing ASSERT leaves only this helper, not the calling test. The format check has to come
    // before the loop because the loop uses the stored columns to index the map.
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(SeamPathFitsMap(path, map.width, map.height));
    int64_t previous = -1;
    for (const auto& [row, col] : SeamPoints(path)) {
        if (col < 0) {
            EXPECT_FALSE(continuous) << "gap at row " << row;
            // Forgetting the column before a gap keeps the step check from comparing points that
            // are not in neighbouring rows.
            previous = -1;
            continue;
        }
        EXPECT_NE(map.At(col, row), kUncovered) << "row " << row << " column " << col;
        if (continuous && previous >= 0) {
            EXPECT_LE(std::abs(col - previous), 1) << "row " << row;
        }
        previous = col;
    }
}

// A hand-made path over rows first..last with the given column per row.
std::vector<uint16_t> MakePath(int64_t first, int64_t last,
                               const std::function<int64_t(int64_t)>& column) {
    // The first entry counts all entries including the two leading ones, hence rows + 2 = last -
    // first + 3; the second is the last row. The columns follow from the last row down to the
    // first, so the loop must run backwards. Rows 3..6 give 6, 6 and then the columns of rows 6,
    // 5, 4 and 3.
    std::vector<uint16_t> path{static_cast<uint16_t>(last - first + 3),
                               static_cast<uint16_t>(last)};
    for (int64_t y = last; y >= first; --y) path.push_back(static_cast<uint16_t>(column(y)));
    return path;
}

TEST(SeamPathFormat, HelpersReadRowsAndRefuseMalformedPaths) {
    // The room has to hold one entry per row plus the two leading ones: 48 rows need 50 and get
    // 52, while 2 rows need 4 and get exactly that.
    EXPECT_EQ(SeamPathRoom(48), 52);
    EXPECT_EQ(SeamPathRoom(2), 4);
    const std::vector<uint16_t> path =
        MakePath(3, 6, [](int64_t y) { return y == 4 ? int64_t{kSeamNoPoint} : y; });
    // The first row is not stored but follows from the leading entries: 6 - 6 + 3 = 3. Row 4 holds
    // the no-point mark, which reads as -1 just like the rows outside the path, and which does not
    // count as a column outside the map in the fit checks below.
    EXPECT_EQ(SeamFirstRow(path.data()), 3);
    EXPECT_EQ(SeamColumnAt(path.data(), 6), 6);
    EXPECT_EQ(SeamColumnAt(path.data(), 4), -1);
    EXPECT_EQ(SeamColumnAt(path.data(), 3), 3);
    EXPECT_EQ(SeamColumnAt(path.data(), 2), -1);
    EXPECT_EQ(SeamColumnAt(path.data(), 7), -1);
    EXPECT_TRUE(SeamPathFitsMap(path.data(), 7, 7));
    EXPECT_FALSE(SeamPathFitsMap(path.data(), 6, 7));  // column 6 outside
    EXPECT_FALSE(SeamPathFitsMap(path.data(), 7, 6));  // row 6 outside
    const uint16_t empty[] = {0};
    // Six entries mean four rows, and with row 2 as the last one the first would be row -1. The
    // columns are all fine, so the refusal can only come from the row arithmetic.
    const uint16_t belowZero[] = {6, 2, 0, 0, 0, 0};
    EXPECT_FALSE(SeamPathFitsMap(empty, 7, 7));
    EXPECT_FALSE(SeamPathFitsMap(belowZero, 7, 7));
    EXPECT_FALSE(SeamPathFitsMap(nullptr, 7, 7));
}

TEST(SeamSearch, FollowsAZeroDifferenceColumn) {
    // The noise starts at 100, so a seam that leaves column 17 for even one row costs at least 100
    // while staying there costs 0. That makes the expected path unique whatever the random values
    // are.
    auto noise = Noise(7, 100, 765);
    const DifferenceMap map =
        MakeMap(30, 50, [&](int64_t x, int64_t y) { return x == 17 ? uint16_t{0} : noise(x, y); });
    const SeamPathPtr path = Seam(map);
    ASSERT_EQ(path[0], 52);
    EXPECT_EQ(path[1], 49);
    for (const auto& [row, col] : SeamPoints(path.get())) EXPECT_EQ(col, 17) << row;
}

TEST(SeamSearch, EqualCostsKeepTheColumnButLeaveColumnZero) {
    const DifferenceMap map = MakeMap(8, 40, [](int64_t, int64_t) { return uint16_t{0}; });
    const SeamPathPtr path = Seam(map);
    const auto points = SeamPoints(path.get());
    ASSERT_EQ(points.size(), 40u);
    EXPECT_EQ(points[0].second, 0);  // first cheapest column of the last row
    // Points come in stored order, from the last row upwards in the array, so index 0 is row 39.
    // From column 0 the tie goes to column 1, and from there equal costs keep the column; a change
    // in tie-breaking shows up here first.
    for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].second, 1) << i;
}

// A thin row has 3 of its 8 columns covered. Such a row shortens the seam from whichever end is
// closer: row 10 of 60 moves the start to 11, row 50 moves the end to 49. Of two thin rows on the
// same side the inner one decides, so rows 3 and 20 give a start of 21.
TEST(SeamSearch, ThinlyCoveredRowsCutOffTheNearerEnd) {
    struct Case {
        std::vector<int64_t> thinRows;
        std::vector<int64_t> emptyRows;
        int64_t first, last;
    };
    const Case cases[] = {
        {{}, {}, 0, 59},        {{10}, {}, 11, 59},    {{50}, {}, 0, 49},
        {{10, 50}, {}, 11, 49}, {{3, 20}, {}, 21, 59}, {{}, {0, 1, 2, 57, 58, 59}, 3, 56},
    };
    for (const Case& c : cases) {
        const DifferenceMap map = MakeMap(8, 60, [&](int64_t x, int64_t y) {
            auto in = [y](const std::vector<int64_t>& rows) {
                return std::find(rows.begin(), rows.end(), y) != rows.end();
            };
            if (in(c.emptyRows) || (in(c.thinRows) && x >= 3)) return kUncovered;
            // The lambda's return type is deduced, so both returns must have the same type; a
            // plain 5 would be an int and would not compile beside kUncovered.
            return uint16_t{5};
        });
        const SeamPathPtr path = Seam(map);
        // At least one point must exist before the last row and the first row mean anything, since
        // an empty path has only its zero.
        ASSERT_GE(path[0], 3);
        EXPECT_EQ(path[1], c.last);
        EXPECT_EQ(SeamFirstRow(path.get()), c.first);
    }
}

TEST(SeamSearch, LongSeamsOfLargeDifferencesNeverEnterUncoveredCells) {
    // 4,100 rows of 250 add up far beyond a million, the old stand-in for "unreachable".
    const DifferenceMap map =
        MakeMap(8, 4100, [](int64_t x, int64_t) { return x <= 4 ? uint16_t{250} : kUncovered; });
    const SeamPathPtr path = Seam(map);
    // Five covered columns of eight are enough for a row to count, so no end is cut off and all
    // 4,100 rows plus the two leading entries are expected.
    ASSERT_EQ(path[0], 4102);
    ExpectWellFormed(path.get(), map, true);
}

TEST(SeamSearch, PathsOverIrregularCoverageKeepTheirFormat) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // Widths run from 24 to 40 and heights from 40 to 80. Width is drawn before height;
        // swapping the draws would give each seed a different map.
        const int64_t w = 24 + static_cast<int64_t>(rng() % 17);
        const int64_t h = 40 + static_cast<int64_t>(rng() % 41);
        auto noise = Noise(seed, 0, 765);
        // A covered band that drifts right, with uncovered specks inside.
        const DifferenceMap map = MakeMap(w, h, [&](int64_t x, int64_t y) {
            // The left edge moves from 0 to 3 over the height, and the band reaches w * 3 / 4
            // columns further, so it stays inside the map: at width 24 the right edge is at most 3
            // + 18 = 21.
            const int64_t left = y * 4 / h;
            const bool speck = ((x * 7 + y * 13 + seed) % 23) == 0;
            return (x < left || x > left + w * 3 / 4 || speck) ? kUncovered : noise(x, y);
        });
        const SeamPathPtr path = Seam(map);
        ASSERT_EQ(path[0], h + 2) << seed;
        ASSERT_EQ(path[1], h - 1);
        ExpectWellFormed(path.get(), map, true);
        // No straight covered column is cheaper than the seam.
        auto cost = [&](const std::function<int64_t(int64_t)>& column) {
            int64_t sum = 0;
            for (int64_t y = 0; y < h; ++y) {
                const uint16_t v = map.At(column(y), y);
                if (v == kUncovered) return INT64_MAX;
                sum += v;
            }
            return sum;
        };
        const int64_t seamCost = cost([&](int64_t y) { return SeamColumnAt(path.get(), y); });
        for (int64_t x = 0; x < w; ++x) {
            EXPECT_LE(seamCost, cost([x](int64_t) { return x; })) << seed;
        }
    }
}

TEST(SeamSearch, CoverageThatBreaksOffLeavesRowsWithoutPoints) {
    // Rows 30..49 are covered only where neither the rows below nor those above connect.
    const DifferenceMap map = MakeMap(21, 80, [](int64_t x, int64_t y) {
        // The middle rows cover columns 11..20 and the others 0..9. Column 10 is covered nowhere,
        // so crossing over would take a step of two columns, one more than a seam may make. Both
        // parts cover 10 of 21 columns, which still counts as well covered.
        const bool middle = y >= 30 && y < 50;
        return (middle ? x >= 11 : x <= 9) ? uint16_t{10} : kUncovered;
    });
    const SeamPathPtr path = Seam(map);
    // Rows without a point keep their entry in the path, so the count is still 80 + 2 and
    // positions still map directly to rows.
    ASSERT_EQ(path[0], 82);
    ExpectWellFormed(path.get(), map, false);
    for (const auto& [row, col] : SeamPoints(path.get())) {
        if (row >= 30 && row < 50) {
            EXPECT_EQ(col, -1) << row;
        } else {
            EXPECT_GE(col, 0) << row;
        }
    }
}

TEST(SeamSearch, MapsWithoutTwoWellCoveredRowsGiveTheEmptyPath) {
    const DifferenceMap none = MakeMap(8, 40, [](int64_t, int64_t) { return kUncovered; });
    // The search reports success here and marks the lack of a seam by a zero first entry. One
    // fully covered row is treated the same way as none.
    EXPECT_EQ(Seam(none)[0], 0);
    const DifferenceMap oneRow =
        MakeMap(8, 40, [](int64_t, int64_t y) { return y == 20 ? uint16_t{1} : kUncovered; });
    EXPECT_EQ(Seam(oneRow)[0], 0);
}

TEST(SeamSearch, GradientSkipsValuesNearUncoveredCells) {
    DifferenceMap map = MakeMap(6, 5, [](int64_t x, int64_t y) {
        if (x == 5 && y == 4) return kUncovered;
        return static_cast<uint16_t>(x * 16);
    });
    ASSERT_EQ(CSeamBlender::GradientOfDifference(&map), 0);
    // A horizontal ramp of 16 per column: |Sobel x| = 4 * 2 * 16 = 128 inside.
    EXPECT_EQ(map.At(2, 2), 16);
    // The expected values show the Sobel sum divided by 8: 128 / 8 = 16 inside. At column 0 the
    // missing left neighbour is replaced by the border cell, so the difference is 16 instead of 32
    // and the result 4 * 16 / 8 = 8. Cell (4, 3) touches the uncovered corner (5, 4) and keeps its
    // own 4 * 16 = 64.
    EXPECT_EQ(map.At(0, 2), 8);   // clamped border: half the step
    EXPECT_EQ(map.At(4, 3), 64);  // next to the uncovered cell: unchanged
    EXPECT_EQ(map.At(5, 4), kUncovered);
}

// Seam edits on a map whose old seam runs straight down column 10.
class SeamEdit : public ::testing::Test {
  protected:
    SeamEdit()
        : map(MakeMap(30, 60, Noise(3, 100, 300))),
          oldSeam(MakePath(0, 59, [](int64_t) { return 10; })) {}

    // The edit in map coordinates, handed over in overlap pixels of either orientation.
    SeamPathPtr Edit(bool horizontal, tagPOINT through, tagPOINT start, tagPOINT end,
                     uint8_t* valid, bool onlyJudge = false, const uint16_t* seam = nullptr) {
        auto pixel = [horizontal](tagPOINT p) {
            // The pair (-1, -1) means that no point was given. Any other point is swapped for an
            // upper-lower pair, because there the map is transposed: map column 20, row 30 is
            // handed over as x = 30, y = 20.
            if (p.x == -1 && p.y == -1) return p;
            return horizontal ? p : tagPOINT{p.y, p.x};
        };
        const SeamEditPoints points{pixel(through), pixel(start), pixel(end)};
        SeamPathPtr path;
        // The result is 0 for accepted and refused edits alike, so callers have to look at the
        // flag and the path to tell them apart.
        EXPECT_EQ(CSeamBlender::SeamThroughPoints(map, seam ? seam : oldSeam.data(), horizontal,
                                                  points, onlyJudge, valid, &path),
                  0);
        return path;
    }

    DifferenceMap map;
    std::vector<uint16_t> oldSeam;
};

TEST_F(SeamEdit, ReroutedSeamPassesThePointAndKeepsTheOldSeamOutside) {
    for (const bool horizontal : {true, false}) {
        uint8_t valid = 1;
        const SeamPathPtr path = Edit(horizontal, {20, 30}, {10, 10}, {10, 50}, &valid);
        ASSERT_EQ(valid, 1);
        ASSERT_TRUE(path);
        EXPECT_EQ(path[0], 62);
        EXPECT_EQ(path[1], 59);
        ExpectWellFormed(path.get(), map, true);
        // The point lies 10 columns off the old seam with 20 rows to either end, so a path that
        // moves at most one column per row can reach it and return. Rows 10 and 50 themselves
        // already belong to the part that must stay as it was.
        EXPECT_EQ(SeamColumnAt(path.get(), 30), 20);
        for (int64_t y = 0; y < 60; ++y) {
            if (y <= 10 || y >= 50) {
                EXPECT_EQ(SeamColumnAt(path.get(), y), 10) << y;
            }
        }
    }
}

TEST_F(SeamEdit, PointsThatCannotBeHonouredAreRefused) {
    // This seam covers rows 5..54 only, so the end row 57 and the start row 2 lie inside the
    // 60-row map but off the seam. The other one has column 40 in a map of 30 columns.
    const std::vector<uint16_t> shortSeam = MakePath(5, 54, [](int64_t) { return 10; });
    const std::vector<uint16_t> badSeam = MakePath(0, 59, [](int64_t) { return 40; });
    struct Case {
        const char* what;
        tagPOINT through, start, end;
        const uint16_t* seam;
    };
    const Case cases[] = {
        {"point on the seam", {10, 30}, {10, 10}, {10, 50}, nullptr},
        {"point right of the map", {30, 30}, {10, 10}, {10, 50}, nullptr},
        {"point left of the map", {-5, 30}, {-1, -1}, {-1, -1}, nullptr},
        {"point above the map", {12, 60}, {-1, -1}, {-1, -1}, nullptr},
        {"start below the map", {20, 30}, {10, -2}, {10, 50}, nullptr},
        {"end above the seam", {20, 30}, {10, 10}, {10, 57}, shortSeam.data()},
        {"start below the seam", {20, 30}, {10, 2}, {10, 50}, shortSeam.data()},
        {"point outside start..end", {20, 30}, {10, 35}, {10, 50}, nullptr},
        {"point on an uncovered cell", {21, 31}, {10, 10}, {10, 50}, nullptr},
        {"old seam outside the map", {20, 30}, {-1, -1}, {-1, -1}, badSeam.data()},
    };
    // Only the case through (21, 31) needs this cell uncovered; it must be set before the loop.
    map.Row(31)[21] = kUncovered;
    for (const Case& c : cases) {
        // Starting at 1 makes sure that the 0 expected below was written by the call.
        uint8_t valid = 1;
        const SeamPathPtr path = Edit(true, c.through, c.start, c.end, &valid, false, c.seam);
        EXPECT_EQ(valid, 0) << c.what;
        EXPECT_FALSE(path) << c.what;
    }
    // A missing seam has to be passed directly, because Edit replaces a null seam with the old
    // one.
    uint8_t valid = 1;
    SeamPathPtr none;
    EXPECT_EQ(CSeamBlender::SeamThroughPoints(map, nullptr, true, {{20, 30}, {10, 10}, {10, 50}},
                                              false, &valid, &none),
              0);
    EXPECT_EQ(valid, 0);
}

TEST_F(SeamEdit, JudgingOnlyComputesNothingAndNoPointMeansAFreshSeam) {
    uint8_t valid = 1;
    // With onlyJudge set the edit is accepted but no path is handed out, so a null path alone does
    // not mean a refusal.
    EXPECT_FALSE(Edit(true, {20, 30}, {10, 10}, {10, 50}, &valid, true));
    EXPECT_EQ(valid, 1);
    const SeamPathPtr fresh = Edit(true, {-1, -1}, {-1, -1}, {-1, -1}, &valid);
    EXPECT_EQ(valid, 1);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh[0], 62);
    ExpectWellFormed(fresh.get(), map, true);
}

TEST_F(SeamEdit, UnreachableEndsStillGiveAWellFormedSeam) {
    // The end point lies outside the cone of the point: the section ends where it is cheapest.
    uint8_t valid = 1;
    // From column 20 in row 45 only columns 15..25 can be reached by row 50, never the end at
    // column 10. The seam therefore may jump where it rejoins the old one, and the format check
    // below runs without the step limit.
    SeamPathPtr path = Edit(true, {20, 45}, {10, 10}, {10, 50}, &valid);
    ASSERT_TRUE(path);
    EXPECT_EQ(path[0], 62);
    EXPECT_EQ(SeamColumnAt(path.get(), 45), 20);
    ExpectWellFormed(path.get(), map, false);

    // A row nothing covers stops the cone: the seam then ends below it.
    for (int64_t x = 0; x < 30; ++x) map.Row(40)[x] = kUncovered;
    path = Edit(true, {20, 30}, {10, 10}, {10, 50}, &valid);
    ASSERT_TRUE(path);
    // Rows 0..39 remain, which makes 40 + 2 = 42 entries. The old seam beyond row 40 is dropped
    // instead of being joined across the gap, so the remaining path can be checked for continuity
    // again.
    EXPECT_EQ(path[1], 39);
    EXPECT_EQ(path[0], 39 + 3);
    EXPECT_EQ(SeamColumnAt(path.get(), 30), 20);
    EXPECT_EQ(SeamColumnAt(path.get(), 5), 10);
    ExpectWellFormed(path.get(), map, true);
}

// ---- Blending a pair through the blender, as the composers do ----

// A and B show the same scene, B brighter by 30 except along one line of their 80 x 48
// overlap (a column for a left-right pair, a row for an upper-lower one).
constexpr int64_t kLine = 80;        // panorama column or row
// B starts 40 pixels into the panorama, so the overlap spans 40..119 and panorama position 80
// becomes map column 80 - 40.
constexpr int64_t kLineColumn = 40;  // its map column
struct LinePair {
    explicit LinePair(bool horizontal)
        : a(PlaceA(horizontal ? 120 : 48, horizontal ? 48 : 120), Scene),
          b(PlaceB(horizontal, horizontal ? 120 : 48, horizontal ? 48 : 120, 40),
            [horizontal](int64_t x, int64_t y) {
                return (horizontal ? x : y) == kLine ? Scene(x, y) : Shifted(Scene(x, y), 30);
            }) {}
    Warped a, b;
};

class SeamBlend : public SeamFixture {};

TEST_F(SeamBlend, SeamFollowsTheLineWhereThePhotosAgree) {
    for (const bool horizontal : {true, false}) {
        // With the row style both orientations store their seam and map in the element's
        // right-hand fields; the grid tests below find those of an upper-lower pair in the down
        // fields instead.
        SetGrid(kStyleRow, 2, 1);
        LinePair pair(horizontal);
        const int64_t line = kLineColumn;
        CSeamBlender* b = nullptr;
        ASSERT_EQ(BlendPair(pair.a, pair.b, horizontal, &b), 0);
        const uint16_t* seam = Owner()->seamRight;
        ASSERT_NE(seam, nullptr);
        EXPECT_EQ(seam[0], 48 + 2);
        for (const auto& [row, col] : SeamPoints(seam)) EXPECT_EQ(col, line) << row;

        // The map is kept for seam edits, transposed for an upper-lower pair.
        uint16_t* samples = nullptr;
        uint64_t w = 0, h = 0;
        ASSERT_TRUE(LoadTempBuffer16(opts.tempPath, Owner()->diffMapRightId, &samples, &w, &h));
        EXPECT_EQ(w, 80u);
        EXPECT_EQ(h, 48u);
        for (uint64_t x = 0; x < w; ++x) {
            // Away from the line the photos differ by 30 in each of three channels, which adds up
            // to 90. The stored map holds these plain differences, not their gradient: a gradient
            // would be 0 in the flat parts.
            EXPECT_EQ(samples[5 * w + x], static_cast<int64_t>(x) == line ? 0 : 90);
        }
        delete[] samples;

        // A's side left of the band comes from A, B's side right of it stays B's.
        const int64_t half = b->HalfWidth();
        // The blended result is written into B. Columns within half a band width of the seam mix
        // both photos, so they are left out of the exact comparison.
        for (int64_t r = 0; r < 48; ++r) {
            for (int64_t c = 0; c < 80; ++c) {
                const int64_t px = horizontal ? 40 + c : r, py = horizontal ? r : 40 + c;
                if (c < line - half) {
                    EXPECT_EQ(pair.b.Pano(px, py), Scene(px, py)) << c << "," << r;
                } else if (c > line + half) {
                    EXPECT_EQ(pair.b.Pano(px, py), Shifted(Scene(px, py), 30)) << c << "," << r;
                }
            }
        }
    }
}

TEST_F(SeamBlend, SmallOverlapsAndShortSeamsChangeNothing) {
    struct Case {
        int64_t overlapWidth, height;
        bool seamKept;
    };
    // An overlap 7 pixels wide gives no seam, nor do overlaps 7 or 31 pixels high. The last two
    // cases pin the limit for the height: 31 rows are too few, 32 are enough. Too small an overlap
    // is no error, so the call returns 0 each time.
    const Case cases[] = {{7, 48, false}, {40, 7, false}, {40, 31, false}, {40, 32, true}};
    for (const Case& c : cases) {
        SetGrid(kStyleRow, 2, 1);
        Warped a(PlaceA(80, c.height), Scene);
        Warped b(PlaceB(true, 80, c.height, 80 - c.overlapWidth),
                 [](int64_t x, int64_t y) { return Shifted(Scene(x, y), 10); });
        const std::vector<uint8_t> before = b.Snapshot();
        EXPECT_EQ(BlendPair(a, b, true), 0);
        EXPECT_EQ(Owner()->seamRight != nullptr, c.seamKept) << c.height;
        EXPECT_EQ(Owner()->diffMapRightId >= 0, c.seamKept);
        EXPECT_EQ(b.Snapshot() == before, !c.seamKept);
    }
}

TEST_F(SeamBlend, FailedSaveLeavesTheSeamWithOneOwnerAndThePhotosAlone) {
    // Nothing can be saved in a folder that does not exist. Both styles are tried because they
    // store their seams in different fields, and the grid style also saves the overlap cuts.
    std::strcpy(opts.tempPath, "/nonexistent-folder/ZQV_Tmp");
    for (const int32_t style : {kStyleRow, kStyleGrid}) {
        SetGrid(style, 2, 2);
        const bool horizontal = style == kStyleRow;
        LinePair pair(horizontal);
        const std::vector<uint8_t> before = pair.b.Snapshot();
        EXPECT_EQ(BlendPair(pair.a, pair.b, horizontal), -3);
        const CStitchElement* e = Owner();
        EXPECT_EQ(e->seamRight, nullptr);
        EXPECT_EQ(e->seamDown, nullptr);
        for (int64_t id : {e->diffMapRightId, e->diffMapDownId, e->gridPairImageA, e->gridPairMaskA,
                           e->gridPairImageB, e->gridPairMaskB}) {
            EXPECT_EQ(id, -1);
        }
        // Neither the element nor the blender may still point to the seam after the failure. B
        // must also be unchanged, so its pixels may not be touched before the records are saved.
        EXPECT_EQ(blender->SeamPath(), nullptr);
        EXPECT_TRUE(pair.b.Snapshot() == before);
    }
    opts.tempPath[0] = 0;
}

TEST_F(SeamBlend, GridRowSeamWithoutMemoryForItsCutsKeepsNothing) {
    SetGrid(kStyleGrid, 2, 2);
    LinePair pair(false);
    const std::vector<uint8_t> before = pair.b.Snapshot();
    // Counted after the pair exists, so its images are part of the baseline and a first cut that
    // is not released would show up as an extra block.
    const int64_t blocks = host.LiveBlocks();
    host.FailAllocationsFrom(2);  // the second overlap cut
    EXPECT_EQ(BlendPair(pair.a, pair.b, false), -2);
    host.AllowAllocations();
    const CStitchElement* e = Owner();
    EXPECT_EQ(e->seamDown, nullptr);
    EXPECT_EQ(e->gridPairImageA, -1);
    EXPECT_EQ(e->diffMapDownId, -1);
    EXPECT_EQ(host.LiveBlocks(), blocks);
    EXPECT_TRUE(pair.b.Snapshot() == before);
}

TEST_F(SeamBlend, GridRowSeamKeepsTheOverlapCutsForEditing) {
    SetGrid(kStyleGrid, 2, 2);
    opts.backgroundColor = 0x102030;
    LinePair pair(false);
    // A second, untouched pair supplies the expected pixels, since blending writes into the first
    // one.
    LinePair original(false);
    ASSERT_EQ(BlendPair(pair.a, pair.b, false), 0);
    CStitchElement* e = Owner();
    ASSERT_NE(e->seamDown, nullptr);
    EXPECT_EQ(e->seamRight, nullptr);
    EXPECT_EQ(e->diffMapRightId, -1);

    Warped* sources[2] = {&original.a, &original.b};
    const int64_t imageIds[2] = {e->gridPairImageA, e->gridPairImageB};
    const int64_t maskIds[2] = {e->gridPairMaskA, e->gridPairMaskB};
    for (int s = 0; s < 2; ++s) {
        CImage cut;
        CMask cutMask;
        ASSERT_TRUE(LoadTempImage(opts.tempPath, imageIds[s], &cut));
        ASSERT_TRUE(LoadTempMask(opts.tempPath, maskIds[s], &cutMask));
        ASSERT_EQ(cut.Width(), 48);
        ASSERT_EQ(cut.Height(), 80);
        EXPECT_EQ(cutMask.Width(), 48);
        CImageLock lock(cut);
        // The cuts keep the orientation of the photos, 48 wide and 80 high, and start at panorama
        // row 40. Only the difference map is transposed.
        for (int64_t y = 0; y < 80; ++y) {
            for (int64_t x = 0; x < 48; ++x) {
                const Bgr want = sources[s]->Pano(x, 40 + y);
                EXPECT_EQ(0, std::memcmp(cut.Row(y) + 3 * x, want.data(), 3));
                EXPECT_TRUE(cutMask.GetBit(y, x));
            }
        }
    }
    uint16_t* samples = nullptr;
    uint64_t w = 0, h = 0;
    ASSERT_TRUE(LoadTempBuffer16(opts.tempPath, e->diffMapDownId, &samples, &w, &h));
    EXPECT_EQ(w, 80u);  // transposed: one map row per overlap column
    EXPECT_EQ(h, 48u);
    delete[] samples;
}

TEST_F(SeamBlend, ProgressCoversTheRangeAndEveryReportCanCancel) {
    std::vector<int64_t> reports;
    {
        LinePair pair(true);
        ASSERT_EQ(BlendPair(pair.a, pair.b, true), 0);
        reports = host.Reports();
    }
    ASSERT_GT(reports.size(), 10u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_NE(std::find(reports.begin(), reports.end(), 10), reports.end());  // seam search

    // The first pair is gone by now, so the two extra blocks expected in the loop belong to the
    // pair of that round alone.
    const int64_t blocks = host.LiveBlocks();
    // Cancels at each report in turn, the final one included. Every time the call must return -1
    // and send no further report, which the count of exactly k shows.
    for (size_t k = 1; k <= reports.size(); ++k) {
        SetGrid(kStyleRow, 2, 1);
        LinePair pair(true);
        const std::vector<uint8_t> before = pair.b.Snapshot();
        // The flag and the recorded reports of the previous round must be cleared, or they would
        // affect this one.
        cancel = 0;
        host.ClearReports();
        host.CancelAtReport(static_cast<int64_t>(k));
        EXPECT_EQ(BlendPair(pair.a, pair.b, true), -1) << k;
        EXPECT_EQ(host.Reports().size(), k);
        if (k <= 2) {
            // Cancelled before the seam was found: nothing is kept or changed.
            EXPECT_EQ(Owner()->seamRight, nullptr);
            EXPECT_TRUE(pair.b.Snapshot() == before);
        }
        // The blender goes first so that only the pair's images can remain; a block left over from
        // any point of cancellation then breaks the count.
        blender.reset();
        EXPECT_EQ(host.LiveBlocks(), blocks + 2) << k;  // the pair's two images
    }
    host.NeverCancel();
}

// ---- Seam edits of a blended pair, reloaded as the seam editor does ----

class SeamReblend : public SeamFixture {
  protected:
    // Blends the pair, then gives a blender over fresh copies of the unblended photos.
    void Prepare(bool horizontal) {
        // Blending the first pair fills the owner's seam and map records, and the overlap
        // rectangles must be taken from that same blender. The editor gets a second pair because
        // the first one's B already holds blended pixels. The grid style is not set here, so a
        // test that needs another one sets it before calling.
        pair = std::make_unique<LinePair>(horizontal);
        ASSERT_EQ(BlendPair(pair->a, pair->b, horizontal), 0);
        rcA = blender->OverlapInA();
        rcB = blender->OverlapInB();
        fresh = std::make_unique<LinePair>(horizontal);
        editor = std::make_unique<CSeamBlender>(fresh->a.Image(), fresh->a.Mask(), fresh->b.Image(),
                                                fresh->b.Mask(), &opts);
    }
    std::unique_ptr<LinePair> pair, fresh;
    // Declared after the pairs so that it is destroyed before the images it was given.
    std::unique_ptr<CSeamBlender> editor;
    tagRECT rcA{}, rcB{};
};

TEST_F(SeamReblend, SeamThroughTheUsersPointIsBlendedIntoThePair) {
    Prepare(true);
    uint16_t* seam = Owner()->seamRight;
    // The first entry is the full length of the path, so this copies all of it. The copy is needed
    // because the edit writes into the element's own array.
    const std::vector<uint16_t> old(seam, seam + seam[0]);
    const std::vector<uint8_t> before = fresh->b.Snapshot();
    uint8_t valid = 1;
    // Map column 40 is the old seam; the user drags row 24 to column 46.
    ASSERT_EQ(editor->ReblendWithSeam(0, 0, true, {{46, 24}, {40, 12}, {40, 36}}, false, rcA, rcB,
                                      &valid, seam, CSeamBlender::kPathRoomOfElement, Progress()),
              0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(seam, Owner()->seamRight);
    EXPECT_EQ(seam[0], old[0]);
    EXPECT_EQ(SeamColumnAt(seam, 24), 46);
    for (int64_t y = 0; y < 48; ++y) {
        if (y <= 12 || y >= 36) {
            EXPECT_EQ(SeamColumnAt(seam, y), 40) << y;
        }
    }
    EXPECT_FALSE(fresh->b.Snapshot() == before);
    // Left of the new band B now holds A's pixels.
    const int64_t half = editor->HalfWidth();
    // This is the first column left of the new band, turned into a panorama position by adding the
    // overlap's start at 40.
    const int64_t px = 40 + 46 - half - 1;
    EXPECT_EQ(fresh->b.Pano(px, 24), Scene(px, 24));
}

TEST_F(SeamReblend, RefusedEditsWriteNothing) {
    Prepare(true);
    uint16_t* seam = Owner()->seamRight;
    const std::vector<uint16_t> old(seam, seam + seam[0]);
    const std::vector<uint8_t> before = fresh->b.Snapshot();
    const SeamEditPoints drag{{46, 24}, {40, 12}, {40, 36}};
    uint8_t valid = 1;

    // Judging only: valid, but nothing recomputed or written.
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, drag, true, rcA, rcB, &valid, seam,
                                      CSeamBlender::kPathRoomOfElement, Progress()),
              0);
    EXPECT_EQ(valid, 1);

    // A caller's buffer too small for the new path, or of unknown size.
    std::vector<uint16_t> small(10, 7);
    // The path needs 48 + 2 = 50 entries and the buffer has 10. The edit is refused and the sevens
    // stay, so the size is checked before anything is written.
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, drag, false, rcA, rcB, &valid, small.data(),
                                      static_cast<int64_t>(small.size()), Progress()),
              0);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(small, std::vector<uint16_t>(10, 7));
    // Set back to 1 so that the next refusal has to clear it again. The room constant stands for
    // the element's own array; with a foreign buffer it says nothing about the size, and the edit
    // is refused.
    valid = 1;
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, drag, false, rcA, rcB, &valid, small.data(),
                                      CSeamBlender::kPathRoomOfElement, Progress()),
              0);
    EXPECT_EQ(valid, 0);

    // A point outside the overlap.
    valid = 1;
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, {{400, 24}, {-1, -1}, {-1, -1}}, false, rcA, rcB,
                                      &valid, seam, CSeamBlender::kPathRoomOfElement, Progress()),
              0);
    EXPECT_EQ(valid, 0);

    // Checked once at the end, which covers all the calls above together.
    EXPECT_EQ(std::vector<uint16_t>(seam, seam + seam[0]), old);
    EXPECT_TRUE(fresh->b.Snapshot() == before);
}

// Unusable records give -3, unlike a refused point, which returns 0 with a cleared flag. The map
// file is deleted last because no later call could load it again.
TEST_F(SeamReblend, MissingOrMismatchedRecordsAreUnobtainable) {
    Prepare(true);
    uint16_t* seam = Owner()->seamRight;
    const SeamEditPoints drag{{46, 24}, {40, 12}, {40, 36}};
    uint8_t valid = 1;
    // An overlap that is not the one the map was made for.
    tagRECT wider = rcA;
    wider.right += 1;
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, drag, false, wider, rcB, &valid, seam,
                                      CSeamBlender::kPathRoomOfElement, Progress()),
              -3);
    // No element there.
    EXPECT_EQ(editor->ReblendWithSeam(5, 0, true, drag, false, rcA, rcB, &valid, seam,
                                      CSeamBlender::kPathRoomOfElement, Progress()),
              -3);
    // The map's file is gone.
    DeleteTempFile(&opts, Owner()->diffMapRightId);
    EXPECT_EQ(editor->ReblendWithSeam(0, 0, true, drag, false, rcA, rcB, &valid, seam,
                                      CSeamBlender::kPathRoomOfElement, Progress()),
              -3);
}

TEST_F(SeamReblend, GridRowSeamIsEditedFromItsOverlapCuts) {
    // Has to come before Prepare, since the style in force during blending decides whether the
    // overlap cuts are saved.
    SetGrid(kStyleGrid, 2, 2);
    Prepare(false);
    CStitchElement* e = Owner();
    CImage imageA, imageB;
    CMask maskA, maskB;
    ASSERT_TRUE(LoadTempImage(opts.tempPath, e->gridPairImageA, &imageA));
    ASSERT_TRUE(LoadTempImage(opts.tempPath, e->gridPairImageB, &imageB));
    ASSERT_TRUE(LoadTempMask(opts.tempPath, e->gridPairMaskA, &maskA));
    ASSERT_TRUE(LoadTempMask(opts.tempPath, e->gridPairMaskB, &maskB));
    // The cuts contain nothing but the overlap, so the same rectangle covers all of either image.
    const tagRECT whole{0, 0, 48, 80};
    CSeamBlender cutEditor(&imageA, &maskA, &imageB, &maskB, &opts);
    uint8_t valid = 1;
    // Overlap pixels (x, y): the map column is y, the map row x.
    ASSERT_EQ(cutEditor.ReblendWithSeam(0, 0, false, {{24, 46}, {12, 40}, {36, 40}}, false, whole,
                                        whole, &valid, e->seamDown,
                                        CSeamBlender::kPathRoomOfElement, Progress()),
              0);
    EXPECT_EQ(valid, 1);
    // Row 24 shows the new point, and row 40, past the end point in row 36, still has the old
    // column.
    EXPECT_EQ(SeamColumnAt(e->seamDown, 24), 46);
    EXPECT_EQ(SeamColumnAt(e->seamDown, 40), 40);
}

}  // namespace

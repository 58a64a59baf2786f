// The correction calls on a handle stitched from rendered views of known cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "CorrectionRig.h"
#include "EngineHost.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "Mask.h"
#include "RecordGrid.h"
#include "Rect.h"
#include "SeamBlender.h"
#include "StitchCorrection.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"
#include "TempFile.h"

using namespace stitch;

namespace {

using correctionrig::DibBytes;
using correctionrig::HandleState;
using correctionrig::SeamValues;
using correctionrig::StitchedSet;
using correctionrig::TruePairs;

// Pixels of the result that differ between two copies of its bytes; each must lie in `inside`.
int64_t ChangedPixels(DIB* result, const std::vector<uint8_t>& before,
                      const std::vector<uint8_t>& after, const tagRECT& inside) {
    // The image object serves only to read the size. It is detached at once, so the result is not
    // left bound to this local.
    CImage image(result);
    const int64_t w = image.Width(), h = image.Height();
    image.Detach();
    // DIB rows are padded to a multiple of four bytes, so rows are stepped by the stride and not
    // by 3 * w. The loop compares pixels only and leaves the padding out.
    const int64_t stride = DibStride(w, 24);
    EXPECT_EQ(before.size(), after.size());
    // EXPECT_EQ does not leave the function, so this return keeps the loop from reading past the
    // shorter copy. The -1 also fails the callers, which want more than 0.
    if (before.size() != after.size()) return -1;
    int64_t changed = 0;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const int64_t at = y * stride + 3 * x;
            if (std::memcmp(&before[at], &after[at], 3) == 0) continue;
            ++changed;
            EXPECT_TRUE(PtInRect(&inside, x, y)) << x << " " << y;
        }
    }
    return changed;
}

// The tests of this suite share one stitched handle, so whatever a test alters in it has to be put
// back.
class StitchedRow : public correctionrig::StitchedRowSuite {};

// ---- Three pairs to show ----

TEST_F(StitchedRow, ThreePairsAreSpreadAndTrue) {
    // Three photos in a row have two right-hand pairs, those of columns 0 and 1.
    for (int64_t i = 0; i < 2; ++i) {
        tagPOINT out[6];
        ASSERT_EQ(StitchGet3PairPoint(shared->handle, i, 0, true, out), 0);
        for (int k = 0; k < 3; ++k) {
            // Odd entries are the neighbour's points; carried into the photo they must meet the
            // even entries.
            const tagPOINT truth = shared->TrueMatch(i, out[2 * k + 1]);
            EXPECT_LE(std::hypot(double(truth.x - out[2 * k].x), double(truth.y - out[2 * k].y)),
                      2.0)
                << i << " " << k;
        }
        const auto side = [&](int j, int k) {
            return std::hypot(double(out[2 * j].x - out[2 * k].x),
                              double(out[2 * j].y - out[2 * k].y));
        };
        // The shortest side must reach 40 pixels, which rules out points close together but not
        // three points on one line; the area below does that.
        EXPECT_GE(std::min({side(0, 1), side(1, 2), side(2, 0)}), 40.0) << i;
        // Half the cross product of two sides. The corners (0, 0), (100, 0) and (0, 60) give 6000
        // / 2 = 3000, just enough.
        const double area = std::fabs(double((out[2].x - out[0].x) * (out[4].y - out[0].y) -
                                             (out[4].x - out[0].x) * (out[2].y - out[0].y))) /
                            2.0;
        EXPECT_GE(area, 3000.0) << i;
    }
}

TEST_F(StitchedRow, ThreePairRefusals) {
    // Null pointers give -6, while a pair that does not exist or has too little to offer gives -3.
    tagPOINT out[6];
    EXPECT_EQ(StitchGet3PairPoint(nullptr, 0, 0, true, out), -6);
    EXPECT_EQ(StitchGet3PairPoint(shared->handle, 0, 0, true, nullptr), -6);
    // The last photo of a row has no right neighbour: no wrap outside a ring.
    EXPECT_EQ(StitchGet3PairPoint(shared->handle, 2, 0, true, out), -3);
    EXPECT_EQ(StitchGet3PairPoint(shared->handle, 0, 0, false, out), -3);
    EXPECT_EQ(StitchGet3PairPoint(shared->handle, -1, 0, true, out), -3);
    // A list of fewer than three pairs has nothing to offer.
    MatchList& list = shared->handle->grid.elements[0].matchRight;
    // The shared handle's list is shortened in place. The check after it is an EXPECT and not an
    // ASSERT, so the list is put back even when it fails.
    const MatchList saved = list;
    list.count = 2;
    EXPECT_EQ(StitchGet3PairPoint(shared->handle, 0, 0, true, out), -3);
    list = saved;
}

// ---- Automatic point match ----

TEST_F(StitchedRow, AutoMatchMovesAnOffsetPointOntoItsMatch) {
    // These points lie in the neighbour; TrueMatch gives where each belongs in the photo.
    const tagPOINT sources[] = {{40, 60}, {70, 130}, {30, 180}};
    const tagPOINT offsets[] = {{6, -5}, {-8, 3}, {4, 9}};
    for (size_t k = 0; k < std::size(sources); ++k) {
        const tagPOINT truth = shared->TrueMatch(0, sources[k]);
        // dst is both input and output: it goes in up to about ten pixels off and must come back
        // within one pixel of the truth on each axis.
        tagPOINT dst{truth.x + offsets[k].x, truth.y + offsets[k].y};
        ASSERT_EQ(StitchAutoMatch(shared->handle, 0, 0, true, &sources[k], &dst, 1.0), 0);
        EXPECT_LE(std::abs(dst.x - truth.x), 1) << k;
        EXPECT_LE(std::abs(dst.y - truth.y), 1) << k;
    }
}

TEST_F(StitchedRow, AutoMatchRefusesBadArguments) {
    const tagPOINT src{40, 60};
    tagPOINT dst{200, 60};
    // NaN fails every ordered comparison, so a test such as scale <= 0 would let it through; it
    // needs a case of its own.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Each case spoils one thing: the scale, a column or row outside the grid, column 2 with no
    // right neighbour, or a neighbour below in a single row.
    struct Case {
        int64_t col, row;
        bool horizontal;
        double scale;
    } cases[] = {{0, 0, true, 0.0}, {0, 0, true, -1.0}, {0, 0, true, nan},
                 {0, 0, true, inf}, {-1, 0, true, 1.0}, {3, 0, true, 1.0},
                 {2, 0, true, 1.0}, {0, 1, true, 1.0},  {0, 0, false, 1.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(StitchAutoMatch(shared->handle, c.col, c.row, c.horizontal, &src, &dst, c.scale),
                  -6)
            << c.col << " " << c.row << " " << c.scale;
        // A refused call must not move the point it was given.
        EXPECT_EQ(dst.x, 200);
    }
    EXPECT_EQ(StitchAutoMatch(nullptr, 0, 0, true, &src, &dst, 1.0), -6);
    EXPECT_EQ(StitchAutoMatch(shared->handle, 0, 0, true, nullptr, &dst, 1.0), -6);
    EXPECT_EQ(StitchAutoMatch(shared->handle, 0, 0, true, &src, nullptr, 1.0), -6);
}

// ---- Fine-tune re-stitch ----

TEST_F(StitchedRow, RefusedFineTuneChangesNothing) {
    tagPOINT before[6];
    ASSERT_EQ(StitchGet3PairPoint(shared->handle, 0, 0, true, before), 0);
    // Compared after every refusal below, so a change shows up at the case that caused it.
    const HandleState state(*shared);
    const std::vector<int64_t> good = TruePairs(*shared, 0);
    // A big triangle in the photo and a small one in the neighbour: sides differ by > 300.
    const int64_t inconsistent[12] = {10, 10, 100, 100, 310, 230, 110, 100, 10, 230, 100, 110};
    // All three points lie on one diagonal and are the same in both photos, so the side lengths
    // agree and only flatness can refuse them.
    const int64_t flat[12] = {10, 10, 10, 10, 100, 100, 100, 100, 200, 200, 200, 200};
    int64_t outside[12];
    std::copy(good.begin(), good.end(), outside);
    // The huge coordinate, 1 << 40, would become 0 if cut to 32 bits and then pass as valid, so
    // the range must be checked on the full 64-bit value. The last two cases use good points with
    // a column that has no right neighbour.
    struct Case {
        const char* what;
        std::vector<int64_t> points;
        int64_t col;
        int64_t code;
    } cases[] = {
        {"inconsistent", {std::begin(inconsistent), std::end(inconsistent)}, 0, -4},
        {"flat", {std::begin(flat), std::end(flat)}, 0, -4},
        {"x beyond the photo", {320, 10, 20, 40, 200, 120, 90, 120, 180, 200, 25, 200}, 0, -6},
        {"negative", {-1, 10, 20, 40, 200, 120, 90, 120, 180, 200, 25, 200}, 0, -6},
        {"huge", {int64_t{1} << 40, 10, 20, 40, 200, 120, 90, 120, 180, 200, 25, 200}, 0, -6},
        {"last photo of the row", good, 2, -6},
        {"beyond the grid", good, 5, -6},
    };
    for (const Case& c : cases) {
        // Kept to show that the caller's points are not rewritten, even by a call that fails.
        const std::vector<int64_t> copy = c.points;
        EXPECT_EQ(shared->FineTune(c.points.data(), c.col), c.code) << c.what;
        EXPECT_EQ(c.points, copy) << c.what;
        EXPECT_TRUE(HandleState(*shared) == state) << c.what;
    }
    // The three calls below lack the handle, the points and the place for the result, in that
    // order.
    DIB* result = nullptr;
    EXPECT_EQ(StitchFineTune(nullptr, good.data(), 0, 0, true, &result, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
              -6);
    EXPECT_EQ(StitchFineTune(shared->handle, nullptr, 0, 0, true, &result, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              -6);
    EXPECT_EQ(StitchFineTune(shared->handle, good.data(), 0, 0, true, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              -6);
    EXPECT_TRUE(HandleState(*shared) == state);
    EXPECT_TRUE(shared->host.Reports().empty());

    tagPOINT after[6];
    ASSERT_EQ(StitchGet3PairPoint(shared->handle, 0, 0, true, after), 0);
    // The pairs on offer must be the same too: refused points must not get into the match list.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

// Changes its handle, so it stitches its own.
TEST(FineTuneRestitch, TruePairsAlignAtLeastAsWell) {
    StitchedSet set(0, 3, 0.35, 400.0);
    ASSERT_EQ(set.stitched, 0);
    // The error of the automatic stitch, summed over both pairs, is the yardstick for the
    // corrected one and must be read before any correction.
    const double automatic = set.PairError(0) + set.PairError(1);
    std::vector<int64_t> pairs = TruePairs(set, 0);
    // Pairs six pixels off first, so that the true ones have something to mend.
    std::vector<int64_t> off = pairs;
    // Index 4 * k + 1 is the photo's y. All three points move alike, so the triangle keeps its
    // side lengths and the re-stitch accepts it.
    for (int k = 0; k < 3; ++k) off[4 * k + 1] += 6;
    ASSERT_EQ(set.FineTune(off.data()), 0);
    // Shows that the pairs really steer the alignment and that PairError notices a bad one;
    // without this the later limits would prove little.
    EXPECT_GT(set.PairError(0), 3.0);
    // Cleared so that the first and last reports checked below belong to the second re-stitch
    // alone.
    set.host.ClearReports();
    const std::vector<int64_t> copy = pairs;
    // Kept only to compare addresses; it is not read after the re-stitch.
    const DIB* oldResult = set.result;
    ASSERT_EQ(set.FineTune(pairs.data()), 0);
    EXPECT_EQ(pairs, copy);
    EXPECT_NE(set.result, nullptr);
    EXPECT_EQ(set.result, set.handle->result);
    EXPECT_NE(set.result, oldResult);
    EXPECT_EQ(set.overlapCount, 2);
    EXPECT_EQ(set.seamCount, 2);
    EXPECT_EQ(set.handle->composeInAlign, 1);
    // An ASSERT, because front() and back() must not be called on an empty list.
    ASSERT_FALSE(set.host.Reports().empty());
    EXPECT_EQ(set.host.Reports().front(), 0);
    EXPECT_EQ(set.host.Reports().back(), 100);

    const double tuned = set.PairError(0) + set.PairError(1);
    EXPECT_LE(tuned, automatic + 0.5) << automatic;
    EXPECT_LT(tuned, 3.0);

    // The pair now holds exactly the user's pairs.
    tagPOINT out[6];
    // With exactly three pairs in the list the call hands them out as they are. The values match
    // exactly here; at a working level of 1 odd coordinates would lose their last bit, as
    // FineTuneLevels shows.
    ASSERT_EQ(StitchGet3PairPoint(set.handle, 0, 0, true, out), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[2 * k].x, pairs[4 * k]);
        EXPECT_EQ(out[2 * k].y, pairs[4 * k + 1]);
        EXPECT_EQ(out[2 * k + 1].x, pairs[4 * k + 2]);
        EXPECT_EQ(out[2 * k + 1].y, pairs[4 * k + 3]);
    }
}

// A re-stitch that fails at any point leaves the handle exactly as the stitch left it.
TEST(FineTuneFailure, CancelOrNoMemoryRestoresEverything) {
    std::vector<int64_t> whole;
    int64_t allocations = 0;
    {
        // A trial run on a set of its own counts the reports and allocations of one successful
        // re-stitch. The handle tested below must still be as the stitch left it.
        StitchedSet probe(0, 3, 0.35, 400.0);
        ASSERT_EQ(probe.stitched, 0);
        const std::vector<int64_t> pairs = TruePairs(probe, 1);
        // The stitch itself has already allocated, so only the difference belongs to the
        // re-stitch.
        const int64_t before = probe.host.Allocations();
        ASSERT_EQ(probe.FineTune(pairs.data(), 1), 0);
        allocations = probe.host.Allocations() - before;
        whole = probe.host.Reports();
    }
    ASSERT_GT(whole.size(), 5u);
    EXPECT_EQ(whole.front(), 0);
    EXPECT_EQ(whole.back(), 100);
    ASSERT_GT(allocations, 1);

    StitchedSet set(0, 3, 0.35, 400.0);
    ASSERT_EQ(set.stitched, 0);
    const std::vector<int64_t> pairs = TruePairs(set, 1);
    // One state serves both loops: after each failure the handle must be back at exactly this
    // point, ready for the next attempt.
    const HandleState state(set);
    const int64_t reports = static_cast<int64_t>(whole.size());
    std::vector<int64_t> cancelAt;
    // About eight points spread over the run. With 40 reports the step is 5, giving 1, 6, 11 and
    // so on to 36. The maximum keeps the step from being 0, which would loop for ever with fewer
    // than eight reports.
    for (int64_t k = 1; k < reports; k += std::max<int64_t>(1, reports / 8)) cancelAt.push_back(k);
    // The very last report is included: a cancel at 100 must still undo everything.
    cancelAt.push_back(reports);
    for (int64_t k : cancelAt) {
        set.host.ClearReports();
        set.host.CancelAtReport(k);
        EXPECT_EQ(set.FineTune(pairs.data(), 1), -1) << k;
        // Nothing may be reported after the cancel, not even while the handle is being restored.
        EXPECT_EQ(static_cast<int64_t>(set.host.Reports().size()), k);
        EXPECT_TRUE(HandleState(set) == state) << k;
    }
    // Switched off before the allocation failures, so that a cancel cannot be mistaken for a lack
    // of memory.
    set.host.NeverCancel();

    // Some blocks the composition can do without; the first such success ends the loop.
    int64_t refused = 0;
    // Each round lets one more allocation succeed than the round before, so the failure moves step
    // by step through the re-stitch.
    for (int64_t n = 1; n <= allocations; ++n) {
        set.host.FailAllocationsFrom(n);
        const int64_t code = set.FineTune(pairs.data(), 1);
        set.host.AllowAllocations();
        // A success has changed the handle, so it no longer equals the saved state and the loop
        // cannot go on comparing.
        if (code == 0) break;
        ++refused;
        EXPECT_EQ(code, -2) << n;
        EXPECT_TRUE(HandleState(set) == state) << n;
    }
    // Guards against a loop that succeeds in its first round and so tests no failure at all.
    EXPECT_GT(refused, 0);
    // After all that the re-stitch still works.
    EXPECT_EQ(set.FineTune(pairs.data(), 1), 0);
}

TEST(FineTuneLevels, PointsAreTakenAtTheWorkingLevel) {
    StitchedSet set(0, 2, 0.35, 400.0, 1);
    ASSERT_EQ(set.stitched, 0);
    // The halving expected below depends on this level.
    ASSERT_EQ(set.handle->finestLevel, 1);
    std::vector<int64_t> pairs = TruePairs(set, 0);
    pairs[0] |= 1;  // an odd coordinate
    const std::vector<int64_t> copy = pairs;
    ASSERT_EQ(set.FineTune(pairs.data()), 0);
    EXPECT_EQ(pairs, copy);
    tagPOINT out[6];
    ASSERT_EQ(StitchGet3PairPoint(set.handle, 0, 0, true, out), 0);
    for (int k = 0; k < 3; ++k) {
        // Stored at half size and handed out doubled, a coordinate loses its lowest bit: 41
        // becomes 20 and comes back as 40.
        EXPECT_EQ(out[2 * k].x, pairs[4 * k] / 2 * 2);
        EXPECT_EQ(out[2 * k].y, pairs[4 * k + 1] / 2 * 2);
        EXPECT_EQ(out[2 * k + 1].x, pairs[4 * k + 2] / 2 * 2);
        EXPECT_EQ(out[2 * k + 1].y, pairs[4 * k + 3] / 2 * 2);
    }
}

// ---- Helpers of the re-stitch ----

TEST(FineTunePoints, SidesMayDifferByAtMost300) {
    // Photo triangle with a side of 1,000; the neighbour's same side is 1,350.
    const int64_t far[12] = {0, 0, 0, 0, 1000, 0, 1350, 0, 0, 500, 0, 500};
    // True means that the points are refused. Here the sides of 1,000 and 1,350 differ by 350.
    EXPECT_TRUE(CheckFineTunePoints(far));
    // 1,300 - 1,000 is exactly 300 and still passes. The slanted sides, about 1,393 and 1,118,
    // differ by some 275, so they do not decide the case.
    const int64_t limit[12] = {0, 0, 0, 0, 1000, 0, 1300, 0, 0, 500, 0, 500};
    EXPECT_FALSE(CheckFineTunePoints(limit));
    const int64_t over[12] = {0, 0, 0, 0, 1000, 0, 1301, 0, 0, 500, 0, 500};
    EXPECT_TRUE(CheckFineTunePoints(over));
    // The longest possible sides of photos the engine takes do not overflow.
    const int64_t m = (int64_t{1} << 30) - 1;
    // A slanted side's square is about 2 to the power 61, which fits in 64 bits. The two triangles
    // are the same, so any refusal would come from the arithmetic.
    const int64_t huge[12] = {0, 0, 0, 0, m, m, m, m, 0, m, 0, m};
    EXPECT_FALSE(CheckFineTunePoints(huge));
}

TEST(FineTunePoints, FlatTriangles) {
    EXPECT_TRUE(IsFlatTriangle(0, 0, 50, 50, 100, 100));
    // Two equal corners leave no triangle, wherever the third one lies.
    EXPECT_TRUE(IsFlatTriangle(0, 0, 0, 0, 100, 100));
    EXPECT_TRUE(IsFlatTriangle(0, 0, 50, 1, 100, 0));  // 0.04 off the line
    // The base is the same as above, but the middle point lies ten times as far from it.
    EXPECT_FALSE(IsFlatTriangle(0, 0, 50, 10, 100, 0));
}

TEST(PairBackupOrder, GridTransformsRowsThenColumns) {
    testhost::RecordGrid grid(kStyleGrid, 3, 2);
    CStitchOptions& opts = grid.opts;
    std::vector<CStitchElement>& cells = grid.cells;
    // Two right pairs in each of two rows make 4, and one lower pair in each of three columns
    // makes 3, so 7 in all.
    ASSERT_EQ(NeighbourPairCount(opts.grid), 7);
    // Right pairs (0,0) (1,0) (0,1) (1,1), then lower pairs of columns 0, 1, 2.
    const double* expected[7] = {cells[0].transformRight, cells[1].transformRight,
                                 cells[3].transformRight, cells[4].transformRight,
                                 cells[0].transformDown,  cells[1].transformDown,
                                 cells[2].transformDown};
    for (int64_t i = 0; i < 7; ++i) EXPECT_EQ(LayoutPairTransform(opts.grid, i), expected[i]) << i;
    cells[4].present = 0;
    // Pair 3 belongs to the absent photo. Pair 2 only leads to it and keeps its transform, as the
    // restored value of cells[3] shows further down.
    EXPECT_EQ(LayoutPairTransform(opts.grid, 3), nullptr);

    // Right transforms get i + 1 and lower ones -(i + 1), so no two are alike and one restored to
    // the wrong place would show.
    for (int64_t i = 0; i < 6; ++i) {
        std::fill(std::begin(cells[i].transformRight), std::end(cells[i].transformRight), i + 1.0);
        std::fill(std::begin(cells[i].transformDown), std::end(cells[i].transformDown), -i - 1.0);
    }
    opts.focal = 321.0;
    cells[1].matchDown.count = 7;
    PairBackup backup;
    // Saves the transforms of the whole layout, the focal length and the match list of one pair,
    // here the one below column 1.
    ASSERT_EQ(GetPairData(&opts, 1, 0, false, &backup), 0);
    EXPECT_EQ(backup.transformCount, 7);
    // Each transform takes nine numbers, so entry 3 starts at 27. The absent photo keeps its slot,
    // filled with zeros, and the later entries stay at their usual places.
    EXPECT_EQ(backup.transforms[9 * 3], 0.0);  // the absent photo's entry
    // Everything saved is overwritten, so the values checked afterwards can only come from the
    // restore.
    for (CStitchElement& e : cells) {
        std::fill(std::begin(e.transformRight), std::end(e.transformRight), 0.5);
        std::fill(std::begin(e.transformDown), std::end(e.transformDown), 0.5);
    }
    opts.focal = 1.0;
    cells[1].matchDown.count = 3;
    SetPairData(&opts, 1, 0, false, false, &backup);
    EXPECT_EQ(opts.focal, 321.0);
    EXPECT_EQ(cells[1].matchDown.count, 7);
    // cells[3] was filled with 3 + 1, and cells[2] below with -(2 + 1).
    EXPECT_EQ(cells[3].transformRight[0], 4.0);
    EXPECT_EQ(cells[2].transformDown[8], -3.0);
    EXPECT_EQ(cells[4].transformRight[0], 0.5);  // absent: left alone
    // Restoring uses the backup up: it holds no array afterwards.
    EXPECT_EQ(backup.transforms, nullptr);
}

// A row or column of n photos has n - 1 pairs and a ring has n, since its last photo meets the
// first. The 4 x 3 grid has 3 * 3 right pairs and 4 * 2 lower ones, 17 in all.
TEST(PairBackupOrder, CountsOfEveryStyle) {
    struct Case {
        int32_t style;
        int64_t cols, rows, count;
    } cases[] = {{kStyleRow, 4, 1, 3},
                 {kStyleColumn, 1, 5, 4},
                 {kStyleRing, 6, 1, 6},
                 {kStyleGrid, 2, 2, 4},
                 {kStyleGrid, 4, 3, 17}};
    for (const Case& c : cases) {
        testhost::RecordGrid grid(c.style, c.cols, c.rows);
        EXPECT_EQ(NeighbourPairCount(grid.opts.grid), c.count) << c.style;
        const bool down = c.style == kStyleColumn;
        // The grid is left out here because it mixes right and lower pairs; the test above covers
        // its order. In the other styles pair i belongs to cell i.
        for (int64_t i = 0; i < c.count && c.style != kStyleGrid; ++i) {
            CStitchElement& e = grid.cells[static_cast<size_t>(i)];
            EXPECT_EQ(LayoutPairTransform(grid.opts.grid, i),
                      down ? e.transformDown : e.transformRight);
        }
    }
}

// ---- Seam re-routing ----

class SeamReroute : public ::testing::Test {
  protected:
    // Every test gets a freshly stitched set, because an edit changes the seam and the result. A
    // failed ASSERT here also keeps the test body from running.
    void SetUp() override {
        set = std::make_unique<StitchedSet>(0, 3, 0.35, 400.0);
        ASSERT_EQ(set->stitched, 0);
        ASSERT_GE(set->overlapCount, 1);
        overlap = set->overlaps[0];
        path = set->seams[0];
        ASSERT_NE(path, nullptr);
        // A point 12 columns beside the seam, half-way up the overlap.
        row = RectHeight(overlap) / 2;
        const int64_t seamCol = SeamColumnAt(path, row);
        // A negative column would mean that the seam has no place in this row, and no point could
        // be set beside it.
        ASSERT_GE(seamCol, 0);
        // Columns count from the overlap's left edge. In an overlap 100 wide, a seam at 50 gives
        // 62, while one at 90 gives 78, because 102 would lie outside.
        const int64_t col = seamCol + 12 < RectWidth(overlap) - 1 ? seamCol + 12 : seamCol - 12;
        through[0] = {col, row};
    }
    // path and the set's result go in by address, so after a call both hold whatever the engine
    // now uses and the tests need not fetch them again.
    int64_t Adjust(bool onlyJudge, bool* valid) {
        return StitchAdjustPath(set->handle, 0, 0, true, through, onlyJudge, valid, &path,
                                &set->result);
    }

    std::unique_ptr<StitchedSet> set;
    tagRECT overlap{};
    uint16_t* path = nullptr;
    int64_t row = 0;
    // A point of (-1, -1) means none; the tests fill in up to two of the three.
    tagPOINT through[3] = {{0, 0}, {-1, -1}, {-1, -1}};
};

TEST_F(SeamReroute, SeamPassesTheUsersPointAndOnlyItsOverlapChanges) {
    // Copied as bytes, since the edit draws into the result and a pointer would show only the new
    // pixels.
    const std::vector<uint8_t> before = DibBytes(set->result);
    bool valid = false;
    ASSERT_EQ(Adjust(false, &valid), 0);
    ASSERT_TRUE(valid);
    // The caller's seam pointer must be the one stored in the handle, not a separate copy.
    EXPECT_EQ(path, set->handle->grid.elements[0].seamRight);
    EXPECT_EQ(SeamColumnAt(path, row), through[0].x);
    EXPECT_EQ(set->result, set->handle->result);

    // ChangedPixels itself reports each changed pixel outside the overlap; asking for more than 0
    // also makes sure that something was redrawn.
    EXPECT_GT(ChangedPixels(set->result, before, DibBytes(set->result), overlap), 0);
}

TEST_F(SeamReroute, JudgingOnlyChangesNothing) {
    const std::vector<uint8_t> before = DibBytes(set->result);
    const std::vector<uint16_t> seam = SeamValues(path);
    bool valid = false;
    // With onlyJudge set the answer comes through valid alone, while the seam and the picture stay
    // as they were.
    ASSERT_EQ(Adjust(true, &valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(SeamValues(path), seam);
    EXPECT_EQ(DibBytes(set->result), before);
}

TEST_F(SeamReroute, PointsOutsideTheOverlapAreNotValid) {
    const HandleState state(*set);
    const int64_t w = RectWidth(overlap), h = RectHeight(overlap);
    const tagPOINT none{-1, -1};
    // Saved because the loop overwrites through[0], and the last three cases need a good first
    // point.
    const tagPOINT inside = through[0];
    // The first point must lie strictly inside: column 0, row 0, column w - 1 and row h - 1 are
    // all turned down. The last case has -1 in x alone, which does not count as an unused point.
    struct Case {
        tagPOINT p0, p1, p2;
    } cases[] = {
        {{0, row}, none, none},          {{inside.x, 0}, none, none}, {{w - 1, row}, none, none},
        {{inside.x, h - 1}, none, none}, {{w + 5, row}, none, none},  {{inside.x, -7}, none, none},
        {inside, {w, 3}, none},          {inside, none, {2, h}},      {inside, {-1, 4}, none}};
    for (const Case& c : cases) {
        through[0] = c.p0;
        through[1] = c.p1;
        through[2] = c.p2;
        // Set to true so that the call has to write false itself. A point in the wrong place is an
        // answer, not an error, hence the return value 0.
        bool valid = true;
        EXPECT_EQ(Adjust(false, &valid), 0) << c.p0.x << " " << c.p0.y;
        EXPECT_FALSE(valid) << c.p0.x << " " << c.p0.y;
        EXPECT_TRUE(HandleState(*set) == state);
    }
}

// Without any point the seam is routed afresh: what takes a user's edits back.
TEST_F(SeamReroute, NoPointRoutesTheSeamAfreshAsTheRunDid) {
    // The seam as the stitch routed it, to be compared after an edit and its removal.
    const std::vector<uint16_t> runSeam = SeamValues(path);
    bool valid = false;
    ASSERT_EQ(Adjust(false, &valid), 0);
    ASSERT_TRUE(valid);
    const tagPOINT none{-1, -1};
    through[0] = through[1] = through[2] = none;
    // Reset, so that the true expected next cannot be left over from the first edit.
    valid = false;
    ASSERT_EQ(Adjust(false, &valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(SeamValues(path), runSeam);
}

TEST_F(SeamReroute, MissingPointersAndFiles) {
    bool valid = true;
    EXPECT_EQ(StitchAdjustPath(nullptr, 0, 0, true, through, false, &valid, &path, &set->result),
              -6);
    EXPECT_EQ(
        StitchAdjustPath(set->handle, 0, 0, true, nullptr, false, &valid, &path, &set->result), -6);
    EXPECT_EQ(
        StitchAdjustPath(set->handle, 0, 0, true, through, false, nullptr, &path, &set->result),
        -6);
    EXPECT_EQ(
        StitchAdjustPath(set->handle, 0, 0, true, through, false, &valid, nullptr, &set->result),
        -6);
    EXPECT_EQ(StitchAdjustPath(set->handle, 0, 0, true, through, false, &valid, &path, nullptr),
              -6);
    // Column 2 is the last photo and has no right neighbour, which counts as a bad argument here.
    EXPECT_EQ(
        StitchAdjustPath(set->handle, 2, 0, true, through, false, &valid, &path, &set->result), -6);
    // A null address for the seam is an error, but a valid address holding a null seam is not: the
    // call returns 0 and only reports the edit as not valid.
    uint16_t* none = nullptr;
    valid = true;
    EXPECT_EQ(
        StitchAdjustPath(set->handle, 0, 0, true, through, false, &valid, &none, &set->result), 0);
    EXPECT_FALSE(valid);

    // A warped photo that cannot be read back.
    char file[kStitchNameSize];
    // Element 1 is the right-hand photo of pair 0, so its warped image is needed to blend this
    // overlap again.
    ASSERT_TRUE(MakeTempPath(set->handle->tempFolder.path,
                             set->handle->grid.elements[1].warpedImageId, file));
    // The unnamed stream closes at the end of the statement, so the damaged contents are on disk
    // before the engine reads them.
    std::ofstream(file, std::ios::trunc) << "damaged";
    const std::vector<uint16_t> seam = SeamValues(path);
    valid = true;
    EXPECT_EQ(Adjust(false, &valid), -3);
    EXPECT_FALSE(valid);
    // A new seam may not be kept when the overlap could not be drawn with it.
    EXPECT_EQ(SeamValues(path), seam);
}

TEST_F(SeamReroute, ReleasedResultIsMadeAgain) {
    StitchReleaseResult(set->handle);
    // The fixture's pointer would otherwise still name the released result and be passed to the
    // next call.
    set->result = nullptr;
    // Counted beforehand, because the stitch in SetUp may already have announced results of its
    // own.
    const int64_t announced = set->host.ResultsCreated();
    bool valid = false;
    ASSERT_EQ(Adjust(false, &valid), 0);
    ASSERT_TRUE(valid);
    ASSERT_NE(set->result, nullptr);
    EXPECT_EQ(set->host.ResultsCreated(), announced + 1);
    // Only the overlap was drawn into the new, black result.
    CImage image(set->result);
    // The pixel rows are read only between Lock and Unlock.
    ASSERT_EQ(image.Lock(), kImageOk);
    int64_t lit = 0;
    for (int64_t y = 0; y < image.Header()->height; ++y) {
        const uint8_t* p = image.Row(y);
        for (int64_t x = 0; x < image.Header()->width; ++x, p += 3) {
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++lit;
            EXPECT_TRUE(PtInRect(&overlap, x, y)) << x << " " << y;
        }
    }
    image.Unlock();
    // Detached before the local image goes out of scope, so that the result stays with the handle.
    image.Detach();
    // Half the overlap is enough, which leaves room for pixels that are black in the photos
    // themselves.
    EXPECT_GT(lit, RectWidth(overlap) * RectHeight(overlap) / 2);
}

TEST_F(SeamReroute, CancelledEditKeepsSeamAndResult) {
    const std::vector<uint8_t> before = DibBytes(set->result);
    const std::vector<uint16_t> seam = SeamValues(path);
    // The first report passes and the second cancels, so the edit is already under way when it is
    // stopped.
    set->host.CancelAtReport(2);
    bool valid = false;
    EXPECT_EQ(Adjust(false, &valid), -1);
    // Switched off again so that the cancel does not outlast the call it was meant for.
    set->host.NeverCancel();
    EXPECT_FALSE(valid);
    // Seam and picture must go back together; a new seam over the old pixels would leave the two
    // at odds.
    EXPECT_EQ(SeamValues(path), seam);
    EXPECT_EQ(DibBytes(set->result), before);
}

// ---- Choice of the three pairs ----

struct PairChoice {
    const char* what;
    bool horizontal;
    // Coordinates at the working level, the photo's point first and then the neighbour's.
    std::vector<MatchPair> list;
    std::vector<int> expected;  // indices into the list, in the order handed out
};

void PrintTo(const PairChoice& c, std::ostream* out) {
    *out << c.what << " (" << (c.horizontal ? "horizontal" : "vertical") << ", " << c.list.size()
         << " pairs)";
}

class ThreePairChoice : public ::testing::TestWithParam<PairChoice> {};

// The order counts as well as the choice. In the vertical case pair 0 has x1 = 190, above the
// limit of 168, and the other three are expected as 2, 1, 3 rather than in list order.
TEST_P(ThreePairChoice, PicksTheExpectedPairs) {
    const PairChoice& c = GetParam();
    // A vertical case needs two photos one above the other, and its pairs go into matchDown
    // instead of matchRight.
    testhost::RecordGrid grid(c.horizontal ? kStyleRow : kStyleColumn, c.horizontal ? 2 : 1,
                              c.horizontal ? 1 : 2);
    grid.opts.finestLevel = 1;
    MatchList& list = c.horizontal ? grid.At(0, 0).matchRight : grid.At(0, 0).matchDown;
    list.count = static_cast<int64_t>(c.list.size());
    std::copy(c.list.begin(), c.list.end(), list.pairs);
    tagPOINT out[6];
    ASSERT_EQ(StitchGet3PairPoint(&grid.opts, 0, 0, c.horizontal, out), 0);
    for (int k = 0; k < 3; ++k) {
        const MatchPair& p = c.list[static_cast<size_t>(c.expected[k])];
        // The working level is 1, so what is stored as (100, 20) must be handed out as (200, 40).
        EXPECT_EQ(out[2 * k].x, 2 * p.x1) << k;
        EXPECT_EQ(out[2 * k].y, 2 * p.y1) << k;
        EXPECT_EQ(out[2 * k + 1].x, 2 * p.x2) << k;
        EXPECT_EQ(out[2 * k + 1].y, 2 * p.y2) << k;
    }
}

// Photos 400 wide (200 at the working level): vertical pairs keep x1, x2 <= 168.
INSTANTIATE_TEST_SUITE_P(
    Lists, ThreePairChoice,
    ::testing::Values(
        PairChoice{
            "three pairs as they are", true, {{5, 5, 1, 1}, {6, 6, 2, 2}, {9, 5, 3, 3}}, {0, 1, 2}},
        PairChoice{"edge pairs are not offered",
                   true,
                   {{190, 10, 30, 10},
                    {100, 100, 20, 100},
                    {180, 150, 40, 150},
                    {185, 120, 30, 120},
                    {120, 50, 10, 50}},
                   {2, 3, 4}},
        PairChoice{"third pair off the line of the others",
                   true,
                   {{100, 100, 0, 100}, {120, 120, 0, 120}, {140, 140, 0, 140}, {110, 130, 0, 130}},
                   {2, 3, 0}},
        PairChoice{"one row only: third pair off that row",
                   true,
                   {{100, 100, 0, 100},
                    {180, 100, 0, 100},
                    {140, 100, 0, 100},
                    {150, 20, 0, 40},
                    {160, 100, 0, 100}},
                   {0, 1, 3}},
        PairChoice{
            "vertical pairs beyond the right margin are not offered",
            false,
            {{190, 100, 190, 10}, {100, 150, 100, 20}, {150, 120, 150, 30}, {60, 110, 60, 12}},
            {2, 1, 3}}),
    [](const ::testing::TestParamInfo<PairChoice>& param) {
        // Test names may hold only letters, digits and underscores, so each other character of the
        // description, such as a space or a colon, is replaced.
        std::string name = param.param.what;
        for (char& ch : name) {
            // isalnum is undefined for negative values, which a plain char can have, hence the
            // cast.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(ThreePairChoiceLine, PairsAllOnOneLineStillGiveThreeDistinctPairs) {
    testhost::RecordGrid grid(kStyleRow, 2, 1);
    grid.opts.finestLevel = 0;
    MatchList& list = grid.At(0, 0).matchRight;
    list.count = 5;
    // Both the photo's points and the neighbour's run along a diagonal, so no choice of a third
    // pair gives a triangle with any area.
    for (int i = 0; i < 5; ++i) list.pairs[i] = {100 + 10 * i, 40 + 10 * i, 10 * i, 40 + 10 * i};
    tagPOINT out[6];
    ASSERT_EQ(StitchGet3PairPoint(&grid.opts, 0, 0, true, out), 0);
    // Each pair in the list has its own x1, so three different x values mean three different
    // pairs.
    EXPECT_NE(out[0].x, out[2].x);
    EXPECT_NE(out[2].x, out[4].x);
    EXPECT_NE(out[0].x, out[4].x);
}

// ---- The ring's closing pair ----

TEST(RingCorrections, ClosingPairWrapsToTheFirstPhoto) {
    // A sixth of a full turn per photo, so that six of them close the circle.
    constexpr double kTurn = 2.0 * std::numbers::pi / 6.0;
    StitchedSet set(2, 6, kTurn, 180.0);
    ASSERT_EQ(set.stitched, 0);
    // As many overlaps as photos: the sixth joins the last photo to the first.
    ASSERT_EQ(set.overlapCount, 6);
    tagPOINT out[6];
    // Column 5 is the last photo; its right neighbour is photo 0, where a plain row would refuse.
    ASSERT_EQ(StitchGet3PairPoint(set.handle, 5, 0, true, out), 0);
    for (int k = 0; k < 3; ++k) {
        const tagPOINT truth = set.TrueMatch(5, out[2 * k + 1]);
        EXPECT_LE(std::hypot(double(truth.x - out[2 * k].x), double(truth.y - out[2 * k].y)), 2.0)
            << k;
    }
    // Only the neighbour wraps round. A column beyond the last photo is refused and not taken as
    // column 0.
    EXPECT_EQ(StitchGet3PairPoint(set.handle, 6, 0, true, out), -3);

    // The closing seam re-routed through a point beside it.
    uint16_t* path = set.seams[5];
    ASSERT_NE(path, nullptr);
    const tagRECT overlap = set.overlaps[5];
    const int64_t row = RectHeight(overlap) / 2;
    const int64_t seamCol = SeamColumnAt(path, row);
    ASSERT_GE(seamCol, 0);
    // One point beside the seam, to the left if eight columns to the right would reach the edge:
    // in an overlap 40 wide, a seam at 33 gives 25. The other two are unused.
    const tagPOINT through[3] = {
        {seamCol + 8 < RectWidth(overlap) - 1 ? seamCol + 8 : seamCol - 8, row},
        {-1, -1},
        {-1, -1}};
    const std::vector<uint8_t> before = DibBytes(set.result);
    bool valid = false;
    ASSERT_EQ(StitchAdjustPath(set.handle, 5, 0, true, through, false, &valid, &path, &set.result),
              0);
    ASSERT_TRUE(valid);
    EXPECT_EQ(SeamColumnAt(path, row), through[0].x);
    // Changes must stay within the closing overlap even though its two photos are the last and the
    // first.
    EXPECT_GT(ChangedPixels(set.result, before, DibBytes(set.result), overlap), 0);
}

// ---- Copy of a re-blended overlap ----

TEST(CopyMasked, CopiesMaskedPixelsOfTheAreaToTheirPlace) {
    testhost::EngineHost host;
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(0, 0, 0, &table);  // makes the host's memory current
    ASSERT_NE(handle, nullptr);
    {
        CImage src(4, 3, 24), dst(6, 5, 24);
        CMask mask(4, 3), dstMask(6, 5);
        // Both masks start empty, so a bit found in dstMask later was set by the copy.
        mask.Clear();
        dstMask.Clear();
        ASSERT_EQ(src.Lock(), kImageOk);
        ASSERT_EQ(dst.Lock(), kImageOk);
        for (int64_t y = 0; y < 3; ++y) {
            for (int64_t x = 0; x < 4; ++x) {
                uint8_t* p = src.Row(y) + 3 * x;
                // The value differs for every pixel and is not 0 for any, so a copied pixel stands
                // out from the black ground and tells where it came from.
                p[0] = static_cast<uint8_t>(10 * y + x + 1);
                p[1] = 0x55;
                p[2] = 0xAA;
                // A chequered mask: every second pixel must stay behind. SetBit takes the row
                // before the column.
                mask.SetBit(y, x, (x + y) % 2 == 0);
            }
        }
        for (int64_t y = 0; y < 5; ++y) std::memset(dst.Row(y), 0, 18);
        // The source lies at (10, 20), the destination at (8, 18); the area reaches past both.
        const tagRECT srcPlace{10, 20, 14, 23}, dstPlace{8, 18, 14, 23};
        // The left edge at 11 cuts off the source's first column at 10, while the other three
        // edges lie beyond the source and must be clipped to it.
        const tagRECT area{11, 19, 30, 30};
        CopyMaskedPixels(&area, &srcPlace, &dstPlace, &src, &mask, &dst, &dstMask);
        for (int64_t y = 0; y < 5; ++y) {
            for (int64_t x = 0; x < 6; ++x) {
                // Goes from destination to source by way of the common plane: destination (3, 2)
                // lies at (11, 20), which is source (1, 0).
                const int64_t sx = x + 8 - 10, sy = y + 18 - 20;
                // sx starts at 1 because of the area's left edge; the other limits are the
                // source's own size, and the last term is the mask.
                const bool copied = sx >= 1 && sx < 4 && sy >= 0 && sy < 3 && (sx + sy) % 2 == 0;
                const uint8_t* p = dst.Row(y) + 3 * x;
                EXPECT_EQ(p[0], copied ? 10 * sy + sx + 1 : 0) << x << " " << y;
                EXPECT_EQ(dstMask.GetBit(y, x), copied) << x << " " << y;
            }
        }
        // Without a destination mask only the pixels go.
        CImage plain(6, 5, 24);
        ASSERT_EQ(plain.Lock(), kImageOk);
        for (int64_t y = 0; y < 5; ++y) std::memset(plain.Row(y), 0, 18);
        CopyMaskedPixels(&area, &srcPlace, &dstPlace, &src, &mask, &plain, nullptr);
        EXPECT_EQ(plain.Row(2)[3 * 4], 3);  // source (2, 0) at destination (4, 2)
        EXPECT_EQ(plain.Row(2)[3 * 3], 0);  // source (1, 0) is not in the mask
        plain.Unlock();
        src.Unlock();
        dst.Unlock();
    }
    // The inner block has ended, so the images and masks are gone before the handle whose creation
    // made their memory current.
    StitchDestroy(handle);
}

}  // namespace

/*
 * Tests the stage that evens out colour between neighbouring photos, and the seam step that
 * recolours one photo to match a canvas. For the first, GainViews cuts overlapping views from one
 * scene and tints them, LoadedSet loads them, SetOverlaps supplies the rectangles, and
 * RunCorrection fills three lookup tables per photo, which MeanDifference or IsIdentity then
 * judge. The curve fit, the gain fade and the choice of reference are also tested directly on
 * small made-up histograms. The seam tests use SeamScene, which holds a photo, a canvas, their
 * masks and the record that links them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "BalanceFixture.h"
#include "ColorCorrection.h"
#include "EngineState.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "Mask.h"
#include "Photo.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using balance::LoadedSet;
using balance::Squeezed;
using testhost::Photo;

// With these steps, side-by-side views share 160 - 100 = 60 columns and stacked views share 120 -
// 80 = 40 rows.
constexpr int64_t kViewW = 160, kViewH = 120;
constexpr int64_t kStepX = 100, kStepY = 80;

// The fields follow the byte order of a pixel, blue first.
struct Gain {
    double blue, green, red;
};
constexpr Gain kNoGain{1.0, 1.0, 1.0};

// Views of a squeezed scene on a grid, each with its own per-channel gain.
std::vector<Photo> GainViews(int64_t cols, int64_t rows, const std::vector<Gain>& gains) {
    // The scene just holds the grid: three columns need 2 * 100 + 160 = 360 pixels. Squeezing
    // leaves levels 40 to 193, so even the largest gain used here, 1.2, gives at most 232 and
    // nothing clips.
    const Photo scene = Squeezed(
        testhost::MakeTexturedPhoto(kStepX * (cols - 1) + kViewW, kStepY * (rows - 1) + kViewH, 5),
        40, 0.6);
    std::vector<Photo> views;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            Photo v = testhost::CropView(scene, c * kStepX, r * kStepY, kViewW, kViewH);
            // Gains are listed row by row, the same order in which the views are returned.
            const Gain& g = gains[static_cast<size_t>(r * cols + c)];
            const double k[3] = {g.blue, g.green, g.red};
            for (size_t i = 0; i < v.bgr.size(); ++i) {
                // The limit of 255 comes before the cast, which would otherwise wrap. Taking i % 3
                // as the channel relies on rows without padding.
                v.bgr[i] = static_cast<uint8_t>(std::lround(std::min(255.0, v.bgr[i] * k[i % 3])));
            }
            views.push_back(v);
        }
    }
    return views;
}

// The overlaps registration would leave for views on that grid (y from the bottom row).
void SetOverlaps(LoadedSet& set) {
    // The size comes from the handle, so a grid set needs SetGrid before this call.
    const int64_t cols = set.Handle()->grid.cols, rows = set.Handle()->grid.rows;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            CStitchElement& e = set.At(c, r);
            // Columns 100 to 159 of a photo show the same scene as columns 0 to 59 of its right
            // neighbour. The rectangles are also set on the last column and row, where no
            // neighbour exists.
            e.overlapRight = {kStepX, 0, kViewW, kViewH};
            e.overlapRightInNeighbour = {0, 0, kViewW - kStepX, kViewH};
            // Counted from the bottom, the lowest 40 rows of a photo match rows 80 to 119 of the
            // photo below it.
            e.overlapDown = {0, 0, kViewW, kViewH - kStepY};
            e.overlapDownInNeighbour = {0, kStepY, kViewW, kViewH};
        }
    }
}

// Mean absolute difference of channel c between two neighbours in their overlap, each pixel
// passed through its photo's table.
double MeanDifference(const Photo& a, const CStitchElement& ea, const Photo& b,
                      const CStitchElement& eb, bool horizontal, int c) {
    // Pixel (x + ox, y + oy) of the first photo and (x, y) of the second show the same scene
    // point, so with perfect tables the sum would be close to zero. A horizontal pair compares 60
    // x 120 pixels, a vertical one 160 x 40.
    const int64_t ox = horizontal ? kStepX : 0, oy = horizontal ? 0 : kStepY;
    double sum = 0;
    int64_t n = 0;
    for (int64_t y = 0; y + oy < kViewH; ++y) {
        for (int64_t x = 0; x + ox < kViewW; ++x) {
            sum += std::abs(int(ea.colourTables[c][a.At(x + ox, y + oy)[c]]) -
                            int(eb.colourTables[c][b.At(x, y)[c]]));
            ++n;
        }
    }
    return sum / static_cast<double>(n);
}

// Identity tables map each level to itself, which means the photo keeps its colours.
bool IsIdentity(const CStitchElement& e) {
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            if (e.colourTables[c][v] != v) return false;
        }
    }
    return true;
}

int64_t RunCorrection(LoadedSet& set, uint8_t quiet = 0) {
    ProgressRun run;
    // One level coarser than the finest, unless the pyramid has no coarser one. The level 1 sizes
    // checked in PairHistogramFailures are those of a halved photo.
    const int64_t level = std::min(set.Handle()->finestLevel + 1, set.Handle()->coarsestLevel);
    // The span makes progress run from 80 to 100, which the expected report lists below are worked
    // out from. A fresh ProgressRun on each call lets a test run the correction repeatedly.
    return CColorCorrection(set.Handle()).Run(level, quiet, run.Root().Span(80, 100));
}

TEST(ColorCorrection, AViewWithAChannelGainComesBackToItsNeighbours) {
    const Gain warm{0.85, 1.0, 1.2}, cold{1.2, 0.9, 0.85};
    struct Case {
        const char* what;
        int style;
        int64_t cols, rows;
        std::vector<Gain> gains;
    } cases[] = {
        {"pair", kStyleRow, 2, 1, {kNoGain, warm}},
        {"row", kStyleRow, 3, 1, {kNoGain, cold, kNoGain}},
        {"column", kStyleColumn, 1, 3, {warm, kNoGain, kNoGain}},
        {"grid", kStyleGrid, 2, 2, {kNoGain, kNoGain, kNoGain, cold}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Photo> views = GainViews(c.cols, c.rows, c.gains);
        LoadedSet set(c.style, views);
        ASSERT_TRUE(set.Ok());
        // This has to precede SetOverlaps, which loops over the columns and rows of the handle.
        if (c.style == kStyleGrid) set.SetGrid(c.cols, c.rows);
        SetOverlaps(set);
        ASSERT_EQ(RunCorrection(set), kStitchOk);
        for (int64_t r = 0; r < c.rows; ++r) {
            for (int64_t col = 0; col < c.cols; ++col) {
                const Photo& v = views[static_cast<size_t>(r * c.cols + col)];
                for (int ch = 0; ch < 3; ++ch) {
                    // The last column has no right neighbour and the last row none below. Each
                    // pair that does exist must agree to 3 levels on average in each channel.
                    if (col + 1 < c.cols) {
                        EXPECT_LE(MeanDifference(v, set.At(col, r), views[r * c.cols + col + 1],
                                                 set.At(col + 1, r), true, ch),
                                  3.0)
                            << col << "," << r << " channel " << ch;
                    }
                    if (r + 1 < c.rows) {
                        EXPECT_LE(MeanDifference(v, set.At(col, r), views[(r + 1) * c.cols + col],
                                                 set.At(col, r + 1), false, ch),
                                  3.0)
                            << col << "," << r << " channel " << ch;
                    }
                }
            }
        }
    }
}

TEST(ColorCorrection, TheAnchorIsTheReferenceAndKeepsIdentityTables) {
    const Gain warm{0.85, 1.0, 1.2};
    for (int64_t anchor : {0, 1, 2}) {
        const std::vector<Photo> views = GainViews(3, 1, {kNoGain, warm, kNoGain});
        LoadedSet set(kStyleRow, views);
        ASSERT_TRUE(set.Ok());
        SetOverlaps(set);
        // Marking the tinted middle photo as anchor is a valid case too: the untinted ones must
        // then move towards it.
        set.At(anchor, 0).anchor = 1;
        ASSERT_EQ(RunCorrection(set), kStitchOk);
        // The check runs both ways. A photo that is not the anchor must differ from identity in at
        // least one entry, even if it had no gain of its own.
        for (int64_t c = 0; c < 3; ++c) EXPECT_EQ(IsIdentity(set.At(c, 0)), c == anchor) << anchor;
    }
    // The last photo of a column can be the anchor too.
    LoadedSet column(kStyleColumn, GainViews(1, 3, {kNoGain, kNoGain, warm}));
    ASSERT_TRUE(column.Ok());
    SetOverlaps(column);
    column.At(0, 2).anchor = 1;
    ASSERT_EQ(RunCorrection(column), kStitchOk);
    EXPECT_TRUE(IsIdentity(column.At(0, 2)));
    EXPECT_FALSE(IsIdentity(column.At(0, 0)));
}

// A histogram of `total` counts spread evenly over [low, high].
std::vector<uint64_t> Flat(int low, int high, uint64_t total) {
    std::vector<uint64_t> h(256, 0);
    // The division drops any remainder, so callers pass a multiple of the number of levels: 191 *
    // 40 over 30..220 gives 40 per level.
    for (int v = low; v <= high; ++v) h[static_cast<size_t>(v)] = total / (high - low + 1);
    return h;
}

TEST(ColorCorrection, ToneCurveFits) {
    ToneFitState state;
    // The joint table is allocated once and reused by the fits below, then released by
    // FreeJointTable, which also clears the pointer.
    ASSERT_TRUE(AllocJointTable(&state));
    uint8_t table[256];
    // Identical histograms: close to the identity where levels occur.
    const std::vector<uint64_t> same = Flat(30, 220, 191 * 40);
    FitToneCurve(&state, same.data(), same.data(), table);
    for (int v = 30; v <= 220; ++v) EXPECT_NEAR(table[v], v, 1) << v;
    // A source that is a stretched copy of the target maps back onto it.
    const std::vector<uint64_t> dark = Flat(20, 120, 101 * 50), bright = Flat(40, 240, 201 * 25);
    // The first histogram is the target and the second the source, and the table maps source
    // levels to target levels. Here 140, halfway up 40..240, should land near 70, halfway up
    // 20..120.
    FitToneCurve(&state, dark.data(), bright.data(), table);
    for (int v = 40; v <= 240; v += 20) EXPECT_NEAR(table[v], 20 + (v - 40) / 2, 4) << v;
    // Nothing on either side: nothing to fit, no brightening.
    const std::vector<uint64_t> empty(256, 0);
    // The table still holds the previous fit, so a result of pure identity shows that all 256
    // entries are rewritten even when there is nothing to fit.
    FitToneCurve(&state, same.data(), empty.data(), table);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(table[v], v);
    FitToneCurve(&state, empty.data(), same.data(), table);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(table[v], v);
    FreeJointTable(&state);
    EXPECT_EQ(state.joint, nullptr);
}

TEST(ColorCorrection, GainsAboveOneFadeToOneAtTheTop) {
    // The fade is linear from level 10 to level 255. At 132 a gain of 2 has lost 122 / 245 of its
    // excess over one and is about 1.502; at 255 nothing of the excess is left. Gains below one,
    // such as 0.5, do not fade.
    EXPECT_FLOAT_EQ(WeightOfT(255, 2.5f), 1.0f);
    EXPECT_FLOAT_EQ(WeightOfT(9, 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(WeightOfT(10, 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(WeightOfT(132, 2.0f), 2.0f + 122.0f * -1.0f / 245.0f);
    EXPECT_FLOAT_EQ(WeightOfT(200, 0.5f), 0.5f);
    EXPECT_DOUBLE_EQ(ToneCurve(0.0, 0.3), 0.3);
    // F(-t, .) undoes F(t, .).
    EXPECT_NEAR(ToneCurve(0.6, ToneCurve(-0.6, 0.25)), 0.25, 1e-12);
}

// A pair block whose first triple has a grey level range [low, high] with its median at
// `median`; the second triple is a copy shifted by `shift`.
PairHistogram Triples(int low, int high, int median, int shift) {
    // Value-initialising sets the counts to zero, so only the three spikes per channel written
    // below are present.
    PairHistogram p{};
    for (int side = 0; side < 2; ++side) {
        const int d = side ? shift : 0;
        for (int c = 0; c < 3; ++c) {
            // The spikes hold 3, 30 and 3 counts, so the middle one contains the median while the
            // outer ones set the range. With a shift of 5, Triples(50, 150, 100, 5) has a second
            // median of 105 and the same range of 100.
            p.counts[side][c][low + d] = 3;
            p.counts[side][c][median + d] = 30;
            p.counts[side][c][high + d] = 3;
        }
    }
    return p;
}

TEST(ColorCorrection, ReferenceChoice) {
    struct Case {
        const char* what;
        std::vector<PairHistogram> blocks;
        int64_t chosen;
    } cases[] = {
        // One pair: the better of its two triples.
        {"wider range wins", {Triples(50, 150, 100, 0)}, 0},
        {"shifted copy: brighter median", {Triples(50, 150, 100, 5)}, 1},
        {"full tie: earlier index", {Triples(50, 150, 100, 0)}, 0},
        // Three or more triples: the best among the photos other than the winner's (triple 1,
        // range 100 and median 110; triple 2 is the same photo).
        {"second pass skips the winner's photo",
         {Triples(50, 150, 100, 10), Triples(60, 150, 90, 0)},
         0},
        {"second pass takes the best of the others",
         {Triples(50, 150, 100, 10), Triples(60, 160, 105, 0)},
         3},
    };
    for (const Case& c : cases) {
        int64_t index = -1, second = -1;
        // The count is in triples, two per block, so block k holds triples 2k and 2k + 1. With two
        // blocks and 110 as the brightest median, triple 1 wins the first pass; triples 0 and 3
        // remain for the second. Medians 100 and 105 at equal range give triple 3, while range 90
        // with median 90 loses to triple 0.
        EXPECT_EQ(CColorCorrection::ChooseReference(
                      c.blocks.data(), 2 * static_cast<int64_t>(c.blocks.size()), &index, &second),
                  1);
        EXPECT_EQ(index, c.chosen) << c.what;
        EXPECT_EQ(second, 0) << c.what;
    }
    // A range within a tenth of the candidate's counts as equal: the brighter median wins.
    PairHistogram close = Triples(50, 150, 100, 0);
    for (int ch = 0; ch < 3; ++ch) {
        // The copied triple is wiped before its new spikes go in, or the old ones at 50 and 150
        // would keep the range at 100.
        std::memset(close.counts[1][ch], 0, sizeof close.counts[1][ch]);
        close.counts[1][ch][55] = 3;
        close.counts[1][ch][120] = 30;
        close.counts[1][ch][147] = 3;  // range 92: 100 is within a tenth of it
    }
    int64_t index, second;
    CColorCorrection::ChooseReference(&close, 2, &index, &second);
    EXPECT_EQ(index, 1);
    // Moving the top spike from 147 to 140 cuts the range from 92 to 85. The gap to 100 is now 15,
    // more than a tenth of 85, so the wider range wins although the other median is brighter. The
    // old spike has to go first, or the range would stay 92.
    close.counts[1][0][147] = close.counts[1][1][147] = close.counts[1][2][147] = 0;
    close.counts[1][0][140] = close.counts[1][1][140] = close.counts[1][2][140] = 3;  // 85
    CColorCorrection::ChooseReference(&close, 2, &index, &second);
    EXPECT_EQ(index, 0);
}

TEST(ColorCorrection, ProgressAndCancelling) {
    const std::vector<Photo> views = GainViews(3, 1, {kNoGain, kNoGain, kNoGain});
    LoadedSet set(kStyleRow, views);
    ASSERT_TRUE(set.Ok());
    SetOverlaps(set);
    testhost::EngineHost& host = set.Host();
    ASSERT_EQ(RunCorrection(set), kStitchOk);
    // Six channel fits from 80 to 100.
    const std::vector<int64_t> series = {83, 87, 90, 93, 97, 100};
    EXPECT_EQ(host.Reports(), series);
    // Cancelling is tried at each of the six reports. The run must stop right there, so the number
    // of reports equals k.
    for (size_t k = 1; k <= series.size(); ++k) {
        host.ClearReports();
        host.CancelAtReport(static_cast<int64_t>(k));
        EXPECT_EQ(RunCorrection(set), kStitchCancelled) << k;
        EXPECT_EQ(host.Reports().size(), k);
        host.NeverCancel();
    }
    // Quiet: no report and no cancelling.
    host.ClearReports();
    // Cancelling is armed for the first report, but a quiet run makes none and therefore finishes.
    host.CancelAtReport(1);
    EXPECT_EQ(RunCorrection(set, 1), kStitchOk);
    EXPECT_TRUE(host.Reports().empty());
    host.NeverCancel();
}

TEST(ColorCorrection, ARingKeepsIdentityTablesAndReportsEachPhoto) {
    LoadedSet set(kStyleRing, GainViews(6, 1, std::vector<Gain>(6, kNoGain)));
    ASSERT_TRUE(set.Ok());
    // A stray entry in each green table shows that the run resets the tables rather than just
    // leaving them alone.
    for (int64_t c = 0; c < 6; ++c) set.At(c, 0).colourTables[1][7] = 99;
    ASSERT_EQ(RunCorrection(set), kStitchOk);
    for (int64_t c = 0; c < 6; ++c) EXPECT_TRUE(IsIdentity(set.At(c, 0)));
    // Each of the six photos advances the span by 20 / 6, with fractions cut off: the second gives
    // 86.67 and reports 86, where the channel fits of a row report 87.
    EXPECT_EQ(set.Host().Reports(), (std::vector<int64_t>{83, 86, 90, 93, 96, 100}));
    set.Host().ClearReports();
    set.Host().CancelAtReport(2);
    EXPECT_EQ(RunCorrection(set), kStitchCancelled);
    EXPECT_EQ(set.Host().Reports().size(), 2u);
}

TEST(ColorCorrection, GridPhotosNoChainReachesKeepIdentityTables) {
    const Gain cold{1.2, 0.9, 0.85};
    // Reference (0, 0); (0, 1) is absent, so nothing links (1, 1) to the reference.
    LoadedSet set(kStyleGrid, GainViews(2, 2, {kNoGain, cold, kNoGain, cold}));
    ASSERT_TRUE(set.Ok());
    set.SetGrid(2, 2);
    SetOverlaps(set);
    set.At(0, 0).anchor = 1;
    set.At(0, 1).present = 0;
    // A stray entry again, to prove that an unreachable photo has its tables reset.
    set.At(1, 1).colourTables[0][3] = 200;
    ASSERT_EQ(RunCorrection(set), kStitchOk);
    EXPECT_TRUE(IsIdentity(set.At(0, 0)));
    EXPECT_FALSE(IsIdentity(set.At(1, 0)));
    // Photo (1, 0) above it is present and corrected, yet that does not count as a link for (1,
    // 1).
    EXPECT_TRUE(IsIdentity(set.At(1, 1)));
    // One fit of three channels out of 3 x 4 - 3.
    EXPECT_EQ(set.Host().Reports(), (std::vector<int64_t>{82, 84, 87}));
}

TEST(ColorCorrection, AOneColumnGridIsCorrectedDownTheColumn) {
    const Gain warm{0.85, 1.0, 1.2};
    const std::vector<Photo> views = GainViews(1, 4, {kNoGain, warm, kNoGain, kNoGain});
    LoadedSet set(kStyleGrid, views);
    ASSERT_TRUE(set.Ok());
    set.SetGrid(1, 4);
    SetOverlaps(set);
    ASSERT_EQ(RunCorrection(set), kStitchOk);
    for (int64_t r = 0; r + 1 < 4; ++r) {
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(
                MeanDifference(views[r], set.At(0, r), views[r + 1], set.At(0, r + 1), false, ch),
                3.0);
        }
    }
    // Three links down the column with three channels each make nine fits, so this run does reach
    // 100.
    EXPECT_EQ(set.Host().Reports().size(), 9u);
    EXPECT_EQ(set.Host().Reports().back(), 100);
}

TEST(ColorCorrection, PairHistogramFailures) {
    LoadedSet set(kStyleRow, GainViews(2, 1, {kNoGain, kNoGain}));
    ASSERT_TRUE(set.Ok());
    SetOverlaps(set);
    CColorCorrection colour(set.Handle());
    PairHistogram block;
    ASSERT_EQ(colour.PairHistograms(&block, 0, 0, 1, 0, 1, true), kStitchOk);
    // Level 1 is 80 x 60: the right 30 columns of the first photo, the left 30 of the second.
    const uint64_t counted =
        std::accumulate(block.counts[0][0], block.counts[0][0] + 256, uint64_t{0});
    EXPECT_EQ(counted, 30u * 60u);
    // Column 2 does not exist in a row of two photos.
    EXPECT_EQ(colour.PairHistograms(&block, 0, 0, 2, 0, 1, true), kStitchUnobtainable);
    // An empty overlap rectangle is an internal error, unlike a photo or level that cannot be had,
    // and Run passes the same code on.
    set.At(0, 0).overlapRightInNeighbour = {};
    EXPECT_EQ(colour.PairHistograms(&block, 0, 0, 1, 0, 1, true), kStitchInternal);
    EXPECT_EQ(RunCorrection(set), kStitchInternal);
    // The rectangles are restored so that the next failure can only come from the missing pyramid
    // level.
    SetOverlaps(set);
    CImagePyramid& pyramid = set.At(1, 0).pyramid;
    MemFree(pyramid.levels[1]);
    // The pointer is cleared along with the memory, so the level counts as missing and the freed
    // block is not used again.
    pyramid.levels[1] = nullptr;
    EXPECT_EQ(colour.PairHistograms(&block, 0, 0, 1, 0, 1, true), kStitchUnobtainable);
    EXPECT_EQ(RunCorrection(set), kStitchUnobtainable);
    // Level 0 comes again from the host and goes back to it.
    EXPECT_EQ(colour.PairHistograms(&block, 0, 0, 1, 0, 0, false), kStitchOk);
    EXPECT_EQ(set.Host().LiveLoadedImages(), 0);
}

// A photo and a canvas of uniform colours with their masks, for seam matching.
struct SeamScene {
    SeamScene(const uint8_t photoColour[3], const uint8_t canvasColour[3]) {
        photo.Create(40, 30, 24);
        canvas.Create(100, 30, 24);
        photoMask.Create(40, 30);
        canvasMask.Create(100, 30);
        Fill(photo, photoColour);
        Fill(canvas, canvasColour);
        for (int64_t y = 0; y < 30; ++y) {
            // The photo mask covers the whole photo, but the canvas mask stops at column 70 of
            // 100. Only the first 20 photo columns, at canvas x 50 to 69, therefore have canvas
            // pixels to compare with.
            for (int64_t x = 0; x < 40; ++x) photoMask.SetBit(y, x, true);
            for (int64_t x = 0; x < 70; ++x) canvasMask.SetBit(y, x, true);
        }
        // The record points at members of this object, so a scene must stay where it was built
        // while the record is in use.
        record.photoImage = &photo;
        record.photoMask = &photoMask;
        record.canvasImage = &canvas;
        record.canvasMask = &canvasMask;
    }
    static void Fill(CImage& image, const uint8_t colour[3]) {
        image.Lock();
        for (int64_t y = 0; y < image.Height(); ++y) {
            for (int64_t x = 0; x < image.Width(); ++x)
                std::memcpy(image.Row(y) + 3 * x, colour, 3);
        }
        image.Unlock();
    }
    const uint8_t* PhotoPixel(int64_t x, int64_t y) {
        photo.Lock();
        const uint8_t* p = photo.Row(y) + 3 * x;
        photo.Unlock();
        return p;
    }
    // The photo lies at canvas x 50..90 of a canvas whose origin is panorama (10, 5).
    int64_t Match(const tagRECT& overlap) {
        return MatchSeamColors(&record, overlap, canvasOrigin, photoRect);
    }
    // These three are initialised in the order declared, and each needs the one before: the host
    // makes the callback table, and the handle is created from that table.
    testhost::EngineHost host;
    StitchCallbacks table = host.Table(false);
    StitchHandle handle = StitchCreate(0, 0, 0, &table);
    CImage photo, canvas;
    CMask photoMask, canvasMask;
    SeamMatchRecord record{};
    tagRECT canvasOrigin{10, 5, 110, 35};
    tagRECT photoRect{60, 5, 100, 35};
    // The destructor body runs before the members are destroyed, so the host and its table still
    // exist while the handle is destroyed.
    ~SeamScene() { StitchDestroy(handle); }
};

TEST(ColorCorrection, SeamMatchCountsRedFirstAndRetunesTheMatchingChannel) {
    // Colours are given blue first, while the counts are indexed red first: 0 to 2 for the canvas
    // and 3 to 5 for the photo. Blue differs by 30 and the others by 1, so blue is the channel
    // that visibly has to move.
    const uint8_t photoColour[3] = {130, 121, 141}, canvasColour[3] = {100, 120, 140};
    SeamScene scene(photoColour, canvasColour);
    // Canvas mask ends at canvas x 70 = panorama 80: 20 x 30 pixels of common overlap.
    ASSERT_EQ(scene.Match({60, 5, 100, 35}), kStitchOk);
    const uint32_t n = 20 * 30;
    EXPECT_EQ(scene.record.counts[0][140], n);  // canvas red
    EXPECT_EQ(scene.record.counts[1][120], n);  // canvas green
    EXPECT_EQ(scene.record.counts[2][100], n);  // canvas blue
    EXPECT_EQ(scene.record.counts[3][141], n);  // photo red
    EXPECT_EQ(scene.record.counts[5][130], n);  // photo blue
    // Every masked photo pixel, inside the overlap or not, takes the canvas colour.
    for (int64_t x : {0, 39}) {
        const uint8_t* p = scene.PhotoPixel(x, 10);
        EXPECT_NEAR(p[0], 100, 2) << x;
        EXPECT_NEAR(p[1], 120, 2) << x;
        EXPECT_NEAR(p[2], 140, 2) << x;
    }
}

TEST(ColorCorrection, SeamMatchLeavesThePhotoAloneWithoutEnoughPixels) {
    const uint8_t photoColour[3] = {90, 90, 90};
    struct Case {
        const char* what;
        tagRECT overlap;
        uint8_t canvas[3];
        bool matched;
    } cases[] = {
        {"no rows", {60, 5, 100, 5}, {60, 60, 60}, false},
        {"3 x 30 pixels", {60, 5, 63, 35}, {60, 60, 60}, false},
        {"4 x 30 pixels", {60, 5, 64, 35}, {60, 60, 60}, true},
        {"canvas too bright", {60, 5, 100, 35}, {251, 251, 251}, false},
        {"apart", {0, 0, 20, 20}, {60, 60, 60}, false},
    };
    for (const Case& c : cases) {
        SeamScene scene(photoColour, c.canvas);
        // Having too little to match is not an error: the call succeeds and leaves the photo as it
        // was.
        ASSERT_EQ(scene.Match(c.overlap), kStitchOk) << c.what;
        // Column 18 lies outside the 4-pixel strip, so the matched case also shows that a narrow
        // overlap recolours the rest of the photo.
        const uint8_t* p = scene.PhotoPixel(18, 3);
        EXPECT_EQ(p[0] == 90 && p[2] == 90, !c.matched) << c.what;
    }
}

TEST(ColorCorrection, SeamMatchNeverTouchesPixelsOutsideThePhotoMask) {
    const uint8_t photoColour[3] = {90, 100, 110}, canvasColour[3] = {60, 70, 80};
    SeamScene scene(photoColour, canvasColour);
    // Only the last column leaves the mask, so it must keep its colour while column 0 takes that
    // of the canvas.
    for (int64_t y = 0; y < 30; ++y) scene.photoMask.SetBit(y, 39, false);
    ASSERT_EQ(scene.Match({60, 5, 100, 35}), kStitchOk);
    const uint8_t* outside = scene.PhotoPixel(39, 0);
    EXPECT_EQ(outside[0], 90);
    EXPECT_EQ(outside[2], 110);
    const uint8_t* inside = scene.PhotoPixel(0, 0);
    EXPECT_NEAR(inside[0], 60, 2);
    EXPECT_NEAR(inside[2], 80, 2);
}

TEST(ColorCorrection, SeamMatchSkipsPixelsOf753AndMore) {
    const uint8_t photoColour[3] = {90, 100, 110}, canvasColour[3] = {60, 70, 80};
    SeamScene scene(photoColour, canvasColour);
    // Canvas columns 50..59 (panorama 60..69): grey sums 752 and 753 in alternate rows.
    scene.canvas.Lock();
    for (int64_t y = 0; y < 30; ++y) {
        for (int64_t x = 50; x < 60; ++x) {
            uint8_t* p = scene.canvas.Row(y) + 3 * x;
            p[0] = p[1] = 251;
            // Even rows sum to 251 + 251 + 250 = 752 and are counted; odd rows reach 753 and are
            // skipped.
            p[2] = y % 2 ? 251 : 250;
        }
    }
    scene.canvas.Unlock();
    ASSERT_EQ(scene.Match({60, 5, 100, 35}), kStitchOk);
    EXPECT_EQ(scene.record.counts[0][250], 10u * 15u);  // red of the 752 rows
    EXPECT_EQ(scene.record.counts[0][251], 0u);
    // Panorama columns 70 to 79 keep the plain canvas colour, so their red of 80 is counted in all
    // 30 rows.
    EXPECT_EQ(scene.record.counts[0][80], 10u * 30u);
}

}  // namespace

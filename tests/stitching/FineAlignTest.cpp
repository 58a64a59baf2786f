/*
 * Checks fine alignment against geometry that is known exactly, since the photos are rendered from
 * one synthetic scene at chosen camera pans or cropped from one texture. The level tests follow
 * one path: a coarse pass leaves a single match per pair, the coarsest level is aligned with first
 * set, pair transforms are written by hand, and finer levels then run on them. The resulting
 * matches and photo layout are read back from the shared options object. The remaining tests call
 * patch search, match filtering, default pairs and control point matching directly on small
 * inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "CoarseAlign.h"
#include "EngineHost.h"
#include "FineAlign.h"
#include "Image.h"
#include "Rect.h"
#include "ShapeScene.h"
#include "StitchOptions.h"
#include "StitchRig.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::Photo;

constexpr double kDegree = std::numbers::pi / 180.0;

// A handle over photos rendered at known camera rotations, with the coarse pass done the
// way the alignment driver does it.
class FineAlignRun : public testhost::StitchRig {
  public:
    // The base class is constructed first, so its handle is ready when m_opts is taken from it.
    FineAlignRun(int style, int64_t focalMode, const std::vector<Photo>& photos)
        : StitchRig(photos, testhost::RigSetup(style).Focal(focalMode).Prefix("/photos/p")),
          m_opts(handle) {}

    // Tests check this for 0 before they touch the options or the elements.
    int64_t Code() const { return loaded; }
    CStitchOptions* Opts() { return m_opts; }
    CStitchElement* At(int64_t i) { return &m_opts->grid.elements[i]; }
    std::string Name(int64_t i) { return At(i)->pyramid.sourcePath; }

    // Leaves one match per pair at the coarsest level, which is what Level(coarsestLevel, true)
    // starts from. Calling it after that level would overwrite the fine matches with the single
    // coarse one.
    void CoarsePass() {
        const ElementGrid& g = m_opts->grid;
        const int level = static_cast<int>(m_opts->coarsestLevel);
        // A ring also pairs its last photo with its first, so 7 photos give 7 pairs, while a row
        // of 4 gives 3. The modulo below does the wrapping.
        const int64_t pairs = g.style == kStyleRing ? g.cols : g.cols - 1;
        for (int64_t i = 0; i < pairs; ++i) {
            CStitchElement* a = m_opts->Element(i, 0);
            CStitchElement* b = m_opts->Element((i + 1) % g.cols, 0);
            CImage first(a->pyramid.GetLevel(level)), second(b->pyramid.GetLevel(level));
            const int64_t w = first.Width(), h = first.Height();
            // Small levels would leave almost no vertical play with a tenth of the height, so 10
            // is the floor; it applies to heights below 110.
            const int64_t side = std::max<int64_t>(h / 10, 10);
            // The right bound is nine tenths of the width up to 80 pixels, and all but 8 pixels
            // beyond that: width 60 gives 54, width 100 gives 92.
            const tagRECT window{0, -side, std::max<int64_t>(9 * w / 10, w - 8), side};
            CCoarseAlign align(&first, &second);
            int64_t dx = 0, dy = 0;
            // ASSERT needs a function returning void, and a failure here leaves only CoarsePass,
            // not the test that called it.
            ASSERT_EQ(align.Align(&dx, &dy, &a->coarseAngle[0], window, &a->coarseScore[0]), 0);
            a->matchRight.count = 1;
            // The shift is stored as a point match: the second photo's origin lies at (dx, dy) in
            // the first.
            a->matchRight.pairs[0] = MatchPair{dx, dy, 0, 0};
        }
    }

    // A new CFineAlign is made for each level, so whatever one level hands to the next has to
    // travel through the options object.
    int64_t Level(int64_t level, bool first) {
        return CFineAlign(m_opts).AlignLevel(level, first, 20, 80, m_run.Root());
    }

    testhost::EngineHost& Host() { return host; }

  private:
    CStitchOptions* m_opts;
    ProgressRun m_run;
};

constexpr int64_t kW = 240, kH = 180;
constexpr double kFocal = 260.0;

std::vector<Photo> RenderPans(const std::vector<double>& degrees, double focal,
                              uint32_t seed = 11) {
    // One scene serves all pans, so overlapping photos show the same shapes; a scene per photo
    // would leave nothing to match.
    const testhost::ShapeScene scene(seed);
    std::vector<Photo> photos;
    for (const double d : degrees) {
        photos.push_back(scene.Render(testhost::CameraRotation(d * kDegree, 0, 0), focal, kW, kH));
    }
    return photos;
}

// The engine's pair transform for cameras a and b: b's rays into a's frame.
void SetTruePairTransform(CStitchElement* e, double panA, double panB) {
    // The transpose of a rotation is its inverse, so this goes from b's frame to the world and on
    // into a's. Pans of 25 and 50 degrees leave a turn of 25.
    const Matrix3 m =
        testhost::Multiply3(testhost::Transpose3(testhost::CameraRotation(panA * kDegree, 0, 0)),
                            testhost::CameraRotation(panB * kDegree, 0, 0));
    for (int i = 0; i < 9; ++i) e->transformRight[i] = m[static_cast<size_t>(i)];
}

TEST(FineAlign, PointPairsAgreeWithTheTrueRotationAtTheFinestLevel) {
    const std::vector<double> pans = {0.0, 25.0, 50.0};
    FineAlignRun run(kStyleRow, 0, RenderPans(pans, kFocal));
    ASSERT_EQ(run.Code(), 0);
    CStitchOptions* opts = run.Opts();
    opts->focal = kFocal;
    // Guarantees that the loop below runs at least levels 1 and 0.
    ASSERT_GE(opts->coarsestLevel, 2);
    run.CoarsePass();
    ASSERT_EQ(run.Level(opts->coarsestLevel, true), 0);
    for (int64_t level = opts->coarsestLevel - 1; level >= 0; --level) {
        // The true transforms take the place of estimated ones, so the error measured below comes
        // from the match search and not from a poor camera estimate.
        for (int64_t i = 0; i + 1 < 3; ++i) SetTruePairTransform(run.At(i), pans[i], pans[i + 1]);
        ASSERT_EQ(run.Level(level, false), 0);
    }
    for (int64_t i = 0; i + 1 < 3; ++i) {
        const MatchList& list = run.At(i)->matchRight;
        EXPECT_GE(list.count, 10) << i;
        EXPECT_LE(list.count, 40) << i;
        EXPECT_EQ(run.At(i)->pairFallback[0], 0) << i;
        const Matrix3 ra = testhost::CameraRotation(pans[i] * kDegree, 0, 0);
        const Matrix3 rb = testhost::CameraRotation(pans[i + 1] * kDegree, 0, 0);
        // Matches are whole pixels: each within 1.5 of the truth, on average within 0.75.
        double total = 0.0;
        for (int64_t k = 0; k < list.count; ++k) {
            const MatchPair& m = list.pairs[k];
            double x = 0, y = 0;
            // Carries the match's point in the second photo over to the first, where it is
            // compared with the stored x1 and y1.
            ASSERT_TRUE(testhost::TrueProjection(ra, rb, kFocal, kW, kH, 0,
                                                 static_cast<double>(m.x2),
                                                 static_cast<double>(m.y2), &x, &y));
            const double error =
                std::hypot(static_cast<double>(m.x1) - x, static_cast<double>(m.y1) - y);
            EXPECT_LT(error, 1.5) << i << " " << k;
            total += error;
        }
        EXPECT_LT(total / static_cast<double>(list.count), 0.75) << i;
    }
    // Photos 25 degrees apart are no duplicates, so the layout must keep its three columns.
    EXPECT_EQ(opts->grid.cols, 3);
}

TEST(FineAlign, DuplicatedPhotoInARowOfFourIsDropped) {
    // The pans 25 and 26 differ by one degree, about 260 * tan(1) = 4.5 pixels at full size, which
    // makes the third photo a near copy of the second.
    const std::vector<double> pans = {0.0, 25.0, 26.0, 50.0};
    FineAlignRun run(kStyleRow, 0, RenderPans(pans, kFocal));
    ASSERT_EQ(run.Code(), 0);
    CStitchOptions* opts = run.Opts();
    opts->focal = kFocal;
    run.CoarsePass();
    ASSERT_EQ(run.Level(opts->coarsestLevel, true), 0);
    EXPECT_EQ(opts->grid.cols, 4);  // the first level never drops a photo
    // The drop happens at the second level, which works from these transforms; the middle one
    // holds the one-degree turn.
    for (int64_t i = 0; i + 1 < 4; ++i) SetTruePairTransform(run.At(i), pans[i], pans[i + 1]);
    ASSERT_EQ(run.Level(opts->coarsestLevel - 1, false), 0);
    // The later photo of the close pair goes: p3 moves up into its slot and p2 ends up behind the
    // last column.
    EXPECT_EQ(opts->grid.cols, 3);
    EXPECT_EQ(opts->grid.count, 3);
    EXPECT_EQ(run.Name(0), "/photos/p0.jpg");
    EXPECT_EQ(run.Name(1), "/photos/p1.jpg");
    EXPECT_EQ(run.Name(2), "/photos/p3.jpg");
    EXPECT_EQ(run.Name(3), "/photos/p2.jpg");  // just outside the layout
    EXPECT_TRUE(run.At(2)->usable);
    // The merged pair 1 -> 3 lies about 25 degrees apart: f tan(25) / 2 at this level.
    const MatchList& merged = run.At(1)->matchRight;
    ASSERT_GE(merged.count, 3);
    int64_t sum = 0;
    for (int64_t k = 0; k < merged.count; ++k) sum += merged.pairs[k].x1 - merged.pairs[k].x2;
    // About 60.6 pixels, so the mean shift may be off by about 9. The tangent is exact only for a
    // point at the second photo's centre and the shift changes towards the edges, hence the wide
    // tolerance.
    const double expected = kFocal * std::tan(25 * kDegree) / 2.0;
    EXPECT_NEAR(static_cast<double>(sum / merged.count), expected, 0.15 * expected);
}

TEST(FineAlign, RingWithARepeatedLastPhotoClosesFromTheNewLast) {
    const std::vector<double> pans = {0.0, 60.0, 120.0, 180.0, 240.0, 300.0, 302.0};
    // With 240 pixels of width this focal length sees about 90 degrees, so photos 60 degrees apart
    // still share about 30.
    const double focal = 120.0;
    FineAlignRun run(kStyleRing, 0, RenderPans(pans, focal));
    ASSERT_EQ(run.Code(), 0);
    CStitchOptions* opts = run.Opts();
    opts->focal = focal;
    run.CoarsePass();
    ASSERT_EQ(run.Level(opts->coarsestLevel, true), 0);
    // The last transform wraps round to the first photo: from 302 to 360 degrees, a turn of 58.
    for (int64_t i = 0; i < 7; ++i) SetTruePairTransform(run.At(i), pans[i], pans[(i + 1) % 7]);
    const int64_t level = opts->coarsestLevel - 1;
    ASSERT_EQ(run.Level(level, false), 0);
    // Only the photo at 302 degrees, two degrees past its neighbour, is dropped. That also removes
    // the old closing pair 6 -> 0, so photo 5 needs new matches with photo 0.
    EXPECT_EQ(opts->grid.cols, 6);
    EXPECT_EQ(run.Name(5), "/photos/p5.jpg");
    // The closing pair 5 -> 0 was aligned again: its matches agree with the 60-degree turn.
    const MatchList& closing = run.At(5)->matchRight;
    ASSERT_GE(closing.count, 3);
    const Matrix3 ra = testhost::CameraRotation(300 * kDegree, 0, 0);
    // 360 degrees is the same camera as 0; written this way the 60-degree step from 300 is plain
    // to see.
    const Matrix3 rb = testhost::CameraRotation(360 * kDegree, 0, 0);
    double total = 0.0;
    for (int64_t k = 0; k < closing.count; ++k) {
        const MatchPair& m = closing.pairs[k];
        double x = 0, y = 0;
        // The matches are in pixels of this level, so the projection is asked for at the same
        // level.
        ASSERT_TRUE(testhost::TrueProjection(ra, rb, focal, kW, kH, static_cast<int>(level),
                                             static_cast<double>(m.x2), static_cast<double>(m.y2),
                                             &x, &y));
        total += std::hypot(static_cast<double>(m.x1) - x, static_cast<double>(m.y1) - y);
    }
    EXPECT_LT(total / static_cast<double>(closing.count), 3.0);
}

TEST(FineAlign, PlanarModeNeverDropsAPhoto) {
    const Photo texture =
        testhost::ShapeScene(3).Render(testhost::CameraRotation(0, 0, 0), 2000.0, 520, kH);
    std::vector<Photo> photos;
    // The crops at 110 and 115 are only 5 pixels apart, close enough to look like a duplicate, yet
    // all four must stay.
    for (const int64_t x : {0, 110, 115, 230})
        photos.push_back(testhost::CropView(texture, x, 0, kW, kH));
    FineAlignRun run(kStyleRow, 1, photos);
    ASSERT_EQ(run.Code(), 0);
    CStitchOptions* opts = run.Opts();
    run.CoarsePass();
    ASSERT_EQ(run.Level(opts->coarsestLevel, true), 0);
    // A rigid model of the coarser level: pure shifts, translation at that level.
    const int64_t s = LevelScale(static_cast<int>(opts->coarsestLevel));
    const int64_t xs[] = {0, 110, 115, 230};
    for (int64_t i = 0; i + 1 < 4; ++i) {
        double* t = run.At(i)->transformRight;
        // The division is done in whole numbers before the cast: at a scale of 4, a shift of 110
        // becomes 27 and one of 5 becomes 1.
        const double m[9] = {1, 0, static_cast<double>((xs[i + 1] - xs[i]) / s), 0, 1, 0, 0, 0, 1};
        std::copy(m, m + 9, t);
    }
    ASSERT_EQ(run.Level(opts->coarsestLevel - 1, false), 0);
    EXPECT_EQ(opts->grid.cols, 4);
    for (int64_t i = 0; i < 4; ++i) EXPECT_TRUE(run.At(i)->usable) << i;
}

// Patch search on a 24-bit image made here.
class MatchPatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Photo p =
            testhost::ShapeScene(7).Render(testhost::CameraRotation(0, 0, 0), 400.0, 64, 48);
        ASSERT_EQ(m_image.Create(64, 48, 24), 0);
        // The lock is held until TearDown because the tests read the rows directly.
        ASSERT_EQ(m_image.Lock(), 0);
        for (int64_t y = 0; y < 48; ++y) {
            // Rows are copied in reverse order, so image row 0 holds photo row 47.
            std::memcpy(m_image.Row(y), p.At(0, 47 - y), 64 * 3);
        }
    }
    void TearDown() override {
        m_image.Unlock();
        StitchDestroy(m_opts);
    }
    // Copies 8 x 8 pixels of 3 bytes, 192 bytes in all, covering x - 4 to x + 3 and y - 4 to y +
    // 3. In this 64 x 48 image x must lie in 4 to 60 and y in 4 to 44.
    void PatchAt(int64_t x, int64_t y, uint8_t* patch) {
        for (int r = 0; r < 8; ++r)
            std::memcpy(patch + r * 24, m_image.Row(y - 4 + r) + (x - 4) * 3, 24);
    }
    // The order of these members matters: the table comes from the host and StitchCreate is given
    // the table's address, so both must be initialised before m_opts.
    testhost::EngineHost m_host;
    StitchCallbacks m_table = m_host.Table();
    CStitchOptions* m_opts = StitchCreate(0, 0, 0, &m_table);
    CImage m_image;
};

TEST_F(MatchPatchTest, FindsTheTexturedPatchAndRefusesFlatOnes) {
    CFineAlign fine(m_opts);
    uint8_t patch[CFineAlign::kPatchBytes];
    // Find a textured spot.
    int64_t bx = -1, by = -1;
    for (int64_t y = 10; y < 38 && bx < 0; ++y) {
        for (int64_t x = 10; x < 54; ++x) {
            PatchAt(x, y, patch);
            // The start is off by (2, -1), so the patch counts as found only if the search really
            // moved the point back.
            tagPOINT p{x + 2, y - 1};
            // Near the border the window is cut to the image: for (10, 10) it shrinks from -2..23
            // to 0..23 on both axes.
            const tagRECT around{x - 12, y - 12, x + 13, y + 13}, image{0, 0, 63, 47};
            tagRECT w{};
            IntersectRect(&w, &around, &image);
            // The call has to come first in the condition, because it updates p before the
            // coordinates are compared.
            if (fine.MatchPatch(&m_image, patch, &w, &p) >= 8.0 && p.x == x && p.y == y) {
                bx = x;
                by = y;
                break;
            }
        }
    }
    ASSERT_GE(bx, 0);
    PatchAt(bx, by, patch);
    // A window narrower or lower than 8 is not searched and leaves the point.
    tagPOINT p{bx, by};
    tagRECT narrow{bx - 4, by - 10, bx + 3, by + 10};
    // 0.0 reports a window that was not searched, as distinct from the -1.0 expected below for a
    // refused match.
    EXPECT_EQ(fine.MatchPatch(&m_image, patch, &narrow, &p), 0.0);
    EXPECT_EQ(p.x, bx);
    // A flat patch never matches.
    uint8_t flat[CFineAlign::kPatchBytes];
    std::memset(flat, 77, sizeof(flat));
    const tagRECT wide{0, 0, 63, 47};
    EXPECT_EQ(fine.MatchPatch(&m_image, flat, &wide, &p), -1.0);
    // Nearly flat: a spread of +-7 around the mean stays below a deviation of 8.
    for (int i = 0; i < CFineAlign::kPatchBytes; ++i)
        flat[i] = static_cast<uint8_t>(i % 2 ? 84 : 70);
    EXPECT_EQ(fine.MatchPatch(&m_image, flat, &wide, &p), -1.0);
}

// The reverse of the flat patch: here the patch has texture, but every place in the image is the
// same grey.
TEST_F(MatchPatchTest, FlatImageWindowIsNeverChosen) {
    CImage grey(40, 40, 24);
    ASSERT_EQ(grey.Lock(), 0);
    grey.FillBytes(90);
    uint8_t patch[CFineAlign::kPatchBytes];
    PatchAt(30, 20, patch);
    CFineAlign fine(m_opts);
    tagPOINT p{20, 20};
    const tagRECT w{0, 0, 39, 39};
    EXPECT_EQ(fine.MatchPatch(&grey, patch, &w, &p), -1.0);
    grey.Unlock();
}

TEST(FineAlignFilter, KeepsNeighboursOnTheExpectedSide) {
    MatchList list;
    const MatchPair pairs[] = {
        {50, 10, 5, 12},   // kept
        {4, 10, 5, 10},    // neighbour to the left of the photo
        {60, 40, 10, 10},  // 30 rows sideways: |dy| >= h / 4 = 25
        {60, 34, 10, 10},  // 24 rows: kept
        {7, 7, 7, 7},      // equal: kept
    };
    for (const MatchPair& m : pairs) list.pairs[list.count++] = m;
    CFineAlign::FilterMatches(&list, 200, 100, true);
    // Survivors close up in their old order, so the entries at 0, 3 and 4 are now at 0, 1 and 2.
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.pairs[0].x1, 50);
    EXPECT_EQ(list.pairs[1].y1, 34);
    EXPECT_EQ(list.pairs[2].x1, 7);
    // Vertically the rows must grow and the columns stay within a quarter of the width.
    MatchList down;
    down.pairs[down.count++] = {10, 50, 12, 5};
    // Dropped because row 4 is above row 5. The next pair is dropped for its 60 columns sideways,
    // where the limit is 200 / 4 = 50.
    down.pairs[down.count++] = {10, 4, 10, 5};
    down.pairs[down.count++] = {70, 50, 10, 5};
    CFineAlign::FilterMatches(&down, 200, 100, false);
    ASSERT_EQ(down.count, 1);
    EXPECT_EQ(down.pairs[0].x1, 10);
}

TEST(FineAlignDefaults, ThreePointsFromTheMiddleOfTheRegion) {
    MatchList list;
    const tagRECT r{10, 20, 40, 50};  // w = h = 30
    CFineAlign::DefaultPairsShift(&list, r, true, 100, -3);
    ASSERT_EQ(list.count, 3);
    // The second photo's points sit at thirds and halves of the region, (20, 30), (30, 35) and
    // (20, 40), so they never fall on one line. The first photo's points are the same plus the
    // shift (100, -3).
    const MatchPair expected[] = {{120, 27, 20, 30}, {130, 32, 30, 35}, {120, 37, 20, 40}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.pairs[i].x1, expected[i].x1) << i;
        EXPECT_EQ(list.pairs[i].y1, expected[i].y1) << i;
        EXPECT_EQ(list.pairs[i].x2, expected[i].x2) << i;
        EXPECT_EQ(list.pairs[i].y2, expected[i].y2) << i;
    }
    // The vertical case turns the triangle on its side. Reusing the list also shows that the old
    // three pairs are replaced and not added to.
    CFineAlign::DefaultPairsShift(&list, r, false, 0, 0);
    EXPECT_EQ(list.pairs[1].x2, 25);
    EXPECT_EQ(list.pairs[1].y2, 40);
    EXPECT_EQ(list.pairs[2].x2, 30);
    EXPECT_EQ(list.pairs[2].y2, 30);
}

TEST(FineAlignAutoMatch, RadiusFromTheViewScale) {
    struct Case {
        double scale;
        bool ok;
        int64_t radius;
    };
    // The radius is 32 / scale, cut to a whole number and capped at 100: 0.25 gives 128 and so
    // 100, while 3.0 gives 10.67 and so 10. For 1e-300 the quotient is far beyond int64_t, so the
    // cap must come before the conversion.
    const Case cases[] = {{0.25, true, 100}, {2.0, true, 16},          {1.0, true, 32},
                          {3.0, true, 10},   {1e-300, true, 100},      {0.0, false, 0},
                          {-1.0, false, 0},  {std::nan(""), false, 0}, {INFINITY, false, 0}};
    for (const Case& c : cases) {
        int64_t radius = 0;
        EXPECT_EQ(CFineAlign::AutoMatchRadius(c.scale, &radius), c.ok) << c.scale;
        if (c.ok) {
            EXPECT_EQ(radius, c.radius) << c.scale;
        }
    }
}

TEST(FineAlignAutoMatch, ChecksElementNeighbourAndPoints) {
    FineAlignRun run(kStyleRow, 0, RenderPans({0.0, 25.0}, kFocal));
    ASSERT_EQ(run.Code(), 0);
    CFineAlign fine(run.Opts());
    tagPOINT src{60, 90}, dst{170, 90};
    // Null points, a negative radius and points outside a photo give -6; a missing element or
    // neighbour gives -3.
    EXPECT_EQ(fine.AutoMatch(0, 0, true, 10, nullptr, &dst), -6);
    EXPECT_EQ(fine.AutoMatch(0, 0, true, 10, &src, nullptr), -6);
    EXPECT_EQ(fine.AutoMatch(0, 0, true, -1, &src, &dst), -6);
    EXPECT_EQ(fine.AutoMatch(0, 0, false, 10, &src, &dst), -3);  // no lower neighbour
    EXPECT_EQ(fine.AutoMatch(5, 0, true, 10, &src, &dst), -3);
    tagPOINT outside{kW + 5, 90};
    EXPECT_EQ(fine.AutoMatch(0, 0, true, 10, &src, &outside), -6);
    EXPECT_EQ(fine.AutoMatch(0, 0, true, 10, &outside, &dst), -6);
    // The refused calls must leave no loaded image behind.
    EXPECT_EQ(run.Host().LiveLoadedImages(), 0);
}

TEST(FineAlignAutoMatch, MovesTheControlPointOntoTheMatch) {
    const std::vector<double> pans = {0.0, 25.0};
    FineAlignRun run(kStyleRow, 0, RenderPans(pans, kFocal));
    ASSERT_EQ(run.Code(), 0);
    CFineAlign fine(run.Opts());
    const Matrix3 ra = testhost::CameraRotation(0, 0, 0);
    const Matrix3 rb = testhost::CameraRotation(25 * kDegree, 0, 0);
    int moved = 0;
    for (const tagPOINT src : {tagPOINT{40, 60}, tagPOINT{50, 100}, tagPOINT{30, 130}}) {
        double x = 0, y = 0;
        // With the arguments in this order the projection goes from the right-hand photo into the
        // left one, so src is a point in the neighbour and dst one in element (0, 0).
        ASSERT_TRUE(testhost::TrueProjection(ra, rb, kFocal, kW, kH, 0, src.x, src.y, &x, &y));
        // Starts between 5 and 6 pixels off on each axis, inside the radius of 16 but too far to
        // pass the one-pixel checks unless the point is moved.
        tagPOINT dst{static_cast<int64_t>(x) + 6, static_cast<int64_t>(y) - 5};
        const tagPOINT before = dst;
        ASSERT_EQ(fine.AutoMatch(0, 0, true, 16, &src, &dst), 0);
        // A result of 0 with the point left in place is accepted, so at least two real moves are
        // required after the loop.
        if (dst.x == before.x && dst.y == before.y) continue;
        ++moved;
        EXPECT_NEAR(static_cast<double>(dst.x), x, 1.0);
        EXPECT_NEAR(static_cast<double>(dst.y), y, 1.0);
    }
    EXPECT_GE(moved, 2);
    EXPECT_EQ(run.Host().LiveLoadedImages(), 0);
}

}  // namespace

/*
 * Checks the corner detector stage by stage and as a whole. Pixels are turned to grey and
 * smoothed, a response map is computed, its local maxima are collected strongest first, and a
 * spacing rule then picks the final corners. The whole-detector tests run on locked images built
 * from synthetic photos, while the later stages are fed hand-made maps and candidate lists so that
 * ties, margins and distances can be set exactly. Regions are given as left, right, top, bottom
 * with both ends included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "Image.h"
#include "Photo.h"
#include "RosenfeldCorner.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Photo;

// A photo as a locked engine image for the detector.
class LockedPhoto {
  public:
    // The image is built on the block in m_dib, so m_dib has to stay declared before m_image, as
    // members are initialised in declaration order.
    explicit LockedPhoto(const Photo& p) : m_dib(testhost::PhotoToDib(p)), m_image(m_dib) {
        m_image.Lock();
    }
    // The block is freed last, after the image that refers to it has been unlocked and destroyed.
    ~LockedPhoto() {
        m_image.Unlock();
        m_image.Destroy();
        std::free(m_dib);
    }
    CImage* Image() { return &m_image; }

  private:
    DIB* m_dib;
    CImage m_image;
};

Photo Flat(int64_t w, int64_t h, uint8_t value) {
    Photo p(w, h);
    std::fill(p.bgr.begin(), p.bgr.end(), value);
    return p;
}

// Runs one detection and trims the output to the corners found. The buffer holds at least one
// entry even for a count of zero, so its pointer stays usable. The spacing is read after Detect,
// when it has been adapted to the region.
int DetectIn(CImage* image, CornerRegion r, std::vector<tagPOINT>* out, int maxCount = 40,
             int32_t* spacing = nullptr) {
    CRosenfeldCorner detector(image, &r, 4, 1);
    out->assign(static_cast<size_t>(std::max(maxCount, 1)), tagPOINT{-1, -1});
    const int n = detector.Detect(maxCount, out->data());
    out->resize(static_cast<size_t>(n));
    if (spacing) *spacing = detector.MinSpacing();
    return n;
}

TEST(RosenfeldRows, GreyAndSmoothing) {
    const uint8_t bgr[] = {255, 255, 255, 0, 0, 0, 10, 20, 30, 255, 0, 0};
    uint8_t grey[4];
    GreyRow(bgr, grey, 4);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 0);
    // Bytes come in the order blue, green, red. The weights add up to 1024, so the shift by 10
    // restores the range and white stays at 255. This pixel gives 22370 >> 10 = 21.
    EXPECT_EQ(grey[2], (117 * 10 + 601 * 20 + 306 * 30) >> 10);
    EXPECT_EQ(grey[3], (117 * 255) >> 10);

    const uint8_t in[] = {0, 100, 7, 255, 255};
    uint8_t out[5];
    SmoothRow121(in, out, 5);
    // Ends repeat their own value: (0 + 2 * 0 + 100) / 4 = 25. Inner values are truncated: (0 +
    // 200 + 7) / 4 = 51.75 gives 51.
    const uint8_t expected[] = {25, 51, 92, 193, 255};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(RosenfeldRows, RegionIsSmoothedBothWays) {
    // One white pixel in a black 5 x 5 picture spreads as [1 2 1] x [1 2 1] / 16, truncated
    // after each direction.
    Photo p = Flat(7, 7, 0);
    std::fill(p.At(3, 3), p.At(3, 3) + 3, 255);
    LockedPhoto image(p);
    const CornerRegion r = {1, 5, 1, 5};
    uint8_t out[25];
    GreyRegion(image.Image(), out, &r);
    // The first direction turns 255 into 63, 127, 63. The second makes 127 into 31, 63, 31 and 63
    // into 15, 31, 15. Truncating just once at the end would give the same centre here.
    const uint8_t expected[25] = {0,  0, 0, 0,  0,  0,  15, 31, 15, 0, 0, 31, 63,
                                  31, 0, 0, 15, 31, 15, 0,  0,  0,  0, 0, 0};
    for (int i = 0; i < 25; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(CRosenfeldCorner, FindsTheCornersOfASquare) {
    Photo p = Flat(60, 60, 20);
    for (int y = 20; y < 40; ++y) {
        for (int x = 20; x < 40; ++x) std::fill(p.At(x, y), p.At(x, y) + 3, 220);
    }
    LockedPhoto image(p);
    std::vector<tagPOINT> pts;
    const int n = DetectIn(image.Image(), {5, 54, 5, 54}, &pts);
    // A lower bound only, since extra detections along the square are allowed.
    ASSERT_GE(n, 4);
    // Each of the four corners has a detection within two pixels.
    for (const tagPOINT corner :
         {tagPOINT{20, 20}, tagPOINT{39, 20}, tagPOINT{20, 39}, tagPOINT{39, 39}}) {
        const bool found = std::any_of(pts.begin(), pts.end(), [&](const tagPOINT& q) {
            return std::abs(q.x - corner.x) <= 2 && std::abs(q.y - corner.y) <= 2;
        });
        EXPECT_TRUE(found) << corner.x << "," << corner.y;
    }
}

TEST(CRosenfeldCorner, RefusesRegionsItCannotSearch) {
    const Photo texture = testhost::MakeTexturedPhoto(120, 90, 17);
    LockedPhoto textured(texture);
    LockedPhoto flat(Flat(120, 90, 128));
    struct Case {
        const char* name;
        LockedPhoto* image;
        CornerRegion r;
    };
    // Bounds are inclusive: 10 to 13 is four rows or columns, too few to search, and column 120 is
    // one past the last column of a picture 120 wide.
    Case cases[] = {
        {"uniform grey", &flat, {0, 119, 0, 89}},
        {"height 4", &textured, {0, 119, 10, 13}},
        {"width 4", &textured, {10, 13, 0, 89}},
        {"empty", &textured, {50, 40, 0, 89}},
        {"past the right edge", &textured, {60, 120, 0, 89}},
        {"below the bottom row", &textured, {0, 119, -1, 40}},
    };
    for (Case& c : cases) {
        std::vector<tagPOINT> pts;
        EXPECT_EQ(DetectIn(c.image->Image(), c.r, &pts), 0) << c.name;
    }
    // The same texture does give corners where the region is searchable.
    std::vector<tagPOINT> pts;
    EXPECT_GT(DetectIn(textured.Image(), {0, 119, 10, 19}, &pts), 0);

    DIB* block = testhost::MakeDib(120, 90, 8);
    {
        // The inner scope makes the lock and the image end before the block beneath them is freed.
        CImage grey(block);
        CImageLock lock(grey);
        CornerRegion r = {0, 119, 0, 89};
        tagPOINT out[40];
        EXPECT_EQ(CRosenfeldCorner(&grey, &r, 4, 1).Detect(40, out), 0);
    }
    std::free(block);
}

TEST(CRosenfeldCorner, SpacingGrowsWithTheRegionAndIsKept) {
    struct Case {
        int64_t w, h;
        int32_t spacing;
    };
    // The expected spacings equal the region width divided by 25: 100 gives 4, 300 gives 12 and
    // 800 gives 32.
    for (const Case c : {Case{100, 60, 4}, Case{800, 900, 32}, Case{300, 240, 12}}) {
        LockedPhoto image(testhost::MakeTexturedPhoto(c.w + 20, c.h + 20, 5));
        // The right end is included, so 10 to w + 9 spans w columns and leaves a border of 10
        // pixels on both sides.
        const CornerRegion r = {10, static_cast<int32_t>(c.w + 9), 10,
                                static_cast<int32_t>(c.h + 9)};
        std::vector<tagPOINT> pts;
        int32_t spacing = 0;
        const int n = DetectIn(image.Image(), r, &pts, 40, &spacing);
        EXPECT_EQ(spacing, c.spacing);
        ASSERT_GT(n, 3);
        EXPECT_LE(n, 40);
        for (int i = 0; i < n; ++i) {
            // Image pixels, inside the region's interior.
            EXPECT_GE(pts[i].x, r.left + 2);
            EXPECT_LE(pts[i].x, r.right - 2);
            EXPECT_GE(pts[i].y, r.top + 2);
            EXPECT_LE(pts[i].y, r.bottom - 2);
            for (int j = 0; j < i; ++j) {
                // Two corners may be close along one axis as long as they are more than the
                // spacing apart along the other.
                EXPECT_FALSE(std::abs(pts[i].x - pts[j].x) <= spacing &&
                             std::abs(pts[i].y - pts[j].y) <= spacing);
            }
        }
    }
}

TEST(CRosenfeldCorner, CandidatesAreSortedStrongestFirst) {
    // A scene of flat cells has far more than 80 maxima, so the weakest are cut.
    const testhost::SyntheticScene scene(testhost::SceneShape::Plane, 3);
    LockedPhoto image(scene.Render(testhost::SceneCamera{}));
    const CornerRegion r = {0, 319, 0, 239};
    CRosenfeldCorner detector(image.Image(), &r, 4, 1);
    // Fills the candidate list, so it has to run before the count and the candidates are read.
    ASSERT_TRUE(detector.ComputeResponse());
    ASSERT_GT(detector.CandidateCount(), 80);
    // The count may exceed 80 because candidates of equal strength are kept or cut together.
    EXPECT_LT(detector.CandidateCount(), 120);
    const CornerCandidate* c = detector.Candidates();
    for (int i = 0; i < detector.CandidateCount(); ++i) {
        EXPECT_GE(c[i].strength, 1);
        if (i > 0) {
            EXPECT_GE(c[i - 1].strength, c[i].strength);
        }
    }
}

// A response map with isolated maxima three pixels apart (its other entries 0).
struct MaximaMap {
    static constexpr int64_t kCols = 20, kRows = 10;
    // 63 x 33 entries. The last maximum sits at column 59 and row 29, clear of the two-pixel
    // margin. The map's initialiser uses both sizes, so they must be declared before it.
    int64_t w = 3 * kCols + 3, h = 3 * kRows + 3;
    std::vector<int16_t> map = std::vector<int16_t>(static_cast<size_t>(w * h), 0);
    // Places value k in row order, 20 to a row: k = 25 is the sixth in the second row, at x = 17,
    // y = 5.
    void Set(int64_t k, int16_t value) {
        map[static_cast<size_t>((2 + 3 * (k / kCols)) * w + 2 + 3 * (k % kCols))] = value;
    }
    static tagPOINT Position(int64_t k) { return {2 + 3 * (k % kCols), 2 + 3 * (k / kCols)}; }
};

TEST(CollectCornerCandidates, KeepsTheStrongestBinsWithTheirTies) {
    // 200 maxima; the strongest strengths hold 50, 25 and 30 of them.
    MaximaMap m;
    std::vector<int16_t> strengths;
    strengths.insert(strengths.end(), 50, 300);
    strengths.insert(strengths.end(), 25, 200);
    strengths.insert(strengths.end(), 30, 100);
    // The remaining 95 strengths lie between 10 and 89, all weaker than the three groups above.
    for (int i = 0; i < 95; ++i) strengths.push_back(static_cast<int16_t>(10 + i % 80));
    std::mt19937 rng(1);
    std::shuffle(strengths.begin(), strengths.end(), rng);
    for (int64_t k = 0; k < 200; ++k) m.Set(k, strengths[static_cast<size_t>(k)]);

    std::vector<CornerCandidate> out;
    ASSERT_TRUE(CollectCornerCandidates(m.map.data(), m.w, m.h, 300, 1, &out));
    // The two strongest groups give 75, still short of 80, so the group of 30 is taken as a whole:
    // 105.
    ASSERT_EQ(out.size(), 105u);
    std::vector<CornerCandidate> expected;
    // The expected list is read from the shuffled strengths themselves, by strength and then in
    // row order, so it holds for whatever order the shuffle produces.
    for (int16_t s : {300, 200, 100}) {
        for (int64_t k = 0; k < 200; ++k) {
            if (strengths[static_cast<size_t>(k)] == s)
                expected.push_back({MaximaMap::Position(k).x, MaximaMap::Position(k).y, s});
        }
    }
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].strength, expected[i].strength) << i;
        EXPECT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_EQ(out[i].y, expected[i].y) << i;
    }
}

TEST(CollectCornerCandidates, ThresholdPlateausAndMargins) {
    MaximaMap m;
    m.Set(0, 50);
    m.Set(1, 50);
    m.Set(25, 9);  // below the threshold
    // A plateau of two equal values is no maximum.
    m.map[static_cast<size_t>(20 * m.w + 30)] = 40;
    m.map[static_cast<size_t>(20 * m.w + 31)] = 40;
    // Maxima on the two-pixel margin are not searched.
    m.map[static_cast<size_t>(1 * m.w + 10)] = 60;
    std::vector<CornerCandidate> out;
    // 60 is the largest value in the map, even though it sits on the margin, and 10 is the lowest
    // strength accepted.
    ASSERT_TRUE(CollectCornerCandidates(m.map.data(), m.w, m.h, 60, 10, &out));
    ASSERT_EQ(out.size(), 2u);
    // Equal strengths in row-major order.
    EXPECT_EQ(out[0].x, 2);
    EXPECT_EQ(out[1].x, 5);
    EXPECT_EQ(out[0].y, 2);

    std::vector<int16_t> flat(static_cast<size_t>(m.w * m.h), 0);
    EXPECT_FALSE(CollectCornerCandidates(flat.data(), m.w, m.h, 0, 1, &out));
    // The vector still held two candidates from the call above, so a failed collection must also
    // clear its output.
    EXPECT_TRUE(out.empty());
}

TEST(SelectSpacedCorners, TakesTheStrongestThatKeepTheirDistance) {
    // 100 candidates 10 pixels apart, strongest first.
    std::vector<CornerCandidate> c;
    for (int i = 0; i < 100; ++i)
        c.push_back({10 * (i % 10), 10 * (i / 10), static_cast<int16_t>(200 - i)});
    tagPOINT out[40];
    ASSERT_EQ(SelectSpacedCorners(c.data(), 100, 4, 40, out), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(out[i].x, c[i].x);
        EXPECT_EQ(out[i].y, c[i].y);
    }
    // Within the spacing in both directions: rejected; beyond it in one: kept.
    const std::vector<CornerCandidate> close = {{0, 0, 9}, {4, 4, 8}, {5, 0, 7}, {0, 5, 6}};
    tagPOINT kept[4];
    // (4, 4) falls to (0, 0). Being rejected, it blocks nobody, so (5, 0) is kept although it lies
    // within 4 of it on both axes. (0, 5) is 5 away from both kept corners on some axis and stays.
    ASSERT_EQ(SelectSpacedCorners(close.data(), 4, 4, 4, kept), 3);
    EXPECT_EQ(kept[1].x, 5);
    EXPECT_EQ(kept[2].y, 5);
}

}  // namespace

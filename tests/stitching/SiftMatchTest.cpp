// Keypoint matching: a turned and scaled copy of a picture is confirmed with its true affine
// pose, unrelated pictures are not, and each step (ratio test, pose histogram, plausibility,
// output of well-spread pairs, least squares) holds at its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "Photo.h"
#include "Sift.h"
#include "SiftMatch.h"
#include "StitchEngine.h"

using namespace stitch;

using testhost::Photo;

namespace {

// Checks the matcher against answers known beforehand, first end to end and then one step at a
// time. The end-to-end tests render a picture, warp it by a TrueAffine, run both through Detected
// and compare what SiftMatch returns with TrueAffine::Map. The step tests skip detection and write
// keypoints by hand, so that each limit can be hit exactly. A KeypointMatch holds plain pointers
// into the two keypoint vectors, so these must be complete before matches are made and must
// outlive them. SiftLastAffine takes no detector, so it is read right after the SiftMatch call it
// belongs to.
constexpr double kPi = std::numbers::pi;

// Maps a point of the original picture into the copy: turn and scale about the centre, then
// shift.
struct TrueAffine {
    // The angle is in radians. (cx, cy) moves only by the shift (tx, ty). With a quarter turn,
    // scale 1 and no shift, the point (cx + 1, cy) goes to (cx, cy + 1).
    double angle, scale, cx, cy, tx, ty;
    void Map(double x, double y, double* ox, double* oy) const {
        const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        *ox = c * (x - cx) - s * (y - cy) + cx + tx;
        *oy = s * (x - cx) + c * (y - cy) + cy + ty;
    }
    // The exact inverse of Map, which needs a scale other than zero.
    void Unmap(double x, double y, double* ox, double* oy) const {
        // The inverse of a turn times a scale is the opposite turn divided by the scale, which is
        // why the signs of s are swapped below compared with Map.
        const double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
        // Map adds the centre and the shift last, so they have to come off first, before turning
        // back.
        const double u = x - cx - tx, v = y - cy - ty;
        *ox = c * u + s * v + cx;
        *oy = -s * u + c * v + cy;
    }
};

// The picture seen through the affine, sampled bilinearly; grey outside the original.
Photo Warp(const Photo& src, const TrueAffine& t) {
    // The copy keeps the size of the source, so whatever the affine moves beyond the frame is lost
    // and finds no partner in the matching.
    Photo out(src.width, src.height);
    for (int64_t y = 0; y < out.height; ++y) {
        for (int64_t x = 0; x < out.width; ++x) {
            double sx, sy;
            // Walking over the output and looking back into the source gives each output pixel
            // exactly one value. Mapping source pixels forward would leave holes wherever the
            // scale is above 1.
            t.Unmap(static_cast<double>(x), static_cast<double>(y), &sx, &sy);
            // Floor, not a plain cast: -0.4 must become -1 and be rejected below. A cast would
            // make it 0 and leave a negative fraction.
            const int64_t x0 = static_cast<int64_t>(std::floor(sx));
            const int64_t y0 = static_cast<int64_t>(std::floor(sy));
            uint8_t* o = out.At(x, y);
            // Bilinear sampling reads x0 + 1 and y0 + 1 as well, so the last source column and row
            // cannot serve as the upper left sample. In a picture 120 wide, sx = 119 already gives
            // grey.
            if (x0 < 0 || y0 < 0 || x0 + 1 >= src.width || y0 + 1 >= src.height) {
                o[0] = o[1] = o[2] = 128;
                continue;
            }
            const double fx = sx - x0, fy = sy - y0;
            for (int ch = 0; ch < 3; ++ch) {
                // The four weights sum to 1, so the result stays within 0..255. With fx = 0.25 and
                // fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
                const double v = (1 - fx) * (1 - fy) * src.At(x0, y0)[ch] +
                                 fx * (1 - fy) * src.At(x0 + 1, y0)[ch] +
                                 (1 - fx) * fy * src.At(x0, y0 + 1)[ch] +
                                 fx * fy * src.At(x0 + 1, y0 + 1)[ch];
                o[ch] = static_cast<uint8_t>(std::lround(v));
            }
        }
    }
    return out;
}

// The textured picture with many small soft spots, so that a small picture holds enough
// blob-like structure at the finer scales.
Photo SpottedPhoto(int64_t w, int64_t h, uint32_t seed) {
    Photo p = testhost::MakeTexturedPhoto(w, h, seed);
    // The spots depend on the seed alone, so a test sees the same picture on each run. The product
    // is unsigned and may wrap without harm.
    std::mt19937 rng(seed * 7919u + 1u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // One spot per 80 pixels: a 120 x 120 picture gets 180.
    for (int64_t n = 0; n < w * h / 80; ++n) {
        // Radii run from 1.5 to 4 pixels. The order of the draws is part of the picture: swapping
        // two of them changes every spot.
        const double cx = u(rng) * w, cy = u(rng) * h, r = 1.5 + 2.5 * u(rng);
        const double value = u(rng) * 255.0;
        // The box reaches three radii out, where the weight is exp(-9), about 0.0001. Even a full
        // difference of 255 rounds to no change there, so the cut leaves no visible edge. Clipping
        // keeps spots near the border inside the picture.
        for (int64_t y = std::max<int64_t>(0, static_cast<int64_t>(cy - 3 * r));
             y < std::min<int64_t>(h, static_cast<int64_t>(cy + 3 * r) + 1); ++y) {
            for (int64_t x = std::max<int64_t>(0, static_cast<int64_t>(cx - 3 * r));
                 x < std::min<int64_t>(w, static_cast<int64_t>(cx + 3 * r) + 1); ++x) {
                // The squared distance is measured in radii, so the weight is 1 at the centre and
                // about 0.37 one radius away.
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                const double weight = std::exp(-d2);
                uint8_t* px = p.At(x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    // Moves the pixel part of the way towards the spot's value. Both ends lie in
                    // 0..255, so the cast cannot overflow, and later spots blend over earlier
                    // ones.
                    px[ch] = static_cast<uint8_t>(std::lround(px[ch] + (value - px[ch]) * weight));
                }
            }
        }
    }
    return p;
}

// The caller owns the result and must pass it to SiftDestroy. One test hands in a temporary Photo
// that is gone when SiftMatch runs, so the detector must not need the pixels after this returns.
SIFTObject* Detected(const Photo& p) {
    SiftImage image;
    image.width = p.width;
    image.height = p.height;
    image.stride = p.width * 3;
    image.pixels = p.bgr.data();
    SIFTObject* object = SiftCreate(&image);
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions returning void.
    // A null detector makes the next expectation fail too, since SiftDetect reports
    // kStitchNoMemory for it.
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(SiftDetect(object, 0, 0, nullptr, nullptr), kStitchOk);
    return object;
}

Keypoint MakeKey(float x, float y, float orientation = 1.0f, float sigma = 2.0f) {
    Keypoint k;
    k.fx = x;
    k.fy = y;
    k.orientation = orientation;
    k.sigma = sigma;
    // All zeros, so two untouched keys have distance 0, and bytes set by a test contribute exactly
    // their squares.
    k.itsOriFV.assign(128, 0);
    return k;
}

// A descriptor of distinct content per index, far from every other index's.
Keypoint DistinctKey(int index, float x, float y) {
    Keypoint k = MakeKey(x, y);
    // Each index fills its own block of eight entries, and blocks repeat from index 16 on. Keys 1
    // and 2 differ by 200 in 16 entries, a distance above 640000, far over the 80000 that the
    // ratio test below still accepts.
    for (int j = 0; j < 8; ++j) k.itsOriFV[static_cast<size_t>((index * 8 + j) % 128)] = 200;
    k.itsOriFV[static_cast<size_t>(index % 128)] = static_cast<uint8_t>(index);
    return k;
}

TEST(SiftMatch, TurnedAndScaledCopyMatchesWithItsTruePose) {
    const Photo original = SpottedPhoto(120, 120, 11);
    struct Case {
        double angle, scale, tx, ty;
    };
    // A shrinking turn with a shift, an enlarging turn the other way, and a pure shift.
    const Case cases[] = {{6.0 * kPi / 180.0, 0.85, 3.0, -2.0},
                          {-9.0 * kPi / 180.0, 1.1, 0, 0},
                          {0.0, 1.0, 4.0, 1.0}};
    for (const Case& c : cases) {
        // 59.5 is the middle of the pixel positions 0..119, so the turn is about the picture's
        // centre.
        const TrueAffine truth{c.angle, c.scale, 59.5, 59.5, c.tx, c.ty};
        const Photo copy = Warp(original, truth);
        SIFTObject* a = Detected(original);
        SIFTObject* b = Detected(copy);
        std::vector<tagSIFTPOINT> pairs;
        const int64_t n = SiftMatch(a, b, &pairs);
        EXPECT_GE(n, 20) << c.angle << " " << c.scale;
        // The loop below reads entries in twos, so a wrong size must end the test here. The max
        // keeps a negative result from turning into a huge unsigned size.
        ASSERT_EQ(pairs.size(), static_cast<size_t>(2 * std::max<int64_t>(n, 0)));
        const SiftAffine& m = SiftLastAffine();
        // The list is flat: an even entry is the point in the original, the odd one after it its
        // partner in the copy.
        for (size_t i = 0; i < pairs.size(); i += 2) {
            const double x = static_cast<double>(pairs[i].x);
            const double y = static_cast<double>(pairs[i].y);
            double tx, ty;
            truth.Map(x, y, &tx, &ty);
            EXPECT_NEAR(m.a * x + m.b * y + m.tx, tx, 1.0);
            EXPECT_NEAR(m.c * x + m.d * y + m.ty, ty, 1.0);
            // The pair itself agrees with the truth within its rounding.
            EXPECT_NEAR(static_cast<double>(pairs[i + 1].x), tx, 2.0);
            EXPECT_NEAR(static_cast<double>(pairs[i + 1].y), ty, 2.0);
        }
        SiftDestroy(&a);
        SiftDestroy(&b);
    }
}

TEST(SiftMatch, UnrelatedPicturesAreNotConfirmed) {
    SIFTObject* a = Detected(testhost::MakeTexturedPhoto(100, 100, 1));
    SIFTObject* b = Detected(testhost::MakeTexturedPhoto(100, 100, 2));
    // Filled beforehand, to show that a match without a result empties the list instead of leaving
    // old pairs in it.
    std::vector<tagSIFTPOINT> pairs(4, tagSIFTPOINT{1, 1});
    // Finding no common pose is an ordinary result of 0, unlike the missing detectors below, which
    // give an error code.
    EXPECT_EQ(SiftMatch(a, b, &pairs), 0);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(SiftMatch(a, nullptr, &pairs), kStitchNoMemory);
    EXPECT_EQ(SiftMatch(nullptr, b, &pairs), kStitchNoMemory);
    SiftDestroy(&a);
    SiftDestroy(&b);
}

TEST(SiftMatch, FivePairsConfirmFourDoNot) {
    for (int count : {4, 5, 6}) {
        SiftImage image;
        // The blank photo only gives the detectors a size. SiftDetect is not run; the keypoints
        // are written straight into them.
        const Photo p(100, 100);
        image.width = image.height = 100;
        image.stride = 300;
        image.pixels = p.bgr.data();
        SIFTObject* a = SiftCreate(&image);
        SIFTObject* b = SiftCreate(&image);
        for (int i = 0; i < count; ++i) {
            // The rows come out as 20, 27, 48, 48, 27 and 20, so the points do not lie on one
            // line, which would leave an affine undetermined. Their shifted partners also stay
            // inside the 100 x 100 picture.
            const float x = 10.0f + 13.0f * i, y = 20.0f + 7.0f * (i * i % 5);
            a->m_keypoints.push_back(DistinctKey(i, x, y));
            // A shift with a slight turn: x' = x - 0.1 y + 5, y' = 0.1 x + y + 3.
            b->m_keypoints.push_back(DistinctKey(i, x - 0.1f * y + 5.0f, 0.1f * x + y + 3.0f));
        }
        std::vector<tagSIFTPOINT> pairs;
        EXPECT_EQ(SiftMatch(a, b, &pairs), count >= 5 ? count : 0) << count;
        SiftDestroy(&a);
        SiftDestroy(&b);
    }
}

TEST(SiftMatchSteps, RatioTestAndDistanceLimit) {
    struct Case {
        std::vector<uint8_t> nearest, second;  // leading bytes of A's two descriptors
        bool matched;
    };
    // As second neighbour this lies 128 * 65025 = 8323200 away, so the ratio test passes easily
    // and the distance limit alone decides the first two cases.
    const std::vector<uint8_t> far(128, 255);
    const Case cases[] = {
        {{255, 122, 9, 3, 1}, far, true},      // distance 80000
        {{255, 122, 9, 3, 1, 1}, far, false},  // 80001
        {{6}, {10}, false},                    // 36 against 100: ratio exactly 0.6
        {{5, 3, 1}, {10}, true},               // 35 against 100
    };
    for (const Case& c : cases) {
        std::vector<Keypoint> a = {MakeKey(5, 5), MakeKey(9, 9)};
        std::copy(c.nearest.begin(), c.nearest.end(), a[0].itsOriFV.begin());
        std::copy(c.second.begin(), c.second.end(), a[1].itsOriFV.begin());
        // B's one descriptor is all zeros, so each distance is the sum of the squares of A's
        // bytes: 255, 122, 9, 3 and 1 give 65025 + 14884 + 81 + 9 + 1 = 80000. The limit itself
        // still matches, while a ratio of exactly 0.6 does not.
        const std::vector<Keypoint> b = {MakeKey(7, 7)};
        const std::vector<KeypointMatch> m = MatchDescriptors(a, b);
        ASSERT_EQ(m.size(), c.matched ? 1u : 0u);
        if (c.matched) {
            EXPECT_EQ(m[0].keyA, &a[0]);
            EXPECT_EQ(m[0].keyB, &b[0]);
        }
    }
}

TEST(SiftMatchSteps, OrientationsFarApartInValueAreNeverCompared) {
    // a[0] has B's very descriptor but an orientation 6.2 radians away (close on the circle).
    std::vector<Keypoint> a = {MakeKey(5, 5, 0.05f), MakeKey(9, 9, 6.25f)};
    std::vector<Keypoint> b = {MakeKey(7, 7, 6.25f)};
    // Puts a[1] at distance 100 * 100 = 10000, while a[0] is at 0. The match must still go to
    // a[1], the one key with a near orientation. With a single candidate left there is no second
    // neighbour, and the match stands.
    a[1].itsOriFV[0] = 100;
    std::vector<KeypointMatch> m = MatchDescriptors(a, b);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].keyA, &a[1]);
    EXPECT_EQ(m[0].dist1, 10000u);
    // Now a[0] is 0.15 away and a[1] 6.05, so the choice flips.
    b[0].orientation = 0.2f;
    m = MatchDescriptors(a, b);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].keyA, &a[0]);
}

TEST(SiftMatchSteps, PoseBins) {
    struct Case {
        double v;
        bool circular;
        int b0, b1;
        double w0, w1;
    };
    // Bin k has its centre at k + 0.5, and a value is shared between the two nearest centres. 3.2
    // lies 0.7 above 2.5 and 0.3 below 3.5, so bin 3 gets 0.7. Beyond the outer centres a plain
    // axis gives both halves to the end bin, while a circular one shares with the bin at the other
    // end.
    const Case cases[] = {
        {3.2, false, 2, 3, 0.3, 0.7}, {0.3, false, 0, 0, 0.5, 0.5}, {7.9, false, 7, 7, 0.5, 0.5},
        {0.3, true, 0, 7, 0.8, 0.2},  {7.8, true, 7, 0, 0.7, 0.3},  {8.0, true, 7, 0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        int b0, b1;
        double w0, w1;
        PoseBin(c.v, c.circular, &b0, &b1, &w0, &w1);
        EXPECT_EQ(b0, c.b0) << c.v;
        EXPECT_EQ(b1, c.b1) << c.v;
        EXPECT_NEAR(w0, c.w0, 1e-12) << c.v;
        EXPECT_NEAR(w1, c.w1, 1e-12) << c.v;
    }
    std::vector<float> h(kPoseHistogramSize, 0.0f);
    PoseVote(h.data(), 3.0, 1.0, 0.2, 6.0, 1.0);
    int bx, by, bt, bs;
    PosePeak(h.data(), &bx, &by, &bt, &bs);
    EXPECT_EQ(bx, 2);  // 3.0 lies between bins 2 and 3; the first of equals wins
    EXPECT_EQ(by, 0);
    EXPECT_EQ(bs, 5);
    EXPECT_EQ(bt, 0);
    // However many bins the vote is spread over, the shares must add up to its weight of 1.
    double sum = 0.0;
    for (float v : h) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(SiftMatchSteps, PosePruningDropsOutliersButKeeps41) {
    // 40 matches that agree on a shift of (10, 0), then outliers far off.
    std::vector<Keypoint> a, b;
    a.reserve(64);
    b.reserve(64);
    for (int i = 0; i < 50; ++i) {
        // A grid of ten columns and five rows. Matches 40 to 49, the last row, are the outliers.
        const float x = 5.0f + static_cast<float>(i % 10) * 9.0f;
        const float y = 5.0f + static_cast<float>(i / 10) * 11.0f;
        a.push_back(MakeKey(x, y));
        const bool outlier = i >= 40;
        b.push_back(MakeKey(x + (outlier ? 80.0f : 10.0f), y + (outlier ? 60.0f : 0.0f)));
    }
    const auto matchesOf = [&](int n) {
        std::vector<KeypointMatch> m;
        for (int i = 0; i < n; ++i) m.push_back(KeypointMatch{&a[i], &b[i], 0, 1});
        return m;
    };
    // Forty agreeing matches and ten outliers: nine removals lead to 41, so one outlier stays.
    std::vector<KeypointMatch> m50 = matchesOf(50);
    PrunePoses(&m50);
    EXPECT_EQ(m50.size(), 41u);  // stops removing once fewer than 42 remain
    std::vector<KeypointMatch> m41 = matchesOf(41);
    PrunePoses(&m41);
    EXPECT_EQ(m41.size(), 41u);  // too few to vote
    // Five outliers and room for four removals. That the last one is left shows that they are
    // removed from the front.
    std::vector<KeypointMatch> m45 = matchesOf(45);
    PrunePoses(&m45);
    ASSERT_EQ(m45.size(), 41u);
    EXPECT_EQ(m45.back().keyB, &b[44]);  // the last outlier survives the stop
}

TEST(SiftMatchSteps, PlausibleAffines) {
    // At 170 degrees both diagonal entries are negative, so a check on their signs would wrongly
    // refuse this rotation.
    const double t = 170.0 * kPi / 180.0;
    const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    struct Case {
        SiftAffine m;
        bool plausible;
    };
    // The mirrored cases have determinant -1. The shear case has +0.01, so it cannot be refused as
    // a mirror image. In the degenerate case the two products cancel to zero.
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, true},
        {{c, -s, s, c, 40, -7}, true},              // any rotation
        {{0.5f, 0, 0, 2.0f, 0, 0}, true},           // unequal scales within bounds
        {{-1, 0, 0, 1, 0, 0}, false},               // mirrored
        {{0, 1, 1, 0, 0, 0}, false},                // mirrored about the diagonal
        {{12, 0, 0, 1, 0, 0}, false},               // scale 12 in x
        {{0.05f, 0, 0, 1, 0, 0}, false},            // scale below 0.1
        {{-0.5f, -0.3f, 0.2f, 0.1f, 0, 0}, false},  // shear beyond twice a scale
        {{1, 1e-6f, 1e-6f, 1e-12f, 0, 0}, false},   // degenerate
        {{0, 0, 0, 0, 0, 0}, false},                // the singular fit
    };
    for (const Case& k : cases) {
        EXPECT_EQ(AffinePlausible(k.m), k.plausible) << k.m.a << " " << k.m.b << " " << k.m.d;
    }
}

TEST(SiftMatchSteps, OutputKeepsWellSpreadPairsInside) {
    const std::vector<Keypoint> a = {MakeKey(10.2f, 10.0f), MakeKey(11.4f, 10.6f),
                                     MakeKey(30.0f, 30.0f), MakeKey(0.4f, 20.0f),
                                     MakeKey(50.0f, 50.0f)};
    const std::vector<Keypoint> b = {MakeKey(20.0f, 20.0f), MakeKey(40.0f, 40.0f),
                                     MakeKey(20.6f, 21.4f), MakeKey(25.0f, 25.0f),
                                     MakeKey(59.0f, 30.0f)};
    std::vector<KeypointMatch> m;
    // Order matters: an earlier pair stays and a later one too close to it goes. The second is 1.2
    // columns from the first, but one whole pixel, 11 against 10, and is dropped.
    for (size_t i = 0; i < a.size(); ++i) m.push_back(KeypointMatch{&a[i], &b[i], 0, 1});
    std::vector<tagSIFTPOINT> out;
    CollectPairs(m, 60, 60, 60, 60, &out);
    // Second: within a pixel of the first in A; third: within a pixel of it in B; fourth: on
    // A's border column; fifth: on B's last column.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 10);
    EXPECT_EQ(out[1].x, 20);
    EXPECT_EQ(out[1].y, 20);
}

TEST(SiftMatchSteps, LeastSquaresSolvesAndRestores) {
    // Overdetermined: x + y = 3, x - y = 1, 2x + y = 5 (exact solution 2, 1).
    float a[] = {1, 1, 1, -1, 2, 1};
    // lfit takes its matrix through a pointer it may write to, so this copy shows that the values
    // are back in place afterwards.
    const float before[] = {1, 1, 1, -1, 2, 1};
    const float b[] = {3, 1, 5};
    float x[2] = {};
    lfit(x, a, b, 3, 2);
    EXPECT_NEAR(x[0], 2.0f, 1e-5);
    EXPECT_NEAR(x[1], 1.0f, 1e-5);
    EXPECT_TRUE(std::equal(a, a + 6, before));
    // Dependent columns leave the unknowns as they were.
    float singular[] = {1, 2, 2, 4, 3, 6};
    // Marker values: any write by lfit would show. The second column is twice the first, so no
    // single solution exists.
    float kept[2] = {7, 8};
    lfit(kept, singular, b, 3, 2);
    EXPECT_EQ(kept[0], 7.0f);
    EXPECT_EQ(kept[1], 8.0f);
    // Pivoting handles a zero on the diagonal.
    float m[] = {0, 1, 1, 0};
    // The rows read y = 4 and x = 9. Without exchanging them, the first step would divide by zero.
    const float rhs[] = {4, 9};
    float sol[2] = {};
    ASSERT_TRUE(solve_EQ(m, sol, rhs, 2));
    EXPECT_FLOAT_EQ(sol[0], 9.0f);
    EXPECT_FLOAT_EQ(sol[1], 4.0f);
    float zeroRow[] = {1, 2, 0, 0};
    EXPECT_FALSE(solve_EQ(zeroRow, sol, rhs, 2));
}

TEST(SiftMatchSteps, AffineRansacSeedsAndFits) {
    std::vector<Keypoint> a, b;
    a.reserve(12);
    b.reserve(12);
    for (int i = 0; i < 12; ++i) {
        // Scatters the twelve points over the area without repeats, so that triples can fix an
        // affine.
        const float x = static_cast<float>(i * 7 % 50), y = static_cast<float>(i * 13 % 40);
        a.push_back(MakeKey(x, y));
        // Matches 3, 7 and 11 are moved 30 columns aside, which leaves nine good ones.
        const bool wrong = i % 4 == 3;
        b.push_back(MakeKey(0.9f * x + 0.2f * y + 4.0f + (wrong ? 30.0f : 0.0f),
                            -0.2f * x + 0.9f * y - 1.0f));
    }
    std::vector<KeypointMatch> m;
    for (int i = 0; i < 12; ++i) m.push_back(KeypointMatch{&a[i], &b[i], 0, 1});
    // Pruned as a copy, because m is needed whole for the case of two matches below.
    std::vector<KeypointMatch> first = m;
    RemoveAffineOutliers(&first);
    ASSERT_EQ(first.size(), 9u);
    // keyA points into a, so the difference gives back the index of the match.
    for (const KeypointMatch& k : first) EXPECT_NE((k.keyA - a.data()) % 4, 3);
    const SiftAffine fit = FitAffine(first);
    EXPECT_NEAR(fit.a, 0.9f, 1e-3);
    EXPECT_NEAR(fit.b, 0.2f, 1e-3);
    EXPECT_NEAR(fit.c, -0.2f, 1e-3);
    EXPECT_NEAR(fit.d, 0.9f, 1e-3);
    EXPECT_NEAR(fit.tx, 4.0f, 1e-2);
    EXPECT_NEAR(fit.ty, -1.0f, 1e-2);
    // Two matches or fewer give the identity.
    m.resize(2);
    // Two pairs give four equations for six unknowns, too few for a fit.
    const SiftAffine two = FitAffine(m);
    EXPECT_EQ(two.a, 1.0f);
    EXPECT_EQ(two.tx, 0.0f);
}

}  // namespace

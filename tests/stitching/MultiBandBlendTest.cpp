#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "MultiBandBlend.h"
#include "SeamBlender.h"
#include "SeamTestSupport.h"

using namespace stitch;

namespace {

using namespace seamtest;  // the pair fixtures of the seam tests

TEST(ReflectIndex, MirrorsAboutBothEdgesAtAnyWidth) {
    struct Case {
        int64_t j, n, want;
    };
    const Case cases[] = {
        {-1, 1, 0}, {1, 1, 0}, {7, 1, 0},  {-1, 2, 1}, {2, 2, 0},  {3, 2, 1},  {-2, 3, 2},
        {3, 3, 1},  {4, 3, 0}, {-2, 5, 2}, {5, 5, 3},  {6, 5, 2},  {8, 5, 0},  {9, 5, 1},
        {0, 5, 0},  {4, 5, 4}, {-9, 5, 1}, {13, 7, 1}, {-6, 7, 6}, {12, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReflectIndex(c.j, c.n), c.want) << c.j << " of " << c.n;
}

class Kernels : public ::testing::Test {
  protected:
    Kernels() : blender(nullptr, nullptr, nullptr, nullptr, &opts) { blender.SetKernels(); }
    CStitchOptions opts;
    CSeamBlender blender;
};

TEST_F(Kernels, FlatLevelsStayFlatAtEveryNarrowSize) {
    for (int64_t w = 1; w <= 9; ++w) {
        for (int64_t h = 1; h <= 9; ++h) {
            const size_t fine = static_cast<size_t>(w * h),
                         coarse = static_cast<size_t>((w / 2) * (h / 2));
            std::vector<int16_t> src(fine, 77), dst(coarse + 1, -1);
            ASSERT_EQ(blender.Reduce16(src.data(), w, h, dst.data()), 0);
            for (size_t i = 0; i < coarse; ++i) EXPECT_EQ(dst[i], 77) << w << "x" << h;
            EXPECT_EQ(dst[coarse], -1);  // nothing written beyond the level

            std::vector<int64_t> low(coarse + 1, 50), level(fine, 1000);
            ASSERT_EQ(blender.Expand64(low.data(), w, h, level.data(), true), 0);
            for (int64_t y = 0; y < h; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    // An odd last column or row keeps its value.
                    const bool even = x < 2 * (w / 2) && y < 2 * (h / 2);
                    EXPECT_EQ(level[static_cast<size_t>(y * w + x)], even ? 1050 : 1000)
                        << w << "x" << h << " at " << x << "," << y;
                }
            }
            std::vector<int16_t> low16(coarse + 1, 50), level16(fine, 100);
            ASSERT_EQ(blender.Expand16(low16.data(), w, h, level16.data(), false), 0);
            if (w >= 2 && h >= 2) {
                EXPECT_EQ(level16[0], 50);
            }
        }
    }
}

TEST_F(Kernels, MissingLevelsAreRefused) {
    int64_t level[16] = {};
    EXPECT_EQ(blender.Reduce64(nullptr, 4, 4, level), -4);
    EXPECT_EQ(blender.Expand64(level, 4, 4, nullptr, true), -4);
}

// ---- Blending through the seam blender ----

class Blending : public SeamFixture {
  protected:
    // A left-right or upper-lower pair of photos 48 pixels along the seam whose overlap,
    // starting kOffset pixels into A, is `overlap` pixels across; B's colour and coverage
    // are given.
    static constexpr int64_t kOffset = 20;
    void MakePair(bool horizontal, int64_t overlap, const seamtest::PixelFn& colourB,
                  const seamtest::CoverFn& coverB = {}) {
        const int64_t length = overlap + kOffset, across = 48;
        const int64_t w = horizontal ? length : across, h = horizontal ? across : length;
        a = std::make_unique<Warped>(PlaceA(w, h), Scene);
        b = std::make_unique<Warped>(PlaceB(horizontal, w, h, kOffset), colourB, coverB);
    }
    // Overlap pixel (column across the seam c, row along it r) in panorama coordinates.
    void Pano(bool horizontal, int64_t c, int64_t r, int64_t* x, int64_t* y) const {
        *x = horizontal ? kOffset + c : r;
        *y = horizontal ? r : kOffset + c;
    }
    std::unique_ptr<Warped> a, b;
};

int MaxChannelDifference(const Bgr& p, const Bgr& q) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
    return d;
}

TEST_F(Blending, IdenticalPhotosComeBackWithinOneLevel) {
    struct Case {
        bool horizontal;
        int64_t overlap;
        int64_t finestLevel;
    };
    // Narrow overlaps give bands of 7 to 11 samples, whose coarsest levels are 1 or 2 wide.
    const Case cases[] = {{true, 8, 0},  {true, 9, 0},   {true, 10, 0},  {true, 11, 0},
                          {true, 12, 0}, {false, 8, 0},  {false, 10, 0}, {false, 12, 0},
                          {true, 40, 2}, {false, 40, 2}, {true, 60, 0}};
    for (const Case& c : cases) {
        SetGrid(kStyleRow, 2, 1);
        opts.finestLevel = c.finestLevel;
        MakePair(c.horizontal, c.overlap, Scene);
        ASSERT_EQ(BlendPair(*a, *b, c.horizontal), 0) << c.overlap;
        ASSERT_NE(Owner()->seamRight, nullptr) << c.overlap;
        int worst = 0;
        for (int64_t r = 0; r < 48; ++r) {
            for (int64_t col = 0; col < c.overlap; ++col) {
                int64_t x = 0, y = 0;
                Pano(c.horizontal, col, r, &x, &y);
                worst = std::max(worst, MaxChannelDifference(b->Pano(x, y), Scene(x, y)));
            }
        }
        EXPECT_LE(worst, 1) << c.horizontal << " overlap " << c.overlap;
    }
}

TEST_F(Blending, FarFromTheBandTheResultIsExactlyAOrB) {
    for (const bool horizontal : {true, false}) {
        SetGrid(kStyleRow, 2, 1);
        // B is brighter by 10 except along one line, where the seam goes; its band is
        // 2 * 32 + 1 wide around map column 40 of an overlap 100 across.
        const int64_t overlap = 100, line = 40;
        int64_t lineX = 0, lineY = 0;
        Pano(horizontal, line, 0, &lineX, &lineY);
        const int64_t linePos = horizontal ? lineX : lineY;
        MakePair(horizontal, overlap, [=](int64_t x, int64_t y) {
            return (horizontal ? x : y) == linePos ? Scene(x, y) : Shifted(Scene(x, y), 10);
        });
        ASSERT_EQ(BlendPair(*a, *b, horizontal), 0);
        ASSERT_EQ(SeamColumnAt(Owner()->seamRight, 20), line);
        const int64_t half = blender->HalfWidth();
        ASSERT_EQ(half, 32);
        for (int64_t r = 0; r < 48; ++r) {
            for (int64_t col = 0; col < overlap; ++col) {
                int64_t x = 0, y = 0;
                Pano(horizontal, col, r, &x, &y);
                const Bgr got = b->Pano(x, y);
                if (col < line - half) {
                    EXPECT_EQ(got, Scene(x, y)) << col << "," << r;
                } else if (col > line + half) {
                    EXPECT_EQ(got, Shifted(Scene(x, y), 10)) << col << "," << r;
                } else {
                    // Inside the band the offset fades from A's to B's.
                    for (int ch = 0; ch < 3; ++ch) {
                        EXPECT_GE(got[ch] + 2, Scene(x, y)[ch]) << col << "," << r;
                        EXPECT_LE(got[ch], Scene(x, y)[ch] + 12) << col << "," << r;
                    }
                }
            }
        }
    }
}

TEST_F(Blending, BandPositionsOnlyACoversJoinB) {
    // B has a hole right of the seam inside the band: afterwards it covers it with A's
    // picture.
    const int64_t overlap = 40;
    auto hole = [](int64_t x, int64_t y) {
        return x >= kOffset + 10 && x < kOffset + 13 && y >= 20 && y < 23;
    };
    MakePair(true, overlap, Scene, [&](int64_t x, int64_t y) { return !hole(x, y); });
    ASSERT_EQ(BlendPair(*a, *b, true), 0);
    for (int64_t y = 20; y < 23; ++y) {
        for (int64_t x = kOffset + 10; x < kOffset + 13; ++x) {
            EXPECT_TRUE(b->CoversPano(x, y)) << x << "," << y;
            EXPECT_LE(MaxChannelDifference(b->Pano(x, y), Scene(x, y)), 1);
        }
    }
}

}  // namespace

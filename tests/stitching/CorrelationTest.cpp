#include <gtest/gtest.h>

#include <vector>

#include "AlignDataBuffer.h"
#include "Correlation.h"

using namespace stitch;

namespace {

TEST(Correlation, TableFollowsTheAgreementRule) {
    const CCorrelation table;
    ASSERT_TRUE(table.IsValid());
    struct Case {
        int a, b, expected;
    };
    const Case cases[] = {
        {5, 5, 256},
        {-17, -17, 256},
        {40, -40, -256},
        {-226, 226, -256},
        {0, 100, 0},
        {100, 0, 0},
        {0, 0, 0},
        {3, 1, 153},
        {1, 3, 153},
        {-3, 1, -153},
        {227, 227, 256},
        {-226, -226, 256},
        // 512 * 227 * -226 / (227^2 + 226^2), truncated toward zero.
        {227, -226, -255},
        {-226, 227, -255},
        {227, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.At(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

TEST(Correlation, TableCoversTheWholeHighPassRangeSymmetrically) {
    const CCorrelation table;
    for (int a = CCorrelation::kMin; a <= CCorrelation::kMax; a += 7) {
        for (int b = CCorrelation::kMin; b <= CCorrelation::kMax; b += 3) {
            ASSERT_EQ(table.At(a, b), table.At(b, a));
            ASSERT_EQ(table.At(a, b), CCorrelation::Compute(a, b));
            ASSERT_LE(std::abs(table.At(a, b)), 256);
        }
    }
    // The last row and column are the extension for a lone 255 among dark neighbours.
    EXPECT_EQ(table.At(CCorrelation::kMax, 100), CCorrelation::Compute(227, 100));
    EXPECT_EQ(table.At(-100, CCorrelation::kMax), CCorrelation::Compute(-100, 227));
}

// A grey picture whose rows are taken as stored rows.
struct Grey {
    int32_t w, h;
    std::vector<uint8_t> bgr;
    Grey(int32_t width, int32_t height, uint8_t v)
        : w(width), h(height), bgr(static_cast<size_t>(width * height * 3), v) {}
    void Set(int32_t x, int32_t y, uint8_t v) {
        for (int c = 0; c < 3; ++c) bgr[static_cast<size_t>((y * w + x) * 3 + c)] = v;
    }
    CAlignDataBuffer Buffer() const { return CAlignDataBuffer(bgr.data(), w * 3, w, h); }
};

TEST(AlignDataBuffer, LoneBrightPixel) {
    Grey g(7, 6, 0);
    g.Set(3, 2, 255);
    const CAlignDataBuffer b = g.Buffer();
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.m_nEdgeThreshold, 26);
    // The Sobel sums of its own position cancel; its neighbours see a full step (clamped).
    EXPECT_EQ(b.Edge(3, 2), 0);
    EXPECT_EQ(b.Edge(4, 2), 254);
    EXPECT_EQ(b.Edge(3, 3), 254);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.HighPass(3, 2)[c], 227);
    // A neighbour: 0 - floor(255 / 9).
    EXPECT_EQ(b.HighPass(2, 2)[0], -28);
    // Far away everything is flat.
    EXPECT_EQ(b.Edge(0, 5), 0);
    EXPECT_EQ(b.HighPass(0, 5)[1], 0);
}

TEST(AlignDataBuffer, HighPassMeanIsClippedAtTheBorder) {
    struct Case {
        int32_t x, y;
        int expected;  // 255 - floor(255 / N)
    };
    const Case cases[] = {{0, 0, 255 - 255 / 4},
                          {3, 0, 255 - 255 / 6},
                          {0, 2, 255 - 255 / 6},
                          {6, 5, 255 - 255 / 4},
                          {3, 2, 255 - 255 / 9}};
    for (const Case& c : cases) {
        Grey g(7, 6, 0);
        g.Set(c.x, c.y, 255);
        EXPECT_EQ(g.Buffer().HighPass(c.x, c.y)[2], c.expected) << c.x << ", " << c.y;
    }
    // The darkest value among bright neighbours reaches the bottom of the range.
    Grey g(5, 5, 255);
    g.Set(2, 2, 0);
    EXPECT_EQ(g.Buffer().HighPass(2, 2)[0], -226);
}

TEST(AlignDataBuffer, EdgeTakesTheStrongestChannelHalved) {
    // A vertical step of 20 in blue only: |gx| = 4 * 20, halved.
    Grey g(6, 4, 100);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 3; x < 6; ++x) g.bgr[static_cast<size_t>((y * 6 + x) * 3)] = 120;
    }
    const CAlignDataBuffer b = g.Buffer();
    EXPECT_EQ(b.Edge(2, 1), 40);
    EXPECT_EQ(b.Edge(3, 1), 40);
    EXPECT_EQ(b.Edge(1, 1), 0);
    EXPECT_EQ(b.Edge(2, 0), 40);  // the missing row above repeats the border row
}

TEST(AlignDataBuffer, RefusesEmptyInput) {
    const CAlignDataBuffer none(nullptr, 0, 4, 4);
    EXPECT_FALSE(none.IsValid());
    const uint8_t px[3] = {1, 2, 3};
    const CAlignDataBuffer zero(px, 3, 0, 1);
    EXPECT_FALSE(zero.IsValid());
}

}  // namespace

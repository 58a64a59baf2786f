#include <gtest/gtest.h>

#include <vector>

#include "CropRect.h"
#include "Mask.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

// Rows [first, last) of a mask covered over the column runs [from, to).
struct Band {
    int64_t first, last;
    std::vector<std::pair<int64_t, int64_t>> runs;
};

// A w x h coverage mask from bands; transposed swaps rows and columns.
CMask MakeMask(int64_t w, int64_t h, const std::vector<Band>& bands, bool transposed = false) {
    CMask mask(transposed ? h : w, transposed ? w : h);
    for (const Band& band : bands) {
        for (int64_t y = band.first; y < band.last; ++y) {
            for (const auto& [from, to] : band.runs) {
                for (int64_t x = from; x < to; ++x) {
                    transposed ? mask.SetBit(x, y, true) : mask.SetBit(y, x, true);
                }
            }
        }
    }
    return mask;
}

struct CropCase {
    const char* name;
    std::vector<Band> bands;
    tagRECT crop;
};

void ExpectRect(const tagRECT& got, const tagRECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(CropRect, RowRuleAndItsTransposeForColumns) {
    // Masks of 50 x 50 (H5 = W5 = 10, H45 = W45 = 40); each row rule is checked on the mask
    // as it is (row and grid styles) and on its transpose (column style).
    const CropCase cases[] = {
        {"full cover", {{0, 50, {{0, 50}}}}, {0, 0, 50, 50}},
        // Two runs in every row of the first fifth: the top stays at H5.
        {"split top rows", {{0, 10, {{0, 20}, {22, 50}}}, {10, 50, {{0, 50}}}}, {0, 10, 50, 50}},
        // An empty reference row makes the threshold 0: the empty row 0 is taken first and
        // the top then moves onto the first full row, which is kept.
        {"empty reference row", {{11, 50, {{0, 50}}}}, {10, 11, 41, 50}},
        // The bottom falls back onto the last full row, which is kept.
        {"ragged bottom", {{0, 47, {{0, 50}}}, {47, 50, {{0, 40}}}}, {0, 0, 50, 47}},
        // Rows past the bottom are full over the crop but were refused for their second
        // run: the bottom moves past them to the mask's edge.
        {"full rows below", {{0, 47, {{3, 47}}}, {47, 50, {{0, 1}, {3, 47}}}}, {3, 0, 47, 50}},
        // The only full rows lie above the top: nothing clean is left, so the whole mask.
        {"nothing clean", {{0, 10, {{0, 45}, {47, 50}}}, {10, 50, {{0, 25}}}}, {0, 0, 50, 50}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CMask mask = MakeMask(50, 50, c.bands);
        ExpectRect(ComputeCropRect(&mask, kStyleRow), c.crop);
        ExpectRect(ComputeCropRect(&mask, kStyleGrid), c.crop);
        const CMask turned = MakeMask(50, 50, c.bands, true);
        ExpectRect(ComputeCropRect(&turned, kStyleColumn),
                   {c.crop.top, c.crop.left, c.crop.bottom, c.crop.right});
    }
}

TEST(CropRect, CropNeverEmptyNorOutsideTheMask) {
    // Random blobs of coverage on small masks of odd sizes.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int64_t>((seed >> 8) % n);
    };
    for (int trial = 0; trial < 300; ++trial) {
        const int64_t w = 1 + next(23), h = 1 + next(23);
        std::vector<Band> bands;
        for (int b = 0; b < 3; ++b) {
            const int64_t y0 = next(static_cast<uint32_t>(h)), x0 = next(static_cast<uint32_t>(w));
            bands.push_back({y0,
                             y0 + 1 + next(static_cast<uint32_t>(h - y0)),
                             {{x0, x0 + 1 + next(static_cast<uint32_t>(w - x0))}}});
        }
        const CMask mask = MakeMask(w, h, bands);
        for (int32_t style : {kStyleRow, kStyleColumn, kStyleRing, kStyleGrid}) {
            const tagRECT r = ComputeCropRect(&mask, style);
            SCOPED_TRACE(testing::Message() << "trial " << trial << " style " << style);
            ASSERT_GE(r.left, 0);
            ASSERT_GE(r.top, 0);
            ASSERT_LE(r.right, w);
            ASSERT_LE(r.bottom, h);
            ASSERT_LT(r.left, r.right);
            ASSERT_LT(r.top, r.bottom);
        }
    }
}

TEST(CropRect, RingCutsOnlyTopAndBottom) {
    const CropCase cases[] = {
        {"full cover", {{0, 50, {{0, 60}}}}, {0, 0, 60, 50}},
        {"ragged edges",
         {{0, 3, {{0, 30}}}, {3, 46, {{0, 60}}}, {46, 50, {{5, 60}}}},
         {0, 3, 60, 46}},
        // Never a whole row: the fifths.
        {"never whole", {{0, 50, {{0, 59}}}}, {0, 10, 60, 41}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CMask mask = MakeMask(60, 50, c.bands);
        ExpectRect(ComputeCropRect(&mask, kStyleRing), c.crop);
    }
}

TEST(CropRect, NoMaskOrUnknownStyleGivesNothing) {
    const CMask mask = MakeMask(20, 20, {{0, 20, {{0, 20}}}});
    ExpectRect(ComputeCropRect(nullptr, kStyleRow), {0, 0, 0, 0});
    ExpectRect(ComputeCropRect(&mask, 4), {0, 0, 0, 0});
    ExpectRect(ComputeCropRect(&mask, -1), {0, 0, 0, 0});
}

}  // namespace

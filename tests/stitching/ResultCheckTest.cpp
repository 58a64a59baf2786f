// The last check of a composed canvas: the crop never holds an uncovered pixel, and a photo
// of the layout that does not reach into it fails the stitch with its index.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CropRect.h"
#include "LayoutRig.h"
#include "Mask.h"
#include "Rect.h"
#include "StitchBlend.h"
#include "StitchLayout.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using layoutrig::Camera;
using layoutrig::LayoutRig;

std::string Text(const tagRECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// A mask with the rectangles set, then the holes cleared (mask coordinates).
CMask MakeMask(int64_t w, int64_t h, const std::vector<tagRECT>& set,
               const std::vector<tagRECT>& holes = {}) {
    CMask mask(w, h);
    for (const auto* list : {&set, &holes}) {
        for (const tagRECT& r : *list) {
            for (int64_t y = r.top; y < r.bottom; ++y) {
                for (int64_t x = r.left; x < r.right; ++x) mask.SetBit(y, x, list == &set);
            }
        }
    }
    return mask;
}

struct CoverCase {
    const char* name;
    int32_t style;
    std::vector<tagRECT> set, holes;
    tagRECT crop, want;
};

void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.name;
}

const CoverCase kCoverCases[] = {
    {"covered crop stays", kStyleRow, {{0, 0, 60, 40}}, {}, {5, 5, 50, 30}, {5, 5, 50, 30}},
    // An uncovered corner: the largest covered rectangle inside the crop remains.
    {"corner cut", kStyleRow, {{0, 0, 60, 40}}, {{0, 0, 10, 8}}, {0, 0, 60, 40}, {10, 0, 60, 40}},
    {"hole in the middle",
     kStyleGrid,
     {{0, 0, 60, 40}},
     {{20, 10, 22, 12}},
     {0, 0, 60, 40},
     {0, 12, 60, 40}},
    // The ring keeps its full width: the tallest band of covered rows.
    {"ring band",
     kStyleRing,
     {{0, 0, 60, 40}},
     {{3, 2, 4, 9}, {40, 30, 41, 35}},
     {0, 0, 60, 40},
     {0, 9, 60, 30}},
    // No covered row across the whole ring: the largest covered rectangle.
    {"ring without a full row",
     kStyleRing,
     {{0, 0, 60, 40}},
     {{30, 0, 31, 40}},
     {0, 0, 60, 40},
     {0, 0, 30, 40}},
    {"nothing covered", kStyleRow, {}, {}, {0, 0, 60, 40}, {0, 0, 0, 0}},
    // Part of the crop outside the mask counts as uncovered.
    {"crop past the mask", kStyleRow, {{0, 0, 60, 40}}, {}, {10, 10, 70, 30}, {10, 10, 60, 30}},
};

class CoveredCrop : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoveredCrop, HoldsNoUncoveredPixel) {
    const CoverCase& c = GetParam();
    const CMask mask = MakeMask(60, 40, c.set, c.holes);
    const tagRECT got = CoveredCropRect(mask, c.crop, c.style);
    EXPECT_TRUE(EqualRect(&got, &c.want)) << Text(got) << " wanted " << Text(c.want);
    EXPECT_TRUE(RectCovered(mask, got));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoveredCrop, ::testing::ValuesIn(kCoverCases));

// The coverage of a layout's photos as the composers would leave it: every outline filled
// from its column spans.
CMask CoverOutlines(LayoutRig& rig, const std::vector<int64_t>& photos) {
    const tagRECT& out = rig.output;
    CMask mask(RectWidth(out), RectHeight(out));
    for (int64_t k : photos) {
        const ImageOutline& o = rig.Outline(k);
        for (int64_t x = o.bounds.left; x < o.bounds.right; ++x) {
            const OutlineSpan s = o.colSpans[x];
            for (int64_t y = s.min; y <= s.max; ++y) mask.SetBit(y - out.top, x - out.left, true);
        }
    }
    return mask;
}

struct RowCase {
    const char* name;
    std::vector<double> pans;
    std::vector<tagRECT> holes;  // mask coordinates
    int64_t code;
    int64_t failed[2];
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

const RowCase kRowCases[] = {
    {"placed row", {0.6, 1.2, 1.8}, {}, kStitchOk, {-1, -1}},
    // A hole inside the photos' coverage only narrows the crop.
    {"hole in the canvas", {0.6, 1.2, 1.8}, {{300, 150, 303, 153}}, kStitchOk, {-1, -1}},
    // The last photo lies far past its neighbour: the covered crop cannot hold it.
    {"photo past a gap", {0.6, 1.2, 3.2}, {}, kStitchNoOverlap, {2, -1}},
    {"two photos past a gap", {0.6, 1.2, 1.8, 3.6, 4.2}, {}, kStitchNoOverlap, {3, 4}},
};

class ComposedResult : public ::testing::TestWithParam<RowCase> {};

TEST_P(ComposedResult, EveryPhotoReachesIntoACoveredCrop) {
    const RowCase& c = GetParam();
    const int64_t n = static_cast<int64_t>(c.pans.size());
    LayoutRig rig(kStyleRow, kOutputCylindrical, n, 1, 300.0, 400, 300);
    for (int64_t i = 0; i < n; ++i) Camera(c.pans[static_cast<size_t>(i)], 0, rig.At(i).rotation);
    ASSERT_EQ(rig.Run(0), kStitchOk);
    std::vector<int64_t> all;
    for (int64_t i = 0; i < n; ++i) all.push_back(i);
    CMask mask = CoverOutlines(rig, all);
    for (const tagRECT& h : c.holes) {
        for (int64_t y = h.top; y < h.bottom; ++y) {
            for (int64_t x = h.left; x < h.right; ++x) mask.SetBit(y, x, false);
        }
    }
    tagRECT crop = ComputeCropRect(&mask, kStyleRow);
    int64_t failed[2] = {7, 7};
    EXPECT_EQ(
        CheckComposedResult(mask, rig.outlines.get(), rig.opts.grid, rig.output, 0, &crop, failed),
        c.code);
    EXPECT_EQ(failed[0], c.failed[0]);
    EXPECT_EQ(failed[1], c.failed[1]);
    EXPECT_TRUE(RectCovered(mask, crop));
    if (c.code == kStitchOk) {
        EXPECT_GT(RectHeight(crop), 150);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComposedResult, ::testing::ValuesIn(kRowCases));

TEST(ComposedResult, RingPhotosPastTheCircumferenceCountOneTurnBack) {
    // Six photos around: the last one reaches past P and shows at the canvas's start.
    LayoutRig rig(kStyleRing, kOutputCylindrical, 6, 1, 300.0, 400, 300);
    for (int64_t i = 0; i < 6; ++i) Camera(0.6 + 2 * layoutrig::kPi * i / 6, 0, rig.At(i).rotation);
    ASSERT_EQ(rig.Run(0), kStitchOk);
    ASSERT_GT(rig.Outline(5).bounds.right, rig.perimeter);
    // The canvas as the ring's composer leaves it: every column of the turn covered.
    CMask mask = MakeMask(RectWidth(rig.output), RectHeight(rig.output),
                          {{0, 0, RectWidth(rig.output), RectHeight(rig.output)}});
    // Only the part of the last photo past P lies in the crop.
    tagRECT crop{0, 0, rig.Outline(5).bounds.right - rig.perimeter, RectHeight(rig.output)};
    int64_t failed[2];
    EXPECT_EQ(CheckComposedResult(mask, rig.outlines.get(), rig.opts.grid, rig.output,
                                  rig.perimeter, &crop, failed),
              kStitchNoOverlap);
    // Photo 5 is in; photos 1 to 4 lie beyond the crop.
    EXPECT_EQ(failed[0], 1);
    EXPECT_EQ(failed[1], 2);
}

}  // namespace

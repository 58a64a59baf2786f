#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "CoarseAlign.h"
#include "FineAlign.h"
#include "Image.h"
#include "PairTransform.h"
#include "PeakGrid.h"
#include "StitchAlign.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Photo;

struct PeakCase {
    const char* name;
    bool planar;
    int64_t i, j;
    double score, angle;
};

void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << c.name;
}

class NegativeBestPick : public ::testing::TestWithParam<PeakCase> {};

TEST_P(NegativeBestPick, KeepsTheBestScoringPeak) {
    const PeakCase& c = GetParam();
    // The final pick over a window of scores, all negative.
    testhost::PeakGrid g(9, 7, -2.5);
    // The clear best peak, with few strongly agreeing samples...
    g.Set(6, 3, -0.4, 3, 0.25);
    // ...and a near-complete overlap with many samples: weight -0.9 x 60, far the lowest.
    g.Set(1, 1, -0.9, 60, -0.5);
    // A peak in between, in score and in weight.
    g.Set(3, 5, -0.6, 20);
    int64_t pi = -1, pj = -1;
    double angle = 99.0;
    const double score = CCoarseAlign::PickPeak(g.scores.data(), g.angles.data(), g.strongs.data(),
                                                g.ndx, g.ndy, -0.4, c.planar, &pi, &pj, &angle);
    EXPECT_EQ(pi, c.i);
    EXPECT_EQ(pj, c.j);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(angle, c.angle);
}

const PeakCase kPeakCases[] = {
    {"cylindrical", false, 6, 3, -0.4, 0.25},
    {"planar", true, 6, 3, -0.4, 0.25},
};

INSTANTIATE_TEST_SUITE_P(Modes, NegativeBestPick, ::testing::ValuesIn(kPeakCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NegativeBestPick, OnlyTheBorderHoldsAHigherScore) {
    testhost::PeakGrid g(9, 7, -2.5);
    g.Set(0, 3, -0.1, 50);  // never picked: on the border
    g.Set(4, 3, -0.7, 2);
    g.Set(6, 3, -0.3, 1);  // beside nothing higher: the best interior peak
    int64_t pi = -1, pj = -1;
    double angle = 0.0;
    EXPECT_EQ(CCoarseAlign::PickPeak(g.scores.data(), g.angles.data(), g.strongs.data(), g.ndx,
                                     g.ndy, -0.3, false, &pi, &pj, &angle),
              -0.3);
    EXPECT_EQ(pi, 6);
    EXPECT_EQ(pj, 3);
}

// Small textured photos for a handle whose pair evidence a test sets by hand.
std::vector<Photo> EvidencePhotos(int64_t count) {
    std::vector<Photo> photos;
    for (int64_t i = 0; i < count; ++i) {
        photos.push_back(testhost::MakeTexturedPhoto(64, 64, static_cast<uint32_t>(i)));
    }
    return photos;
}

struct EvidenceCase {
    const char* name;
    int style;
    int64_t cols, rows;
    // Evidence of each element's right and lower pair, in element order.
    std::vector<std::array<uint8_t, 2>> evidence;
    int64_t code;
    int64_t failed0, failed1;
};

void PrintTo(const EvidenceCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint8_t P = kEvidenceCoarsePeak, M = kEvidenceMatches;

const EvidenceCase kEvidenceCases[] = {
    {"row_all_registered", 0, 4, 1, {{P, 0}, {M, 0}, {P | M, 0}, {0, 0}}, kStitchOk, -1, -1},
    // Sky between photos 1 and 2, each registered with its other neighbour.
    {"row_flat_middle_pair", 0, 4, 1, {{M, 0}, {0, 0}, {P, 0}, {0, 0}}, kStitchOk, -1, -1},
    {"row_flat_last_pair", 0, 3, 1, {{M, 0}, {0, 0}, {0, 0}}, kStitchNoOverlap, 1, 2},
    {"row_of_two_without_evidence", 0, 2, 1, {{0, 0}, {0, 0}}, kStitchNoOverlap, 0, 1},
    {"row_lone_middle_photo", 0, 3, 1, {{0, 0}, {0, 0}, {0, 0}}, kStitchNoOverlap, 0, 1},
    // The ring's closing pair (5 -> 0) has no evidence, but both ends registered otherwise.
    {"ring_flat_closing_pair",
     2,
     6,
     1,
     {{M, 0}, {M, 0}, {M, 0}, {M, 0}, {M, 0}, {0, 0}},
     kStitchOk,
     -1,
     -1},
    {"ring_photo_without_any_pair",
     2,
     6,
     1,
     {{M, 0}, {M, 0}, {M, 0}, {0, 0}, {0, 0}, {M, 0}},
     kStitchNoOverlap,
     3,
     4},
    // A 2 x 2 grid: photo 3 (lower right) registered with nobody.
    {"grid_lone_corner", 3, 2, 2, {{M, M}, {0, 0}, {0, 0}, {0, 0}}, kStitchNoOverlap, 1, 3},
    {"grid_flat_pair_between_registered",
     3,
     2,
     2,
     {{0, M}, {0, M}, {M, 0}, {0, 0}},
     kStitchOk,
     -1,
     -1},
};

class OverlapEvidence : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(OverlapEvidence, PairsWithoutEvidenceFailUnlessBothPhotosRegisteredElsewhere) {
    const EvidenceCase& c = GetParam();
    testhost::StitchRig h(EvidencePhotos(c.cols * c.rows),
                          testhost::RigSetup(c.style).Prefix("/e/"));
    ASSERT_EQ(h.loaded, 0);
    CStitchOptions* opts = h.handle;
    opts->grid.cols = c.cols;
    opts->grid.rows = c.rows;
    for (size_t i = 0; i < c.evidence.size(); ++i) {
        opts->grid.elements[i].pairEvidence[0] = c.evidence[i][0];
        opts->grid.elements[i].pairEvidence[1] = c.evidence[i][1];
    }
    EXPECT_EQ(CStitchAlign(opts).CheckOverlapEvidence(), c.code);
    EXPECT_EQ(opts->failedPhoto[0], c.failed0);
    EXPECT_EQ(opts->failedPhoto[1], c.failed1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OverlapEvidence, ::testing::ValuesIn(kEvidenceCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A row of four views of the cylinder scene, each turned by 0.6 of the field of view.
TEST(DuplicateDrop, NeverOnAFallbackPrediction) {
    constexpr int64_t kW = 240, kH = 180;
    constexpr double kFocal = 260.0;
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 5, kFocal);
    testhost::SceneCamera base;
    base.focal = kFocal;
    base.width = kW;
    base.height = kH;
    const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
    std::vector<testhost::SceneCamera> cameras;
    for (int i = 0; i < 4; ++i) cameras.push_back(testhost::TurnedRight(base, fov * 0.6 * i));
    testhost::StitchRig rig(testhost::RenderViews(scene, cameras),
                            testhost::RigSetup(0).Prefix("/row/").Unloaded());
    StitchHandle h = rig.handle;
    ASSERT_EQ(rig.Load(), 0);
    h->focal = kFocal;
    h->focalSet = true;
    const int64_t k = h->coarsestLevel;
    ASSERT_GE(k, 2);
    ProgressRun run;
    bool finer = false;
    ASSERT_EQ(CStitchAlign(h).CoarseAlignAll(k, &finer, run.Root()), 0);
    ASSERT_FALSE(finer);
    // The pick a negative best used to make: a near-complete overlap of photos 1 and 2.
    CStitchElement* second = &h->grid.elements[1];
    second->matchRight.pairs[0] = MatchPair{1, 0, 0, 0};
    second->coarseAngle[0] = 0.0;
    second->coarseScore[0] = -0.8;
    CFineAlign fine(h);
    CPairTransform pairs(h);
    for (int64_t level = k; level >= 0; --level) {
        ASSERT_EQ(fine.AlignLevel(level, level == k, 20, 80, run.Root()), 0);
        ASSERT_EQ(pairs.Estimate(level), 0);
    }
    // The wrong overlap may stay wrong, but no real photo is lost on it.
    EXPECT_EQ(h->grid.cols, 4);
    EXPECT_EQ(h->grid.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(h->grid.elements[i].pyramid.sourcePath),
                  "/row/" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(h->grid.elements[i].usable) << i;
    }
}

}  // namespace

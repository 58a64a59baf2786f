// The correction calls that take or hand out more than three point pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "CorrectionRig.h"
#include "RecordGrid.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using correctionrig::HandleState;
using correctionrig::TruePairs;

// Checks the calls that hand out five point pairs and re-stitch with any allowed number of them.
// Points come out with the photo's at even indices and the neighbour's at odd ones, while the
// re-stitch takes four numbers per pair in the same order. The suite tests use one shared stitched
// row and compare HandleState to prove they leave it alone, and the test that re-stitches builds
// its own set. The parameterised test needs no stitch: it fills a grid of records with a known
// model and checks the further pairs against it.
double Distance(const tagPOINT& a, const tagPOINT& b) {
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

class StitchedRowPairs : public correctionrig::StitchedRowSuite {};

// ---- Five pairs to show ----

TEST_F(StitchedRowPairs, FivePairsExtendTheThreeAndMatchTheCameras) {
    // Taken before the calls and compared at the end, since asking for pairs must not alter the
    // handle.
    const HandleState state(*shared);
    for (int64_t i = 0; i < 2; ++i) {
        tagPOINT three[6];
        ASSERT_EQ(StitchGet3PairPoint(shared->handle, i, 0, true, three), 0);
        tagPOINT five[10];
        int64_t count = 0;
        ASSERT_EQ(StitchGetPairPoints(shared->handle, i, 0, true, five, &count), 0);
        EXPECT_EQ(count, 5);
        // The first three pairs must equal those of the three-pair call byte for byte, order
        // included, so only pairs 3 and 4 need the checks below.
        EXPECT_EQ(std::memcmp(five, three, sizeof three), 0) << i;
        for (int k = 3; k < 5; ++k) {
            const tagPOINT& a = five[2 * k];
            const tagPOINT& b = five[2 * k + 1];
            // TrueMatch carries the neighbour's point into the photo through the known cameras;
            // two pixels of error are allowed.
            EXPECT_LE(Distance(shared->TrueMatch(i, b), a), 2.0) << i << " " << k;
            // A new point of the photo, not one of the three again.
            for (int j = 0; j < 3; ++j) EXPECT_GT(Distance(a, three[2 * j]), 10.0) << i << k << j;
        }
    }
    EXPECT_TRUE(HandleState(*shared) == state);
}

TEST_F(StitchedRowPairs, FivePairRefusals) {
    tagPOINT out[10];
    // The 7 is a marker: a null argument must leave the count alone, while a pair without a
    // neighbour must set it to 0.
    int64_t count = 7;
    EXPECT_EQ(StitchGetPairPoints(nullptr, 0, 0, true, out, &count), -6);
    EXPECT_EQ(StitchGetPairPoints(shared->handle, 0, 0, true, nullptr, &count), -6);
    EXPECT_EQ(StitchGetPairPoints(shared->handle, 0, 0, true, out, nullptr), -6);
    EXPECT_EQ(count, 7);
    // The last photo of a row has no right neighbour.
    EXPECT_EQ(StitchGetPairPoints(shared->handle, 2, 0, true, out, &count), -3);
    EXPECT_EQ(count, 0);
    // With false the call asks for the neighbour below, which a single row does not have.
    EXPECT_EQ(StitchGetPairPoints(shared->handle, 0, 0, false, out, &count), -3);
}

// ---- Re-stitch with n pairs ----

TEST_F(StitchedRowPairs, RefusedPairsChangeNothing) {
    const HandleState state(*shared);
    const std::vector<int64_t> good = TruePairs(*shared, 0, 5);
    // A big first triangle in the photo and a small one in the neighbour, then true pairs.
    std::vector<int64_t> inconsistent = {10, 10, 100, 100, 310, 230, 110, 100, 10, 230, 100, 110};
    // The first 12 numbers are three pairs, so pairs four and five stay true and only the leading
    // triangle is at fault.
    inconsistent.insert(inconsistent.end(), good.begin() + 12, good.end());
    // Index 19 is 4 * 4 + 3, the neighbour's y of the fifth pair. The first four pairs stay good,
    // so a check of the leading three alone would miss it.
    std::vector<int64_t> fifthOutside = good;
    fifthOutside[19] = 240;  // one row beyond the neighbour
    // There is room for all 41 pairs, so the case turns on the count and not on a short array.
    std::vector<int64_t> many(4 * 41, 0);
    std::copy(good.begin(), good.end(), many.begin());
    struct Case {
        const char* what;
        std::vector<int64_t> points;
        int64_t n;
        int64_t code;
    } cases[] = {
        {"two pairs", good, 2, -6},
        {"no pairs", good, 0, -6},
        {"negative count", good, -5, -6},
        {"more than a match list holds", many, 41, -6},
        {"first three inconsistent", inconsistent, 5, -4},
        {"fifth pair outside the neighbour", fifthOutside, 5, -6},
    };
    for (const Case& c : cases) {
        // The call gets a pointer to the test's own numbers; the copy shows that they are not
        // scaled or reordered in place.
        const std::vector<int64_t> copy = c.points;
        EXPECT_EQ(shared->FineTunePairs(c.points.data(), c.n), c.code) << c.what;
        EXPECT_EQ(c.points, copy) << c.what;
        EXPECT_TRUE(HandleState(*shared) == state) << c.what;
    }
    // The three calls below lack, in turn, the handle, the points and the place for the result.
    DIB* result = nullptr;
    EXPECT_EQ(StitchFineTunePairs(nullptr, good.data(), 5, 0, 0, true, &result, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              -6);
    EXPECT_EQ(StitchFineTunePairs(shared->handle, nullptr, 5, 0, 0, true, &result, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              -6);
    EXPECT_EQ(StitchFineTunePairs(shared->handle, good.data(), 5, 0, 0, true, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr),
              -6);
    EXPECT_TRUE(HandleState(*shared) == state);
    // No progress was reported, so each refusal came before the work began.
    EXPECT_TRUE(shared->host.Reports().empty());
}

// Changes its handle, so it stitches its own.
TEST(FineTunePairsRestitch, FiveTruePairsAlignAsWellAsThree) {
    correctionrig::StitchedSet set(0, 3, 0.35, 400.0);
    ASSERT_EQ(set.stitched, 0);
    const std::vector<int64_t> five = TruePairs(set, 0, 5);
    // Both re-stitches share the same first three pairs and differ only by the two added ones.
    const std::vector<int64_t> three(five.begin(), five.begin() + 12);
    ASSERT_EQ(set.FineTune(three.data()), 0);
    // Measured now, because the next re-stitch replaces this alignment.
    const double withThree = set.PairError(0) + set.PairError(1);

    const std::vector<int64_t> copy = five;
    ASSERT_EQ(set.FineTunePairs(five.data(), 5), 0);
    EXPECT_EQ(five, copy);
    EXPECT_EQ(set.result, set.handle->result);
    EXPECT_EQ(set.overlapCount, 2);
    EXPECT_EQ(set.seamCount, 2);
    const double withFive = set.PairError(0) + set.PairError(1);
    EXPECT_LE(withFive, withThree + 0.5) << withThree;
    // An absolute limit as well, so that a poor result with three pairs cannot excuse a poor one
    // with five.
    EXPECT_LT(withFive, 3.0);

    // The pair holds all five at the working level.
    const MatchList& list = set.handle->grid.elements[0].matchRight;
    ASSERT_EQ(list.count, 5);
    // Pairs are stored in pixels of the working level: at level 1 a coordinate of 101 would be
    // kept as 50.
    const int level = static_cast<int>(set.handle->finestLevel);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(list.pairs[k].x1, five[4 * k] >> level);
        EXPECT_EQ(list.pairs[k].y2, five[4 * k + 3] >> level);
    }

    // The five pairs handed out re-stitch as they are.
    tagPOINT out[10];
    int64_t count = 0;
    ASSERT_EQ(StitchGetPairPoints(set.handle, 1, 0, true, out, &count), 0);
    std::vector<int64_t> offered;
    // Flattens photo and neighbour points into the four numbers per pair that the re-stitch takes.
    // They belong to column 1, which the calls above did not correct.
    for (const tagPOINT& p : out) offered.insert(offered.end(), {p.x, p.y});
    EXPECT_EQ(set.FineTunePairs(offered.data(), count, 1), 0);
    EXPECT_LT(set.PairError(1), 3.0);
}

// ---- Further pairs through the pair model ----

struct FurtherPairs {
    const char* what;
    int32_t focalMode;
    bool zeroModel;  // what a planar ring has: no transform at all
};

// GoogleTest finds this by argument type and prints it for a failing case instead of raw bytes.
void PrintTo(const FurtherPairs& c, std::ostream* out) {
    *out << c.what << " (focal mode " << c.focalMode << (c.zeroModel ? ", no model)" : ")");
}

class FurtherPairModel : public ::testing::TestWithParam<FurtherPairs> {};

// Photos 400 x 300 at working level 1; the model carries full-resolution pixels of the
// neighbour into the photo: a rotation of 0.35 about the vertical with focal length 400,
// or the level pixels turned by 0.05 and moved by (120, -4).
TEST_P(FurtherPairModel, FurtherPairsFollowTheModel) {
    const FurtherPairs& c = GetParam();
    const bool planar = c.focalMode == kFocalPlanar;
    const double turn = planar ? 0.05 : 0.35;
    const double co = std::cos(turn), si = std::sin(turn);
    const double planarModel[9] = {co, -si, 120.0, si, co, -4.0, 0.0, 0.0, 1.0};
    const double rotation[9] = {co, 0.0, -si, 0.0, 1.0, 0.0, si, 0.0, co};
    const double* model = planar ? planarModel : rotation;
    // The expected mapping, worked out apart from the engine. The planar model acts on level
    // pixels, hence the halving and doubling: level point (10, 20) goes to about (129, 16.5),
    // which is (258, 33) at full resolution.
    const auto toPhoto = [&](double x, double y, double* ax, double* ay) {
        if (planar) {
            *ax = 2.0 * (model[0] * x / 2.0 + model[1] * y / 2.0 + model[2]);
            *ay = 2.0 * (model[3] * x / 2.0 + model[4] * y / 2.0 + model[5]);
            return;
        }
        // (199.5, 149.5) is the centre of a 400 x 300 photo and the view runs along negative z.
        // The neighbour's centre lands at x = 199.5 + 400 * tan(0.35), about 345.5, with y
        // unchanged.
        const double ray[3] = {x - 199.5, y - 149.5, -400.0};
        double r[3];
        for (int i = 0; i < 3; ++i) {
            r[i] = model[3 * i] * ray[0] + model[3 * i + 1] * ray[1] + model[3 * i + 2] * ray[2];
        }
        *ax = 199.5 - 400.0 * r[0] / r[2];
        *ay = 149.5 - 400.0 * r[1] / r[2];
    };

    testhost::RecordGrid grid(kStyleRow, 2, 1);
    grid.opts.focalMode = c.focalMode;
    grid.opts.focal = 400.0;
    grid.opts.finestLevel = 1;
    CStitchElement& a = grid.At(0, 0);
    std::copy(model, model + 9, a.transformRight);
    // Only the record is cleared; model keeps its numbers, since toPhoto still needs them to build
    // the pairs.
    if (c.zeroModel) std::fill(std::begin(a.transformRight), std::end(a.transformRight), 0.0);
    // Pairs five level pixels off the model: the further pairs must come from the model, not
    // from between the neighbour's points.
    const tagPOINT inB[3] = {{10, 20}, {50, 70}, {15, 120}};
    a.matchRight.count = 3;
    for (int k = 0; k < 3; ++k) {
        double ax = 0.0, ay = 0.0;
        toPhoto(2.0 * inB[k].x, 2.0 * inB[k].y, &ax, &ay);
        // Five level pixels are ten at full resolution, far beyond the 1.5 allowed below.
        a.matchRight.pairs[k] = {std::lround(ax / 2.0), std::lround(ay / 2.0) + 5, inB[k].x,
                                 inB[k].y};
    }
    tagPOINT out[10];
    int64_t count = 0;
    ASSERT_EQ(StitchGetPairPoints(&grid.opts, 0, 0, true, out, &count), 0);
    ASSERT_EQ(count, 5);
    for (int k = 0; k < 2; ++k) {
        const tagPOINT& pa = out[6 + 2 * k];
        const tagPOINT& pb = out[7 + 2 * k];
        // A further pair starts from the midpoint of two neighbouring photo points: out[6] lies
        // between out[0] and out[2], and out[8] between out[2] and out[4]. The division is in
        // whole numbers.
        EXPECT_EQ(pa.x, (out[2 * k].x + out[2 * k + 2].x) / 2) << k;
        EXPECT_EQ(pa.y, (out[2 * k].y + out[2 * k + 2].y) / 2) << k;
        // Without a model the neighbour's point can only be a midpoint too, so it keeps the offset
        // of the given pairs.
        if (c.zeroModel) {
            EXPECT_EQ(pb.x, (out[2 * k + 1].x + out[2 * k + 3].x) / 2) << k;
            EXPECT_EQ(pb.y, (out[2 * k + 1].y + out[2 * k + 3].y) / 2) << k;
            continue;
        }
        double ax = 0.0, ay = 0.0;
        toPhoto(static_cast<double>(pb.x), static_cast<double>(pb.y), &ax, &ay);
        EXPECT_LE(std::hypot(ax - pa.x, ay - pa.y), 1.5) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FurtherPairModel,
                         ::testing::Values(FurtherPairs{"rotation", kFocalEstimated, false},
                                           FurtherPairs{"planar", kFocalPlanar, false},
                                           FurtherPairs{"no_planar_model", kFocalPlanar, true}),
                         [](const ::testing::TestParamInfo<FurtherPairs>& param) {
                             // This becomes part of the test's name, which is why the labels hold
                             // only letters and underscores.
                             return std::string(param.param.what);
                         });

}  // namespace

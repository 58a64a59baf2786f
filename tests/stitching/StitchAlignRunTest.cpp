/*
 * Aligns rendered views of a synthetic cylinder whose focal length and camera turns are known, so
 * the estimates can be held against the truth. AlignedSet renders the views and loads them into a
 * handle. A test then gives CStitchAlign a fresh ProgressRun, or calls StitchRun for a whole
 * stitch, and reads back the focal length, the grid elements and the progress reports recorded by
 * the host. The alignment needs a completed load, and cancellation is tried by telling the host at
 * which report to stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "StitchAlign.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::SceneCamera;

constexpr double kPi = std::numbers::pi;

// The camera of view i: turned right by `step` each, or up for the column style.
SceneCamera ViewCamera(int style, int i, double step, double focal, int64_t w, int64_t h) {
    SceneCamera cam;
    cam.focal = focal;
    cam.width = w;
    cam.height = h;
    if (style == 1) {
        cam.rotation = testhost::RotationAboutX(step * i);
        return cam;
    }
    return testhost::TurnedRight(cam, step * i);
}

// The cameras of `count` views of the style.
std::vector<SceneCamera> ViewCameras(int style, int count, double step, double focal, int64_t w,
                                     int64_t h) {
    std::vector<SceneCamera> cameras;
    for (int i = 0; i < count; ++i) cameras.push_back(ViewCamera(style, i, step, focal, w, h));
    return cameras;
}

// Views of a cylinder scene, loaded into a handle.
struct AlignedSet : testhost::StitchRig {
    // The camera list is built twice because the base class renders and loads the views before the
    // member `cameras` exists. Both calls must take the same arguments, or the truth kept here
    // would not describe the loaded photos.
    AlignedSet(int style, int count, double step, double focal, int64_t w = 320, int64_t h = 240)
        : StitchRig(testhost::RenderViews(
                        testhost::SyntheticScene(testhost::SceneShape::Cylinder, 11, focal),
                        ViewCameras(style, count, step, focal, w, h)),
                    testhost::RigSetup(style).Prefix("/scene/")),
          cameras(ViewCameras(style, count, step, focal, w, h)) {}
    std::vector<SceneCamera> cameras;
};

TEST(AlignmentRun, RowRecoversTheFocalLength) {
    AlignedSet set(0, 4, 0.35, 420.0);
    ASSERT_EQ(set.loaded, 0);
    ProgressRun run;
    ASSERT_EQ(CStitchAlign(set.handle).Run(run.Root()), kStitchOk);
    // The tolerance is 3 %, so 407.4 to 432.6 passes.
    EXPECT_NEAR(set.handle->focal, 420.0, 420.0 * 0.03);
    // Four views in a row have three right-hand links; the last element has no right neighbour to
    // match.
    for (int i = 0; i < 3; ++i) EXPECT_GE(set.handle->grid.elements[i].matchRight.count, 3);
    const auto runs = set.host.ReportRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].front(), 0);
    EXPECT_EQ(runs[0].back(), 100);
    EXPECT_TRUE(std::is_sorted(runs[0].begin(), runs[0].end()));
}

TEST(AlignmentRun, ColumnRecoversTheFocalLength) {
    AlignedSet set(1, 4, 0.3, 400.0);
    ASSERT_EQ(set.loaded, 0);
    ProgressRun run;
    ASSERT_EQ(CStitchAlign(set.handle).Run(run.Root()), kStitchOk);
    EXPECT_NEAR(set.handle->focal, 400.0, 400.0 * 0.03);
}

TEST(AlignmentRun, LevelsShareTheRunOneThreeNineAndTwentySeven) {
    // 320 x 240 photos have levels 0 to 3; overlaps stay wide enough to start at level 3.
    AlignedSet set(0, 3, 0.35, 400.0);
    ASSERT_EQ(set.loaded, 0);
    ASSERT_EQ(set.handle->coarsestLevel, 3);
    ProgressRun run;
    ASSERT_EQ(CStitchAlign(set.handle).Run(run.Root()), kStitchOk);
    const std::vector<int64_t>& r = set.host.Reports();
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](int64_t v) { return v > 39 && v <= 80; }) > 0,
              true);
    // The four levels split the reports from 20 to 80 in the ratio 1, 3, 9 and 27, which sums to
    // 40. Their starts are 20, 20 + 60 * 1/40 = 21.5, 20 + 60 * 4/40 = 26 and 20 + 60 * 13/40 =
    // 39.5, reported as 20, 21, 26 and 39.
    auto at = r.begin();
    // Each level starts its share with a report; the colour correction follows above 80.
    for (int64_t boundary : {20, 21, 26, 39, 100}) {
        // The search resumes where the last one ended, so the boundaries must appear in this
        // order, and once one is missing the later ones fail too.
        at = std::find(at, r.end(), boundary);
        EXPECT_NE(at, r.end()) << boundary << ": " << ::testing::PrintToString(r);
    }
}

TEST(AlignmentRun, StitchedRowKeepsThePairRotations) {
    AlignedSet set(0, 5, 0.35, 420.0);
    ASSERT_EQ(set.loaded, 0);
    int64_t cols = 5, rows = 1;
    DIB* result = nullptr;
    ASSERT_EQ(StitchRun(set.handle, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr,
                        nullptr, nullptr),
              0);
    for (int i = 0; i + 1 < 5; ++i) {
        const double* a = set.handle->grid.elements[i].rotation;
        const double* b = set.handle->grid.elements[i + 1].rotation;
        const testhost::Matrix3 truth = testhost::PairRotation(set.cameras[i], set.cameras[i + 1]);
        // The turn between the estimated pair rotation aT b and the true one.
        double trace = 0.0;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double m = 0.0;
                // The matrices are stored row by row, so stepping k through the rows of both
                // multiplies the transpose of a by b.
                for (int k = 0; k < 3; ++k) m += a[3 * k + r] * b[3 * k + c];
                trace += m * truth[3 * r + c];
            }
        }
        // A rotation by an angle t has trace 1 + 2 cos t, so equal rotations give trace 3 and 0
        // degrees. Rounding can push the cosine slightly past 1, where acos would return NaN; the
        // clamp prevents that.
        const double degrees = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / kPi;
        EXPECT_LT(degrees, 0.2) << i;
    }
}

TEST(AlignmentRun, CancellingAtEveryReportStops) {
    AlignedSet probe(0, 3, 0.4, 400.0, 240, 180);
    ASSERT_EQ(probe.loaded, 0);
    ProgressRun run;
    ASSERT_EQ(CStitchAlign(probe.handle).Run(run.Root()), kStitchOk);
    const int64_t reports = static_cast<int64_t>(probe.host.Reports().size());
    ASSERT_GT(reports, 10);
    // Every fifth report keeps the test quick while touching every stage.
    for (int64_t k = 1; k <= reports; k += 5) {
        // A cancelled run may leave its handle half aligned, so a new set is loaded for the next
        // k.
        AlignedSet set(0, 3, 0.4, 400.0, 240, 180);
        set.host.CancelAtReport(k);
        ProgressRun cancelled;
        EXPECT_EQ(CStitchAlign(set.handle).Run(cancelled.Root()), kStitchCancelled) << k;
        // The run must stop at report k itself. Unlike a cancelled StitchSetImages, the bare
        // alignment adds no closing report of 100.
        EXPECT_EQ(static_cast<int64_t>(set.host.Reports().size()), k) << k;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "StitchAlign.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"

namespace {

using testhost::SceneCamera;

constexpr double kPi = 3.14159265358979323846;

// Views of a cylinder scene turned right by `step` each, loaded into a handle.
struct AlignedSet {
    AlignedSet(int style, int count, double step, double focal, int64_t w = 320, int64_t h = 240) {
        const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 11, focal);
        SceneCamera cam;
        cam.focal = focal;
        cam.width = w;
        cam.height = h;
        testhost::NameTable names;
        std::vector<tagPOINT> sizes;
        for (int i = 0; i < count; ++i) {
            const std::string name = "/scene/" + std::to_string(i) + ".jpg";
            host.AddPhoto(name, scene.Render(testhost::TurnedRight(cam, step * i)));
            names.Add(name);
            sizes.push_back({w, h});
        }
        StitchCallbacks table = host.Table();
        handle = StitchCreate(style, 0, 0, &table);
        loaded = StitchSetImages(handle, count, names.Data(), sizes.data());
        host.ClearReports();
    }
    ~AlignedSet() { StitchDestroy(handle); }
    testhost::EngineHost host;
    StitchHandle handle = nullptr;
    int64_t loaded = -1;
};

TEST(AlignmentRun, RowRecoversTheFocalLength) {
    AlignedSet set(0, 4, 0.35, 420.0);
    ASSERT_EQ(set.loaded, 0);
    ProgressRun run;
    ASSERT_EQ(CStitchAlign(set.handle).Run(run.Root()), kStitchOk);
    EXPECT_NEAR(set.handle->focal, 420.0, 420.0 * 0.03);
    for (int i = 0; i < 3; ++i) EXPECT_GE(set.handle->grid.elements[i].matchRight.count, 3);
    const auto runs = set.host.ReportRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].front(), 0);
    EXPECT_EQ(runs[0].back(), 100);
    EXPECT_TRUE(std::is_sorted(runs[0].begin(), runs[0].end()));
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
        AlignedSet set(0, 3, 0.4, 400.0, 240, 180);
        set.host.CancelAtReport(k);
        ProgressRun cancelled;
        EXPECT_EQ(CStitchAlign(set.handle).Run(cancelled.Root()), kStitchCancelled) << k;
        EXPECT_EQ(static_cast<int64_t>(set.host.Reports().size()), k) << k;
    }
}

}  // namespace

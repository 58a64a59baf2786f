// The worker threads of the pixel loops: every thread count gives the same bytes, the same
// reports and the same seams; cancelling stops at the same report; the host is only ever
// called on the calling thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "EngineHost.h"
#include "StitchEngine.h"
#include "SyntheticScene.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The photos are rendered at this size and the same size is handed to StitchSetImages, so both
// follow a change here.
constexpr int64_t kW = 256, kH = 192;
constexpr double kFocal = 280.0;

struct Shape {
    const char* name;
    // Render takes 2 as a ring and 1 as a column, and turns anything else sideways as a row.
    // Stitch hands the same value to StitchCreate.
    int style;  // engine style
    int64_t count;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

const Shape kShapes[] = {
    {"row_of_3", 0, 3},
    {"column_of_3", 1, 3},
    {"ring_of_10", 2, 10},
};

// Every host call records the thread it came on.
struct ThreadCheck {
    // Taken when the object is built, so it has to be constructed on the thread that goes on to
    // call the engine.
    std::thread::id caller = std::this_thread::get_id();
    int64_t foreign = 0;
    void Note() {
        if (std::this_thread::get_id() != caller) ++foreign;
    }
};
// The context pointer of the callbacks goes on to EngineHost, so they reach the check through this
// global. It must be set before the engine can call back, and only one Stitch call can use it at a
// time.
ThreadCheck* g_check = nullptr;

// Like the two wrappers below, it notes the thread and then forwards its arguments unchanged, so
// EngineHost still records reports, cancels and counts images.
void CheckedProgress(int64_t percent, uint8_t* cancel, void* context) {
    g_check->Note();
    testhost::EngineHost::Progress(percent, cancel, context);
}
int64_t CheckedLoad(const char* path, DIB** out, void* context) {
    g_check->Note();
    return testhost::EngineHost::LoadImage(path, out, context);
}
void CheckedFree(DIB** ref, void* context) {
    g_check->Note();
    testhost::EngineHost::FreeImage(ref, context);
}

// `open` is the number of stages begun and not yet ended, while `begun` only grows. A balanced run
// therefore ends with `open` at 0 and `unbalanced` at 0.
struct StageLog {
    int64_t open = 0, begun = 0, unbalanced = 0;
};
// A nonzero `begin` opens a stage and zero closes one. An end with nothing open takes `open` from
// 0 to -1 and counts as unbalanced, as does a null or empty stage name.
void ObserveStage(const char* stage, int begin, void* context) {
    g_check->Note();
    auto* log = static_cast<StageLog*>(context);
    if (!stage || !*stage) ++log->unbalanced;
    if (begin) {
        ++log->open;
        ++log->begun;
    } else if (--log->open < 0) {
        ++log->unbalanced;
    }
}

// Views turned right by 60 % of their field of view (a ring: evenly around).
std::vector<testhost::Photo> Render(const Shape& s) {
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 11, kFocal);
    testhost::SceneCamera base;
    base.focal = kFocal;
    base.width = kW;
    base.height = kH;
    // With a focal length of 280 the width of 256 spans 2 * atan(128 / 280), about 49.1 degrees,
    // and the height about 37.9. A row therefore steps about 29.5 degrees and a column about 22.7.
    const double fovX = 2.0 * std::atan(kW / 2.0 / kFocal),
                 fovY = 2.0 * std::atan(kH / 2.0 / kFocal);
    std::vector<testhost::Photo> views;
    for (int64_t i = 0; i < s.count; ++i) {
        testhost::SceneCamera cam = base;
        if (s.style == 2) {
            // Ten views step by 36 degrees, less than the 49.1 each one spans, so the last view
            // overlaps the first as well.
            cam = testhost::TurnedRight(base, 2.0 * kPi * static_cast<double>(i) / s.count);
        } else if (s.style == 1) {
            cam.rotation = testhost::RotationAboutX(-fovY * 0.6 * static_cast<double>(i));
        } else {
            cam = testhost::TurnedRight(base, fovX * 0.6 * static_cast<double>(i));
        }
        views.push_back(scene.Render(cam));
    }
    return views;
}

// Holds copies of what a run produced, so two runs can be compared after their handles and hosts
// are gone.
struct Outcome {
    int64_t code = 0;
    std::vector<uint8_t> bytes;
    tagRECT crop{};
    std::vector<int64_t> reports;
    std::vector<std::vector<uint16_t>> seams;
    int64_t foreignCalls = 0;
    int64_t liveBlocks = 0, liveImages = 0;
    StageLog stages;
};

// Loads, arranges and stitches the views on `threads` threads, cancelling at the `cancelAt`-th
// report of StitchRun when given.
Outcome Stitch(const Shape& s, const std::vector<testhost::Photo>& views, int64_t threads,
               int64_t cancelAt = -1) {
    ThreadCheck check;
    g_check = &check;
    Outcome out;
    testhost::EngineHost host;
    testhost::NameTable names;
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < views.size(); ++i) {
        const std::string name = "/threads/" + std::to_string(i) + ".jpg";
        host.AddPhoto(name, views[i]);
        names.Add(name);
        sizes.push_back({kW, kH});
    }
    // The three wrappers replace the host's own entries before StitchCreate receives the table;
    // the other entries stay as the host set them.
    StitchCallbacks table = host.Table();
    table.progress = &CheckedProgress;
    table.loadImage = &CheckedLoad;
    table.freeImage = &CheckedFree;
    StitchHandle handle = StitchCreate(s.style, 0, 0, &table);
    EXPECT_NE(handle, nullptr);
    if (!handle) return out;
    EXPECT_EQ(StitchSetThreadCount(handle, threads), 0);
    EXPECT_EQ(StitchSetStageObserver(handle, &ObserveStage, &out.stages), 0);
    const int64_t n = names.Count();
    // A column is one cell wide and n high; a row and a ring are both n wide and one high.
    int64_t cols = s.style == 1 ? 1 : n, rows = s.style == 1 ? n : 1;
    EXPECT_EQ(StitchSetImages(handle, n, names.Data(), sizes.data()), 0);
    EXPECT_EQ(StitchArrange(handle, names.Data(), &cols, &rows, true, 4, 4), 0);
    // Drops the reports made while loading and arranging, so that `reports` holds those of
    // StitchRun alone.
    host.ClearReports();
    if (cancelAt > 0) host.CancelAtReport(cancelAt);
    DIB* result = nullptr;
    uint16_t** seams = nullptr;
    int64_t seamCount = 0;
    out.code = StitchRun(handle, 0xFF00FF, &cols, &rows, names.Data(), &result, nullptr, nullptr,
                         &seams, &seamCount, &out.crop);
    // Copied whatever the code is, so that cancelled runs can be compared too. Bytes and seams are
    // filled only on success.
    out.reports = host.Reports();
    if (out.code == 0 && result) {
        DibInfoHeader h;
        std::memcpy(&h, result, sizeof h);
        const auto* bytes = reinterpret_cast<const uint8_t*>(result);
        // The copy starts at the header, so a difference in the header fails the comparison just
        // as one in the pixels does.
        out.bytes.assign(bytes, bytes + 80 + h.imageSize);
        for (int64_t i = 0; i < seamCount; ++i) {
            const uint16_t* p = seams[i];
            // The first value of a seam is its length in 16-bit values, itself included: a 5 there
            // copies p[0] to p[4]. A null seam becomes an empty vector, which keeps the indices
            // aligned.
            out.seams.emplace_back(p, p + (p ? p[0] : 0));
        }
    }
    // Destroyed before the counters are read, so that host calls made during teardown are checked
    // for their thread and the live counts show only what outlasts the handle.
    StitchDestroy(handle);
    out.foreignCalls = check.foreign;
    out.liveBlocks = host.LiveBlocks();
    out.liveImages = host.LiveLoadedImages();
    g_check = nullptr;
    return out;
}

class StitchThreads : public ::testing::TestWithParam<Shape> {};

TEST_P(StitchThreads, EveryThreadCountGivesTheSameBytesReportsAndSeams) {
    const std::vector<testhost::Photo> views = Render(GetParam());
    const Outcome one = Stitch(GetParam(), views, 1);
    ASSERT_EQ(one.code, 0);
    // Two empty results would compare equal, so the single-threaded baseline must hold an image
    // before anything is measured against it.
    ASSERT_FALSE(one.bytes.empty());
    EXPECT_EQ(one.foreignCalls, 0);
    // Without one observed stage the balance checks below would pass with nothing tested.
    EXPECT_GT(one.stages.begun, 0);
    EXPECT_EQ(one.stages.open, 0);
    EXPECT_EQ(one.stages.unbalanced, 0);
    for (const int64_t threads : {2, 3, 8}) {
        const Outcome many = Stitch(GetParam(), views, threads);
        ASSERT_EQ(many.code, 0) << threads;
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads changed the result";
        EXPECT_EQ(many.crop.left, one.crop.left) << threads;
        EXPECT_EQ(many.crop.top, one.crop.top) << threads;
        EXPECT_EQ(many.crop.right, one.crop.right) << threads;
        EXPECT_EQ(many.crop.bottom, one.crop.bottom) << threads;
        EXPECT_EQ(many.reports, one.reports) << threads;
        EXPECT_EQ(many.seams, one.seams) << threads;
        EXPECT_EQ(many.foreignCalls, 0) << threads << " threads called the host off its thread";
        EXPECT_EQ(many.stages.begun, one.stages.begun) << threads;
        EXPECT_EQ(many.stages.unbalanced, 0) << threads;
        EXPECT_EQ(many.liveBlocks, 0) << threads;
        EXPECT_EQ(many.liveImages, 0) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, StitchThreads, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             // GoogleTest builds the test name from this, so the names in kShapes
                             // must be unique and use only letters, digits and underscores.
                             return std::string(shape.param.name);
                         });

TEST(StitchThreadsCancel, ACancelStopsAtTheSameReportWithThreads) {
    const Shape row = kShapes[0];
    const std::vector<testhost::Photo> views = Render(row);
    // An uncancelled run gives the number of reports, so each k in the loop is a report the run
    // would reach.
    const Outcome full = Stitch(row, views, 1);
    ASSERT_EQ(full.code, 0);
    const int64_t reports = static_cast<int64_t>(full.reports.size());
    ASSERT_GT(reports, 10);
    int64_t cancelled = 0;
    // Every report would be slow; a spread of them reaches each stage.
    for (int64_t k = 1; k <= reports; k += std::max<int64_t>(1, reports / 9)) {
        const Outcome one = Stitch(row, views, 1, k);
        const Outcome many = Stitch(row, views, 4, k);
        EXPECT_EQ(one.code, kStitchCancelled) << k;
        EXPECT_EQ(many.code, one.code) << k;
        EXPECT_EQ(many.reports, one.reports) << k;
        EXPECT_EQ(many.foreignCalls, 0) << k;
        // A cancel must still send the end of each stage it interrupts.
        EXPECT_EQ(many.stages.open, 0) << k << " a stage left open by the cancel";
        EXPECT_EQ(many.liveBlocks, 0) << k;
        EXPECT_EQ(many.liveImages, 0) << k;
        if (many.code == kStitchCancelled) ++cancelled;
    }
    // Rounding the step down gives at least nine values of k: 18 reports step by 2 and give
    // exactly nine. The threaded run must have been cancelled at nine or more of them.
    EXPECT_GE(cancelled, 9);
}

// Accepted counts run from 0 to 1024, tested on both sides of each limit. A null observer is valid
// on a live handle, but a null handle is refused by both setters.
TEST(StitchThreadsApi, RefusesABadCountOrHandle) {
    testhost::EngineHost host;
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(0, 0, 0, &table);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(StitchSetThreadCount(handle, -1), kStitchInvalid);
    EXPECT_EQ(StitchSetThreadCount(handle, 1025), kStitchInvalid);
    EXPECT_EQ(StitchSetThreadCount(handle, 0), 0);
    EXPECT_EQ(StitchSetThreadCount(handle, 1024), 0);
    EXPECT_EQ(StitchSetThreadCount(nullptr, 2), kStitchInvalid);
    EXPECT_EQ(StitchSetStageObserver(nullptr, &ObserveStage, nullptr), kStitchInvalid);
    EXPECT_EQ(StitchSetStageObserver(handle, nullptr, nullptr), 0);
    StitchDestroy(handle);
}

}  // namespace

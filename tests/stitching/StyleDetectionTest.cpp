// Automatic stitch style: shuffled views of rows, columns, grids and rings come back with
// their style, shape and order; the cost comparison and its keypoint tests hold at their
// limits; planar stitching never closes a ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Photo.h"
#include "Sift.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "StyleDetection.h"

using namespace stitch;

using testhost::EngineHost;
using testhost::NameTable;
using testhost::Photo;

namespace {

constexpr int64_t kW = 160;
constexpr int64_t kH = 120;
constexpr int64_t kDx = 96;  // neighbours side by side share 40 %
constexpr int64_t kDy = 72;  // and one above the other too

// A picture with fine soft spots over the smooth texture, so that overlaps hold keypoints.
Photo SpottedScene(int64_t w, int64_t h, uint32_t seed) {
    Photo p = testhost::MakeTexturedPhoto(w, h, seed);
    std::mt19937 rng(seed + 101u);
    std::uniform_int_distribution<int64_t> px(0, w - 1), py(0, h - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int64_t n = 0; n < w * h / 60; ++n) {
        const int64_t cx = px(rng), cy = py(rng);
        const int v = value(rng);
        for (int64_t y = std::max<int64_t>(0, cy - 1); y <= std::min(h - 1, cy + 1); ++y) {
            for (int64_t x = std::max<int64_t>(0, cx - 1); x <= std::min(w - 1, cx + 1); ++x) {
                uint8_t* c = p.At(x, y);
                const int weight = (x == cx && y == cy) ? 2 : 1;
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] = static_cast<uint8_t>((c[ch] + weight * v) / (1 + weight));
            }
        }
    }
    return p;
}

// The views of a cols x rows set in engine cells (row 0 at the bottom of the scene); a ring's
// scene repeats after one turn.
std::vector<Photo> Views(int64_t cols, int64_t rows, bool ring, uint32_t seed) {
    const int64_t period = cols * kDx;
    const int64_t sceneW = ring ? period + kW : kW + (cols - 1) * kDx;
    const int64_t sceneH = kH + (rows - 1) * kDy;
    Photo scene = SpottedScene(sceneW, sceneH, seed);
    for (int64_t y = 0; ring && y < sceneH; ++y) {
        std::copy_n(scene.At(0, y), 3 * (sceneW - period), scene.At(period, y));
    }
    std::vector<Photo> views;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            views.push_back(testhost::CropView(scene, c * kDx, (rows - 1 - r) * kDy, kW, kH));
        }
    }
    return views;
}

std::string Name(int64_t i) {
    return "/set/photo" + std::to_string(i) + ".jpg";
}

class AutoStyle : public ::testing::Test {
  protected:
    // Hands the views over in a shuffled order and runs the automatic style with the stitch
    // that follows it, or (stitch false) loads them and runs the style detection alone,
    // cancelling at its cancelAt-th report when given.
    int64_t Run(const std::vector<Photo>& views, int64_t focalMode, uint32_t seed, bool stitch,
                int64_t cancelAt = 0) {
        const int64_t n = static_cast<int64_t>(views.size());
        m_order.resize(static_cast<size_t>(n));
        std::iota(m_order.begin(), m_order.end(), 0);
        std::mt19937 rng(seed);
        std::shuffle(m_order.begin(), m_order.end(), rng);
        m_rig = std::make_unique<testhost::StitchRig>(
            views,
            testhost::RigSetup(0).Focal(focalMode).Prefix("/set/photo").Order(m_order).Unloaded());
        m_handle = m_rig->handle;
        m_names = m_rig->names;
        EXPECT_NE(m_handle, nullptr);
        m_cols = n;
        m_rows = 1;
        m_result = nullptr;
        if (stitch) {
            return StitchRunAutoStyle(m_handle, 0xFFFFFF, m_rig->sizes.data(), &m_cols, &m_rows,
                                      m_names.Data(), &m_style, &m_result, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
        }
        EXPECT_EQ(m_rig->Load(), kStitchOk);
        Host().ClearReports();
        if (cancelAt > 0) Host().CancelAtReport(cancelAt);
        ProgressRun run;
        const int64_t code = DetectStitchStyle(m_handle, n, n, run.Root());
        if (code != kStitchOk) return code;
        m_style = static_cast<uint32_t>(m_handle->grid.style);
        m_cols = m_handle->grid.cols;
        m_rows = m_handle->grid.rows;
        std::vector<std::string> names;
        for (int64_t i = 0; i < n; ++i)
            names.push_back(m_handle->grid.elements[i].pyramid.sourcePath);
        m_names = NameTable(names);
        return code;
    }

    EngineHost& Host() { return m_rig->host; }

    std::unique_ptr<testhost::StitchRig> m_rig;
    StitchHandle m_handle = nullptr;
    std::vector<int64_t> m_order;
    NameTable m_names;
    int64_t m_cols = 0, m_rows = 0;
    uint32_t m_style = 99;
    DIB* m_result = nullptr;
};

struct SetCase {
    const char* name;
    int64_t cols, rows;
    bool ring;
    uint32_t style;
    bool stitch;  // through the whole automatic stitch, or the detection alone
};

void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name << " (" << c.cols << " x " << c.rows << (c.ring ? ", ring" : "") << ", style "
         << c.style << (c.stitch ? ", stitched" : ", detection only") << ")";
}

class ShuffledSets : public AutoStyle, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ShuffledSets, FindTheirStyleShapeAndOrder) {
    const SetCase& c = GetParam();
    const int64_t n = c.cols * c.rows;
    const int64_t code = Run(Views(c.cols, c.rows, c.ring, 5u + static_cast<uint32_t>(n)), 0,
                             17u + static_cast<uint32_t>(n), c.stitch);
    EXPECT_EQ(code, kStitchOk) << c.name;
    EXPECT_EQ(m_result != nullptr, c.stitch) << c.name;
    EXPECT_EQ(m_style, c.style) << c.name;
    const int64_t cols = c.style == kStyleColumn ? 1 : c.style == kStyleGrid ? c.cols : n;
    EXPECT_EQ(m_cols, cols) << c.name;
    EXPECT_EQ(m_rows, n / cols) << c.name;
    EXPECT_EQ(m_handle->outputType, c.style == kStyleGrid ? kOutputSpherical : kOutputCylindrical);
    // A ring comes back as one turn from any photo on.
    const std::vector<std::string> names = m_names.All();
    int64_t first = 0;
    while (c.ring && first < n && names[0] != Name(first)) ++first;
    std::vector<std::string> expected;
    for (int64_t i = 0; i < n; ++i) expected.push_back(Name((first + i) % n));
    EXPECT_EQ(names, expected) << c.name;
}

const SetCase kSets[] = {
    {"row_of_5", 5, 1, false, kStyleRow, true},  {"column_of_4", 1, 4, false, kStyleColumn, true},
    {"grid_3x2", 3, 2, false, kStyleGrid, true}, {"ring_of_9", 9, 1, true, kStyleRing, true},
    {"row_of_9", 9, 1, false, kStyleRow, false},  // tested for a ring, but does not close
    {"ring_of_8", 8, 1, true, kStyleRow, false},  // too short to be tested for a ring
    {"row_of_7", 7, 1, false, kStyleRow, false},  // a prime count never gets a grid
};

INSTANTIATE_TEST_SUITE_P(Sets, ShuffledSets, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<SetCase>& p) { return p.param.name; });

TEST_F(AutoStyle, PlanarStitchKeepsItsOutputAndNeverCloses) {
    const int64_t code = Run(Views(9, 1, true, 14), 1, 3, false);
    EXPECT_EQ(code, kStitchOk);
    EXPECT_EQ(m_style, static_cast<uint32_t>(kStyleRow));
    EXPECT_EQ(m_handle->outputType, kOutputPlanar);
}

TEST_F(AutoStyle, UnrelatedPhotosHaveNoArrangement) {
    // Plain red, green and blue: every offset of every pair differs by two full channels.
    std::vector<Photo> views;
    for (int channel = 0; channel < 3; ++channel) {
        Photo p(kW, kH);
        for (size_t i = static_cast<size_t>(channel); i < p.bgr.size(); i += 3) p.bgr[i] = 255;
        views.push_back(p);
    }
    EXPECT_EQ(Run(views, 0, 1, true), kStitchNoArrangement);
    EXPECT_EQ(m_style, 99u);
    ASSERT_FALSE(Host().Reports().empty());
    EXPECT_EQ(Host().Reports().back(), 100);
}

TEST_F(AutoStyle, CancelDuringDetectionAnswersCancelledAndMovesNothing) {
    EXPECT_EQ(Run(Views(5, 1, false, 21), 0, 2, false, 3), kStitchCancelled);
    ASSERT_FALSE(Host().Reports().empty());
    EXPECT_EQ(Host().Reports().back(), 100);
    for (int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(m_handle->grid.elements[i].pyramid.sourcePath), m_names.At(i));
    }
}

TEST(StyleChoice, CheapestStyleAndTheTestThatMayOverturnIt) {
    struct Case {
        double r, c, g;
        int32_t style;
        StyleTest test;
    };
    const Case cases[] = {
        {100, 500, 500, kStyleRow, StyleTest::kNone},
        {100, 500, 120, kStyleRow, StyleTest::kRowOrGrid},
        {100, 120, 500, kStyleRow, StyleTest::kRowOrColumn},
        {100, 121, 500, kStyleRow, StyleTest::kNone},  // exactly 21 % above: not tested
        {100, 120.9, 500, kStyleRow, StyleTest::kRowOrColumn},
        {100, 120, 120, kStyleRow, StyleTest::kRowOrGrid},  // grid wins a tie for second
        {500, 100, 110, kStyleColumn, StyleTest::kColumnOrGrid},
        {110, 100, 500, kStyleColumn, StyleTest::kRowOrColumn},
        {500, 500, 100, kStyleGrid, StyleTest::kNone},
        {110, 115, 100, kStyleGrid, StyleTest::kRowOrGrid},
        {115, 110, 100, kStyleGrid, StyleTest::kColumnOrGrid},
        {100, 100, 500, kStyleGrid, StyleTest::kColumnOrGrid},  // a tie for the lowest
        {100, 2050, 2050, kStyleRow, StyleTest::kNone},         // no arrangement: never tested
        {1800, 2050, 1700, kStyleGrid, StyleTest::kRowOrGrid},
        // A prime count has no grid pass: a tie of row and column goes to the grid test,
        // which on the missing grid path confirms nothing and leaves the column.
        {100, 100, 2050, kStyleGrid, StyleTest::kColumnOrGrid},
    };
    for (const Case& c : cases) {
        const StyleChoice s = ChooseStyle(c.r, c.c, c.g);
        EXPECT_EQ(s.style, c.style) << c.r << " " << c.c << " " << c.g;
        EXPECT_EQ(s.test, c.test) << c.r << " " << c.c << " " << c.g;
    }
}

// A handle with photos loaded, for the level, region and link helpers.
class LoadedHandle : public ::testing::Test {
  protected:
    void Load(const std::vector<Photo>& photos) {
        m_rig = std::make_unique<testhost::StitchRig>(photos,
                                                      testhost::RigSetup(0).Prefix("/set/photo"));
        m_handle = m_rig->handle;
        ASSERT_EQ(m_rig->loaded, 0);
        m_handle->detectionLevel = ChooseDetectionLevel(m_handle);
    }
    EngineHost& Host() { return m_rig->host; }

    std::unique_ptr<testhost::StitchRig> m_rig;
    StitchHandle m_handle = nullptr;
};

// A path entry at cell (col, row) with its links at the coarsest level.
ORDER_PARAM Entry(int64_t col, int64_t row, int64_t dxNext = 0, int64_t dyNext = 0,
                  int64_t dxBelow = 0, int64_t dyBelow = 0) {
    ORDER_PARAM e;
    e.col = col;
    e.row = row;
    e.dxNext = dxNext;
    e.dyNext = dyNext;
    e.dxBelow = dxBelow;
    e.dyBelow = dyBelow;
    return e;
}

TEST_F(LoadedHandle, DetectionLevelHalvesTheSmallestPhotoTo255) {
    Load({Photo(1600, 1200), Photo(1620, 1210)});
    EXPECT_EQ(ChooseDetectionLevel(m_handle), 2);  // 800 x 600 -> 400 x 300 -> 200 x 150
    m_handle->finestLevel = 3;
    EXPECT_EQ(ChooseDetectionLevel(m_handle), 3);  // never finer than the working level
}

TEST_F(LoadedHandle, SmallPhotosDetectAtTheFinestLevel) {
    Load(Views(2, 1, false, 8));
    EXPECT_EQ(ChooseDetectionLevel(m_handle), 0);
}

TEST_F(LoadedHandle, OverlapRectanglesAndRegionKeypoints) {
    Load(Views(2, 1, false, 9));
    tagRECT a, b;
    PairOverlapRects(m_handle, 0, 0, 1, 0, 1, 48, 3, &a, &b);
    // Level 1: both photos are (159 >> 1) x (119 >> 1) = 79 x 59.
    EXPECT_EQ(a.left, 48);
    EXPECT_EQ(a.top, 3);
    EXPECT_EQ(a.right, 79);
    EXPECT_EQ(a.bottom, 59);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 31);
    EXPECT_EQ(b.bottom, 56);

    SIFTObject* det = nullptr;
    ASSERT_EQ(DetectRegionKeypoints(m_handle, 0, 0, 0, tagRECT{10, 20, 90, 100}, &det), 0);
    ASSERT_NE(det, nullptr);
    EXPECT_EQ(det->Width(), 80);
    EXPECT_EQ(det->Height(), 80);
    EXPECT_FALSE(det->Keypoints().empty());
    SiftDestroy(&det);
    EXPECT_EQ(DetectRegionKeypoints(m_handle, 2, 0, 0, tagRECT{0, 0, 10, 10}, &det),
              kStitchUnobtainable);
    EXPECT_EQ(det, nullptr);
    // Level 0 was fetched from the host again and given back.
    EXPECT_EQ(Host().LiveLoadedImages(), 0);
}

TEST_F(LoadedHandle, PhotosThatDoNotOverlapConfirmNothing) {
    Load(Views(2, 1, false, 9));
    const int64_t allocations = Host().Allocations();
    ORDER_PARAM a, b;
    a.col = 0;
    b.col = 1;
    bool confirmed = true;
    // Far beyond the photo's width at the coarsest level.
    EXPECT_EQ(ConfirmLink(m_handle, a, b, 500, 0, 0, &confirmed), kStitchOk);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(Host().Allocations(), allocations);
}

// One pair of photos, one above the other (engine row 1 lies 72 pixels, 18 at the coarsest
// level, above row 0), offered as a row link, a grid's lower link and a grid's right link.
TEST_F(LoadedHandle, KeypointsConfirmTrueLinksOnly) {
    Load(Views(1, 2, false, 31));
    ASSERT_EQ(m_handle->coarsestLevel, 2);
    int flag = -1;
    // The row link that looks vertical is confirmed: the pair is a column.
    ASSERT_EQ(TestRowOrColumn(m_handle, {Entry(0, 0, 0, 18), Entry(1, 0)}, &flag), 0);
    EXPECT_EQ(flag, 0);
    // A link that looks horizontal is not examined.
    ASSERT_EQ(TestRowOrColumn(m_handle, {Entry(0, 0, 24, 0), Entry(1, 0)}, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(TestRowOrColumn(m_handle, {}, &flag), 0);
    EXPECT_EQ(flag, 0);

    ASSERT_EQ(TestRowOrGrid(m_handle, {Entry(0, 0, 0, 0, 0, 18), Entry(0, 1)}, 1, 2, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(m_handle->grid.cols, 1);
    EXPECT_EQ(m_handle->grid.rows, 2);
    // The wrong offset is examined but the keypoints refute it.
    ASSERT_EQ(TestRowOrGrid(m_handle, {Entry(0, 0, 0, 0, -30, 18), Entry(0, 1)}, 1, 2, &flag), 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(TestRowOrGrid(m_handle, {}, 1, 2, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Host().LiveLoadedImages(), 0);
}

TEST_F(LoadedHandle, KeypointsConfirmAHorizontalGridLink) {
    Load(Views(2, 1, false, 32));
    int flag = -1;
    ASSERT_EQ(TestColumnOrGrid(m_handle, {Entry(0, 0, 24, 0), Entry(1, 0)}, 2, 1, &flag), 0);
    EXPECT_EQ(flag, 1);
    // Pointing the other way there is no overlap at all.
    ASSERT_EQ(TestColumnOrGrid(m_handle, {Entry(0, 0, -40, 0), Entry(1, 0)}, 2, 1, &flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(LoadedHandle, CancelDuringKeypointsStops) {
    Load(Views(2, 1, false, 33));
    Host().ClearReports();
    Host().CancelAtReport(3);
    int flag = -1;
    EXPECT_EQ(TestColumnOrGrid(m_handle, {Entry(0, 0, 24, 0), Entry(1, 0)}, 2, 1, &flag),
              kStitchCancelled);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Host().LiveLoadedImages(), 0);
}

}  // namespace

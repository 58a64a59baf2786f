// StitchArrange through the engine API: overlapping views cut from a textured scene are handed
// over shuffled and must come back in their true order (and, for grids, in their true shape).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "EngineState.h"
#include "Photo.h"
#include "StitchOptions.h"
#include "StitchOrder.h"
#include "StitchRig.h"

using namespace stitch;

using testhost::EngineHost;
using testhost::NameTable;
using testhost::Photo;

namespace {

constexpr int64_t kViewW = 160;
constexpr int64_t kViewH = 120;
constexpr int64_t kStepX = 96;  // 40 % overlap side by side
constexpr int64_t kStepY = 72;  // 40 % overlap one above the other

// A layout of views: the engine's cell (col, row) of each view, rows counted from the bottom
// of the scene as the engine counts y.
struct Layout {
    const char* name;
    int style;
    int64_t cols, rows;
    bool ring;
};

// Cuts the views of a cols x rows layout (a ring wraps around the scene's width) and names
// them by their true engine cell.
std::vector<Photo> CutViews(const Layout& l, uint32_t seed, int noise) {
    const int64_t sceneW = l.ring ? l.cols * kStepX + kViewW : kViewW + (l.cols - 1) * kStepX;
    const int64_t sceneH = kViewH + (l.rows - 1) * kStepY + 8;
    Photo scene = testhost::MakeTexturedPhoto(sceneW, sceneH, seed);
    if (l.ring) {
        // The scene repeats after cols * kStepX columns, as a full turn does.
        const int64_t period = l.cols * kStepX;
        for (int64_t y = 0; y < sceneH; ++y) {
            for (int64_t x = period; x < sceneW; ++x) {
                std::copy_n(scene.At(x - period, y), 3, scene.At(x, y));
            }
        }
    }
    std::vector<Photo> views;
    for (int64_t row = 0; row < l.rows; ++row) {
        for (int64_t col = 0; col < l.cols; ++col) {
            // A small vertical wobble between neighbours, as a hand-held camera gives.
            const int64_t wobble = l.rows == 1 ? (col * 5) % 7 : 0;
            const int64_t top = (l.rows - 1 - row) * kStepY + wobble;
            Photo v = testhost::CropView(scene, col * kStepX, top, kViewW, kViewH);
            if (noise > 0) {
                const int offset = static_cast<int>((row * l.cols + col) * 7 % 25) - 12;
                testhost::AddNoiseAndBrightness(v, noise, offset, seed + 17u * (row * 31 + col));
            }
            views.push_back(std::move(v));
        }
    }
    return views;
}

std::string ViewName(int64_t i) {
    return "/photos/view" + std::to_string(i) + ".jpg";
}

struct Arranged {
    int64_t code;
    std::vector<std::string> names;
    int64_t cols, rows;
};

class ArrangeApi : public ::testing::Test {
  protected:
    // Loads the views in the shuffled order; returns the names as handed over.
    std::vector<std::string> Load(const Layout& l, const std::vector<Photo>& views,
                                  const std::vector<int64_t>& order) {
        m_rig = std::make_unique<testhost::StitchRig>(
            views, testhost::RigSetup(l.style).Prefix("/photos/view").Order(order));
        m_handle = m_rig->handle;
        EXPECT_NE(m_handle, nullptr);
        EXPECT_EQ(m_rig->loaded, 0);
        return m_rig->names.All();
    }

    Arranged Arrange(int64_t count) {
        NameTable out(std::vector<std::string>(static_cast<size_t>(count), ""));
        Arranged a{};
        a.cols = a.rows = 0;
        a.code = StitchArrange(m_handle, out.Data(), &a.cols, &a.rows, true, 4, 4);
        a.names = out.All();
        return a;
    }

    std::vector<std::string> ElementOrder() const {
        std::vector<std::string> names;
        for (int64_t i = 0; i < m_handle->grid.count; ++i) {
            names.push_back(m_handle->grid.elements[i].pyramid.sourcePath);
        }
        return names;
    }

    EngineHost& Host() { return m_rig->host; }

    std::unique_ptr<testhost::StitchRig> m_rig;
    StitchHandle m_handle = nullptr;
};

std::vector<int64_t> Shuffled(int64_t n, uint32_t seed) {
    std::vector<int64_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    // Handed over in their true order the test would prove nothing.
    if (std::is_sorted(order.begin(), order.end()))
        std::rotate(order.begin(), order.begin() + 1, order.end());
    return order;
}

// The true order a ring comes back in: the turn that starts with the photo handed over first.
std::vector<std::string> RingFrom(int64_t first, int64_t n) {
    std::vector<std::string> names;
    for (int64_t i = 0; i < n; ++i) names.push_back(ViewName((first + i) % n));
    return names;
}

const Layout kLayouts[] = {
    {"row of 5", 0, 5, 1, false}, {"column of 4", 1, 1, 4, false}, {"ring of 8", 2, 8, 1, true},
    {"3x2 grid", 3, 3, 2, false}, {"4x4 grid", 3, 4, 4, false},    {"row of 2", 0, 2, 1, false},
    {"2x2 grid", 3, 2, 2, false}, {"row of 3", 0, 3, 1, false},
};

std::string TestName(const Layout* l) {
    std::string s = l->name;
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

struct Case {
    const Layout* layout;
    int noise;
};

void PrintTo(const Layout* l, std::ostream* out) {
    *out << l->name << " (style " << l->style << ", " << l->cols << " x " << l->rows << ")";
}
void PrintTo(const Case& c, std::ostream* out) {
    PrintTo(c.layout, out);
    *out << ", noise " << c.noise;
}

class TrueOrder : public ArrangeApi, public ::testing::WithParamInterface<Case> {};

TEST_P(TrueOrder, ShuffledViewsComeBackInTheirTrueOrderAndShape) {
    const Layout& l = *GetParam().layout;
    const int64_t n = l.cols * l.rows;
    const std::vector<Photo> views = CutViews(l, 7u + static_cast<uint32_t>(n), GetParam().noise);
    const std::vector<int64_t> order = Shuffled(n, 11u + static_cast<uint32_t>(n));
    ASSERT_FALSE(std::is_sorted(order.begin(), order.end()));
    Load(l, views, order);

    const Arranged a = Arrange(n);
    ASSERT_EQ(a.code, 0) << l.name;
    std::vector<std::string> expected;
    if (l.ring) {
        expected = RingFrom(order[0], n);
    } else {
        for (int64_t i = 0; i < n; ++i) expected.push_back(ViewName(i));
    }
    EXPECT_EQ(a.names, expected) << l.name;
    EXPECT_EQ(ElementOrder(), expected) << l.name;
    if (l.style == 3) {
        EXPECT_EQ(a.cols, l.cols) << l.name;
        EXPECT_EQ(a.rows, l.rows) << l.name;
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Layout& l : kLayouts) {
        cases.push_back({&l, 0});
        cases.push_back({&l, 4});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TrueOrder, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return TestName(p.param.layout) +
                                    (p.param.noise ? "_noisy" : "_clean");
                         });

// Cancelling at any report of the arrangement answers -1 and leaves every photo and the
// layout as handed over; the reports of one run never fall.
class CancelEverywhere : public ArrangeApi, public ::testing::WithParamInterface<const Layout*> {};

TEST_P(CancelEverywhere, EveryReportCancelsWithoutMovingAPhoto) {
    const Layout& l = *GetParam();
    const int64_t n = l.cols * l.rows;
    const std::vector<Photo> views = CutViews(l, 3u, 0);
    const std::vector<std::string> handed = Load(l, views, Shuffled(n, 5u));
    const int64_t cols = m_handle->grid.cols;
    const int64_t rows = m_handle->grid.rows;

    Host().ClearReports();
    ASSERT_EQ(Arrange(n).code, 0);
    const std::vector<int64_t> reports = Host().Reports();
    ASSERT_GT(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    const std::vector<std::string> arranged = ElementOrder();
    ASSERT_NE(arranged, handed);

    // Start again from the order handed over, then cancel at each report in turn.
    NameTable back(handed);
    ASSERT_EQ(StitchReorder(m_handle, back.Data()), 0);
    m_handle->grid.cols = cols;
    m_handle->grid.rows = rows;
    for (size_t k = 1; k <= reports.size(); ++k) {
        // The grid's pair matching runs the same loop as the row's: its reports are covered
        // there, so the grid cancels at its first report and from the end of matching on.
        if (l.style == 3 && k > 1 && reports[k - 1] < 80) continue;
        Host().ClearReports();
        Host().CancelAtReport(static_cast<int64_t>(k));
        EXPECT_EQ(Arrange(n).code, -1) << "report " << k;
        EXPECT_EQ(Host().Reports().size(), k + 1) << "report " << k;
        EXPECT_EQ(Host().Reports().back(), 100) << "report " << k;
        EXPECT_EQ(ElementOrder(), handed) << "report " << k;
        EXPECT_EQ(m_handle->grid.cols, cols) << "report " << k;
        EXPECT_EQ(m_handle->grid.rows, rows) << "report " << k;
    }
    Host().NeverCancel();
    EXPECT_EQ(Arrange(n).code, 0);
    EXPECT_EQ(ElementOrder(), arranged);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CancelEverywhere, ::testing::Values(&kLayouts[7], &kLayouts[6]),
                         [](const ::testing::TestParamInfo<const Layout*>& p) {
                             return TestName(p.param);
                         });

TEST_F(ArrangeApi, UnobtainableLevelAnswersMinusThreeAndMovesNothing) {
    const Layout& l = kLayouts[0];
    const std::vector<std::string> handed = Load(l, CutViews(l, 9u, 0), Shuffled(5, 2u));
    m_handle->coarsestLevel += 1;  // a level no photo has
    Host().ClearReports();
    EXPECT_EQ(Arrange(5).code, -3);
    EXPECT_EQ(Host().Reports().back(), 100);
    EXPECT_EQ(ElementOrder(), handed);
    for (int64_t i = 0; i < 5; ++i) EXPECT_TRUE(m_handle->grid.elements[i].candidates.empty());
}

TEST_F(ArrangeApi, GridLeftWithAnOddCountKeepsEveryPhotoInsideItsShape) {
    // Eight photos of a grid, one removed: no shape of at most 4 x 4 holds seven.
    const Layout l{"4x2 grid", 3, 4, 2, false};
    const std::vector<std::string> handed = Load(l, CutViews(l, 4u, 0), Shuffled(8, 3u));
    const int64_t drop[] = {5};
    ASSERT_EQ(StitchRemoveImages(m_handle, 1, drop), 0);
    const Arranged a = Arrange(7);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.cols * a.rows, 7);
    std::vector<std::string> kept = handed;
    kept.erase(kept.begin() + 5);
    EXPECT_EQ(a.names, kept);
}

TEST_F(ArrangeApi, ReportsOfARowOfThree) {
    const Layout& l = kLayouts[7];
    // Handed over as 2, 0, 1: the true order 0, 1, 2 takes two exchanges.
    Load(l, CutViews(l, 6u, 0), {2, 0, 1});
    Host().ClearReports();
    ASSERT_EQ(Arrange(3).code, 0);
    // Matching 0..80 (every cell, then every pair inside the cell's slice); the last photo
    // finds a weak match too, so each cell is tried as the end (80, 83, 86) and the chain
    // ends at 90; the reordering 90..100 reports once per pass.
    const std::vector<int64_t> expected = {0,  0,  0,  8,  17, 26, 26, 35, 44, 53, 53,
                                           62, 71, 80, 80, 83, 86, 90, 90, 93, 96, 100};
    EXPECT_EQ(Host().Reports(), expected);
}

// The style detection's three automatic passes over one loaded set: each records its order
// and cost within its part of the progress run and moves nothing; the lists of the first pass
// serve the later ones, and the column pass frees them.
TEST_F(ArrangeApi, AutomaticPassesRecordWithoutMovingAndShareTheirLists) {
    const Layout l{"row of 6", 0, 6, 1, false};
    const std::vector<std::string> handed = Load(l, CutViews(l, 8u, 0), Shuffled(6, 4u));
    ElementGrid& g = m_handle->grid;
    ProgressRun run;
    struct Pass {
        int32_t style;
        int64_t cols, rows, from, to;
    };
    const Pass passes[] = {
        {kStyleGrid, 6, 1, 0, 80}, {kStyleRow, 6, 1, 80, 90}, {kStyleColumn, 1, 6, 90, 100}};
    CStitchOrder grid(m_handle, 0), row(m_handle, 0), column(m_handle, 0);
    CStitchOrder* orders[] = {&grid, &row, &column};
    std::vector<std::string> rowOrder;
    for (int p = 0; p < 3; ++p) {
        g.style = passes[p].style;
        g.cols = passes[p].cols;
        g.rows = passes[p].rows;
        Host().ClearReports();
        ASSERT_EQ(orders[p]->Run(6, 6, 1, run.Root()), 0) << p;
        EXPECT_EQ(ElementOrder(), handed) << p;
        for (int64_t r : Host().Reports()) {
            EXPECT_GE(r, passes[p].from) << p;
            EXPECT_LE(r, passes[p].to) << p;
        }
        const bool freed = p == 2;
        EXPECT_EQ(g.elements[0].candidates.empty(), freed) << p;
        if (p == 1) {
            EXPECT_LT(row.m_dMeanCost, 2050.0);
            ASSERT_EQ(row.m_pBestPath.size(), 6u);
            std::vector<std::string> byTarget(6);
            for (int64_t i = 0; i < 6; ++i) {
                byTarget[static_cast<size_t>(g.elements[i].targetCol)] =
                    handed[static_cast<size_t>(i)];
            }
            rowOrder = byTarget;
        }
    }
    std::vector<std::string> expected;
    for (int64_t i = 0; i < 6; ++i) expected.push_back(ViewName(i));
    EXPECT_EQ(rowOrder, expected);
    // The detection then reorders with the winning pass, in the winner's shape.
    g.style = kStyleRow;
    g.cols = 6;
    g.rows = 1;
    for (int64_t i = 0; i < 6; ++i) {
        const std::string& name = handed[static_cast<size_t>(i)];
        const int64_t at = std::find(expected.begin(), expected.end(), name) - expected.begin();
        g.elements[i].targetCol = at;
        g.elements[i].targetRow = 0;
    }
    EXPECT_EQ(row.ApplyOrder(), 0);
    EXPECT_EQ(ElementOrder(), expected);
}

}  // namespace

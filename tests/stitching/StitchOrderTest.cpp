// The arrangement's candidate selection, path search and reordering on hand-made records:
// candidate lists are filled from a table of link scores as the pair matching leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "EngineState.h"
#include "StitchOrder.h"

using namespace stitch;

using testhost::EngineHost;

namespace {

constexpr double kBad = 3000.0;  // never a valid candidate

// Score of the link from photo i to photo j (indices in the handed-over order).
using ScoreFn = std::function<double(int64_t i, int64_t j)>;

// Each test builds photos with Make, gives them link scores with Fill, constructs a CStitchOrder
// on m_opts and calls Order. ByTarget then shows the cells the step planned, and Records shows
// where the records really sit, which ApplyOrder changes.
class HandMade : public ::testing::Test {
  protected:
    void SetUp() override { Engine().callbacks = m_host.Table(); }
    // The state behind Engine() outlives a single test, so the table taken from m_host is replaced
    // by an empty one before the fixture and its host are destroyed.
    void TearDown() override { Engine().callbacks = StitchCallbacks{}; }

    // Rebuilds the grid with fresh records named p0, p1 and so on, so a test can call it again for
    // each case. Names follow the photos when records move, which is how the tests recognise them.
    // Pointers into the former array are dead afterwards.
    void Make(int32_t style, int64_t cols, int64_t rows) {
        ElementGrid& g = m_opts.grid;
        delete[] g.elements;
        g.style = style;
        g.cols = cols;
        g.rows = rows;
        g.count = cols * rows;
        g.elements = new CStitchElement[static_cast<size_t>(g.count)];
        m_opts.elementCapacity = g.count;
        for (int64_t i = 0; i < g.count; ++i) {
            std::snprintf(g.elements[i].pyramid.sourcePath, kStitchNameSize, "p%lld",
                          static_cast<long long>(i));
        }
    }

    // Every photo's list holds every other photo in row-major order, as the matching leaves it.
    void Fill(const ScoreFn& right, const ScoreFn& down = nullptr) {
        // Needs the grid from Make, and can be called again on the same records because it resets
        // lists and counts. Every list has count - 1 slots, exactly enough once the photo itself
        // is skipped.
        ElementGrid& g = m_opts.grid;
        for (int64_t i = 0; i < g.count; ++i) {
            CStitchElement& e = g.elements[i];
            e.candidates.assign(static_cast<size_t>(g.count - 1), MATCH_DATA{-1, -1, 0, 0, 0});
            e.candidatesDown = e.candidates;
            e.candidateCount = e.candidateDownCount = 0;
            for (int64_t j = 0; j < g.count; ++j) {
                if (j == i) continue;
                // The offset encodes the link's two ends, so a test can tell which link ended up
                // in a path: from photo 1 to photo 3 dx is 10 * 1 + 3 = 13. The code is
                // unambiguous while photo indices stay below 10.
                const MATCH_DATA link{j % g.cols, j / g.cols, 10 * i + j, -j, right(i, j)};
                e.candidates[static_cast<size_t>(e.candidateCount++)] = link;
                // Without a down function the lower list keeps its placeholder entries but a count
                // of 0, which is what rows and rings use.
                if (down) {
                    MATCH_DATA below = link;
                    below.score = down(i, j);
                    e.candidatesDown[static_cast<size_t>(e.candidateDownCount++)] = below;
                }
            }
        }
    }

    // Selection and ordering step as the run makes them; the code of the ordering step.
    int64_t Order(CStitchOrder& order, int64_t maxCols = 4, int64_t maxRows = 4) {
        // The limits have to be on the object before OrderGrid looks for a shape. Selection comes
        // first in both branches because the later steps work on the lists it has trimmed; only
        // the chain styles then invert them, and an error from that ends the step.
        order.m_lMaxCols = maxCols;
        order.m_lMaxRows = maxRows;
        order.SelectCandidates();
        if (m_opts.grid.style == kStyleGrid) return order.OrderGrid();
        const int64_t code = order.InvertCandidates();
        return code != 0 ? code : order.OrderSequence();
    }

    // Photo names in the order of their target cells.
    std::vector<std::string> ByTarget() const {
        // Reads the grid's width at the time of the call, since ordering a grid changes it: six
        // photos made as 6 x 1 may by now be 3 x 2, where column 2 of row 1 is cell 5.
        const ElementGrid& g = m_opts.grid;
        std::vector<std::string> names(static_cast<size_t>(g.count));
        for (int64_t i = 0; i < g.count; ++i) {
            const CStitchElement& e = g.elements[i];
            const int64_t at = e.targetRow * g.cols + e.targetCol;
            EXPECT_GE(at, 0);
            EXPECT_LT(at, g.count);
            // The bounds are tested again because a failed EXPECT does not stop the function. If
            // two photos share a cell, the later one overwrites the earlier and another cell keeps
            // an empty name, so the comparison with Names fails.
            if (at >= 0 && at < g.count) names[static_cast<size_t>(at)] = e.pyramid.sourcePath;
        }
        return names;
    }

    std::vector<std::string> Records() const {
        std::vector<std::string> names;
        for (int64_t i = 0; i < m_opts.grid.count; ++i) {
            names.push_back(m_opts.grid.elements[i].pyramid.sourcePath);
        }
        return names;
    }

    static std::vector<std::string> Names(const std::vector<int>& order) {
        std::vector<std::string> names;
        for (int i : order) names.push_back("p" + std::to_string(i));
        return names;
    }

    EngineHost m_host;
    CStitchOptions m_opts;
};

// A chain through the photos in the given order: each links to the next with the given score.
ScoreFn Chain(const std::vector<int>& order, double linkScore, double otherScore = kBad) {
    // The order is captured by value because the function outlives the caller's temporary vector.
    // Only adjacent pairs count as links, so a closed ring has to repeat its first photo at the
    // end. Writing k + 1 < size, not k < size - 1, keeps an empty order from wrapping around.
    return [order, linkScore, otherScore](int64_t i, int64_t j) {
        for (size_t k = 0; k + 1 < order.size(); ++k) {
            if (order[k] == i && order[k + 1] == j) return linkScore;
        }
        return otherScore;
    };
}

TEST_F(HandMade, KeepsAtMostFourCandidatesAndThreeAboveTwentyPhotos) {
    for (const auto& [count, kept] : {std::pair<int64_t, int64_t>{20, 4}, {21, 3}}) {
        Make(kStyleRow, count, 1);
        // 13 and 50 share no factor, so within one photo's list no score occurs twice: from photo
        // 0, photo 1 scores 113 and photo 4 scores 102. The sorted order is therefore unique.
        Fill([](int64_t i, int64_t j) {
            return 100.0 + static_cast<double>((i * 7 + j * 13) % 50);
        });
        CStitchOrder order(&m_opts, 0);
        order.SelectCandidates();
        for (int64_t i = 0; i < count; ++i) {
            const CStitchElement& e = m_opts.grid.elements[i];
            ASSERT_EQ(e.candidateCount, kept) << count;
            for (int64_t k = 0; k + 1 < kept; ++k)
                EXPECT_LE(e.candidates[k].score, e.candidates[k + 1].score);
            double lowest = e.candidates[0].score;
            // Runs over the whole vector and not just the kept entries, so a cheaper link left
            // behind the count would be noticed.
            for (const MATCH_DATA& m : e.candidates) lowest = std::min(lowest, m.score);
            EXPECT_EQ(e.candidates[0].score, lowest);
        }
    }
}

TEST_F(HandMade, EndCellRule) {
    // Photo 2 has no valid candidate: it ends the chain and keeps none.
    Make(kStyleRow, 4, 1);
    Fill([](int64_t i, int64_t) { return i == 2 ? 1700.0 : 200.0; });
    {
        CStitchOrder order(&m_opts, 0);
        order.SelectCandidates();
        EXPECT_EQ(order.m_ptEnd.x, 2);
        EXPECT_EQ(order.m_ptEnd.y, 0);
        EXPECT_EQ(m_opts.grid.elements[2].candidateCount, 0);
        EXPECT_EQ(m_opts.grid.elements[0].candidateCount, 3);
    }
    // A second photo without one clears the end; both keep their candidates regardless.
    Fill([](int64_t i, int64_t) { return i == 1 || i == 3 ? 1700.0 : 200.0; });
    CStitchOrder order(&m_opts, 0);
    order.SelectCandidates();
    // (-1, -1) stands for no end cell.
    EXPECT_EQ(order.m_ptEnd.x, -1);
    EXPECT_EQ(order.m_ptEnd.y, -1);
    EXPECT_EQ(m_opts.grid.elements[1].candidateCount, 3);
    EXPECT_EQ(m_opts.grid.elements[3].candidateCount, 3);
}

TEST_F(HandMade, TwoPhotosOneChoosingTheOther) {
    Make(kStyleRow, 2, 1);
    // Only 1 -> 0 is valid. Photo 0 has no candidate left and becomes the end, photo 1 is chosen
    // by nobody and becomes the start, and the mean is that of the single link, 100.
    Fill([](int64_t i, int64_t) { return i == 1 ? 100.0 : 2000.0; });
    CStitchOrder order(&m_opts, 0);
    ASSERT_EQ(Order(order), 0);
    EXPECT_EQ(order.m_ptStart.x, 1);
    EXPECT_EQ(order.m_ptEnd.x, 0);
    EXPECT_EQ(ByTarget(), Names({1, 0}));
    EXPECT_DOUBLE_EQ(order.m_dMeanCost, 100.0);
}

TEST_F(HandMade, BothDirectionsValidCheaperWinsFirstTriedOnTie) {
    struct Case {
        double forward, backward;  // scores 0 -> 1 and 1 -> 0
        std::vector<int> expected;
    };
    // With 300 forward and 200 backward, photo 1 goes first. At 150 each, the chain starting at
    // photo 0 must stay, so a later chain replaces the best one only if it is strictly cheaper.
    for (const Case& c : {Case{100, 200, {0, 1}}, Case{300, 200, {1, 0}}, Case{150, 150, {0, 1}}}) {
        Make(kStyleRow, 2, 1);
        Fill([&c](int64_t i, int64_t) { return i == 0 ? c.forward : c.backward; });
        CStitchOrder order(&m_opts, 0);
        ASSERT_EQ(Order(order), 0);
        EXPECT_EQ(ByTarget(), Names(c.expected)) << c.forward << " " << c.backward;
    }
}

TEST_F(HandMade, TwoPhotosNobodyChoseKeepTheirPlaces) {
    Make(kStyleRow, 3, 1);
    // Only links into photo 2 are valid, so neither photo 0 nor photo 1 has a predecessor and a
    // chain cannot have two starts. The step reports an error but still leaves usable targets,
    // each photo's own cell, which ApplyOrder accepts.
    Fill([](int64_t, int64_t j) { return j == 2 ? 100.0 : kBad; });
    CStitchOrder order(&m_opts, 0);
    EXPECT_EQ(Order(order), kStitchInternal);
    EXPECT_EQ(ByTarget(), Names({0, 1, 2}));
    EXPECT_EQ(order.ApplyOrder(), 0);
    EXPECT_EQ(Records(), Names({0, 1, 2}));
}

TEST_F(HandMade, RowCostLeavesOutTheClosingLinkItsPathKeeps) {
    Make(kStyleRow, 4, 1);
    // 1 -> 3 -> 0 -> 2, and the last photo's link back to the first scored 1700.
    const ScoreFn chain = Chain({1, 3, 0, 2}, 0.0);
    Fill([&chain](int64_t i, int64_t j) {
        if (i == 2 && j == 1) return 1700.0;
        // The chain's score of 0 is just a marker for its links. The real score depends on the
        // photo the link leaves: 110 from photo 1, 130 from photo 3 and 100 from photo 0.
        return chain(i, j) == 0.0 ? 100.0 + static_cast<double>(10 * i) : kBad;
    });
    CStitchOrder order(&m_opts, 0);
    ASSERT_EQ(Order(order), 0);
    EXPECT_EQ(ByTarget(), Names({1, 3, 0, 2}));
    // Three links join four photos in a row, so the sum of 340 is divided by 3; the 1700 stored in
    // the last path entry stays out of it.
    EXPECT_DOUBLE_EQ(order.m_dMeanCost, (110.0 + 130.0 + 100.0) / 3.0);
    ASSERT_EQ(order.m_pBestPath.size(), 4u);
    const ORDER_PARAM& last = order.m_pBestPath[3];
    EXPECT_EQ(last.col, 2);
    EXPECT_EQ(last.scoreNext, 1700.0);
    EXPECT_EQ(last.dxNext, 10 * 2 + 1);
    EXPECT_EQ(order.m_pBestPath[0].dxNext, 10 * 1 + 3);  // link 1 -> 3
}

TEST_F(HandMade, RingCostCountsTheClosingLinkAndDividesByTheCount) {
    Make(kStyleRing, 4, 1);
    // 0 -> 2 -> 1 -> 3 -> 0 all valid, so no photo starts or ends the chain.
    const ScoreFn chain = Chain({0, 2, 1, 3, 0}, 0.0);
    Fill([&chain](int64_t i, int64_t j) {
        return chain(i, j) == 0.0 ? 100.0 * static_cast<double>(i + 1) : kBad;
    });
    CStitchOrder order(&m_opts, 0);
    ASSERT_EQ(Order(order), 0);
    EXPECT_EQ(ByTarget(), Names({0, 2, 1, 3}));
    // The sum is 1000 over four links, so 250. Every rotation of the closed ring costs the same;
    // the expected order is the one that begins with photo 0.
    EXPECT_DOUBLE_EQ(order.m_dMeanCost, (100.0 + 300.0 + 200.0 + 400.0) / 4.0);
    EXPECT_EQ(order.ApplyOrder(), 0);
    EXPECT_EQ(Records(), Names({0, 2, 1, 3}));
}

// Scores of a true grid: neighbours to the right and below (row + 1) link cheaply.
void TrueGrid(int64_t cols, const std::vector<int>& at, double good, double other, ScoreFn* right,
              ScoreFn* down) {
    // at[i] is the true cell of photo i. The helper holds its own copy, and both score functions
    // copy the helper, so they stay valid after this function returns.
    auto cell = [at](int64_t i) { return at[static_cast<size_t>(i)]; };
    *right = [=](int64_t i, int64_t j) {
        // The column test stops a link from wrapping to the next row: in a grid 3 wide, cells 2
        // and 3 are consecutive but not neighbours.
        return cell(j) == cell(i) + 1 && cell(i) % cols != cols - 1 ? good : other;
    };
    *down = [=](int64_t i, int64_t j) { return cell(j) == cell(i) + cols ? good : other; };
}

TEST_F(HandMade, GridFindsItsShapeAndOrder) {
    struct Case {
        int64_t cols, rows;
        std::vector<int> at;  // true cell of each photo
    };
    const Case cases[] = {
        {3, 2, {4, 0, 5, 2, 1, 3}},
        {2, 3, {5, 3, 1, 0, 4, 2}},
        {4, 4, {9, 14, 2, 7, 0, 11, 5, 12, 3, 8, 15, 1, 10, 6, 13, 4}},
    };
    for (const Case& c : cases) {
        const int64_t n = c.cols * c.rows;
        // The photos start as one flat row, so the shape checked below can only come from the
        // ordering step.
        Make(kStyleGrid, n, 1);
        ScoreFn right, down;
        TrueGrid(c.cols, c.at, 100.0, 1900.0, &right, &down);
        Fill(right, down);
        CStitchOrder order(&m_opts, 0);
        ASSERT_EQ(Order(order), 0);
        EXPECT_EQ(m_opts.grid.cols, c.cols);
        EXPECT_EQ(m_opts.grid.rows, c.rows);
        std::vector<int> expected(static_cast<size_t>(n));
        // Inverts the photo-to-cell table into cell-to-photo: {4, 0, 5, 2, 1, 3} becomes {1, 4, 3,
        // 5, 0, 2}.
        for (int64_t i = 0; i < n; ++i)
            expected[static_cast<size_t>(c.at[i])] = static_cast<int>(i);
        EXPECT_EQ(ByTarget(), Names(expected)) << c.cols << "x" << c.rows;
        EXPECT_DOUBLE_EQ(order.m_dMeanCost, 100.0);
        EXPECT_EQ(order.m_lBestCols * order.m_lBestRows, n);
        ASSERT_EQ(order.ApplyOrder(), 0);
        EXPECT_EQ(Records(), Names(expected));
    }
}

TEST_F(HandMade, GridOfEqualLinksKeepsTheFirstShapeTried) {
    Make(kStyleGrid, 6, 1);
    // Both 2 x 3 and 3 x 2 fit the limits and average 500, so only the order of trial decides
    // between them.
    Fill([](int64_t, int64_t) { return 500.0; }, [](int64_t, int64_t) { return 500.0; });
    CStitchOrder order(&m_opts, 0);
    ASSERT_EQ(Order(order), 0);
    EXPECT_EQ(m_opts.grid.cols, 2);
    EXPECT_EQ(m_opts.grid.rows, 3);
    EXPECT_DOUBLE_EQ(order.m_dMeanCost, 500.0);
}

TEST_F(HandMade, GridWithoutFittingShapeOrPathKeepsEveryPhotoInsideTheGrid) {
    struct Case {
        int64_t count, cols, rows;
    };
    // 10 fits no shape of at most 4 x 4; 15 neither, and 7 is prime: no cell may lie outside.
    for (const Case& c : {Case{10, 2, 5}, Case{15, 3, 5}, Case{7, 7, 1}}) {
        Make(kStyleGrid, c.count, 1);
        Fill([](int64_t, int64_t) { return 100.0; }, [](int64_t, int64_t) { return 100.0; });
        CStitchOrder order(&m_opts, 0);
        // The shape set for the fallback may exceed the limits, as 2 x 5 does with at most 4 rows.
        // The error code tells that no arrangement was found, while the targets still form a valid
        // identity order.
        EXPECT_EQ(Order(order), kStitchInternal) << c.count;
        EXPECT_EQ(m_opts.grid.cols, c.cols) << c.count;
        EXPECT_EQ(m_opts.grid.rows, c.rows) << c.count;
        std::vector<int> same;
        for (int i = 0; i < c.count; ++i) same.push_back(i);
        EXPECT_EQ(ByTarget(), Names(same));
        EXPECT_EQ(order.ApplyOrder(), 0);
        EXPECT_EQ(Records(), Names(same));
    }
}

TEST(GridShape, NeverLeavesACellOutside) {
    struct Case {
        int64_t count, maxCols, maxRows, cols, rows;
    };
    // The limits do not bind the result: 9 photos under 2 x 2 still give 3 x 3, and 8 under 1 x 8
    // give 2 x 4 although a single column would fit. A prime count becomes one row.
    const Case cases[] = {
        {16, 4, 4, 4, 4}, {6, 4, 4, 2, 3}, {12, 4, 4, 3, 4}, {10, 4, 4, 2, 5}, {15, 4, 4, 3, 5},
        {7, 4, 4, 7, 1},  {9, 2, 2, 3, 3}, {2, 4, 4, 2, 1},  {3, 4, 4, 3, 1},  {8, 1, 8, 2, 4},
    };
    for (const Case& c : cases) {
        // Zeros are no valid shape, so a call that wrote nothing would fail the checks below.
        int64_t cols = 0, rows = 0;
        ChooseGridShape(c.count, c.maxCols, c.maxRows, &cols, &rows);
        EXPECT_EQ(cols, c.cols) << c.count;
        EXPECT_EQ(rows, c.rows) << c.count;
        EXPECT_EQ(cols * rows, c.count);
    }
}

TEST_F(HandMade, GridPathCostCountsTheLinksAmongPlacedCells) {
    Make(kStyleGrid, 6, 1);
    CStitchOrder order(&m_opts, 0);
    // PathCost takes the row width from this field, which is set by hand here because no shape
    // search runs.
    order.m_lTryCols = 3;
    std::vector<ORDER_PARAM> path(6);
    for (int i = 0; i < 6; ++i) {
        // Each score is a different power of two, so a sum reveals exactly which links were
        // counted: five cells give 1 + 2 + 8 + 256 + 512 = 779. The link from cell 2 would add 4,
        // but that cell ends its row.
        path[i].scoreNext = static_cast<double>(1 << i);
        path[i].scoreBelow = static_cast<double>(1 << (i + 8));
    }
    // Five cells of a 3-wide grid: right links 0-1, 1-2, 3-4; lower links 0-3, 1-4.
    EXPECT_EQ(order.PathCost(path.data(), 5, false), 1 + 2 + 8 + 256 + 512);
    EXPECT_EQ(order.PathCost(path.data(), 3, false), 1 + 2);
    EXPECT_EQ(order.PathCost(path.data(), 4, false), 1 + 2 + 256);
}

TEST_F(HandMade, ApplyOrderRefusesTargetsThatAreNotAPermutation) {
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> targets;
        int64_t code;
    };
    const Case cases[] = {
        {{{1, 0}, {1, 0}, {2, 0}}, kStitchInternal},    // two photos for one cell
        {{{1, 0}, {3, 0}, {0, 0}}, kStitchInternal},    // a cell outside the grid
        {{{-1, -1}, {0, 0}, {2, 0}}, kStitchInternal},  // no target
        {{{2, 0}, {0, 0}, {1, 0}}, kStitchOk},          // a cycle
    };
    for (const Case& c : cases) {
        Make(kStyleRow, 3, 1);
        for (size_t i = 0; i < 3; ++i) {
            m_opts.grid.elements[i].targetCol = c.targets[i].first;
            m_opts.grid.elements[i].targetRow = c.targets[i].second;
        }
        CStitchOrder order(&m_opts, 0);
        EXPECT_EQ(order.ApplyOrder(), c.code);
        // In the cycle, photo 0 goes to cell 2, photo 1 to cell 0 and photo 2 to cell 1, which
        // reads p1, p2, p0. A refused order must leave the records untouched.
        EXPECT_EQ(Records(), c.code == kStitchOk ? Names({1, 2, 0}) : Names({0, 1, 2}));
    }
}

TEST_F(HandMade, CancelledReorderingPutsEveryPhotoBack) {
    auto setTargets = [this]() {
        Make(kStyleRow, 5, 1);
        // Two separate cycles, 0 -> 3 -> 1 -> 0 and 2 -> 4 -> 2, so a cancel can also fall when
        // part of the records has already moved.
        const int64_t target[] = {3, 0, 4, 1, 2};
        for (int64_t i = 0; i < 5; ++i) m_opts.grid.elements[i].targetCol = target[i];
        for (int64_t i = 0; i < 5; ++i) m_opts.grid.elements[i].targetRow = 0;
    };
    setTargets();
    m_host.ClearReports();
    {
        CStitchOrder order(&m_opts, 0);
        ASSERT_EQ(order.ApplyOrder(), 0);
    }
    const std::vector<std::string> arranged = Records();
    EXPECT_EQ(arranged, Names({1, 3, 4, 0, 2}));
    const size_t reports = m_host.Reports().size();
    EXPECT_EQ(m_host.Reports().back(), 100);
    // Cancels at each report of the uninterrupted run in turn, including the final one at 100,
    // where the order must still be undone. The photos are rebuilt every time so that each pass
    // starts from the original order.
    for (size_t k = 1; k <= reports; ++k) {
        setTargets();
        m_host.CancelAtReport(static_cast<int64_t>(k));
        CStitchOrder order(&m_opts, 0);
        EXPECT_EQ(order.ApplyOrder(), kStitchCancelled) << k;
        EXPECT_EQ(Records(), Names({0, 1, 2, 3, 4})) << k;
    }
    m_host.NeverCancel();
}

// Sixteen photos whose links are all equally poor: every photo has four candidates (and, but
// for photo 0 when it starts the chain, four predecessors), so no bound prunes and the number
// of chains explodes.
ScoreFn PoorMatches(int64_t count, bool zeroStarts) {
    return [count, zeroStarts](int64_t i, int64_t j) {
        // Adding count keeps the remainder from going negative when j lies before i: from photo 14
        // to photo 2 of 16 the step is (2 - 14 + 16) % 16 = 4, still a link.
        const int64_t step = (j - i + count) % count;
        // With no link leading into photo 0, nobody can choose it, which makes it the start of the
        // chain.
        if (zeroStarts && j == 0) return kBad;
        return step >= 1 && step <= 4 ? 1200.0 : kBad;
    };
}

TEST_F(HandMade, LongSearchIsBoundedAndReportsFromInside) {
    Make(kStyleRow, 16, 1);
    Fill(PoorMatches(16, true));
    m_host.ClearReports();
    CStitchOrder order(&m_opts, 0);
    ASSERT_EQ(Order(order), 0);
    EXPECT_EQ(order.m_ptStart.x, 0);
    // Every valid link scores 1200, so any complete chain has this mean, even one found before the
    // budget ran out.
    EXPECT_DOUBLE_EQ(order.m_dMeanCost, 1200.0);
    // One search from the start: its reports while it runs, then the end of the step.
    const size_t inside = CStitchOrder::kSearchBudget / CStitchOrder::kSearchPollInterval;
    EXPECT_EQ(m_host.Reports().size(), inside + 1);
    EXPECT_EQ(m_host.Reports().front(), 80);
    EXPECT_EQ(m_host.Reports().back(), 90);
    std::vector<std::string> targets = ByTarget();
    EXPECT_EQ(targets.front(), "p0");
    // The first name has to be read before sorting. Sorting then brings equal names together,
    // because unique removes only adjacent duplicates; if it removes none, each photo has a cell
    // of its own.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end());
}

TEST_F(HandMade, LongSearchIsCancelledFromInside) {
    // Without a start every photo is tried as the end; report 1 comes before the first search
    // and report 2 from inside it.
    Make(kStyleRow, 16, 1);
    Fill(PoorMatches(16, false));
    m_host.ClearReports();
    m_host.CancelAtReport(2);
    CStitchOrder order(&m_opts, 0);
    EXPECT_EQ(Order(order), kStitchCancelled);
    ASSERT_EQ(m_host.Reports().size(), 2u);
    // Both reports carry the same progress value because no trial has finished between them.
    EXPECT_EQ(m_host.Reports()[0], m_host.Reports()[1]);
    m_host.NeverCancel();
}

TEST_F(HandMade, InconsistentHandleIsRefused) {
    Make(kStyleRow, 3, 1);
    ProgressRun run;
    m_opts.grid.count = 4;
    EXPECT_EQ(RunArrangement(&m_opts, 4, 4, run.Root()), kStitchInvalid);
    // Records walks count elements and the array holds three, so the true count has to be back
    // before it is called. The grid stays inconsistent through cols instead: 1 x 1 does not make
    // 3.
    m_opts.grid.count = 3;
    m_opts.grid.cols = 1;
    EXPECT_EQ(RunArrangement(&m_opts, 4, 4, run.Root()), kStitchInvalid);
    EXPECT_EQ(RunArrangement(nullptr, 4, 4, run.Root()), kStitchInvalid);
    EXPECT_EQ(Records(), Names({0, 1, 2}));
}

}  // namespace

/*
 * Tries the photos as a row, a column and, unless their number is prime, a grid, with one ordering
 * pass per style, and prefers the lowest mean link cost. When the runner-up comes close, keypoints
 * are detected in the overlaps that a path predicts, and a confirmed link decides between the two;
 * a winning row may then become a ring. The passes share the handle and overwrite its style, shape
 * and target cells, so DetectStitchStyle saves what a later pass would destroy and puts back the
 * winner's shape and targets before ApplyOrder moves the elements.
 */
#include "StyleDetection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Image.h"
#include "ImagePyramid.h"
#include "Rect.h"
#include "Sift.h"
#include "SiftMatch.h"

namespace stitch {

namespace {

// Equals the initial m_dMeanCost of CStitchOrder, so a pass that never sets a cost compares equal
// to it exactly.
constexpr double kNoArrangement = 2050.0;
// Relative gap between the two cheapest styles: costs of 1000 and 1200 differ by 0.2 and call for
// a keypoint test, 1000 and 1250 do not.
constexpr double kCloseRatio = 0.21;
constexpr int64_t kLargestPixelCount = 268435455;
constexpr int64_t kDetectionSide = 255;
constexpr int64_t kRingMinimum = 9;
constexpr int64_t kRingFullLevel = 21;  // from this many photos the ring is tested one level up

// Sizes of the largest photo at the coarsest level.
struct ReferenceSize {
    // The links in a path are offsets at the coarsest level, so the thresholds they are held
    // against have to be taken from sizes at that level too.
    int64_t w, h;
    explicit ReferenceSize(const CStitchOptions* opts)
        : w(Engine().largestWidth >> opts->coarsestLevel),
          h(Engine().largestHeight >> opts->coarsestLevel) {}
};

// Destroys a detector when it leaves scope.
struct DetectorHolder {
    // Starts null because DetectRegionKeypoints can fail before it creates a detector; the holder
    // then frees whatever exists on each return of ConfirmLink.
    SIFTObject* object = nullptr;
    ~DetectorHolder() { SiftDestroy(&object); }
};

// The offset is multiplied, never divided, so fromLevel must be the coarser level or the same one.
// Callers pass the coarsest level, and the detection level is clamped not to exceed it.
int64_t ScaleOffset(int64_t v, int64_t fromLevel, int64_t toLevel) {
    return v * LevelScale(static_cast<int>(fromLevel - toLevel));
}

void SetShape(CStitchOptions* opts, int32_t style, int64_t cols, int64_t rows) {
    opts->grid.style = style;
    opts->grid.cols = cols;
    opts->grid.rows = rows;
}

// Runs one automatic pass in the given style and shape.
int64_t RunPass(CStitchOptions* opts, CStitchOrder* pass, int32_t style, int64_t cols, int64_t rows,
                int64_t maxCols, int64_t maxRows, const CProgress& progress) {
    // The shape goes into the handle before Run, because the pass computes its cell indices from
    // grid.cols. Run may settle on another grid shape, which the caller reads back from the
    // handle.
    opts->grid.style = style;
    opts->grid.cols = cols;
    opts->grid.rows = rows;
    const int64_t code = pass->Run(maxCols, maxRows, 1, progress);
    if (code != kStitchOk) progress.ReportAbsolute(100);
    return code;
}

}  // namespace

// With costs of 1000 for the row, 1150 for the column and 1100 for the grid, the row is best and
// the grid the runner-up; the gap of 0.1 is below kCloseRatio, so kRowOrGrid is returned with the
// row as style. At 1300 for both others the gap is 0.3 and the test becomes kNone.
StyleChoice ChooseStyle(double costR, double costC, double costG) {
    // The runner-up is the first of the other two unless the second is strictly cheaper.
    const auto pick = [](int32_t style, double first, StyleTest firstTest, double second,
                         StyleTest secondTest, double* runner) {
        *runner = first <= second ? first : second;
        return StyleChoice{style, first <= second ? firstTest : secondTest};
    };
    double best;
    double runner;
    StyleChoice choice;
    if (costR < costC && costR < costG) {
        best = costR;
        choice =
            pick(kStyleRow, costG, StyleTest::kRowOrGrid, costC, StyleTest::kRowOrColumn, &runner);
    } else if (costC < costR && costC < costG) {
        best = costC;
        choice = pick(kStyleColumn, costG, StyleTest::kColumnOrGrid, costR, StyleTest::kRowOrColumn,
                      &runner);
    } else {
        // The grid also wins a tie for the lowest cost.
        best = costG;
        choice = pick(kStyleGrid, costC, StyleTest::kColumnOrGrid, costR, StyleTest::kRowOrGrid,
                      &runner);
    }
    // A runner-up without an arrangement has to be excluded by itself: 2050 against 1900 would
    // count as close, yet there may be no path to test. The negated comparison also drops the test
    // when best is 0, since 0/0 is not a number and anything positive over 0 is infinite.
    if (runner == kNoArrangement || !((runner - best) / best < kCloseRatio)) {
        choice.test = StyleTest::kNone;
    }
    return choice;
}

// Halves the smallest photo until its longer side, halved once beforehand, is at most 255. A photo
// of 4000 by 3000 starts at 2000 by 1500 and reaches 250 by 187 after three halvings, so level 3
// is proposed, where the photo itself is still 500 pixels wide.
int64_t ChooseDetectionLevel(CStitchOptions* opts) {
    const ElementGrid& g = opts->grid;
    const CImagePyramid* smallest = nullptr;
    for (int64_t i = 0; i < g.count; ++i) {
        const CImagePyramid& p = g.elements[i].pyramid;
        const int64_t pixels = p.width * p.height;
        if (pixels >= kLargestPixelCount) continue;
        if (!smallest || pixels < smallest->width * smallest->height) smallest = &p;
    }
    // Stands when every photo is too large to be considered, which leaves smallest null.
    int64_t level = opts->coarsestLevel;
    if (smallest) {
        int64_t w = smallest->width / 2;
        int64_t h = smallest->height / 2;
        level = 0;
        while (std::max(w, h) > kDetectionSide) {
            w /= 2;
            h /= 2;
            ++level;
        }
    }
    // The finest level is applied last and so wins if the two limits ever contradict each other.
    level = std::min(level, opts->coarsestLevel);
    return std::max(level, opts->finestLevel);
}

// Both rectangles describe the same shared area, once in each photo's own coordinates. With two
// photos 100 pixels wide at level 0 and dx = 60, A spans [0, 99) and the moved B [60, 159), which
// gives [60, 99) in A and [0, 39) in B.
void PairOverlapRects(CStitchOptions* opts, int64_t colA, int64_t rowA, int64_t colB, int64_t rowB,
                      int64_t level, int64_t dx, int64_t dy, tagRECT* rectA, tagRECT* rectB) {
    // Emptied first, so a missing element leaves two empty rectangles, which ConfirmLink takes as
    // no overlap.
    SetRectEmpty(rectA);
    SetRectEmpty(rectB);
    const CStitchElement* ea = opts->Element(colA, rowA);
    const CStitchElement* eb = opts->Element(colB, rowB);
    if (!ea || !eb) return;
    tagRECT a, b;
    SetRect(&a, 0, 0, (ea->pyramid.width - 1) >> level, (ea->pyramid.height - 1) >> level);
    SetRect(&b, 0, 0, (eb->pyramid.width - 1) >> level, (eb->pyramid.height - 1) >> level);
    tagRECT moved = b;
    OffsetRect(&moved, dx, dy);
    IntersectRect(rectA, &a, &moved);
    moved = a;
    OffsetRect(&moved, -dx, -dy);
    IntersectRect(rectB, &b, &moved);
}

// Copies the region out of the pyramid level, releases the level and only then detects. On
// kStitchOk the caller owns the detector and must destroy it; on any other code *detector stays
// null. Once GetLevel has succeeded, every way out has to pass ReleaseLevel.
int64_t DetectRegionKeypoints(CStitchOptions* opts, int64_t col, int64_t row, int64_t level,
                              const tagRECT& rect, SIFTObject** detector) {
    *detector = nullptr;
    CStitchElement* e = opts->Element(col, row);
    if (!e) return kStitchUnobtainable;
    CImagePyramid& pyramid = e->pyramid;
    const int k = static_cast<int>(level);
    DIB* block = pyramid.GetLevel(k);
    if (!block) return kStitchUnobtainable;

    const int64_t w = RectWidth(rect);
    const int64_t h = RectHeight(rect);
    const int64_t stride = DibStride(w, 24);
    std::vector<uint8_t> buffer;
    {
        CImage image;
        if (image.Attach(block) != kImageOk) {
            pyramid.ReleaseLevel(k);
            return kStitchUnobtainable;
        }
        CImageLock lock(image);
        // The region must lie inside the level's 24-bit pixels.
        if (!lock.Ok() || image.BitCount() != 24 || rect.left < 0 || rect.top < 0 ||
            rect.right > image.Width() || rect.bottom > image.Height()) {
            image.Detach();
            pyramid.ReleaseLevel(k);
            return kStitchUnobtainable;
        }
        try {
            // Rows are padded to the stride, and the copy below fills just 3 * w bytes of each, so
            // the padding keeps the value 255.
            buffer.assign(static_cast<size_t>(stride * h), 255);
        } catch (const std::bad_alloc&) {
            image.Detach();
            pyramid.ReleaseLevel(k);
            return kStitchNoMemory;
        }
        for (int64_t j = 0; j < h; ++j) {
            std::memcpy(buffer.data() + j * stride, image.Row(rect.top + j) + rect.left * 3,
                        static_cast<size_t>(3 * w));
        }
        image.Detach();
    }
    pyramid.ReleaseLevel(k);

    SiftImage picture;
    picture.width = w;
    picture.height = h;
    picture.stride = stride;
    picture.pixels = buffer.data();
    SIFTObject* object = SiftCreate(&picture);
    // Gives the pixel memory back before the detection runs; picture.pixels dangles from here on
    // and must not be read again.
    std::vector<uint8_t>().swap(buffer);
    if (!object) return kStitchNoMemory;
    const StitchCallbacks& cb = Engine().callbacks;
    const int64_t code = SiftDetect(object, 0, 0, cb.context, cb.progress);
    if (code != kStitchOk) {
        SiftDestroy(&object);
        return code;
    }
    *detector = object;
    return kStitchOk;
}

// The offset comes in pixels of the coarsest level and is scaled to the level examined. Keypoints
// are detected inside the predicted overlap of both photos, and a single matched pair is enough to
// confirm the link. On a failure code *confirmed stays false.
int64_t ConfirmLink(CStitchOptions* opts, const ORDER_PARAM& a, const ORDER_PARAM& b, int64_t dx,
                    int64_t dy, int64_t level, bool* confirmed) {
    *confirmed = false;
    const int64_t k = opts->coarsestLevel;
    tagRECT rectA, rectB;
    PairOverlapRects(opts, a.col, a.row, b.col, b.row, level, ScaleOffset(dx, k, level),
                     ScaleOffset(dy, k, level), &rectA, &rectB);
    // Photos that do not overlap at this offset have nothing to confirm.
    if (IsRectEmpty(&rectA) || IsRectEmpty(&rectB)) return kStitchOk;
    DetectorHolder detA, detB;
    int64_t code = DetectRegionKeypoints(opts, a.col, a.row, level, rectA, &detA.object);
    if (code != kStitchOk) return code;
    code = DetectRegionKeypoints(opts, b.col, b.row, level, rectB, &detB.object);
    if (code != kStitchOk) return code;
    std::vector<tagSIFTPOINT> pairs;
    *confirmed = SiftMatch(detA.object, detB.object, &pairs) > 0;
    return kStitchOk;
}

namespace {

// Walks the right links of a path row by row, or its lower links column by column, and asks
// the keypoints about every link that passes the filter; found tells whether one confirmed.
int64_t FindConfirmedLink(CStitchOptions* opts, const std::vector<ORDER_PARAM>& path, int64_t cols,
                          int64_t rows, bool lower, bool looksVertical, bool* found) {
    *found = false;
    // A pass without an arrangement has an empty path and confirms nothing; the size check keeps
    // the index of the neighbour inside the path.
    if (path.empty() || static_cast<int64_t>(path.size()) < cols * rows) return kStitchOk;
    // The column pass ran last and put its own shape into the handle, while the cells in the path
    // belong to the shape given here, through which ConfirmLink looks them up.
    opts->grid.cols = cols;
    opts->grid.rows = rows;
    const ReferenceSize ref(opts);
    const int64_t outer = lower ? cols : rows;
    const int64_t inner = lower ? rows - 1 : cols - 1;
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t i = 0; i < inner; ++i) {
            // In a grid of 3 columns and 2 rows, the lower link of column 1 leads from entry 1 to
            // entry 4, and the first right link of row 1 from entry 3 to entry 4.
            const int64_t at = lower ? i * cols + o : o * cols + i;
            const int64_t next = lower ? at + cols : at + 1;
            const ORDER_PARAM& e = path[static_cast<size_t>(at)];
            const int64_t dx = lower ? e.dxBelow : e.dxNext;
            const int64_t dy = lower ? e.dyBelow : e.dyNext;
            // Keypoint detection is costly, so links in the wrong direction are passed over. For a
            // reference of 200 by 160 and looksVertical, a link of (10, 50) is examined because 50
            // reaches a quarter of the height, while (150, 5) is not.
            const bool examined =
                looksVertical ? (dx <= dy && std::llabs(dx) >= ref.w / 10) || dy >= ref.h / 4
                              : (dx >= dy && std::llabs(dy) >= ref.h / 10) || dx >= ref.w / 4;
            if (!examined) continue;
            const int64_t code = ConfirmLink(opts, e, path[static_cast<size_t>(next)], dx, dy,
                                             opts->detectionLevel, found);
            if (code != kStitchOk || *found) return code;
        }
    }
    return kStitchOk;
}

}  // namespace

// Reads the row path as a single row and looks for right links that run downwards. A confirmed one
// speaks for a column; if none is confirmed, the row stands. An empty path also yields 0.
int64_t TestRowOrColumn(CStitchOptions* opts, const std::vector<ORDER_PARAM>& rowPath, int* isRow) {
    *isRow = 0;
    if (rowPath.empty()) return kStitchOk;
    bool found;
    const int64_t code = FindConfirmedLink(opts, rowPath, static_cast<int64_t>(rowPath.size()), 1,
                                           false, true, &found);
    *isRow = found ? 0 : 1;
    return code;
}

// Examines the lower links, which a row would not have; without a confirmed one the answer falls
// back to the row.
int64_t TestRowOrGrid(CStitchOptions* opts, const std::vector<ORDER_PARAM>& gridPath, int64_t cols,
                      int64_t rows, int* isGrid) {
    bool found;
    const int64_t code = FindConfirmedLink(opts, gridPath, cols, rows, true, true, &found);
    *isGrid = found ? 1 : 0;
    return code;
}

// The mirror case of TestRowOrGrid: the right links are examined, as a column would not have them.
int64_t TestColumnOrGrid(CStitchOptions* opts, const std::vector<ORDER_PARAM>& gridPath,
                         int64_t cols, int64_t rows, int* isGrid) {
    bool found;
    const int64_t code = FindConfirmedLink(opts, gridPath, cols, rows, false, false, &found);
    *isGrid = found ? 1 : 0;
    return code;
}

int64_t TestRing(CStitchOptions* opts, const std::vector<ORDER_PARAM>& rowPath, bool* ring) {
    *ring = false;
    const int64_t count = static_cast<int64_t>(rowPath.size());
    if (count < kRingMinimum) return kStitchOk;
    // The link stored in the last entry is taken as the offset from the last photo to the first,
    // the one that would close the ring.
    const ORDER_PARAM& last = rowPath[static_cast<size_t>(count - 1)];
    const ReferenceSize ref(opts);
    const bool wideLink =
        ref.w > 0 && static_cast<double>(last.dxNext) / static_cast<double>(ref.w) >= 0.4;
    // A short row, or a closing link of at least 40 percent of the width, is examined one level
    // finer where the finest level allows it. With 12 photos and detection level 3 that is level
    // 2; with 25 photos and a shorter link it stays 3.
    const int64_t level = count < kRingFullLevel || wideLink
                              ? std::max(opts->detectionLevel - 1, opts->finestLevel)
                              : std::max(opts->detectionLevel, opts->finestLevel);
    // A closing link that leads more down than right and is shorter than a quarter of the width
    // does not continue the row, so no keypoints are spent on it.
    if (last.dxNext < last.dyNext &&
        last.dxNext < (Engine().largestWidth >> (opts->coarsestLevel + 2))) {
        return kStitchOk;
    }
    return ConfirmLink(opts, last, rowPath[0], last.dxNext, last.dyNext, level, ring);
}

int64_t DetectStitchStyle(CStitchOptions* opts, int64_t maxCols, int64_t maxRows,
                          const CProgress& progress) {
    ElementGrid& g = opts->grid;
    const int64_t count = g.count;
    if (!g.elements || count < 2) return kStitchInvalid;
    CStitchOrder gridPass(opts, 0);
    CStitchOrder rowPass(opts, 0);
    CStitchOrder columnPass(opts, 0);
    // Target cells of the grid pass, then of the row pass, in element order.
    std::vector<int64_t> targets;
    // Reserved before the first pass, so that running out of memory here leaves the handle
    // untouched.
    try {
        targets.assign(static_cast<size_t>(4 * count), 0);
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    }
    // Half 0 holds the grid targets and half 1 the row targets, two numbers per element: with 5
    // photos, element 2 of the row pass lies at 14 and 15.
    const auto keepTargets = [&](int64_t half) {
        for (int64_t i = 0; i < count; ++i) {
            targets[static_cast<size_t>(2 * (half * count + i))] = g.elements[i].targetCol;
            targets[static_cast<size_t>(2 * (half * count + i) + 1)] = g.elements[i].targetRow;
        }
    };
    const auto restoreTargets = [&](int64_t half) {
        for (int64_t i = 0; i < count; ++i) {
            g.elements[i].targetCol = targets[static_cast<size_t>(2 * (half * count + i))];
            g.elements[i].targetRow = targets[static_cast<size_t>(2 * (half * count + i) + 1)];
        }
    };

    double costG = kNoArrangement;
    int64_t gridCols = count, gridRows = 1;
    // A prime number of photos fills no grid but a single row or column, so the grid pass is left
    // out and its cost keeps meaning no arrangement.
    if (!IsPrime(static_cast<int32_t>(count))) {
        const int64_t code =
            RunPass(opts, &gridPass, kStyleGrid, count, 1, maxCols, maxRows, progress);
        if (code != kStitchOk) return code;
        costG = gridPass.m_dMeanCost;
        if (costG != kNoArrangement) keepTargets(0);
        gridCols = g.cols;
        gridRows = g.rows;
    }
    int64_t code = RunPass(opts, &rowPass, kStyleRow, count, 1, maxCols, maxRows, progress);
    if (code != kStitchOk) return code;
    const double costR = rowPass.m_dMeanCost;
    if (costR != kNoArrangement) keepTargets(1);
    // Must stay the last pass: its targets are not saved, and the column branch below relies on
    // finding them still in the elements.
    code = RunPass(opts, &columnPass, kStyleColumn, 1, count, maxCols, maxRows, progress);
    if (code != kStitchOk) return code;
    const double costC = columnPass.m_dMeanCost;

    // Has to be set before the tests below, which read the level from the handle.
    opts->detectionLevel = ChooseDetectionLevel(opts);
    if (costR >= kNoArrangement && costC >= kNoArrangement && costG >= kNoArrangement) {
        return kStitchNoArrangement;
    }

    const StyleChoice choice = ChooseStyle(costR, costC, costG);
    int32_t style = choice.style;
    int flag = 0;
    switch (choice.test) {
        case StyleTest::kNone:
            break;
        case StyleTest::kRowOrGrid:
            code = TestRowOrGrid(opts, gridPass.m_pBestPath, gridCols, gridRows, &flag);
            style = flag ? kStyleGrid : kStyleRow;
            break;
        case StyleTest::kRowOrColumn:
            code = TestRowOrColumn(opts, rowPass.m_pBestPath, &flag);
            style = flag ? kStyleRow : kStyleColumn;
            break;
        case StyleTest::kColumnOrGrid:
            code = TestColumnOrGrid(opts, gridPass.m_pBestPath, gridCols, gridRows, &flag);
            style = flag ? kStyleGrid : kStyleColumn;
            break;
    }
    if (code != kStitchOk) return code;

    // Shape, targets and the pass whose ApplyOrder is called must come from the same style; mixing
    // them would send elements to cells of another arrangement.
    CStitchOrder* chosen = &rowPass;
    if (style == kStyleGrid) {
        SetShape(opts, kStyleGrid, gridCols, gridRows);
        restoreTargets(0);
        chosen = &gridPass;
    } else if (style == kStyleColumn) {
        SetShape(opts, kStyleColumn, 1, count);
        chosen = &columnPass;
    } else {
        SetShape(opts, kStyleRow, count, 1);
        restoreTargets(1);
        // A planar stitch has no turn to close.
        if (opts->focalMode != kFocalPlanar) {
            bool ring;
            // Relies on the row shape set just above, as the path's cells are looked up in it. The
            // style turns into a ring afterwards, while shape and targets remain those of the row.
            code = TestRing(opts, rowPass.m_pBestPath, &ring);
            if (code != kStitchOk) return code;
            if (ring) g.style = kStyleRing;
        }
    }
    code = chosen->ApplyOrder();
    if (opts->focalMode != kFocalPlanar) {
        opts->outputType = g.style == kStyleGrid ? kOutputSpherical : kOutputCylindrical;
    }
    return code;
}

}  // namespace stitch

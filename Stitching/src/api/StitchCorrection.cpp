// The correction calls that follow a stitch: three or five point pairs to show the user,
// the refinement of a point the user placed, the re-stitch with the user's pairs and the
// re-routing of one seam.
#include "StitchCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "EngineState.h"
#include "FineAlign.h"
#include "FocalEstimate.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "Mask.h"
#include "Mat3.h"
#include "PairTransform.h"
#include "Rect.h"
#include "ResultExport.h"
#include "SeamBlender.h"
#include "StitchBlend.h"
#include "StitchInternal.h"
#include "TempFile.h"

namespace stitch {

namespace {

// Users' points further out than this are no pixels of any photo the engine takes.
constexpr int64_t kMaxCoordinate = int64_t{1} << 30;
// Sides of the user's triangles may differ by this much between the two photos.
constexpr int64_t kMaxSideDifference = 300;
// Pairs this close to the photo's edge are not offered to the user.
constexpr int64_t kEdgeMargin = 32;

// The neighbour of (col, row): right, wrapping to column 0 only in a ring, or lower. False
// when either cell lies outside the grid.
bool NeighbourCell(const ElementGrid& g, int64_t col, int64_t row, bool horizontal, int64_t* nc,
                   int64_t* nr) {
    if (col < 0 || row < 0 || col >= g.cols || row >= g.rows) return false;
    *nc = horizontal ? col + 1 : col;
    *nr = horizontal ? row : row + 1;
    if (horizontal && *nc == g.cols && g.style == kStyleRing) *nc = 0;
    return *nc < g.cols && *nr < g.rows;
}

struct PairCells {
    CStitchElement* a = nullptr;
    CStitchElement* b = nullptr;
    int64_t colB = 0, rowB = 0;
};

// The photos of a neighbour pair: outsideCode when the pair is not one of the grid, -3 when
// either photo is absent.
int64_t ResolvePair(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                    int64_t outsideCode, PairCells* cells) {
    if (!NeighbourCell(opts->grid, col, row, horizontal, &cells->colB, &cells->rowB)) {
        return outsideCode;
    }
    cells->a = opts->Element(col, row);
    cells->b = opts->Element(cells->colB, cells->rowB);
    return cells->a && cells->b ? kStitchOk : kStitchUnobtainable;
}

MatchList& PairMatches(CStitchElement* e, bool horizontal) {
    return horizontal ? e->matchRight : e->matchDown;
}

// ---- Three well-spread pairs ----

// First pairs (strict comparisons) with the largest y1, largest x1, smallest y1 and smallest
// x1 among those `kept` accepts; false when it accepts none.
template <class Keep>
bool FindExtremes(const MatchList& list, int64_t n, Keep&& kept, int64_t ext[4]) {
    ext[0] = ext[1] = ext[2] = ext[3] = -1;
    for (int64_t i = 0; i < n; ++i) {
        const MatchPair& p = list.pairs[i];
        if (!kept(p)) continue;
        if (ext[0] < 0) {
            ext[0] = ext[1] = ext[2] = ext[3] = i;
            continue;
        }
        if (p.y1 > list.pairs[ext[0]].y1) ext[0] = i;
        if (p.x1 > list.pairs[ext[1]].x1) ext[1] = i;
        if (p.y1 < list.pairs[ext[2]].y1) ext[2] = i;
        if (p.x1 < list.pairs[ext[3]].x1) ext[3] = i;
    }
    return ext[0] >= 0;
}

// Indices of three distinct pairs of a list of more than three, spread over the overlap and
// not on one line when the list allows it.
void ChooseSpreadPairs(const MatchList& list, int64_t n, bool horizontal, int64_t w1, int64_t w2,
                       int64_t chosen[3]) {
    const auto awayFromEdge = [&](const MatchPair& p) {
        return horizontal ? p.y1 >= kEdgeMargin && p.y2 >= kEdgeMargin
                          : p.x1 <= w1 - kEdgeMargin && p.x2 <= w2 - kEdgeMargin;
    };
    int64_t ext[4];
    // With every pair near the edge, the edge pairs are better than none.
    if (!FindExtremes(list, n, awayFromEdge, ext)) {
        FindExtremes(
            list, n, [](const MatchPair&) { return true; }, ext);
    }
    int64_t p = horizontal ? ext[0] : ext[1];
    int64_t q = horizontal ? ext[1] : ext[0];
    int64_t r = horizontal ? ext[2] : ext[3];
    if (p == q && q == r) {
        int64_t other[2] = {-1, -1};
        for (int64_t i = 0, k = 0; i < n && k < 2; ++i) {
            if (i != q) other[k++] = i;
        }
        p = other[0];
        r = other[1];
    }
    const auto flat = [&](int64_t i, int64_t j, int64_t k) {
        const MatchPair &a = list.pairs[i], &b = list.pairs[j], &c = list.pairs[k];
        return IsFlatTriangle(static_cast<double>(a.x1), static_cast<double>(a.y1),
                              static_cast<double>(b.x1), static_cast<double>(b.y1),
                              static_cast<double>(c.x1), static_cast<double>(c.y1));
    };
    if (p != q && q != r && p != r && !flat(p, q, r)) {
        chosen[0] = p;
        chosen[1] = q;
        chosen[2] = r;
        return;
    }
    // Keep two distinct pairs and look for a third off their line; a P equal to R leaves Q
    // as the second one to keep.
    const int64_t u = p, v = p != r ? r : q;
    int64_t* slot = p != r ? &q : &r;
    int64_t found = -1, last = -1;
    for (int64_t k = 0; k < n; ++k) {
        if (k == p || k == q || k == r) continue;
        last = k;
        if (!flat(u, v, k)) {
            found = k;
            break;
        }
    }
    *slot = found >= 0 ? found : last;
    chosen[0] = p;
    chosen[1] = q;
    chosen[2] = r;
}

// The three pairs of StitchGet3PairPoint at full resolution, with the pair's photos.
int64_t SpreadPairPoints(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                         tagPOINT out[6], PairCells* cells) {
    if (const int64_t code = ResolvePair(opts, col, row, horizontal, kStitchUnobtainable, cells);
        code != kStitchOk) {
        return code;
    }
    const int64_t level = opts->finestLevel;
    const MatchList& list = PairMatches(cells->a, horizontal);
    const int64_t n = std::min(list.count, kMaxMatches);
    if (n < 3 || level < 0 || level > 30) return kStitchUnobtainable;

    int64_t chosen[3] = {0, 1, 2};
    if (n > 3) {
        ChooseSpreadPairs(list, n, horizontal, cells->a->pyramid.width >> level,
                          cells->b->pyramid.width >> level, chosen);
    }
    const int64_t scale = LevelScale(static_cast<int>(level));
    for (int i = 0; i < 3; ++i) {
        const MatchPair& p = list.pairs[chosen[i]];
        out[2 * i] = tagPOINT{p.x1 * scale, p.y1 * scale};
        out[2 * i + 1] = tagPOINT{p.x2 * scale, p.y2 * scale};
    }
    return kStitchOk;
}

// The pixel (x, y) of the neighbour, rounded, when it lies in the neighbour's w x h photo.
bool NeighbourPixel(double x, double y, int64_t w, int64_t h, tagPOINT* out) {
    // Also false for NaN.
    if (!(x > -1.0 && y > -1.0 && x < static_cast<double>(w) && y < static_cast<double>(h))) {
        return false;
    }
    const tagPOINT p{static_cast<int64_t>(std::floor(x + 0.5)),
                     static_cast<int64_t>(std::floor(y + 0.5))};
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return false;
    *out = p;
    return true;
}

// Where the pair transform shows the photo's full-resolution pixel a in the neighbour.
// The transform carries the neighbour into the photo, so its inverse is applied.
bool MapIntoNeighbour(const CStitchOptions* opts, const PairCells& cells, bool horizontal,
                      const tagPOINT& a, tagPOINT* b) {
    const double* t = horizontal ? cells.a->transformRight : cells.a->transformDown;
    const int64_t wB = cells.b->pyramid.width, hB = cells.b->pyramid.height;
    if (opts->focalMode == kFocalPlanar) {
        // A rigid transform of working-level pixels.
        const double det = t[0] * t[4] - t[1] * t[3];
        if (!(std::fabs(det) > 1e-9)) return false;
        const double s = static_cast<double>(LevelScale(static_cast<int>(opts->finestLevel)));
        const double u = static_cast<double>(a.x) / s - t[2];
        const double v = static_cast<double>(a.y) / s - t[5];
        return NeighbourPixel((t[4] * u - t[1] * v) / det * s, (t[0] * v - t[3] * u) / det * s, wB,
                              hB, b);
    }
    // Rotations do not depend on the level: work at full resolution.
    double inverse[9];
    Mat3Transpose(t, inverse);
    const auto centre = [](int64_t extent) { return static_cast<double>(extent - 1) * 0.5; };
    const tagPOINT p = ProjectWithRotation(
        inverse, 0, static_cast<double>(a.x), static_cast<double>(a.y), opts->focal, centre(wB),
        centre(hB), centre(cells.a->pyramid.width), centre(cells.a->pyramid.height));
    return !IsNoProjection(p) &&
           NeighbourPixel(static_cast<double>(p.x), static_cast<double>(p.y), wB, hB, b);
}

// ---- Fine-tune re-stitch ----

// The user's n pairs lie in the two photos (full resolution).
bool PointsInPhotos(const int64_t* points, int64_t n, const CStitchElement& a,
                    const CStitchElement& b) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t* p = points + 4 * i;
        if (p[0] < 0 || p[1] < 0 || p[0] >= a.pyramid.width || p[1] >= a.pyramid.height ||
            p[2] < 0 || p[3] < 0 || p[2] >= b.pyramid.width || p[3] >= b.pyramid.height) {
            return false;
        }
    }
    return true;
}

bool FlatInEither(const int64_t p[12]) {
    const auto d = [&](int i) { return static_cast<double>(p[i]); };
    return IsFlatTriangle(d(0), d(1), d(4), d(5), d(8), d(9)) ||
           IsFlatTriangle(d(2), d(3), d(6), d(7), d(10), d(11));
}

// What a failed re-stitch puts back besides the pair data and the photo state that the
// composition restores itself.
struct HandleBackup {
    DIB* result = nullptr;
    tagRECT cropRect{};
    int32_t composeInAlign = 0;
};

// Steps that may fail after the pair data was saved; *transformsChanged tells the caller how
// much to put back.
int64_t RestitchWithPairs(CStitchOptions* opts, CStitchElement* a, bool horizontal,
                          const int64_t* p, int64_t n, bool* transformsChanged) {
    MatchList& list = PairMatches(a, horizontal);
    list = MatchList{};
    list.count = n;
    for (int64_t i = 0; i < n; ++i) {
        list.pairs[i] = MatchPair{p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]};
    }
    const int64_t level = opts->finestLevel;
    if (opts->focalMode == kFocalEstimated) {
        FocalResult focal;
        if (const int64_t code = CFocalEstimate(opts).Estimate(level, &focal); code != kStitchOk) {
            return code;
        }
        opts->focalMode = focal.focalMode;
        opts->focal = focal.focal;
        opts->focalSet = true;
    }
    *transformsChanged = true;
    if (const int64_t code = CPairTransform(opts).Estimate(level); code != kStitchOk) return code;
    ProgressRun run;
    return CStitchBlend(opts, level).Run(true, run.Root());
}

// Hands out result, crop, overlaps and seams after a successful re-stitch. The handle's two
// arrays are rebuilt even when not asked for: the seams they pointed at are gone.
int64_t HandOutRestitch(CStitchOptions* opts, DIB** resultOut, tagRECT** overlapsOut,
                        int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                        int64_t* seamPathCountOut, tagRECT* cropOut) {
    *resultOut = opts->result;
    if (cropOut) *cropOut = opts->cropRect;
    int64_t overlapCount = 0;
    if (!ExportOverlapRects(opts, &opts->overlapRects, &overlapCount)) return kStitchNoMemory;
    delete[] opts->seamPaths;
    opts->seamPaths = nullptr;
    opts->seamPathCount = 0;
    if (!ExportSeamPaths(opts, &opts->seamPaths, &opts->seamPathCount)) return kStitchNoMemory;
    if (overlapsOut) {
        *overlapsOut = opts->overlapRects;
        *overlapCountOut = overlapCount;
    }
    if (seamPathsOut) {
        *seamPathsOut = opts->seamPaths;
        *seamPathCountOut = opts->seamPathCount;
    }
    return kStitchOk;
}

// ---- Seam re-routing ----

// One side of a seam edit reloaded from the temporary files, with its place on the canvas.
struct EditSide {
    CImage image;
    CMask mask;
    tagRECT place{};
    int64_t imageId = -1, maskId = -1;
};

bool LoadSide(const CStitchOptions* opts, EditSide* side) {
    return side->imageId >= 0 && side->maskId >= 0 &&
           LoadTempImage(opts->tempFolder.path, side->imageId, &side->image) &&
           LoadTempMask(opts->tempFolder.path, side->maskId, &side->mask);
}

// Sets the files and places of both sides of the pair, and the overlap on the canvas.
void DescribeEdit(const CStitchOptions* opts, const PairCells& cells, bool horizontal, EditSide* a,
                  EditSide* b, tagRECT* overlap) {
    const ElementGrid& g = opts->grid;
    if (g.style == kStyleGrid && !horizontal) {
        // The seam search kept both overlaps cut out, each exactly the overlap's size.
        IntersectRect(overlap, &cells.a->stripRect, &cells.b->stripRect);
        a->imageId = cells.a->gridPairImageA;
        a->maskId = cells.a->gridPairMaskA;
        b->imageId = cells.a->gridPairImageB;
        b->maskId = cells.a->gridPairMaskB;
        a->place = *overlap;
        b->place = *overlap;
        return;
    }
    const bool closing = g.style == kStyleRing && horizontal && cells.colB == 0;
    a->imageId = closing ? cells.a->wrapImageId : cells.a->warpedImageId;
    a->maskId = closing ? cells.a->wrapMaskId : cells.a->warpedMaskId;
    a->place = closing ? cells.a->wrapRect : cells.a->placement;
    b->imageId = cells.b->warpedImageId;
    b->maskId = cells.b->warpedMaskId;
    b->place = cells.b->placement;
    IntersectRect(overlap, &a->place, &b->place);
}

bool IsNoPoint(const tagPOINT& p) {
    return p.x == -1 && p.y == -1;
}

// The seam must pass strictly inside the overlap; the ends of the re-routed part may be
// absent or anywhere in it.
bool EditPointsFit(const tagPOINT points[3], int64_t w, int64_t h) {
    const tagPOINT& through = points[0];
    // No point to pass: the seam is routed afresh, as the first stitch routed it.
    if (IsNoPoint(through)) return IsNoPoint(points[1]) && IsNoPoint(points[2]);
    if (through.x < 1 || through.y < 1 || through.x > w - 2 || through.y > h - 2) return false;
    for (int i = 1; i < 3; ++i) {
        const tagPOINT& p = points[i];
        if (IsNoPoint(p)) continue;
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return false;
    }
    return true;
}

int64_t CopyIntoResult(CStitchOptions* opts, const tagRECT& overlap, EditSide* b) {
    if (!opts->result && !CreateResultImage(opts)) return kStitchUnobtainable;
    CImage result;
    if (result.Attach(opts->result) != kImageOk) return kStitchNoMemory;
    int64_t code = kStitchNoMemory;
    {
        CImageLock lock(result);
        if (lock.Ok() && result.Header()->bitCount == 24) {
            CopyMaskedPixels(&overlap, &b->place, &opts->outputRect, &b->image, &b->mask, &result,
                             nullptr);
            code = kStitchOk;
        }
    }
    result.Detach();
    return code;
}

}  // namespace

double* LayoutPairTransform(ElementGrid& g, int64_t i) {
    CStitchElement* e = nullptr;
    bool right = true;
    switch (g.style) {
        case kStyleRow:
        case kStyleRing:
            e = GetElement(&g, i, 0);
            break;
        case kStyleColumn:
            e = GetElement(&g, 0, i);
            right = false;
            break;
        default: {
            const int64_t rightPairs = (g.cols - 1) * g.rows;
            if (i < rightPairs) {
                e = GetElement(&g, i % (g.cols - 1), i / (g.cols - 1));
            } else {
                const int64_t k = i - rightPairs;
                e = GetElement(&g, k / (g.rows - 1), k % (g.rows - 1));
                right = false;
            }
            break;
        }
    }
    if (!e) return nullptr;
    return right ? e->transformRight : e->transformDown;
}

int64_t GetPairData(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                    PairBackup* backup) {
    CStitchElement* a = opts->Element(col, row);
    if (!a) return kStitchUnobtainable;
    ElementGrid& g = opts->grid;
    const int64_t n = NeighbourPairCount(g);
    // Entries of absent photos stay zero.
    std::unique_ptr<double[]> transforms(
        new (std::nothrow) double[static_cast<size_t>(std::max<int64_t>(n, 1)) * 9]());
    if (!transforms) return kStitchNoMemory;
    for (int64_t i = 0; i < n; ++i) {
        if (const double* t = LayoutPairTransform(g, i)) {
            std::memcpy(&transforms[static_cast<size_t>(9 * i)], t, 9 * sizeof(double));
        }
    }
    backup->matches = PairMatches(a, horizontal);
    backup->focalMode = opts->focalMode;
    backup->focal = opts->focal;
    backup->focalSet = opts->focalSet;
    backup->transforms = std::move(transforms);
    backup->transformCount = n;
    return kStitchOk;
}

void SetPairData(CStitchOptions* opts, int64_t col, int64_t row, bool horizontal,
                 bool keepTransforms, PairBackup* backup) {
    if (CStitchElement* a = opts->Element(col, row)) PairMatches(a, horizontal) = backup->matches;
    opts->focalMode = backup->focalMode;
    opts->focal = backup->focal;
    opts->focalSet = backup->focalSet;
    if (!keepTransforms && backup->transforms) {
        ElementGrid& g = opts->grid;
        const int64_t n = std::min(backup->transformCount, NeighbourPairCount(g));
        for (int64_t i = 0; i < n; ++i) {
            if (double* t = LayoutPairTransform(g, i)) {
                std::memcpy(t, &backup->transforms[static_cast<size_t>(9 * i)], 9 * sizeof(double));
            }
        }
    }
    backup->transforms.reset();
    backup->transformCount = 0;
}

bool CheckFineTunePoints(const int64_t points[12]) {
    const auto side = [&](int i, int j, int offset) {
        const int64_t dx = points[4 * i + offset] - points[4 * j + offset];
        const int64_t dy = points[4 * i + offset + 1] - points[4 * j + offset + 1];
        return static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    };
    static constexpr int kSides[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& s : kSides) {
        const int64_t inPhoto = side(s[0], s[1], 0);
        const int64_t inNeighbour = side(s[0], s[1], 2);
        if (std::abs(inPhoto - inNeighbour) > kMaxSideDifference) return true;
    }
    return false;
}

bool IsFlatTriangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    const double d1 = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    const double d2 = std::sqrt((x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3));
    const double d3 = std::sqrt((x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1));
    return std::fabs(d1 + d2 + d3 - 2.0 * std::max({d1, d2, d3})) < 1.0;
}

void CopyMaskedPixels(const tagRECT* area, const tagRECT* srcPlace, const tagRECT* dstPlace,
                      const CImage* src, const CMask* mask, CImage* dst, CMask* dstMask) {
    if (!area || !srcPlace || !dstPlace || !src || !mask || !dst) return;
    const DibInfoHeader* sh = src->Header();
    const DibInfoHeader* dh = dst->Header();
    if (!sh || !dh || !src->Bits() || !dst->Bits() || sh->bitCount != 24 || dh->bitCount != 24) {
        return;
    }
    // Only what lies inside the source, its mask and the destination (and its mask) is touched.
    tagRECT r = *area;
    const tagRECT srcArea{srcPlace->left, srcPlace->top,
                          srcPlace->left + std::min(sh->width, mask->Width()),
                          srcPlace->top + std::min(sh->height, mask->Height())};
    tagRECT dstArea{dstPlace->left, dstPlace->top, dstPlace->left + dh->width,
                    dstPlace->top + dh->height};
    if (dstMask) {
        dstArea.right = dstPlace->left + std::min(dh->width, dstMask->Width());
        dstArea.bottom = dstPlace->top + std::min(dh->height, dstMask->Height());
    }
    if (!IntersectRect(&r, &r, &srcArea) || !IntersectRect(&r, &r, &dstArea)) return;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        const int64_t sy = y - srcPlace->top, dy = y - dstPlace->top;
        const uint8_t* in = src->Row(sy);
        uint8_t* out = dst->Row(dy);
        for (int64_t x = r.left; x < r.right; ++x) {
            const int64_t sx = x - srcPlace->left;
            if (!mask->GetBit(sy, sx)) continue;
            const int64_t dx = x - dstPlace->left;
            std::memcpy(out + 3 * dx, in + 3 * sx, 3);
            if (dstMask) dstMask->SetBit(dy, dx, true);
        }
    }
}

}  // namespace stitch

using namespace stitch;

int64_t StitchGet3PairPoint(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                            tagPOINT out[6]) {
    if (!handle || !out) return kStitchInvalid;
    PairCells cells;
    return SpreadPairPoints(handle, col, row, horizontal, out, &cells);
}

int64_t StitchGetPairPoints(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                            tagPOINT out[10], int64_t* countOut) {
    if (!handle || !out || !countOut) return kStitchInvalid;
    *countOut = 0;
    PairCells cells;
    tagPOINT pts[10];
    if (const int64_t code = SpreadPairPoints(handle, col, row, horizontal, pts, &cells);
        code != kStitchOk) {
        return code;
    }
    // Two more pairs half-way along the first two sides of the triangle; where the transform
    // gives no pixel of the neighbour, half-way between the neighbour's points serves.
    for (int k = 0; k < 2; ++k) {
        const tagPOINT &a0 = pts[2 * k], &a1 = pts[2 * k + 2];
        const tagPOINT &b0 = pts[2 * k + 1], &b1 = pts[2 * k + 3];
        tagPOINT& a = pts[6 + 2 * k];
        tagPOINT& b = pts[7 + 2 * k];
        a = tagPOINT{(a0.x + a1.x) / 2, (a0.y + a1.y) / 2};
        if (!MapIntoNeighbour(handle, cells, horizontal, a, &b)) {
            b = tagPOINT{(b0.x + b1.x) / 2, (b0.y + b1.y) / 2};
        }
    }
    std::copy(pts, pts + 10, out);
    *countOut = 5;
    return kStitchOk;
}

int64_t StitchAutoMatch(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                        const tagPOINT* src, tagPOINT* dst, double viewScale) {
    if (!handle || !src || !dst) return kStitchInvalid;
    int64_t radius = 0;
    if (!CFineAlign::AutoMatchRadius(viewScale, &radius)) return kStitchInvalid;
    PairCells cells;
    if (const int64_t code = ResolvePair(handle, col, row, horizontal, kStitchInvalid, &cells);
        code != kStitchOk) {
        return code;
    }
    return Guarded([&]() -> int64_t {
        return CFineAlign(handle).AutoMatch(col, row, horizontal, radius, src, dst);
    });
}

int64_t StitchFineTune(StitchHandle handle, const int64_t points[12], int64_t col, int64_t row,
                       bool horizontal, DIB** resultOut, tagRECT** overlapsOut,
                       int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                       int64_t* seamPathCountOut, tagRECT* cropOut) {
    return StitchFineTunePairs(handle, points, 3, col, row, horizontal, resultOut, overlapsOut,
                               overlapCountOut, seamPathsOut, seamPathCountOut, cropOut);
}

int64_t StitchFineTunePairs(StitchHandle handle, const int64_t points[], int64_t n, int64_t col,
                            int64_t row, bool horizontal, DIB** resultOut, tagRECT** overlapsOut,
                            int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                            int64_t* seamPathCountOut, tagRECT* cropOut) {
    if (!handle || !points || !resultOut) return kStitchInvalid;
    if (n < 3 || n > kMaxMatches) return kStitchInvalid;
    if ((overlapsOut == nullptr) != (overlapCountOut == nullptr) ||
        (seamPathsOut == nullptr) != (seamPathCountOut == nullptr)) {
        return kStitchInvalid;
    }
    // Only a stitched handle has pairs to tune.
    const int64_t level = handle->finestLevel;
    if (level < 0 || level > 30 || IsRectEmpty(&handle->outputRect)) return kStitchInvalid;
    PairCells cells;
    if (const int64_t code = ResolvePair(handle, col, row, horizontal, kStitchInvalid, &cells);
        code != kStitchOk) {
        return code;
    }
    // The caller's array stays as it is.
    int64_t p[4 * kMaxMatches];
    std::copy(points, points + 4 * n, p);
    if (!PointsInPhotos(p, n, *cells.a, *cells.b)) return kStitchInvalid;
    for (int64_t i = 0; i < 4 * n; ++i) p[i] >>= level;
    // The first three pairs are the user's triangle; further pairs only add to the fit.
    if (CheckFineTunePoints(p) || FlatInEither(p)) return kStitchInternal;

    return Guarded([&]() -> int64_t {
        PairBackup backup;
        if (const int64_t code = GetPairData(handle, col, row, horizontal, &backup);
            code != kStitchOk) {
            return code;
        }
        HandleBackup saved{handle->result, handle->cropRect, handle->composeInAlign};
        // The previous result stays ours until the new one is made, so that a failure can
        // put it back.
        handle->result = nullptr;
        handle->composeInAlign = 1;
        bool transformsChanged = false;
        int64_t code;
        try {
            code = RestitchWithPairs(handle, cells.a, horizontal, p, n, &transformsChanged);
        } catch (const std::bad_alloc&) {
            code = kStitchNoMemory;
        } catch (...) {
            code = kStitchInternal;
        }
        if (code != kStitchOk) {
            SetPairData(handle, col, row, horizontal, !transformsChanged, &backup);
            MemFree(handle->result);
            handle->result = saved.result;
            handle->cropRect = saved.cropRect;
            handle->composeInAlign = saved.composeInAlign;
            return code;
        }
        MemFree(saved.result);
        return HandOutRestitch(handle, resultOut, overlapsOut, overlapCountOut, seamPathsOut,
                               seamPathCountOut, cropOut);
    });
}

int64_t StitchAdjustPath(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                         const tagPOINT* pointsThrough, bool onlyJudgeValid, bool* validOut,
                         uint16_t** pathInOut, DIB** resultOut) {
    if (!handle || !validOut || !pathInOut || !pointsThrough) return kStitchInvalid;
    if (!onlyJudgeValid && !resultOut) return kStitchInvalid;
    *validOut = false;
    if (!*pathInOut) return kStitchOk;
    PairCells cells;
    if (const int64_t code = ResolvePair(handle, col, row, horizontal, kStitchInvalid, &cells);
        code != kStitchOk) {
        return code;
    }
    return Guarded([&]() -> int64_t {
        EditSide a, b;
        tagRECT overlap{};
        DescribeEdit(handle, cells, horizontal, &a, &b, &overlap);
        if (IsRectEmpty(&overlap) ||
            !EditPointsFit(pointsThrough, RectWidth(overlap), RectHeight(overlap))) {
            return kStitchOk;
        }
        if (!LoadSide(handle, &a) || !LoadSide(handle, &b)) return kStitchUnobtainable;
        CImageLock lockA(a.image), lockB(b.image);
        if (!lockA.Ok() || !lockB.Ok()) return kStitchNoMemory;

        tagRECT rcA = overlap, rcB = overlap;
        OffsetRect(&rcA, -a.place.left, -a.place.top);
        OffsetRect(&rcB, -b.place.left, -b.place.top);
        uint16_t* path = *pathInOut;
        // A failure after the seam was re-routed puts the old one back.
        const std::vector<uint16_t> oldPath(path, path + std::max<uint16_t>(path[0], 1));
        CSeamBlender blender(&a.image, &a.mask, &b.image, &b.mask, handle);
        const SeamEditPoints edit{pointsThrough[0], pointsThrough[1], pointsThrough[2]};
        uint8_t valid = 1;
        ProgressRun run;
        int64_t code =
            blender.ReblendWithSeam(col, row, horizontal, edit, onlyJudgeValid, rcA, rcB, &valid,
                                    path, CSeamBlender::kPathRoomOfElement, run.Root());
        if (code != kStitchOk || !valid || onlyJudgeValid) {
            *validOut = code == kStitchOk && valid;
            return code;
        }
        code = CopyIntoResult(handle, overlap, &b);
        if (code != kStitchOk) {
            std::copy(oldPath.begin(), oldPath.end(), path);
            return code;
        }
        *validOut = true;
        *resultOut = handle->result;
        return kStitchOk;
    });
}

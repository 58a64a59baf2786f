#include "StitchBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

#include "ColorCorrection.h"
#include "CropRect.h"
#include "ExposureBalance.h"
#include "GlobalRotation.h"
#include "ImagePyramid.h"
#include "Rect.h"
#include "SeamBlender.h"
#include "StageMark.h"
#include "StitchLayout.h"
#include "StitchOptions.h"
#include "TempFile.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

constexpr double kPi = std::numbers::pi;

// Puts the saved composition state back on every way out but success, exceptions included.
class ComposeStateGuard {
  public:
    ComposeStateGuard(CStitchBlend* blend, CStitchBlend::ComposeBackup* records)
        : m_pBlend(blend), m_pRecords(records) {}
    ~ComposeStateGuard() {
        if (!m_bDone) m_pBlend->RestoreComposeState(m_pRecords);
    }
    ComposeStateGuard(const ComposeStateGuard&) = delete;
    ComposeStateGuard& operator=(const ComposeStateGuard&) = delete;
    // Success: the saved state's files and seams are no longer needed.
    void Commit() {
        m_pBlend->DiscardComposeState(m_pRecords);
        m_bDone = true;
    }

  private:
    CStitchBlend* m_pBlend;
    CStitchBlend::ComposeBackup* m_pRecords;
    bool m_bDone = false;
};

}  // namespace

CStitchBlend::CStitchBlend(CStitchOptions* opts, int64_t level)
    : m_pOptions(opts), m_lLevel(level) {}

CStitchBlend::~CStitchBlend() = default;

WarpJob CStitchBlend::Job() const {
    WarpJob job;
    job.level = m_lLevel;
    job.radius = m_dRadius;
    job.outlines = m_pOutlines.get();
    job.ringAxis = m_bRingAxis ? m_ringAxis : nullptr;
    job.output = m_rcOutput;
    job.options = m_pOptions;
    return job;
}

void CStitchBlend::SetPerimeter() {
    const double scale = static_cast<double>(LevelScale(static_cast<int>(m_lLevel)));
    m_lPerimeter = static_cast<int64_t>(2.0 * kPi * m_pOptions->focal / scale + 0.5);
    m_dRadius = static_cast<double>(m_lPerimeter) * 0.5 / kPi;
}

int64_t CStitchBlend::Run(bool backup, const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    const int64_t cells = g.cols * g.rows;
    m_pOutlines.reset(new (std::nothrow)
                          ImageOutline[static_cast<size_t>(std::max<int64_t>(cells, 1))]);
    if (!m_pOutlines) return kStitchNoMemory;

    m_pOptions->failedPhoto[0] = m_pOptions->failedPhoto[1] = -1;
    ElementBackup saved;
    if (backup) {
        if (const int64_t code = SaveElementState(&saved); code != kStitchOk) return code;
        if (m_pOptions->result && Engine().callbacks.resultCreated) {
            MemFree(m_pOptions->result);
            m_pOptions->result = nullptr;
        }
    }
    // Puts the saved photo state back on a failure after the rotation stage.
    const auto restore = [&]() {
        if (backup) RestoreElementState(saved);
    };

    CGlobalRotation rotation(m_pOptions);
    double angle = 0.0;
    int64_t code;
    MarkStage(m_pOptions, "rotations", true);
    if (g.style == kStyleRing) {
        m_bRingAxis = true;
        code = rotation.CloseRing(m_ringAxis, &angle, m_lLevel);
    } else {
        code = rotation.Straighten();
    }
    MarkStage(m_pOptions, "rotations", false);
    if (code != kStitchOk) {
        if (backup) {
            for (size_t i = 0; i < saved.cells.size(); ++i) {
                CStitchElement* e = GetElement(&g, static_cast<int64_t>(i) % g.cols,
                                               static_cast<int64_t>(i) / g.cols);
                if (!e || !saved.cells[i].present) continue;
                std::memcpy(e->rotation, saved.cells[i].rotation, sizeof e->rotation);
                std::memcpy(e->colourTables, saved.cells[i].colourTables, sizeof e->colourTables);
            }
        }
        return code;
    }

    CStitchLayout layout(&m_rcOutput, m_pOutlines.get(), m_pOptions, m_lLevel);
    CExposureBalance exposure(m_pOptions);
    {
        CStageScope stage(m_pOptions, "layout");
        code = g.style == kStyleRing ? layout.Layout360(m_ringAxis, angle) : layout.Layout();
    }
    if (code == kStitchOk) {
        CStageScope stage(m_pOptions, "exposure");
        if (g.style == kStyleRing) {
            exposure.BalanceRing();
        } else {
            exposure.BalanceGrid();
        }
    }
    if (code == kStitchOk && (RectWidth(m_rcOutput) < 32 || RectHeight(m_rcOutput) < 32)) {
        code = kStitchInternal;
    }
    if (code != kStitchOk) {
        restore();
        return code;
    }
    m_pOptions->outputRect = m_rcOutput;
    m_pOptions->outputRectSaved = m_rcOutput;

    try {
        switch (m_pOptions->outputType) {
            case kOutputSpherical:
                code = ComposeGrid(progress);
                break;
            case kOutputPlanar:
                code = ComposePlanar(progress);
                break;
            default:
                code = ComposeCylindrical(progress);
                break;
        }
    } catch (const std::bad_alloc&) {
        code = kStitchNoMemory;
    }
    if (code != kStitchOk) restore();
    return code;
}

int64_t CStitchBlend::SaveElementState(ElementBackup* backup) {
    ElementGrid& g = m_pOptions->grid;
    backup->cells.assign(static_cast<size_t>(g.cols * g.rows), ElementState{});
    for (int64_t i = 0; i < g.cols * g.rows; ++i) {
        const CStitchElement* e = GetElement(&g, i % g.cols, i / g.cols);
        if (!e) continue;
        ElementState& s = backup->cells[static_cast<size_t>(i)];
        s.present = true;
        std::memcpy(s.rotation, e->rotation, sizeof s.rotation);
        s.placement = e->placement;
        s.brightnessOffset = e->brightnessOffset;
        s.brightnessDiff[0] = e->brightnessDiff[0];
        s.brightnessDiff[1] = e->brightnessDiff[1];
        std::memcpy(s.colourTables, e->colourTables, sizeof s.colourTables);
    }
    backup->outputRect = m_pOptions->outputRect;
    backup->outputRectSaved = m_pOptions->outputRectSaved;

    ProgressRun quietRun;
    CStageScope stage(m_pOptions, "colour");
    CColorCorrection colour(m_pOptions);
    const int64_t code = colour.Run(m_pOptions->finestLevel, 1, quietRun.Root());
    if (code != kStitchOk) {
        for (int64_t i = 0; i < g.cols * g.rows; ++i) {
            CStitchElement* e = GetElement(&g, i % g.cols, i / g.cols);
            if (!e || !backup->cells[static_cast<size_t>(i)].present) continue;
            std::memcpy(e->colourTables, backup->cells[static_cast<size_t>(i)].colourTables,
                        sizeof e->colourTables);
        }
    }
    return code;
}

void CStitchBlend::RestoreElementState(const ElementBackup& backup) {
    ElementGrid& g = m_pOptions->grid;
    for (int64_t i = 0; i < g.cols * g.rows && i < static_cast<int64_t>(backup.cells.size()); ++i) {
        CStitchElement* e = GetElement(&g, i % g.cols, i / g.cols);
        const ElementState& s = backup.cells[static_cast<size_t>(i)];
        if (!e || !s.present) continue;
        std::memcpy(e->rotation, s.rotation, sizeof e->rotation);
        e->placement = s.placement;
        e->brightnessOffset = s.brightnessOffset;
        e->brightnessDiff[0] = s.brightnessDiff[0];
        e->brightnessDiff[1] = s.brightnessDiff[1];
        std::memcpy(e->colourTables, s.colourTables, sizeof e->colourTables);
    }
    m_pOptions->outputRectSaved = backup.outputRectSaved;
    m_pOptions->outputRect = backup.outputRect;
}

int64_t CStitchBlend::SaveComposeState(ComposeBackup* records) {
    ElementGrid& g = m_pOptions->grid;
    records->assign(static_cast<size_t>(g.cols * g.rows), ComposeState{});
    for (int64_t i = 0; i < g.cols * g.rows; ++i) {
        CStitchElement* e = GetElement(&g, i % g.cols, i / g.cols);
        if (!e) continue;
        ComposeState& s = (*records)[static_cast<size_t>(i)];
        s.present = true;
        s.placement = e->placement;
        s.stripRect = e->stripRect;
        s.wrapRect = e->wrapRect;
        s.files = e->Files();
        e->Files() = ElementFiles{};
        s.seamRight = e->seamRight;
        s.seamDown = e->seamDown;
        e->seamRight = nullptr;
        e->seamDown = nullptr;
    }
    return kStitchOk;
}

void CStitchBlend::RestoreComposeState(ComposeBackup* records) {
    ElementGrid& g = m_pOptions->grid;
    for (size_t i = 0; i < records->size(); ++i) {
        ComposeState& s = (*records)[i];
        CStitchElement* e =
            GetElement(&g, static_cast<int64_t>(i) % g.cols, static_cast<int64_t>(i) / g.cols);
        if (!e || !s.present) continue;
        DeleteElementTempFiles(m_pOptions, e);
        delete[] e->seamRight;
        delete[] e->seamDown;
        e->placement = s.placement;
        e->stripRect = s.stripRect;
        e->wrapRect = s.wrapRect;
        e->Files() = s.files;
        e->seamRight = s.seamRight;
        e->seamDown = s.seamDown;
        s = ComposeState{};
    }
}

void CStitchBlend::DiscardComposeState(ComposeBackup* records) {
    for (ComposeState& s : *records) {
        if (!s.present) continue;
        for (const int64_t* id : s.files.Ids()) DeleteTempFile(m_pOptions, *id);
        delete[] s.seamRight;
        delete[] s.seamDown;
        s = ComposeState{};
    }
}

int64_t CStitchBlend::CreateCanvas(CImage* image, CMask* mask, const tagRECT& rect) {
    const int64_t w = RectWidth(rect), h = RectHeight(rect);
    if (w <= 0 || h <= 0) return kStitchNoMemory;
    if (image->Create(w, h, 24) != kImageOk) return kStitchNoMemory;
    image->FillColor(m_pOptions->backgroundColor);
    if (image->Lock() != kImageOk) {
        image->Destroy();
        return kStitchNoMemory;
    }
    try {
        mask->Create(w, h);
    } catch (const std::bad_alloc&) {
        image->Destroy();
        return kStitchNoMemory;
    }
    return kStitchOk;
}

int64_t CStitchBlend::CreateWrapCanvas(CImage* image, CMask* mask, tagRECT* wrap) {
    // The union of every outline past the circumference, so that none is cut off.
    const int64_t cells = m_pOptions->grid.cols * m_pOptions->grid.rows;
    bool any = false;
    tagRECT w{0, m_rcOutput.top, 0, m_rcOutput.bottom};
    for (int64_t k = 0; k < cells; ++k) {
        const tagRECT& b = m_pOutlines[k].bounds;
        if (b.right <= m_lPerimeter) continue;
        w.left = any ? std::min(w.left, b.left) : b.left;
        w.right = any ? std::max(w.right, b.right) : b.right;
        any = true;
    }
    *wrap = w;
    return CreateCanvas(image, mask, w);
}

void CStitchBlend::PasteMasked(const tagRECT& k, const tagRECT& srcOrigin, const tagRECT& dstOrigin,
                               CImage* srcImage, const CMask* srcMask, CImage* dstImage,
                               CMask* dstMask) {
    CImageLock src(*srcImage), dst(*dstImage);
    if (!src.Ok() || !dst.Ok()) return;
    // Only what lies inside both bitmaps is touched.
    tagRECT r = k;
    const tagRECT srcArea{srcOrigin.left, srcOrigin.top, srcOrigin.left + srcMask->Width(),
                          srcOrigin.top + srcMask->Height()};
    const tagRECT dstArea{dstOrigin.left, dstOrigin.top, dstOrigin.left + dstMask->Width(),
                          dstOrigin.top + dstMask->Height()};
    if (!IntersectRect(&r, &r, &srcArea) || !IntersectRect(&r, &r, &dstArea)) return;
    // Each row writes only its own row of pixels and of mask bits.
    ParallelRanges(m_pOptions, r.bottom - r.top, 64, 1, [&](int64_t first, int64_t end) {
        for (int64_t y = r.top + first; y < r.top + end; ++y) {
            const int64_t sy = y - srcOrigin.top, dy = y - dstOrigin.top;
            const uint8_t* in = srcImage->Row(sy);
            const uint8_t* bits = srcMask->Row(sy);
            uint8_t* out = dstImage->Row(dy);
            for (int64_t x = r.left; x < r.right; ++x) {
                const int64_t sx = x - srcOrigin.left;
                // A clear byte of the mask skips its eight pixels at once, a full one copies
                // them at once.
                if ((sx & 7) == 0 && x + 8 <= r.right &&
                    (bits[sx >> 3] == 0 || bits[sx >> 3] == 0xFF)) {
                    if (bits[sx >> 3] != 0) {
                        const int64_t dx = x - dstOrigin.left;
                        std::memcpy(out + 3 * dx, in + 3 * sx, 24);
                        for (int64_t i = 0; i < 8; ++i) dstMask->SetBit(dy, dx + i, true);
                    }
                    x += 7;
                    continue;
                }
                if (!srcMask->GetBit(sy, sx)) continue;
                const int64_t dx = x - dstOrigin.left;
                std::memcpy(out + 3 * dx, in + 3 * sx, 3);
                dstMask->SetBit(dy, dx, true);
            }
        }
    });
}

int64_t CStitchBlend::MatchColorsWithPrevious(int64_t col, int64_t row, const tagRECT& rect,
                                              SeamMatchRecord* record) {
    CStageScope stage(m_pOptions, "seam colour");
    ElementGrid& g = m_pOptions->grid;
    int64_t pc, pr;
    if (g.style == kStyleRow) {
        pc = col - 1;
        pr = row;
    } else if (g.style == kStyleColumn) {
        pc = col;
        pr = row - 1;
    } else {
        return kStitchOk;
    }
    if (!GetElement(&g, pc, pr)) return kStitchOk;
    tagRECT overlap{};
    IntersectRect(&overlap, &m_pOutlines[g.cols * pr + pc].bounds, &rect);
    return MatchSeamColors(record, overlap, m_rcOutput, rect);
}

bool CStitchBlend::TrimTripleOverlap(int64_t col, int64_t row, bool horizontal, CImage* image,
                                     CMask* mask, CImage* newImage, CMask* newMask) {
    ElementGrid& g = m_pOptions->grid;
    const bool ring = g.style == kStyleRing;
    const bool closing = horizontal && ring && col == 1;
    int64_t c2, r2, c1, r1;
    if (horizontal) {
        c2 = closing ? g.cols - 1 : col - 2;
        r2 = row;
        c1 = col - 1;
        r1 = row;
    } else {
        c2 = col;
        r2 = row - 2;
        c1 = col;
        r1 = row - 1;
    }
    if (c2 < 0 || r2 < 0 || c1 < 0 || r1 < 0) return false;
    CStitchElement* e2 = GetElement(&g, c2, r2);
    CStitchElement* e1 = GetElement(&g, c1, r1);
    CStitchElement* e0 = GetElement(&g, col, row);
    if (!e2 || !e1 || !e0) return false;
    const tagRECT rect2 = closing ? e2->wrapRect : e2->placement;
    tagRECT x{}, y{}, xy{};
    IntersectRect(&x, &rect2, &e1->placement);
    IntersectRect(&y, &e1->placement, &e0->placement);
    if (!IntersectRect(&xy, &x, &y)) return false;

    tagRECT t = closing ? rect2 : e0->placement;
    const tagRECT origin = t;
    if (closing) {
        t.right = y.left;
    } else if (horizontal) {
        t.left = x.right;
    } else {
        t.top = x.bottom;
    }
    if (IsRectEmpty(&t)) return false;
    if (CreateCanvas(newImage, newMask, t) != kStitchOk) return false;
    PasteMasked(t, origin, t, image, mask, newImage, newMask);
    if (closing) {
        e2->wrapRect.right = y.left;
    } else if (horizontal) {
        e0->placement.left = x.right;
    } else {
        e0->placement.top = x.bottom;
    }
    return true;
}

int64_t CStitchBlend::BlendWithPrevious(int64_t col, int64_t row, const tagRECT& k,
                                        const tagRECT& wrap, CSeamBlender* canvasBlender,
                                        CSeamBlender* wrapBlender, int64_t from, int64_t to,
                                        const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    const auto overlapWith = [&](int64_t pc, int64_t pr, tagRECT* overlap) {
        IntersectRect(overlap, &m_pOutlines[g.cols * pr + pc].bounds, &k);
    };
    tagRECT overlap{};
    switch (g.style) {
        case kStyleRow: {
            CStitchElement* prev = GetElement(&g, col - 1, row);
            if (!prev) return kStitchOk;
            overlapWith(col - 1, row, &overlap);
            return canvasBlender->Blend(overlap, m_rcOutput, k, prev, true, from, to, progress);
        }
        case kStyleColumn: {
            CStitchElement* prev = GetElement(&g, col, row - 1);
            if (!prev) return kStitchOk;
            overlapWith(col, row - 1, &overlap);
            return canvasBlender->Blend(overlap, m_rcOutput, k, prev, false, from, to, progress);
        }
        case kStyleRing: {
            CStitchElement* prev = GetElement(&g, col - 1, row);
            if (!prev) return kStitchOk;
            overlapWith(col - 1, row, &overlap);
            if (IsRectEmpty(&overlap)) return kStitchOk;
            // A previous photo past the circumference lies on the wrap canvas.
            if (m_pOutlines[g.cols * row + col - 1].bounds.right <= m_lPerimeter) {
                return canvasBlender->Blend(overlap, m_rcOutput, k, prev, true, from, to, progress);
            }
            return wrapBlender->Blend(overlap, wrap, k, prev, true, from, to, progress);
        }
        default:
            return kStitchOk;
    }
}

int64_t CStitchBlend::SmoothExtraImagePanorama(const tagRECT& wrap, CImage* wrapImage,
                                               CMask* wrapMask, const tagRECT& canvasRect,
                                               CImage* canvas, CMask* canvasMask, int64_t from,
                                               int64_t to, const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    const int64_t p = m_lPerimeter;
    // The part inside the circumference goes straight back into the canvas.
    PasteMasked(tagRECT{wrap.left, wrap.top, p, wrap.bottom}, wrap, canvasRect, wrapImage, wrapMask,
                canvas, canvasMask);

    tagRECT right{p, wrap.top, wrap.right, wrap.bottom};
    ENGINE_ASSERT_MSG(right.right > m_lPerimeter, "rcRight.right > m_lPerimeter");
    auto extra = std::make_unique<CImage>();
    auto extraMask = std::make_unique<CMask>();
    if (CreateCanvas(extra.get(), extraMask.get(), right) != kStitchOk) return kStitchNoMemory;
    PasteMasked(right, wrap, right, wrapImage, wrapMask, extra.get(), extraMask.get());
    OffsetRect(&right, -p, 0);

    CStitchElement* first = GetElement(&g, 0, 0);
    CStitchElement* last = GetElement(&g, g.cols - 1, 0);
    if (!first || !last) return kStitchUnobtainable;
    tagRECT overlap{};
    IntersectRect(&overlap, &right, &first->placement);
    last->wrapRect = right;

    auto trimmed = std::make_unique<CImage>();
    auto trimmedMask = std::make_unique<CMask>();
    if (TrimTripleOverlap(1, 0, true, extra.get(), extraMask.get(), trimmed.get(),
                          trimmedMask.get())) {
        extra = std::move(trimmed);
        extraMask = std::move(trimmedMask);
        right = last->wrapRect;
        IntersectRect(&overlap, &right, &first->placement);
    }
    last->wrapImageId = CreateTempFile(m_pOptions->tempFolder.path);
    last->wrapMaskId = CreateTempFile(m_pOptions->tempFolder.path);
    if (!SaveTempImage(m_pOptions->tempFolder.path, last->wrapImageId, extra.get()) ||
        !SaveTempMask(m_pOptions->tempFolder.path, last->wrapMaskId, extraMask.get())) {
        return kStitchUnobtainable;
    }
    last->wrapRect = right;

    CImage firstImage;
    CMask firstMask;
    if (!LoadTempImage(m_pOptions->tempFolder.path, first->warpedImageId, &firstImage) ||
        !LoadTempMask(m_pOptions->tempFolder.path, first->warpedMaskId, &firstMask)) {
        return kStitchUnobtainable;
    }
    CImageLock lock(firstImage);
    if (!lock.Ok()) return kStitchNoMemory;
    CSeamBlender blender(m_pOptions, extra.get(), extraMask.get(), &firstImage, &firstMask);
    // The ring's closing seam belongs to its last photo.
    const int64_t code =
        blender.Blend(overlap, right, first->placement, last, true, from, to, progress);
    PasteMasked(overlap, first->placement, canvasRect, &firstImage, &firstMask, canvas, canvasMask);
    return code;
}

int64_t CStitchBlend::BlendGridPair(int64_t col, int64_t row, const tagRECT& k,
                                    const tagRECT& origin, CSeamBlender* blender, bool horizontal,
                                    int64_t from, int64_t to, const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    tagRECT overlap{};
    if (horizontal) {
        CStitchElement* left = GetElement(&g, col - 1, row);
        if (!left) return kStitchOk;
        IntersectRect(&overlap, &m_pOutlines[g.cols * row + col - 1].bounds, &k);
        return blender->Blend(overlap, origin, k, left, true, from, to, progress);
    }
    // The row seam belongs to the first photo of the row above.
    CStitchElement* owner = nullptr;
    for (int64_t c = 0; c < g.cols && !owner; ++c) owner = GetElement(&g, c, row - 1);
    if (!owner) return kStitchOk;
    IntersectRect(&overlap, &origin, &k);
    return blender->Blend(overlap, m_rcOutput, k, owner, false, from, to, progress);
}

int64_t CStitchBlend::WarpCell(CStitchElement* e, int64_t k, CImage* image, CMask* mask,
                               int64_t from, int64_t to, const CProgress& progress) {
    CStageScope stage(m_pOptions, "warp");
    DIB* level = e->pyramid.GetLevel(static_cast<int>(m_lLevel));
    if (!level) return kStitchUnobtainable;
    int64_t code;
    {
        CImage source;
        if (source.Attach(level) != kImageOk) {
            e->pyramid.ReleaseLevel(static_cast<int>(m_lLevel));
            return kStitchNoMemory;
        }
        CImageLock lock(source);
        bool locked = false;
        const CImageWarp warp(Job());
        const CProgress range = progress.Span(from, to);
        const ElementGrid& g = m_pOptions->grid;
        if (m_pOptions->outputType == kOutputSpherical) {
            code = warp.WarpGrid(source, *e, k, *image, *mask, locked, range);
        } else if (g.style == kStyleColumn) {
            code = warp.WarpColumn(source, *e, k, *image, *mask, locked, range);
        } else {
            code = warp.WarpCylindrical(source, *e, k, *image, *mask, locked, range);
        }
        source.Unlock();
        source.Detach();
    }
    e->pyramid.ReleaseLevel(static_cast<int>(m_lLevel));
    return code;
}

int64_t CStitchBlend::SaveWarped(CStitchElement* e, CImage* image, const CMask* mask) {
    CStageScope stage(m_pOptions, "temp files");
    const char* folder = m_pOptions->tempFolder.path;
    e->warpedImageId = CreateTempFile(folder);
    e->warpedMaskId = CreateTempFile(folder);
    // A warped photo that cannot be saved would make a wrong seam edit later.
    if (e->warpedImageId < 0 || e->warpedMaskId < 0 ||
        !SaveTempImage(folder, e->warpedImageId, image) ||
        !SaveTempMask(folder, e->warpedMaskId, mask)) {
        return kStitchUnobtainable;
    }
    return kStitchOk;
}

namespace {

// The outline reaches into the crop (canvas coordinates); a positive perimeter wraps the
// columns of a ring's photos past the circumference one turn back.
bool OutlineMeetsCrop(const ImageOutline& o, const tagRECT& crop, int64_t perimeter) {
    const tagRECT& b = o.bounds;
    for (int64_t x = b.left; x < b.right; ++x) {
        const int64_t cx = perimeter > 0 ? ((x % perimeter) + perimeter) % perimeter : x;
        if (cx < crop.left || cx >= crop.right || !o.colSpans.Contains(x)) continue;
        const OutlineSpan span = o.colSpans[x];
        const int64_t top = std::max({span.min, b.top, crop.top});
        const int64_t bottom = std::min({span.max, b.bottom - 1, crop.bottom - 1});
        if (top <= bottom) return true;
    }
    return false;
}

}  // namespace

int64_t CheckComposedResult(const CMask& mask, const ImageOutline* outlines, ElementGrid& grid,
                            const tagRECT& output, int64_t perimeter, tagRECT* crop,
                            int64_t failed[2]) {
    failed[0] = failed[1] = -1;
    // The crop rule's fallbacks may take in uncovered pixels: cut them off.
    *crop = CoveredCropRect(mask, *crop, grid.style);
    tagRECT onCanvas = *crop;
    OffsetRect(&onCanvas, output.left, output.top);
    const int64_t wrap = grid.style == kStyleRing ? perimeter : 0;
    int missing = 0;
    for (int64_t k = 0; k < grid.cols * grid.rows; ++k) {
        if (!GetElement(&grid, k % grid.cols, k / grid.cols)) continue;
        if (OutlineMeetsCrop(outlines[k], onCanvas, wrap)) continue;
        // A photo of the layout that does not show in the result was not placed.
        if (missing < 2) failed[missing] = k;
        ++missing;
    }
    return missing > 0 ? kStitchNoOverlap : kStitchOk;
}

int64_t CStitchBlend::FinishCanvas(CImage* canvas, CMask* mask, const CProgress& progress) {
    canvas->Unlock();
    tagRECT crop = ComputeCropRect(mask, m_pOptions->grid.style);
    if (const int64_t code =
            CheckComposedResult(*mask, m_pOutlines.get(), m_pOptions->grid, m_rcOutput,
                                m_lPerimeter, &crop, m_pOptions->failedPhoto);
        code != kStitchOk) {
        return code;
    }
    // A cancel at the last report must not leave a new result over the old photo state.
    if (progress.ReportAbsolute(100)) return kStitchCancelled;
    CStageScope stage(m_pOptions, "export");
    m_pOptions->cropRect = crop;
    MemFree(m_pOptions->result);
    m_pOptions->result = canvas->Detach();
    return kStitchOk;
}

void CStitchBlend::ReleaseLevelsAfter(bool planar) {
    const int64_t f = m_pOptions->finestLevel, k = m_pOptions->coarsestLevel;
    for (int64_t level = planar ? f : f + 1; planar ? level <= k : level < k; ++level) {
        ReleaseLevelInAll(&m_pOptions->grid, static_cast<int>(level));
    }
}

int64_t CStitchBlend::ComposeCylindrical(const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    const bool ring = g.style == kStyleRing;
    const bool column = g.style == kStyleColumn;
    SetPerimeter();
    ComposeBackup records;
    if (const int64_t code = SaveComposeState(&records); code != kStitchOk) return code;
    ComposeStateGuard guard(this, &records);

    CImage canvas, wrapImage;
    CMask canvasMask, wrapMask;
    tagRECT wrap{0, 0, 0, 0};
    bool haveCanvas = false, haveWrap = false;
    const int64_t n = g.cols * g.rows + (ring ? 1 : 0);
    const int64_t d = 3 * n - 2;
    for (int64_t row = 0, k = 0; row < g.rows; ++row) {
        for (int64_t col = 0; col < g.cols; ++col, ++k) {
            CStitchElement* e = GetElement(&g, col, row);
            if (!e) continue;
            const int64_t a = k == 0 ? 0 : 100 * (3 * k - 2) / d;
            const int64_t b = k == 0 ? 100 / d : 100 * (3 * k + 1) / d;
            const int64_t m = a + (k == 0 ? 3 * (b - a) / 5 : 2 * (b - a) / 5);
            tagRECT rect = m_pOutlines[k].bounds;

            auto image = std::make_unique<CImage>();
            auto mask = std::make_unique<CMask>();
            if (const int64_t code = WarpCell(e, k, image.get(), mask.get(), a, m, progress);
                code != kStitchOk) {
                return code;
            }
            SeamMatchRecord record{};
            record.photoImage = image.get();
            record.photoMask = mask.get();
            record.canvasImage = &canvas;
            record.canvasMask = &canvasMask;
            if (haveCanvas) {
                if (const int64_t code = MatchColorsWithPrevious(col, row, rect, &record);
                    code != kStitchOk) {
                    return code;
                }
            }
            if (k >= 2) {
                auto trimmed = std::make_unique<CImage>();
                auto trimmedMask = std::make_unique<CMask>();
                if (TrimTripleOverlap(col, row, !column, image.get(), mask.get(), trimmed.get(),
                                      trimmedMask.get())) {
                    image = std::move(trimmed);
                    mask = std::move(trimmedMask);
                    rect = e->placement;
                    m_pOutlines[k].bounds = rect;
                }
            }
            if (const int64_t code = SaveWarped(e, image.get(), mask.get()); code != kStitchOk) {
                return code;
            }
            {
                CSeamBlender toCanvas(m_pOptions, &canvas, &canvasMask, image.get(), mask.get());
                CSeamBlender toWrap(m_pOptions, &wrapImage, &wrapMask, image.get(), mask.get());
                if (const int64_t code =
                        BlendWithPrevious(col, row, rect, wrap, &toCanvas, &toWrap, m, b, progress);
                    code != kStitchOk) {
                    return code;
                }
            }
            if (!haveCanvas) {
                if (CreateCanvas(&canvas, &canvasMask, m_rcOutput) != kStitchOk) {
                    return kStitchNoMemory;
                }
                haveCanvas = true;
            }
            if (ring && rect.right > m_lPerimeter) {
                if (!haveWrap) {
                    if (CreateWrapCanvas(&wrapImage, &wrapMask, &wrap) != kStitchOk) {
                        return kStitchNoMemory;
                    }
                    haveWrap = true;
                }
                PasteMasked(rect, rect, wrap, image.get(), mask.get(), &wrapImage, &wrapMask);
            } else {
                PasteMasked(rect, rect, m_rcOutput, image.get(), mask.get(), &canvas, &canvasMask);
            }
        }
    }
    if (!haveCanvas) return kStitchUnobtainable;
    if (haveWrap) {
        const int64_t cells = g.cols * g.rows;
        const int64_t code = SmoothExtraImagePanorama(
            wrap, &wrapImage, &wrapMask, m_rcOutput, &canvas, &canvasMask,
            50 + 50 * cells / (cells + 1), 50 + (50 * cells + 50) / (cells + 1), progress);
        if (code != kStitchOk) return code;
    }
    if (const int64_t code = FinishCanvas(&canvas, &canvasMask, progress); code != kStitchOk) {
        return code;
    }
    guard.Commit();
    ReleaseLevelsAfter(false);
    return kStitchOk;
}

int64_t CStitchBlend::ComposeGrid(const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    SetPerimeter();
    ComposeBackup records;
    if (const int64_t code = SaveComposeState(&records); code != kStitchOk) return code;
    ComposeStateGuard guard(this, &records);

    // Each row's rectangle is the union of its photos' outlines.
    std::vector<tagRECT> rows(static_cast<size_t>(g.rows), tagRECT{0, 0, 0, 0});
    for (int64_t r = 0; r < g.rows; ++r) {
        CStitchElement* firstInRow = nullptr;
        for (int64_t c = 0; c < g.cols; ++c) {
            if (!GetElement(&g, c, r)) continue;
            const tagRECT& b = m_pOutlines[g.cols * r + c].bounds;
            if (!firstInRow) {
                firstInRow = GetElement(&g, c, r);
                rows[r] = b;
            } else {
                UnionRect(&rows[r], &rows[r], &b);
            }
        }
        if (firstInRow) firstInRow->stripRect = rows[r];
    }

    CImage canvas;
    CMask canvasMask;
    if (CreateCanvas(&canvas, &canvasMask, m_rcOutput) != kStitchOk) return kStitchNoMemory;
    const int64_t rowsCount = g.rows, q = g.cols;
    const auto rowStart = [&](int64_t r) {
        return r == 0 ? 0 : 100 * (2 * r - 1) / (2 * rowsCount - 1);
    };
    const auto rowEnd = [&](int64_t r) {
        return r == 0 ? 100 / (2 * rowsCount - 1) : 100 * (2 * r + 1) / (2 * rowsCount - 1);
    };
    for (int64_t r = 0; r < g.rows; ++r) {
        const int64_t ar = rowStart(r), br = rowEnd(r), sr = br - ar;
        CImage strip;
        CMask stripMask;
        CImage* target = &canvas;
        CMask* targetMask = &canvasMask;
        tagRECT targetRect = m_rcOutput;
        if (r >= 1) {
            if (IsRectEmpty(&rows[r])) continue;
            if (CreateCanvas(&strip, &stripMask, rows[r]) != kStitchOk) return kStitchNoMemory;
            target = &strip;
            targetMask = &stripMask;
            targetRect = rows[r];
        }
        int64_t lastB = ar;
        for (int64_t j = 0; j < q; ++j) {
            const double share = r == 0 ? 1.0 : 3.0 / 5.0;
            const int64_t a = static_cast<int64_t>(static_cast<double>(j) * share * sr / q + ar);
            const int64_t b =
                static_cast<int64_t>(static_cast<double>(j + 1) * share * sr / q + ar);
            const int64_t m = j == 0 ? b : a + 2 * (b - a) / 5;
            lastB = b;
            CStitchElement* e = GetElement(&g, j, r);
            if (!e) continue;
            const int64_t k = q * r + j;
            const tagRECT rect = m_pOutlines[k].bounds;
            CImage image;
            CMask mask;
            if (const int64_t code = WarpCell(e, k, &image, &mask, a, m, progress);
                code != kStitchOk) {
                return code;
            }
            if (const int64_t code = SaveWarped(e, &image, &mask); code != kStitchOk) {
                return code;
            }
            CSeamBlender blender(m_pOptions, target, targetMask, &image, &mask);
            if (const int64_t code =
                    BlendGridPair(j, r, rect, targetRect, &blender, true, m, b, progress);
                code != kStitchOk) {
                return code;
            }
            PasteMasked(rect, rect, targetRect, &image, &mask, target, targetMask);
        }
        if (r >= 1) {
            int64_t above = r - 1;
            while (above >= 0 && IsRectEmpty(&rows[above])) --above;
            if (above >= 0) {
                CSeamBlender blender(m_pOptions, &canvas, &canvasMask, &strip, &stripMask);
                if (const int64_t code = BlendGridPair(q, above + 1, rows[r], rows[above], &blender,
                                                       false, lastB, br, progress);
                    code != kStitchOk) {
                    return code;
                }
            }
            PasteMasked(rows[r], rows[r], m_rcOutput, &strip, &stripMask, &canvas, &canvasMask);
        }
    }
    if (const int64_t code = FinishCanvas(&canvas, &canvasMask, progress); code != kStitchOk) {
        return code;
    }
    guard.Commit();
    ReleaseLevelsAfter(false);
    return kStitchOk;
}

int64_t CStitchBlend::ComposePlanar(const CProgress& progress) {
    ElementGrid& g = m_pOptions->grid;
    CImage canvas;
    CMask canvasMask;
    if (CreateCanvas(&canvas, &canvasMask, m_rcOutput) != kStitchOk) return kStitchNoMemory;
    const CImageWarp warp(Job());
    const int64_t n = g.cols * g.rows;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t a = 100 * k / n, b = 100 * (k + 1) / n;
        if (progress.ReportAbsolute(a)) return kStitchCancelled;
        const int64_t col = k % g.cols, row = k / g.cols;
        CStitchElement* e = GetElement(&g, col, row);
        if (!e) continue;
        PlanarFeatherRects rects;
        rects.rect = m_pOutlines[k].bounds;
        warp.PlanarFeather(*e, col, row, &rects);
        const int64_t code = warp.WarpBlendPlanar(*e, col, row, rects, canvas, canvasMask,
                                                  progress.Span(a + (b - a) / 5, b));
        if (code != kStitchOk) return code;
    }
    const int64_t code = FinishCanvas(&canvas, &canvasMask, progress);
    ReleaseLevelsAfter(true);
    return code;
}

}  // namespace stitch

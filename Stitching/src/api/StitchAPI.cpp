// The engine's plain-function interface.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "EngineState.h"
#include "ImagePyramid.h"
#include "ResultExport.h"
#include "StageMark.h"
#include "StitchAlign.h"
#include "StitchBlend.h"
#include "StitchEngine.h"
#include "StitchInternal.h"
#include "StitchOptions.h"
#include "StitchOrder.h"
#include "StyleDetection.h"
#include "TempFile.h"

namespace stitch {

namespace {

// The largest photo side and photo count the engine takes; beyond them sizes overflow.
constexpr int64_t kMaxSide = int64_t{1} << 30;
constexpr int64_t kMaxPhotos = 4096;

// A column becomes 1 x count, and every other style, the grid included, starts as a single row:
// five photos give 1 x 5 or 5 x 1. Either way cols * rows equals count.
void SetPhotoLayout(CStitchOptions* opts, int64_t count) {
    ElementGrid& g = opts->grid;
    if (g.style == kStyleColumn) {
        g.cols = 1;
        g.rows = count;
    } else {
        g.cols = count;
        g.rows = 1;
    }
    g.count = count;
}

// Both copies take the full kStitchNameSize bytes, so name must point to a whole StitchName, not
// to a shorter string. The size is only what the caller states; no pixel has been read yet.
void InitElement(CStitchElement& e, const char* name, const tagPOINT& size) {
    std::memcpy(e.pyramid.sourcePath, name, kStitchNameSize);
    std::memcpy(e.pyramid.levelName, name, kStitchNameSize);
    e.pyramid.statedWidth = size.x;
    e.pyramid.statedHeight = size.y;
    e.present = 1;
    e.usable = 1;
}

// After a cancelled load the callbacks reach the host of the handle made before again.
void RestorePreviousContext() {
    // Only the context pointer goes back; the callback functions stay those of the newest handle.
    // The flag is cleared as well, so a second cancelled load does not restore again.
    EngineState& s = Engine();
    if (!s.hasPreviousContext) return;
    s.callbacks.context = s.previousContext;
    s.hasPreviousContext = false;
    s.previousContext = nullptr;
    s.previousOwner = nullptr;
}

// Once a load has succeeded, the current handle's context is final: a later cancelled load finds
// no flag and leaves the callbacks alone.
void ForgetPreviousContext() {
    EngineState& s = Engine();
    s.hasPreviousContext = false;
    s.previousContext = nullptr;
    s.previousOwner = nullptr;
}

// The state that follows a successful load.
void FinishLoad(CStitchOptions* opts) {
    ForgetPreviousContext();
    Engine().planarMode = opts->focalMode == kFocalPlanar;
    if (opts->focalMode == kFocal35mm) {
        if (opts->focalSet) {
            const int64_t side = std::max(Engine().largestWidth, Engine().largestHeight);
            // Turns a 35-millimetre focal length into pixels: a 35-millimetre frame is 36 mm wide,
            // so the longest photo side stands for 36 mm. With a side of 4000, 50 mm becomes 50 *
            // 4000 / 36, about 5556 pixels.
            opts->focal = opts->focal * static_cast<double>(side) / 36.0;
        } else {
            // No 35-millimetre length was given: estimate it as for mode 0.
            opts->focalMode = kFocalEstimated;
        }
    }
}

// Brings the host's progress to 100 on a failure too, and passes the code through so that a caller
// can return in one statement.
int64_t FailWithFinalReport(int64_t code) {
    ProgressRun run;
    run.Root().ReportAbsolute(100);
    return code;
}

// Replaces the handle's photos by the given ones and builds their pyramids.
int64_t LoadPhotos(CStitchOptions* handle, int64_t count, const StitchName* names,
                   const tagPOINT* sizes) {
    // The old photos go before the new array is requested, so any failure from here on leaves the
    // handle without them. After a failed allocation it holds a null array with capacity 0, which
    // ClearElements accepts.
    ClearElements(handle);
    handle->grid.elements = new (std::nothrow) CStitchElement[static_cast<size_t>(count)];
    if (!handle->grid.elements) return FailWithFinalReport(kStitchNoMemory);
    // The capacity must follow the array at once: ClearElements walks this many records to delete
    // temporary files and pyramids, even after a load that stopped half-way.
    handle->elementCapacity = count;
    for (int64_t i = 0; i < count; ++i) InitElement(handle->grid.elements[i], names[i], sizes[i]);
    SetPhotoLayout(handle, count);
    ChooseLevelCount(&handle->grid, count, sizes, handle);

    ProgressRun run;
    CStageScope stage(handle, "load");
    const int64_t code = LoadAllElements(&handle->grid, 1, handle, run.Root());
    // The new elements stay in the handle after a failure; the next load or StitchDestroy releases
    // them. Only a cancel switches the callbacks back to the earlier context.
    if (code != kStitchOk) {
        run.Root().ReportAbsolute(100);
        if (code == kStitchCancelled) RestorePreviousContext();
        return code;
    }
    FinishLoad(handle);
    return kStitchOk;
}

}  // namespace

// Looks for a zero byte within the fixed size of each name, so that the names can later be used as
// C strings. A count of zero gives true.
bool NamesTerminated(const StitchName* names, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if (!std::memchr(names[i], 0, kStitchNameSize)) return false;
    }
    return true;
}

// Photos must be nearly equal in size: the smallest width and the smallest height must each reach
// 90% of the largest. Widths 4000 and 3700 pass with 0.925, while 4000 and 3500 fail with 0.875.
// Widths and heights are compared separately, so a photo turned by 90 degrees usually fails.
bool CheckImageSizes(const tagPOINT* sizes, int64_t n) {
    if (!sizes || n <= 0) return false;
    int64_t minW = INT64_MAX, maxW = 0, minH = INT64_MAX, maxH = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t w = sizes[i].x, h = sizes[i].y;
        // The side limits are tested before the product, which keeps w * h at 2^60 or below and
        // inside 64 bits. The least area is 4096 pixels: 64 x 64 passes, 63 x 65 with 4095 does
        // not.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h < 4096) return false;
        minW = std::min(minW, w);
        maxW = std::max(maxW, w);
        minH = std::min(minH, h);
        maxH = std::max(maxH, h);
    }
    return static_cast<double>(minW) / static_cast<double>(maxW) >= 0.9 &&
           static_cast<double>(minH) / static_cast<double>(maxH) >= 0.9;
}

// Gives back the files and memory of one photo but leaves its record in the array. The level range
// must still be the one the pyramid was built with, since it decides which levels are removed.
void ReleaseElement(CStitchOptions* opts, CStitchElement* e) {
    DeleteElementTempFiles(opts, e);
    // A negative bound means that no levels have been chosen yet, so there is none to remove. The
    // range is inclusive: finest 1 and coarsest 3 remove levels 1, 2 and 3.
    if (opts->finestLevel >= 0 && opts->coarsestLevel >= 0) {
        for (int64_t k = opts->finestLevel; k <= opts->coarsestLevel; ++k) {
            e->pyramid.RemoveLevel(static_cast<int>(k));
        }
    }
    e->pyramid.FreeLevels();
}

// Leaves the handle with a null array and zero counts, so it can be called on an empty handle or
// twice in a row. The grid's cols and rows keep their old values.
void ClearElements(CStitchOptions* opts) {
    ElementGrid& g = opts->grid;
    if (g.elements) {
        // Walks the capacity, not g.count, because a layout may use fewer cells than there are
        // photos and the unused ones own files too.
        for (int64_t i = 0; i < opts->elementCapacity; ++i) {
            CStitchElement& e = g.elements[i];
            DeleteElementTempFiles(opts, &e);
            if (e.present) ReleaseElement(opts, &e);
        }
    }
    delete[] g.elements;
    g.elements = nullptr;
    opts->elementCapacity = 0;
    g.count = 0;
}

// Releases the photos that a run dropped from the end of a row, ring or column. If a row of 6
// shrank to 4, elements 4 and 5 are released. The array and its capacity stay, so indices remain
// valid.
void ReleaseSurplusElements(CStitchOptions* opts, int64_t oldCols, int64_t oldRows) {
    ElementGrid& g = opts->grid;
    if (g.style == kStyleGrid || !g.elements) return;
    const int64_t now = static_cast<int32_t>(g.style == kStyleColumn ? g.rows : g.cols);
    const int64_t old = g.style == kStyleColumn ? oldRows : oldCols;
    for (int64_t i = std::max<int64_t>(now, 0); i < old && i < opts->elementCapacity; ++i) {
        ReleaseElement(opts, &g.elements[i]);
    }
}

// Puts the element named names[i] at position i by swapping, so names needs g.count entries.
// Elements A, B, C with names C, A, B become C, B, A and then C, A, B. A name that matches no
// element leaves its position as it is, without an error.
void ReorderByNames(CStitchOptions* opts, const StitchName* names) {
    ElementGrid& g = opts->grid;
    for (int64_t i = 0; i < g.count; ++i) {
        if (std::strncmp(g.elements[i].pyramid.sourcePath, names[i], kStitchNameSize) == 0)
            continue;
        // Searching only behind i keeps the positions already settled untouched, and lets two
        // equal names each claim an element of their own.
        for (int64_t j = i + 1; j < g.count; ++j) {
            if (std::strncmp(g.elements[j].pyramid.sourcePath, names[i], kStitchNameSize) == 0) {
                SwapElements(&g.elements[i], &g.elements[j]);
                break;
            }
        }
    }
}

// Puts a handle back to the caller's layout and photo order. The layout must hold exactly all
// photos of the handle, otherwise nothing is changed.
int64_t ApplyLayoutAndOrder(CStitchOptions* opts, const int64_t* cols, const int64_t* rows,
                            const StitchName* names) {
    if (!opts || !cols || !rows || !names) return kStitchInvalid;
    if (*cols <= 0 || *rows <= 0 || *cols > opts->elementCapacity ||
        *cols * *rows != opts->elementCapacity || !NamesTerminated(names, *cols * *rows)) {
        return kStitchInvalid;
    }
    ElementGrid& g = opts->grid;
    g.cols = *cols;
    g.rows = *rows;
    g.count = *cols * *rows;
    // Every photo counts as usable again, whatever an interrupted run decided about it.
    for (int64_t i = 0; i < g.count; ++i) g.elements[i].usable = 1;
    ReorderByNames(opts, names);
    return kStitchOk;
}

}  // namespace stitch

using namespace stitch;

StitchHandle StitchCreate(int style, int outputSize, int64_t focalMode,
                          const StitchCallbacks* table) {
    // The cast turns a negative value into a very large one, so a single comparison refuses both
    // -1 and 4.
    if (static_cast<unsigned>(style) >= 4 || static_cast<unsigned>(outputSize) >= 3) return nullptr;
    // These three callbacks are required; resultCreated may be null and is stored as given.
    if (!table || !table->progress || !table->loadImage || !table->freeImage) return nullptr;

    CStitchOptions* opts = new (std::nothrow) CStitchOptions;
    if (!opts) return nullptr;
    // The temporary folder is obtained before the shared engine state is touched, so a failed
    // creation leaves the callbacks of the earlier handle in force.
    if (!GetTempFolder(opts)) {
        delete opts;
        return nullptr;
    }
    opts->grid.style = style;
    opts->outputSize = outputSize;

    EngineState& s = Engine();
    // The callbacks belong to the whole engine, not to a handle, so each creation redirects them.
    // The old context and owner are remembered for RestorePreviousContext; the very first handle
    // has none, which shows in the still empty progress callback.
    s.hasPreviousContext = s.callbacks.progress != nullptr;
    s.previousContext = s.callbacks.context;
    s.previousOwner = s.currentOwner;
    s.currentOwner = opts;

    StitchCallbacks& cb = s.callbacks;
    cb.context = table->context;
    cb.progress = table->progress;
    cb.loadImage = table->loadImage;
    cb.freeImage = table->freeImage;
    cb.resultCreated = table->resultCreated;
    // The host's memory functions are taken all together or not at all, because a block must be
    // locked and freed by the same family that allocated it.
    if (table->memAlloc && table->memLock && table->memUnlock && table->memFree) {
        cb.memAlloc = table->memAlloc;
        cb.memLock = table->memLock;
        cb.memUnlock = table->memUnlock;
        cb.memFree = table->memFree;
    } else {
        cb.memAlloc = &VQMemAlloc;
        cb.memLock = &VQMemLock;
        cb.memUnlock = &VQMemUnlock;
        cb.memFree = &VQMemFree;
    }

    // Mode 1 means planar except for a ring, which falls back to an estimated focal length and
    // cylindrical output. Of the other modes, 0 estimates the focal length and any other value
    // selects the 35-millimetre mode, with spherical output for a grid and cylindrical for the
    // rest.
    if (focalMode == 1 && style != kStyleRing) {
        opts->focalMode = kFocalPlanar;
        opts->outputType = kOutputPlanar;
    } else if (focalMode == 1) {
        opts->focalMode = kFocalEstimated;
        opts->outputType = kOutputCylindrical;
    } else {
        opts->focalMode = focalMode == 0 ? kFocalEstimated : kFocal35mm;
        opts->outputType = style == kStyleGrid ? kOutputSpherical : kOutputCylindrical;
    }
    return opts;
}

void StitchDestroy(StitchHandle handle) {
    if (!handle) return;
    // Has to come before the delete, since removing the temporary files needs the handle's own
    // data.
    ClearElements(handle);
    delete handle;
    EngineState& s = Engine();
    // The host of a destroyed handle must never be called again through a restore.
    if (s.previousOwner == handle) {
        s.hasPreviousContext = false;
        s.previousContext = nullptr;
        s.previousOwner = nullptr;
    }
    // Otherwise the next StitchCreate would record a destroyed handle as the previous owner.
    if (s.currentOwner == handle) s.currentOwner = nullptr;
}

// The image is the one StitchRun handed out, so the caller's pointer to it is dead after this
// call. Clearing the field makes a second call do nothing.
void StitchReleaseResult(StitchHandle handle) {
    if (!handle || !handle->result) return;
    MemFree(handle->result);
    handle->result = nullptr;
}

bool StitchSizesAccepted(const tagPOINT* sizes, int64_t count) {
    return CheckImageSizes(sizes, count);
}

// All checks run before LoadPhotos, so a refused call keeps the photos the handle already has.
int64_t StitchSetImages(StitchHandle handle, int64_t count, const StitchName* names,
                        const tagPOINT* sizes) {
    if (!handle || !names || !sizes || count < 2 || count > kMaxPhotos) return kStitchInvalid;
    const int32_t style = handle->grid.style;
    // A prime number of photos cannot fill a rectangle of at least two rows and two columns: 7 is
    // refused, while 6 can be 3 x 2.
    if (style == kStyleGrid && (count < 4 || IsPrime(static_cast<int32_t>(count)))) {
        return kStitchInvalid;
    }
    if (style == kStyleRing && count < 6) return kStitchInvalid;
    if (!CheckImageSizes(sizes, count) || !NamesTerminated(names, count)) return kStitchInvalid;

    return Guarded([&]() -> int64_t { return LoadPhotos(handle, count, names, sizes); });
}

// Appends photos behind the existing ones, whose order and pyramids are kept. Sizes are checked
// over old and new photos together, so a new photo that is fine by itself can still be refused.
int64_t StitchAddImages(StitchHandle handle, int64_t count, const StitchName* names,
                        const tagPOINT* sizes) {
    if (!handle || !names || !sizes || count < 1 || count > kMaxPhotos) return kStitchInvalid;
    const int64_t old = handle->elementCapacity;
    if (old + count > kMaxPhotos || !NamesTerminated(names, count)) return kStitchInvalid;
    // The new photos must fit the ones the handle holds.
    std::vector<tagPOINT> all(static_cast<size_t>(old + count));
    for (int64_t i = 0; i < old; ++i) {
        const CImagePyramid& p = handle->grid.elements[i].pyramid;
        all[i] = tagPOINT{p.statedWidth, p.statedHeight};
    }
    std::copy(sizes, sizes + count, all.begin() + old);
    if (!CheckImageSizes(all.data(), old + count)) return kStitchInvalid;

    return Guarded([&]() -> int64_t {
        auto* grown = new (std::nothrow) CStitchElement[static_cast<size_t>(old + count)];
        if (!grown) return kStitchNoMemory;
        // Old records are swapped into the larger array, not copied, so each pyramid keeps a
        // single owner and the delete below destroys only the blank records received in exchange.
        // Nothing in the handle has changed if the allocation failed.
        for (int64_t i = 0; i < old; ++i) SwapRecords(&grown[i], &handle->grid.elements[i]);
        for (int64_t i = 0; i < count; ++i) InitElement(grown[old + i], names[i], sizes[i]);
        delete[] handle->grid.elements;
        handle->grid.elements = grown;
        handle->elementCapacity = old + count;
        // A grid keeps its old cols and rows here; StitchArrange notices that their product no
        // longer equals the photo count and chooses a new shape.
        if (handle->grid.style == kStyleGrid) {
            handle->grid.count = old + count;
        } else {
            SetPhotoLayout(handle, old + count);
        }
        // A negative coarsest level means that no level range exists yet. Once there is one it
        // must stay, because the existing pyramids were built with it.
        if (handle->coarsestLevel < 0) ChooseLevelCount(&handle->grid, count, sizes, handle);

        ProgressRun run;
        const CProgress progress = run.Root();
        for (int64_t i = 0; i < count; ++i) {
            CStitchElement& e = grown[old + i];
            e.pyramid.levelsOnDisk = 1;
            // Each photo gets an equal share of the progress: with three photos the shares are 0
            // to 33, 33 to 66 and 66 to 100.
            const int64_t code =
                Build(&e, handle, i * 100 / count, (i + 1) * 100 / count, progress);
            if (code != kStitchOk) return code;
        }
        FinishLoad(handle);
        return kStitchOk;
    });
}

int64_t StitchRemoveImages(StitchHandle handle, int64_t count, const int64_t* indices) {
    if (!handle || !indices || count < 1) return kStitchInvalid;
    const int64_t old = handle->elementCapacity;
    std::vector<bool> drop(static_cast<size_t>(old), false);
    for (int64_t i = 0; i < count; ++i) {
        // A repeated index is refused as well as one out of range. That makes count the exact
        // number of photos dropped, so old - count cannot fall below zero.
        if (indices[i] < 0 || indices[i] >= old || drop[indices[i]]) return kStitchInvalid;
        drop[indices[i]] = true;
    }
    return Guarded([&]() -> int64_t {
        const int64_t keep = old - count;
        auto* kept =
            new (std::nothrow) CStitchElement[static_cast<size_t>(std::max<int64_t>(keep, 1))];
        if (!kept) return kStitchNoMemory;
        int64_t at = 0;
        // The photos that stay close ranks in their old order: dropping 1 and 3 of five moves 0, 2
        // and 4 to positions 0, 1 and 2. Swapping leaves only blank or released records in the
        // array deleted below.
        for (int64_t i = 0; i < old; ++i) {
            CStitchElement& e = handle->grid.elements[i];
            if (drop[i]) {
                ReleaseElement(handle, &e);
            } else {
                SwapRecords(&kept[at++], &e);
            }
        }
        delete[] handle->grid.elements;
        handle->grid.elements = kept;
        handle->elementCapacity = keep;
        if (handle->grid.style == kStyleGrid) {
            handle->grid.count = keep;
        } else {
            SetPhotoLayout(handle, keep);
        }
        return kStitchOk;
    });
}

// Expects one name for each cell of the current layout. Names that match no photo are passed over,
// and the call still succeeds.
int64_t StitchReorder(StitchHandle handle, const StitchName* names) {
    if (!handle || !names || !NamesTerminated(names, handle->grid.count)) return kStitchInvalid;
    ReorderByNames(handle, names);
    return kStitchOk;
}

int64_t StitchArrange(StitchHandle handle, StitchName* namesOut, int64_t* cols, int64_t* rows,
                      bool autoGrid, int64_t maxCols, int64_t maxRows) {
    if (!handle || !namesOut || !cols || !rows) return kStitchInvalid;
    ElementGrid& g = handle->grid;
    const int64_t count = handle->elementCapacity;
    if (!g.elements || count < 2) return kStitchInvalid;
    // Without the automatic grid the caller's layout must hold exactly the photos.
    if (!autoGrid && (*cols <= 0 || *rows <= 0 || *cols > count || *cols * *rows != count)) {
        return kStitchInvalid;
    }
    return Guarded([&]() -> int64_t {
        // A new grid shape is chosen only when the present one does not hold exactly all photos; a
        // layout given by the caller then replaces it below.
        if (g.style == kStyleGrid && g.cols * g.rows != count) {
            ChooseGridShape(count, maxCols, maxRows, &g.cols, &g.rows);
        }
        g.count = count;
        handle->autoGrid = autoGrid ? 1 : 0;
        if (!autoGrid) {
            g.cols = *cols;
            g.rows = *rows;
        }
        ProgressRun run;
        CStageScope stage(handle, "arrange");
        const int64_t code = RunArrangement(handle, maxCols, maxRows, run.Root());
        if (code != kStitchOk) {
            run.Root().ReportAbsolute(100);
            return code;
        }
        for (int64_t i = 0; i < count; ++i) {
            std::memcpy(namesOut[i], g.elements[i].pyramid.sourcePath, kStitchNameSize);
        }
        if (autoGrid) {
            *cols = g.cols;
            *rows = g.rows;
        }
        return kStitchOk;
    });
}

// Aligns the photos in the given layout, composes them and hands out the result. On input cols,
// rows and names describe the caller's layout; they are rewritten when the alignment settles on
// another one.
int64_t StitchRun(StitchHandle handle, uint64_t backgroundColor, int64_t* cols, int64_t* rows,
                  StitchName* names, DIB** resultOut, tagRECT** overlapsOut,
                  int64_t* overlapCountOut, uint16_t*** seamPathsOut, int64_t* seamPathCountOut,
                  tagRECT* cropOut) {
    if (!handle || !resultOut || !cols || !rows) return kStitchInvalid;
    // Each array and its count must be requested together or not at all.
    if ((overlapsOut == nullptr) != (overlapCountOut == nullptr) ||
        (seamPathsOut == nullptr) != (seamPathCountOut == nullptr)) {
        return kStitchInvalid;
    }
    // The layout may use fewer photos than the handle holds, but never more.
    if (!handle->grid.elements || *cols <= 0 || *rows <= 0 || *cols > handle->elementCapacity ||
        *cols * *rows > handle->elementCapacity) {
        return kStitchInvalid;
    }
    if (names && !NamesTerminated(names, *cols * *rows)) return kStitchInvalid;
    // Forgets the pair of an earlier run, so that StitchGetFailedPhotos cannot report it for this
    // one.
    handle->failedPhoto[0] = handle->failedPhoto[1] = -1;
    return Guarded([&]() -> int64_t {
        ElementGrid& g = handle->grid;
        handle->backgroundColor = backgroundColor;
        if (!GetTempFolder(handle)) return kStitchInternal;
        g.cols = *cols;
        g.rows = *rows;
        g.count = *cols * *rows;
        handle->composeInAlign = 0;

        // The fine alignment's last level and the warp both read the photos at full size:
        // each is decoded once, and given back after its warp.
        CLevel0Hold hold(handle);
        ProgressRun alignRun;
        int64_t code = CStitchAlign(handle).Run(alignRun.Root());
        if (code == kStitchOk) {
            hold.Loosen();
            ProgressRun composeRun;
            code = CStitchBlend(handle, handle->finestLevel).Run(false, composeRun.Root());
        }
        // The alignment may change the grid, so its shape is compared with the caller's values
        // while those are still unmodified.
        const bool layoutChanged = g.cols != *cols || g.rows != *rows;
        if (code != kStitchOk) {
            // After a cancel the caller still holds the old layout and names, so the handle is
            // brought back in line with them.
            if (code == kStitchCancelled && names && layoutChanged) {
                ApplyLayoutAndOrder(handle, cols, rows, names);
            }
            return FailWithFinalReport(code);
        }

        *resultOut = handle->result;
        if (cropOut) *cropOut = handle->cropRect;
        // Planar stitches end here: overlaps and seam paths are not exported for them, and those
        // output pointers are not written.
        if (handle->outputType == kOutputPlanar || handle->focalMode == kFocalPlanar) {
            return kStitchOk;
        }
        CStageScope stage(handle, "export");
        if (overlapsOut) {
            if (!ExportOverlapRects(handle, &handle->overlapRects, overlapCountOut)) {
                return kStitchNoMemory;
            }
            *overlapsOut = handle->overlapRects;
        }
        if (seamPathsOut) {
            // The entries are the elements' own paths: only the array goes.
            delete[] handle->seamPaths;
            // Cleared before the export, so that a failure there does not leave a pointer to the
            // deleted array in the handle.
            handle->seamPaths = nullptr;
            handle->seamPathCount = 0;
            if (!ExportSeamPaths(handle, &handle->seamPaths, &handle->seamPathCount)) {
                return kStitchNoMemory;
            }
            *seamPathsOut = handle->seamPaths;
            *seamPathCountOut = handle->seamPathCount;
        }
        if (names && layoutChanged) {
            // Must run before cols and rows are overwritten, as it takes them as the old size to
            // find the dropped photos.
            ReleaseSurplusElements(handle, *cols, *rows);
            *cols = g.cols;
            *rows = g.rows;
            for (int64_t i = 0; i < g.count; ++i) {
                std::memcpy(names[i], g.elements[i].pyramid.sourcePath, kStitchNameSize);
            }
        }
        return kStitchOk;
    });
}

int64_t StitchRunAnchored(StitchHandle handle, uint64_t backgroundColor, const tagPOINT* anchor,
                          int64_t* cols, int64_t* rows, StitchName* names, DIB** resultOut,
                          tagRECT** overlapsOut, int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                          int64_t* seamPathCountOut, tagRECT* cropOut) {
    if (!handle || !anchor || !cols || !rows || !handle->grid.elements) return kStitchInvalid;
    // Also refuses a layout with zero or negative sides, as no coordinate from 0 up lies below
    // them.
    if (anchor->x < 0 || anchor->x >= *cols || anchor->y < 0 || anchor->y >= *rows) {
        return kStitchInvalid;
    }
    // Cells are numbered row by row: with 4 columns, the anchor at column 1, row 2 is element 4 *
    // 2 + 1 = 9.
    const int64_t index = *cols * anchor->y + anchor->x;
    if (index >= handle->elementCapacity) return kStitchInvalid;
    // Clearing all marks first leaves exactly one anchor. Nothing here removes it after the run.
    for (int64_t i = 0; i < handle->elementCapacity; ++i) handle->grid.elements[i].anchor = 0;
    handle->grid.elements[index].anchor = 1;
    return StitchRun(handle, backgroundColor, cols, rows, names, resultOut, overlapsOut,
                     overlapCountOut, seamPathsOut, seamPathCountOut, cropOut);
}

// Loads the photos, lets DetectStitchStyle settle style, layout and order, and stitches with
// those. The handle's earlier photos are replaced, and styleOut, cols, rows and names are already
// written when the final run fails.
int64_t StitchRunAutoStyle(StitchHandle handle, uint64_t backgroundColor, const tagPOINT* sizes,
                           int64_t* cols, int64_t* rows, StitchName* names, uint32_t* styleOut,
                           DIB** resultOut, tagRECT* cropOut, tagRECT** overlapsOut,
                           int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                           int64_t* seamPathCountOut) {
    if (!handle || !sizes || !cols || !rows || !names || !styleOut || !resultOut) {
        return kStitchInvalid;
    }
    handle->failedPhoto[0] = handle->failedPhoto[1] = -1;
    // Limiting each side first keeps the product at 4096 * 4096 at most, so it cannot overflow.
    if (*cols <= 0 || *rows <= 0 || *cols > kMaxPhotos || *rows > kMaxPhotos) return kStitchInvalid;
    const int64_t count = *cols * *rows;
    if (count < 2 || count > kMaxPhotos || !CheckImageSizes(sizes, count) ||
        !NamesTerminated(names, count)) {
        return kStitchInvalid;
    }
    return Guarded([&]() -> int64_t {
        int64_t code = LoadPhotos(handle, count, names, sizes);
        if (code != kStitchOk) return code;
        ProgressRun run;
        code = DetectStitchStyle(handle, count, count, run.Root());
        if (code != kStitchOk) {
            run.Root().ReportAbsolute(100);
            return code;
        }
        *styleOut = static_cast<uint32_t>(handle->grid.style);
        *cols = handle->grid.cols;
        *rows = handle->grid.rows;
        // StitchRun takes these names as the current order, so they must match the elements after
        // the detection.
        for (int64_t i = 0; i < count; ++i) {
            std::memcpy(names[i], handle->grid.elements[i].pyramid.sourcePath, kStitchNameSize);
        }
        return StitchRun(handle, backgroundColor, cols, rows, names, resultOut, overlapsOut,
                         overlapCountOut, seamPathsOut, seamPathCountOut, cropOut);
    });
}

// Looks the photos up by position in the present order, so call it before reordering or replacing
// them.
int64_t StitchGetFailedPhotos(StitchHandle handle, StitchName* first, StitchName* second) {
    if (!handle || !first || !second) return kStitchInvalid;
    const ElementGrid& g = handle->grid;
    StitchName* out[2] = {first, second};
    // Both names are emptied first, so they are valid strings even when no failure is recorded.
    for (int k = 0; k < 2; ++k) std::memset(*out[k], 0, kStitchNameSize);
    if (handle->failedPhoto[0] < 0) return kStitchInvalid;
    for (int k = 0; k < 2; ++k) {
        const int64_t i = handle->failedPhoto[k];
        // An index of -1 or one outside the layout leaves its name empty, and the call still
        // succeeds.
        if (i >= 0 && i < g.count)
            std::memcpy(*out[k], g.elements[i].pyramid.sourcePath, kStitchNameSize);
    }
    return kStitchOk;
}

int64_t StitchSetThreadCount(StitchHandle handle, int64_t n) {
    if (!handle || n < 0 || n > 1024) return kStitchInvalid;
    handle->threadCount = n;
    return kStitchOk;
}

int64_t StitchSetStageObserver(StitchHandle handle,
                               void (*observer)(const char* stage, int begin, void* context),
                               void* context) {
    if (!handle) return kStitchInvalid;
    handle->stageObserver = observer;
    // Without an observer the context is dropped too, so the handle keeps no pointer to the host's
    // data.
    handle->stageContext = observer ? context : nullptr;
    return kStitchOk;
}

/*
 * Keeps each photo as a chain of 24-bit bitmaps, each half the size of the one before, and governs
 * how long they stay in memory. Build reads the depth that ChooseLevelCount stores in the options;
 * LoadAllElements walks the grid and has Build fetch each photo from the host and shrink it step
 * by step with Downsample2x. Users then borrow levels with GetLevel and hand them back with
 * ReleaseLevel, where levelsOnDisk and holdLevel0 decide whether memory is really freed. A null
 * entry in the level table means that the level is not in memory.
 */
#include "ImagePyramid.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Image.h"
#include "StitchOptions.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

// Frees a level block by where it came from: level 0 is the host's photo.
void FreeLevelBlock(int k, DIB*& block) {
    if (!block) return;
    if (k == 0) {
        HostFreeImage(&block);
    } else {
        MemFree(block);
    }
    // The parameter is a reference to the table entry, so clearing it tells GetLevel that the
    // level is gone and turns a second free into a no-op.
    block = nullptr;
}

// Integer division rounds down: 1 of 3 gives 33 and 2 of 3 gives 66. The total must not be zero.
int32_t Percent32(int64_t done, int64_t total) {
    return static_cast<int32_t>(static_cast<int32_t>(done) * 100 / static_cast<int32_t>(total));
}

}  // namespace

CImagePyramid::~CImagePyramid() {
    FreeLevels();
}

// Frees the blocks before the table that points to them, then clears both fields, so a repeated
// call or the destructor finds nothing left to free.
void CImagePyramid::FreeLevels() {
    if (levels) {
        for (int64_t k = 0; k < levelCount; ++k) FreeLevelBlock(static_cast<int>(k), levels[k]);
        delete[] levels;
    }
    levels = nullptr;
    levelCount = 0;
}

int64_t CImagePyramid::CheckLevel0(DIB* block) const {
    auto* header = static_cast<const DibInfoHeader*>(MemLock(block));
    if (!header) return kStitchUnobtainable;
    // A stated size of zero or less means the host gave none, and that dimension is then accepted
    // as it comes. A nonzero DibBlockSize is also required, so dimensions it cannot size are
    // refused.
    const bool ok = header->size == 80 && header->bitCount == 24 &&
                    (statedWidth <= 0 || header->width == statedWidth) &&
                    (statedHeight <= 0 || header->height == statedHeight) &&
                    DibBlockSize(header->width, header->height, 24) != 0;
    MemUnlock(block);
    return ok ? kStitchOk : kStitchUnobtainable;
}

// The pyramid keeps ownership of the returned block. Callers must detach any image from it before
// they release the level.
DIB* CImagePyramid::GetLevel(int k) {
    if (!levels || k < 0 || k >= levelCount) return nullptr;
    if (levels[k]) return levels[k];
    // Only level 0 can be fetched again (from the photo); higher levels live in memory.
    if (k != 0 || levelsOnDisk < 1) return nullptr;
    DIB* block = nullptr;
    if (HostLoadImage(sourcePath, &block) != 0 || !block) {
        HostFreeImage(&block);
        return nullptr;
    }
    // The host is asked anew here, so the bitmap is checked again before it enters the table; a
    // photo that no longer has the stated size is handed back and the level counts as not
    // obtainable.
    if (CheckLevel0(block) != kStitchOk) {
        HostFreeImage(&block);
        return nullptr;
    }
    levels[0] = block;
    return block;
}

// Gives a level back only if its index lies below levelsOnDisk; any other level stays, because its
// memory is the sole copy. With levelsOnDisk at 0 the call does nothing, even for level 0.
void CImagePyramid::ReleaseLevel(int k) {
    if (!levels || k < 0 || k >= levelCount || k >= levelsOnDisk) return;
    if (k == 0 && holdLevel0) return;
    FreeLevelBlock(k, levels[k]);
}

// Unlike ReleaseLevel, this ignores levelsOnDisk and holdLevel0. A level above 0 removed here
// cannot be had again short of another Build.
void CImagePyramid::RemoveLevel(int k) {
    if (!levels || k < 0 || k >= levelCount) return;
    FreeLevelBlock(k, levels[k]);
}

// Exchanges every field, so each block keeps one owner and the source path moves with the levels
// it produced. A field added to the class must be added here too.
void CImagePyramid::Swap(CImagePyramid& a, CImagePyramid& b) {
    std::swap(a.levels, b.levels);
    std::swap(a.levelCount, b.levelCount);
    std::swap(a.levelsBuilt, b.levelsBuilt);
    std::swap(a.width, b.width);
    std::swap(a.height, b.height);
    std::swap(a.levelsOnDisk, b.levelsOnDisk);
    std::swap(a.holdLevel0, b.holdLevel0);
    std::swap(a.statedWidth, b.statedWidth);
    std::swap(a.statedHeight, b.statedHeight);
    std::swap(a.sourcePath, b.sourcePath);
    std::swap(a.levelName, b.levelName);
}

CStitchElement* GetElement(ElementGrid* grid, int64_t col, int64_t row) {
    if (!grid || !grid->elements) return nullptr;
    if (col < 0 || col >= grid->cols || row < 0 || row >= grid->rows) return nullptr;
    const int64_t index = grid->cols * row + col;
    // The count may be smaller than cols * rows, so a position inside the layout can still lie
    // past the end of the elements.
    if (index >= grid->count) return nullptr;
    CStitchElement* e = &grid->elements[index];
    return e->present ? e : nullptr;
}

int64_t NeighbourPairCount(const ElementGrid& g) {
    switch (g.style) {
        case kStyleRow:
            return std::max<int64_t>(g.cols - 1, 0);
        case kStyleColumn:
            return std::max<int64_t>(g.rows - 1, 0);
        case kStyleRing:
            return std::max<int64_t>(g.cols, 0);
        default:
            if (g.cols <= 0 || g.rows <= 0) return 0;
            // Vertical pairs plus horizontal pairs: 3 columns by 2 rows give 1 * 3 + 2 * 2 = 7.
            return (g.rows - 1) * g.cols + (g.cols - 1) * g.rows;
    }
}

void ChooseLevelCount(ElementGrid*, int64_t n, const tagPOINT* sizes, CStitchOptions* opts) {
    int64_t smallest = INT64_MAX;
    for (int64_t i = 0; i < n; ++i) smallest = std::min(smallest, sizes[i].x * sizes[i].y);
    int64_t levels = 0;
    // Each halving of both sides quarters the pixel count, so one level is added for as long as
    // the smallest photo still has 3600 pixels. A 4000 x 3000 photo goes 12000000, 3000000,
    // 750000, 187500, 46875, 11718 and stops at 2929, which makes 6 the coarsest level. Using the
    // smallest photo gives all photos the same depth.
    for (int64_t p = smallest; p >= 3600; p /= 4) ++levels;
    opts->coarsestLevel = levels;
    // The finest level is capped, so it can't point past the coarsest one when the photos are
    // small.
    opts->finestLevel = std::min<int64_t>(opts->outputSize, levels);
}

void MakeLevelName(const char* sourcePath, char out[kStitchNameSize]) {
    const size_t len = strnlen(sourcePath, kStitchNameSize - 1);
    std::memcpy(out, sourcePath, len);
    out[len] = 0;
    const char* dot = static_cast<const char*>(std::memchr(sourcePath, '.', len));
    // Starts at the first dot and moves on to the last one within the copied length, so "a.b.jpg"
    // becomes "a.b0.jpg". A name without a dot is copied unchanged.
    for (const char* p = dot; p && p < sourcePath + len; ++p) {
        if (*p == '.') dot = p;
    }
    if (!dot) return;
    const size_t at = static_cast<size_t>(dot - sourcePath);
    if (len + 1 < kStitchNameSize) {
        // The moved length includes the terminating zero, so the longer name stays terminated.
        std::memmove(out + at + 1, out + at, len - at + 1);
        out[at] = '0';
    } else if (at > 0) {
        // The buffer is full, so the character before the dot is overwritten instead of shifting
        // the rest past the end.
        out[at - 1] = '0';
    }
}

int64_t Downsample2x(CImage* src, CImage* dst, int64_t from, int64_t to,
                     const CProgress& progress) {
    if (progress.ReportAbsolute(from)) return kStitchCancelled;
    CImageLock lock(*src);
    if (!lock.Ok()) return kStitchUnobtainable;
    // Rounds down, so the last column or row of an odd-sized source is left out and row 2 * y + 1
    // always exists in the source.
    const int64_t w = src->Header()->width / 2, h = src->Header()->height / 2;
    if (dst->Create(w, h, 24) != kImageOk) return kStitchNoMemory;
    CImageLock out(*dst);
    if (!out.Ok()) return kStitchNoMemory;
    const auto report = [&](int64_t y) {
        return progress.ReportAbsolute(from + y * (to - from) / h);
    };
    // Each output row depends on two source rows and writes only itself, so separate row ranges
    // can run in parallel without locking.
    const auto halve = [&](int64_t a, int64_t b) {
        for (int64_t y = a; y < b; ++y) {
            const uint8_t* r0 = src->Row(2 * y);
            const uint8_t* r1 = src->Row(2 * y + 1);
            uint8_t* o = dst->Row(y);
            for (int64_t x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int64_t i = 6 * x + c;
                    // Averages a 2 x 2 block per channel; i + 3 is the same channel of the next
                    // pixel. Adding 2 rounds to nearest: 10, 10, 11 and 11 give 44 / 4 = 11.
                    o[3 * x + c] =
                        static_cast<uint8_t>((r0[i] + r0[i + 3] + r1[i] + r1[i + 3] + 2) / 4);
                }
            }
        }
    };
    if (ParallelAfterReports(Engine().currentOwner, h, 1, report, halve)) return kStitchCancelled;
    if (progress.ReportAbsolute(to)) return kStitchCancelled;
    return kStitchOk;
}

int64_t Build(CStitchElement* element, CStitchOptions* opts, int64_t start, int64_t end,
              const CProgress& progress) {
    CImagePyramid& pyr = element->pyramid;
    if (progress.ReportAbsolute(start)) return kStitchCancelled;

    DIB* photo = nullptr;
    const int64_t code = HostLoadImage(pyr.sourcePath, &photo);
    if (code != 0) {
        HostFreeImage(&photo);
        return code;
    }
    // A host that answers success without a bitmap has failed.
    if (!photo) return kStitchInternal;
    // The old levels are still untouched here, so a photo that fails to load or to pass the check
    // leaves the pyramid's previous table in place.
    if (pyr.CheckLevel0(photo) != kStitchOk) {
        HostFreeImage(&photo);
        return kStitchUnobtainable;
    }
    if (progress.ReportAbsolute(start + 2)) {
        HostFreeImage(&photo);
        return kStitchCancelled;
    }
    {
        CImage probe;
        if (probe.Attach(photo) != kImageOk) {
            HostFreeImage(&photo);
            return kStitchUnobtainable;
        }
        pyr.width = probe.Width();
        pyr.height = probe.Height();
        // The probe only reads the size. It has to let go of the block, because the photo goes
        // into the level table below.
        probe.Detach();
    }
    EngineState& engine = Engine();
    engine.largestWidth = std::max(engine.largestWidth, pyr.width);
    engine.largestHeight = std::max(engine.largestHeight, pyr.height);

    pyr.FreeLevels();
    const int64_t levelCount = opts->coarsestLevel + 1;
    // The trailing parentheses set every entry to null, which FreeLevels and GetLevel rely on
    // while the table is partly filled.
    pyr.levels = new (std::nothrow) DIB*[static_cast<size_t>(levelCount)]();
    if (!pyr.levels) {
        HostFreeImage(&photo);
        return kStitchNoMemory;
    }
    pyr.levelCount = levelCount;
    // From here the pyramid owns the photo, so later exits no longer free it directly.
    pyr.levels[0] = photo;
    pyr.levelsBuilt = 1;
    MakeLevelName(pyr.sourcePath, pyr.levelName);

    // Each further level takes half of the span the levels before it left.
    const int64_t span = end - start - 2;
    // With start 0 and end 100 the span is 98: level 1 runs from 2 to 51, level 2 from 51 to 75,
    // and so on. The cap of 62 keeps the shift within 64 bits.
    auto levelPercent = [&](int64_t k) {
        const double f =
            1.0 - 1.0 / static_cast<double>(int64_t{1} << std::min<int64_t>(k - 1, 62));
        return start + 2 + static_cast<int64_t>(static_cast<double>(span) * f);
    };
    for (int64_t k = 1; k <= opts->coarsestLevel; ++k) {
        const int64_t from = levelPercent(k), to = levelPercent(k + 1);
        if (progress.ReportAbsolute(from)) {
            pyr.ReleaseLevel(0);
            return kStitchCancelled;
        }
        CImage src(pyr.GetLevel(static_cast<int>(k - 1)));
        CImage dst;
        if (src.IsEmpty()) return kStitchUnobtainable;
        const int64_t down = Downsample2x(&src, &dst, from, to, progress);
        // The source image must let go before the release calls below can free its block.
        src.Detach();
        if (down != kStitchOk) {
            if (down == kStitchCancelled) pyr.ReleaseLevel(0);
            return down;
        }
        // Detaching hands the new block to the table, so dst no longer holds it when it goes out
        // of scope.
        pyr.levels[k] = dst.Detach();
        ++pyr.levelsBuilt;
        if (k == 1) {
            // Level 1 now exists, so the full-size photo is no longer needed for building. It
            // still stays if holdLevel0 is set or levelsOnDisk is 0.
            pyr.ReleaseLevel(0);
        } else if (opts->outputSize == 2 && k == 2) {
            // With outputSize 2, level 1 served only as the source of level 2, so it is dropped
            // although it can't be fetched again.
            pyr.RemoveLevel(1);
        } else {
            pyr.ReleaseLevel(static_cast<int>(k - 1));
        }
    }
    if (progress.ReportAbsolute(end)) return kStitchCancelled;
    return kStitchOk;
}

CLevel0Hold::CLevel0Hold(CStitchOptions* opts) : m_pOpts(opts) {
    for (int64_t i = 0; i < opts->elementCapacity; ++i) {
        opts->grid.elements[i].pyramid.holdLevel0 = true;
    }
}

// Clears the flags without freeing, so blocks already fetched survive until the next
// ReleaseLevel(0) on their pyramid.
void CLevel0Hold::Loosen() {
    for (int64_t i = 0; i < m_pOpts->elementCapacity; ++i) {
        m_pOpts->grid.elements[i].pyramid.holdLevel0 = false;
    }
}

CLevel0Hold::~CLevel0Hold() {
    for (int64_t i = 0; i < m_pOpts->elementCapacity; ++i) {
        CImagePyramid& p = m_pOpts->grid.elements[i].pyramid;
        // The flag must be cleared first, since ReleaseLevel returns early for a held level 0.
        p.holdLevel0 = false;
        p.ReleaseLevel(0);
    }
}

int64_t LoadAllElements(ElementGrid* grid, int64_t levelsOnDisk, CStitchOptions* opts,
                        const CProgress& progress) {
    if (progress.ReportAbsolute(0)) return kStitchCancelled;
    // Build raises these maxima photo by photo, so they start from zero to describe this set
    // alone.
    Engine().largestWidth = 0;
    Engine().largestHeight = 0;
    const int64_t total = grid->count;
    int64_t done = 0;
    auto buildOne = [&](CStitchElement* e) -> int64_t {
        const int64_t start = Percent32(done, total);
        if (progress.ReportAbsolute(start)) return kStitchCancelled;
        // Must be set before Build, whose release of level 0 depends on it.
        e->pyramid.levelsOnDisk = levelsOnDisk;
        // Each photo gets an equal share of the progress range; three photos take 0 to 33, 33 to
        // 66 and 66 to 100.
        const int64_t code = Build(e, opts, start, Percent32(done + 1, total), progress);
        ++done;
        return code;
    };
    if (grid->style == kStyleGrid) {
        for (int64_t r = 0; r < grid->rows; ++r) {
            for (int64_t c = 0; c < grid->cols; ++c) {
                CStitchElement* e = GetElement(grid, c, r);
                if (!e) continue;
                if (const int64_t code = buildOne(e); code != kStitchOk) return code;
            }
        }
    } else {
        for (int64_t i = 0; i < total; ++i) {
            if (const int64_t code = buildOne(&grid->elements[i]); code != kStitchOk) return code;
        }
    }
    if (progress.ReportAbsolute(100)) return kStitchCancelled;
    return kStitchOk;
}

// Goes through RemoveLevel, so the level is freed in each present element even when it is held or
// exists only in memory.
void ReleaseLevelInAll(ElementGrid* grid, int k) {
    if (!grid->elements) return;
    for (int64_t i = 0; i < grid->count; ++i) {
        if (grid->elements[i].present) grid->elements[i].pyramid.RemoveLevel(k);
    }
}

bool CellList::Init(int64_t n) {
    Free();
    // Two numbers per cell. At least one pair is allocated, yet the capacity stays n, so a list
    // made for 0 cells accepts none.
    m_pCells = new (std::nothrow) int64_t[static_cast<size_t>(std::max<int64_t>(n, 1) * 2)];
    if (!m_pCells) return false;
    m_lCapacity = n;
    return true;
}

void CellList::Free() {
    delete[] m_pCells;
    m_pCells = nullptr;
    m_lCapacity = 0;
    m_lCount = 0;
}

void CellList::Push(int64_t col, int64_t row) {
    ENGINE_ASSERT(m_lCount < m_lCapacity);
    m_pCells[2 * m_lCount] = col;
    m_pCells[2 * m_lCount + 1] = row;
    ++m_lCount;
}

bool CellList::Contains(int64_t col, int64_t row) const {
    for (int64_t i = 0; i < m_lCount; ++i) {
        if (m_pCells[2 * i] == col && m_pCells[2 * i + 1] == row) return true;
    }
    return false;
}

void CellList::Get(int64_t index, int64_t* col, int64_t* row) const {
    ENGINE_ASSERT(index >= 0 && index < m_lCount);
    *col = m_pCells[2 * index];
    *row = m_pCells[2 * index + 1];
}

// Refills the list in place and keeps its storage, so Init has to come first; without capacity the
// list is left empty.
void CellList::CollectPresentCells(ElementGrid* grid) {
    m_lCount = 0;
    if (grid->cols <= 0 || m_lCapacity < 1) return;
    int64_t r0 = 0;
    while (r0 < grid->rows && !GetElement(grid, 0, r0)) ++r0;
    Push(0, r0);
    for (int64_t i = 1; m_lCount < grid->count && m_lCount < m_lCapacity; ++i) {
        const int64_t col = i % grid->cols, row = i / grid->cols;
        if (GetElement(grid, col, row) && !Contains(col, row)) Push(col, row);
        if (i >= m_lCount) break;
    }
}

bool IsGridConnected(ElementGrid* grid) {
    if (grid->cols < 2 || grid->rows < 2) return false;
    // A row or column without any photo settles the answer before memory is needed for the cell
    // list.
    for (int64_t r = 0; r < grid->rows; ++r) {
        bool any = false;
        for (int64_t c = 0; c < grid->cols && !any; ++c) any = GetElement(grid, c, r) != nullptr;
        if (!any) return false;
    }
    for (int64_t c = 0; c < grid->cols; ++c) {
        bool any = false;
        for (int64_t r = 0; r < grid->rows && !any; ++r) any = GetElement(grid, c, r) != nullptr;
        if (!any) return false;
    }
    CellList cells;
    if (!cells.Init(grid->count)) return false;
    cells.CollectPresentCells(grid);
    return cells.Count() == grid->count;
}

}  // namespace stitch

// The image store: every photo as a pyramid of halved levels, the element grid accessor,
// and the small cell lists of grid stages.
#pragma once

#include <cstdint>

#include "EngineState.h"
#include "StitchEngine.h"

namespace stitch {

class CImage;
class CStitchOptions;
struct CStitchElement;
struct ElementGrid;

class CImagePyramid {
  public:
    CImagePyramid() = default;
    ~CImagePyramid();
    CImagePyramid(const CImagePyramid&) = delete;
    CImagePyramid& operator=(const CImagePyramid&) = delete;

    // The level in memory, or level 0 fetched again from the host (checked against the
    // photo's size); none when not obtainable.
    DIB* GetLevel(int k);
    void ReleaseLevel(int k);
    void RemoveLevel(int k);
    static void Swap(CImagePyramid& a, CImagePyramid& b);
    // Frees the level table and every level still in memory.
    void FreeLevels();

    // Checks a bitmap the host delivered for level 0: 24-bit and of the photo's size.
    int64_t CheckLevel0(DIB* block) const;

    DIB** levels = nullptr;  // coarsestLevel + 1 entries
    int64_t levelCount = 0;  // entries of levels
    int64_t levelsBuilt = 0;
    int64_t width = 0, height = 0;
    int64_t levelsOnDisk = 0;
    // While set, level 0 stays in memory once fetched: one call that visits a photo's full
    // size several times decodes it once.
    bool holdLevel0 = false;
    // The upright size the host stated for the photo; its level 0 must have it.
    int64_t statedWidth = 0, statedHeight = 0;
    char sourcePath[kStitchNameSize] = {};
    char levelName[kStitchNameSize] = {};
};

inline int64_t LevelScale(int level) {
    return int64_t{1} << level;
}

CStitchElement* GetElement(ElementGrid* grid, int64_t col, int64_t row);
// Neighbour pairs of the layout: a row's or column's photos less one, a ring's photos, a
// grid's horizontal and vertical pairs.
int64_t NeighbourPairCount(const ElementGrid& grid);
void ChooseLevelCount(ElementGrid* grid, int64_t n, const tagPOINT* sizes, CStitchOptions* opts);
int64_t LoadAllElements(ElementGrid* grid, int64_t levelsOnDisk, CStitchOptions* opts,
                        const CProgress& progress);
int64_t Build(CStitchElement* element, CStitchOptions* opts, int64_t start, int64_t end,
              const CProgress& progress);
int64_t Downsample2x(CImage* src, CImage* dst, int64_t from, int64_t to, const CProgress& progress);
void ReleaseLevelInAll(ElementGrid* grid, int k);

// Keeps the level 0 the photos of a handle fetch for the scope's life and gives them back
// to the host at its end.
class CLevel0Hold {
  public:
    explicit CLevel0Hold(CStitchOptions* opts);
    ~CLevel0Hold();
    // Lets the next release of each photo's level 0 give it back (its last user's), keeping
    // the blocks fetched so far until then.
    void Loosen();
    CLevel0Hold(const CLevel0Hold&) = delete;
    CLevel0Hold& operator=(const CLevel0Hold&) = delete;

  private:
    CStitchOptions* m_pOpts;
};
// The level name of a photo: sourcePath with "0" inserted before its last ".".
void MakeLevelName(const char* sourcePath, char out[kStitchNameSize]);

class CellList {
  public:
    CellList() = default;
    ~CellList() { Free(); }
    CellList(const CellList&) = delete;
    CellList& operator=(const CellList&) = delete;

    bool Init(int64_t n);
    void Free();
    int64_t Count() const { return m_lCount; }
    void Push(int64_t col, int64_t row);
    bool Contains(int64_t col, int64_t row) const;
    void Get(int64_t index, int64_t* col, int64_t* row) const;
    void CollectPresentCells(ElementGrid* grid);

  private:
    int64_t* m_pCells = nullptr;  // (col, row) pairs
    int64_t m_lCapacity = 0;
    int64_t m_lCount = 0;
};

// True for a grid of at least 2 x 2 whose rows and columns all hold a photo and whose
// present cells CollectPresentCells reaches in full.
bool IsGridConnected(ElementGrid* grid);

}  // namespace stitch

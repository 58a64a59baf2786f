// The engine handle (CStitchOptions) and the record of one photo (CStitchElement).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ImagePyramid.h"
#include "StitchEngine.h"
#include "TempFile.h"
#include "ThreadPool.h"

namespace stitch {

enum StitchStyle : int32_t { kStyleRow = 0, kStyleColumn = 1, kStyleRing = 2, kStyleGrid = 3 };
enum StitchOutputType : int32_t { kOutputCylindrical = 1, kOutputSpherical = 2, kOutputPlanar = 3 };
enum FocalMode : int32_t { kFocalEstimated = 0, kFocalPlanar = 1, kFocal35mm = 2 };

constexpr int64_t kMaxMatches = 40;

struct MatchPair {
    int64_t x1, y1, x2, y2;
};

// Point pairs between a photo and its right or lower neighbour at the level last aligned.
struct MatchList {
    int64_t count = 0;
    MatchPair pairs[kMaxMatches] = {};
};

// One neighbour candidate of the automatic arrangement.
struct MATCH_DATA {
    int64_t col = 0, row = 0;
    int64_t dx = 0, dy = 0;
    double score = 0.0;
};

// A photo's temporary files: ids in the handle's temporary folder, -1 for none.
struct ElementFiles {
    static constexpr size_t kCount = 10;
    int64_t warpedImageId = -1, warpedMaskId = -1;
    int64_t diffMapRightId = -1;
    int64_t gridPairImageA = -1, gridPairMaskA = -1, gridPairImageB = -1, gridPairMaskB = -1;
    int64_t diffMapDownId = -1;
    int64_t wrapImageId = -1, wrapMaskId = -1;

    // Every id, so that freeing, saving and restoring the files walk one list.
    std::array<int64_t*, kCount> Ids() {
        return {&warpedImageId,  &warpedMaskId,  &diffMapRightId, &gridPairImageA, &gridPairMaskA,
                &gridPairImageB, &gridPairMaskB, &diffMapDownId,  &wrapImageId,    &wrapMaskId};
    }
};
static_assert(sizeof(ElementFiles) == ElementFiles::kCount * sizeof(int64_t),
              "ElementFiles::Ids must list every id");

// What the stages record of a photo besides its pyramid and files: values and the owned
// seam paths, so that two records exchange all of it with one swap.
struct ElementRecord {
    uint8_t present = 1;
    uint8_t usable = 1;
    uint8_t anchor = 0;
    MatchList matchRight, matchDown;
    double rotation[9] = {};
    double transformRight[9] = {};
    double transformDown[9] = {};
    double coarseAngle[2] = {};
    uint8_t colourTables[3][256];  // blue, green, red
    double coarseScore[2] = {};
    tagRECT overlapRight{}, overlapRightInNeighbour{}, overlapDown{}, overlapDownInNeighbour{};
    int64_t brightnessOffset = 0;
    int64_t brightnessDiff[2] = {};
    double pairError[2] = {};
    uint8_t pairFallback[2] = {};
    // What showed that the pair overlaps, at any level (PairEvidence bits).
    uint8_t pairEvidence[2] = {};
    tagRECT placement{};
    uint16_t* seamRight = nullptr;
    tagRECT stripRect{};
    uint16_t* seamDown = nullptr;
    tagRECT wrapRect{};
    std::vector<MATCH_DATA> candidates, candidatesDown;
    int64_t candidateCount = 0, candidateDownCount = 0;
    int64_t targetCol = -1, targetRow = -1;
};

struct CStitchElement : ElementRecord, ElementFiles {
    CStitchElement();
    ~CStitchElement();
    CStitchElement(const CStitchElement&) = delete;
    CStitchElement& operator=(const CStitchElement&) = delete;

    ElementRecord& Record() { return *this; }
    ElementFiles& Files() { return *this; }

    CImagePyramid pyramid;
};

// The element grid: element (col, row) is elements[cols * row + col].
struct ElementGrid {
    CStitchElement* elements = nullptr;
    int32_t style = kStyleRow;
    int64_t cols = 0, rows = 0, count = 0;
};

class CStitchOptions {
  public:
    CStitchOptions();
    ~CStitchOptions();
    CStitchOptions(const CStitchOptions&) = delete;
    CStitchOptions& operator=(const CStitchOptions&) = delete;

    int32_t outputType = kOutputCylindrical;
    int32_t outputSize = 0;
    uint8_t brightnessBalance = 1;
    uint8_t autoGrid = 1;
    int32_t focalMode = kFocalEstimated;
    double focal = 0.0;
    bool focalSet = false;
    int32_t composeInAlign = 0;
    ElementGrid grid;
    // Elements allocated in grid.elements (may exceed grid.count after a layout change).
    int64_t elementCapacity = 0;
    uint64_t backgroundColor = 0xFFFFFF;
    DIB* extraResult = nullptr;
    DIB* result = nullptr;
    tagRECT outputRect{}, outputRectSaved{}, cropRect{};
    tagRECT* overlapRects = nullptr;
    uint16_t** seamPaths = nullptr;
    int64_t seamPathCount = 0;
    int64_t coarsestLevel = -1;
    int64_t finestLevel = -1;
    CTempFolder tempFolder;
    char tempPath[kStitchNameSize] = {};
    int64_t detectionLevel = -1;
    // Element indices behind the last kStitchNoOverlap (-1: none).
    int64_t failedPhoto[2] = {-1, -1};
    // Threads for the pixel loops (0: every core) and the pool that runs them, made when
    // first needed.
    int64_t threadCount = 0;
    mutable std::unique_ptr<CThreadPool> threadPool;
    // The host's diagnostic hook at stage boundaries (none: null).
    void (*stageObserver)(const char* stage, int begin, void* context) = nullptr;
    void* stageContext = nullptr;

    // Element (col, row), or none (see GetElement).
    CStitchElement* Element(int64_t col, int64_t row) { return GetElement(&grid, col, row); }
};

// Swaps the photos of two records: pyramids, candidate lists and target cells.
void SwapElements(CStitchElement* a, CStitchElement* b);
// Swaps two whole records (used to move photos between element arrays).
void SwapRecords(CStitchElement* a, CStitchElement* b);
// 1 when n has no divisor d with 2 <= d <= trunc(sqrt(n)) (0 to 3 count as prime).
int IsPrime(int32_t n);

}  // namespace stitch

// The stitching engine's public interface: a handle, a table of host callbacks and
// plain functions that answer integer codes. Every call runs on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct tagPOINT {
    int64_t x;
    int64_t y;
};

// right and bottom are exclusive; inside the engine y counts from the bottom row.
struct tagRECT {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

// The 80-byte header at the start of every engine bitmap block (little-endian).
#pragma pack(push, 1)
struct DibInfoHeader {
    uint64_t size;  // 80
    int64_t width;
    int64_t height;
    uint16_t planes;    // 1
    uint16_t bitCount;  // 1, 8, 24 or 32
    uint32_t reserved;
    uint64_t compression;  // 0
    uint64_t imageSize;    // stride * height
    int64_t xResolution;
    int64_t yResolution;
    uint64_t colorsUsed;  // 2 for 1 bit, 256 for 8 bits, else 0
    uint64_t colorsImportant;
};
#pragma pack(pop)
static_assert(sizeof(DibInfoHeader) == 80);

// Bytes per row of a block: bitCount bits a pixel, rounded up to 32 bits; 0 for a negative
// width, a bit count beyond 1..32 or a row too long to count.
constexpr int64_t DibStride(int64_t width, int bitCount) {
    if (width < 0 || bitCount < 1 || bitCount > 32 || width > (INT64_MAX - 31) / 32) return 0;
    return (bitCount * width + 31) / 32 * 4;
}

// Palette entries of a block with this bit count (grey ramps for 1 and 8 bits).
constexpr int64_t DibPaletteEntries(int bitCount) {
    return bitCount == 1 ? 2 : bitCount == 8 ? 256 : 0;
}

// Offset of the first row from the start of a block.
constexpr int64_t DibBitsOffset(int bitCount) {
    return static_cast<int64_t>(sizeof(DibInfoHeader)) + DibPaletteEntries(bitCount) * 4;
}

// Bytes of a whole block of width x height; 0 when a side is negative or the size overflows.
constexpr uint64_t DibBlockSize(int64_t width, int64_t height, int bitCount) {
    if (width < 0 || height < 0) return 0;
    const int64_t stride = DibStride(width, bitCount);
    if (width > 0 && stride == 0) return 0;
    const int64_t head = DibBitsOffset(bitCount);
    if (height != 0 && stride > (INT64_MAX - head) / height) return 0;
    return static_cast<uint64_t>(head + stride * height);
}

// The header of a block of width x height at bitCount bits, resolution in dots per inch.
constexpr DibInfoHeader DibHeader(int64_t width, int64_t height, int bitCount,
                                  int64_t resolution = 0) {
    DibInfoHeader h{};
    h.size = sizeof(DibInfoHeader);
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = static_cast<uint16_t>(bitCount);
    h.imageSize = static_cast<uint64_t>(DibStride(width, bitCount) * height);
    h.xResolution = resolution;
    h.yResolution = resolution;
    h.colorsUsed = static_cast<uint64_t>(DibPaletteEntries(bitCount));
    return h;
}

// An engine bitmap block: header, palette, bottom-up rows padded to 4 bytes (BGR for
// 24 bits). Blocks come from the allocate callback and are known by their handle.
struct DIB;

namespace stitch {
class CStitchOptions;
}
using StitchHandle = stitch::CStitchOptions*;

constexpr size_t kStitchNameSize = 1024;
using StitchName = char[kStitchNameSize];

struct StitchCallbacks {
    void* context;
    void (*progress)(int64_t percent, uint8_t* cancel, void* context);
    int64_t (*loadImage)(const char* path, DIB** out, void* context);
    void (*freeImage)(DIB** ref, void* context);
    int64_t (*resultCreated)(DIB* result, void* context);
    DIB* (*memAlloc)(uint64_t bytes);
    void* (*memLock)(DIB* handle);
    int64_t (*memUnlock)(DIB* handle);
    void (*memFree)(DIB* handle);
};

enum StitchCode : int64_t {
    kStitchOk = 0,
    kStitchCancelled = -1,
    kStitchNoMemory = -2,
    kStitchUnobtainable = -3,
    kStitchInternal = -4,
    kStitchNoArrangement = -5,
    kStitchInvalid = -6,
    // Photos that show no evidence of overlapping, or a photo the engine cannot place;
    // StitchGetFailedPhotos names them.
    kStitchNoOverlap = -7,
};

// Whether the engine takes photos of these sizes (width, height in pixels, upright) in one
// stitch: each of at least 4,096 pixels, and the smallest width and height at least 0.9 of the
// largest. Callers check before they start, so no request is refused halfway.
bool StitchSizesAccepted(const tagPOINT* sizes, int64_t count);

StitchHandle StitchCreate(int style, int outputSize, int64_t focalMode,
                          const StitchCallbacks* table);
void StitchDestroy(StitchHandle handle);
void StitchReleaseResult(StitchHandle handle);

int64_t StitchSetImages(StitchHandle handle, int64_t count, const StitchName* names,
                        const tagPOINT* sizes);
int64_t StitchAddImages(StitchHandle handle, int64_t count, const StitchName* names,
                        const tagPOINT* sizes);
int64_t StitchRemoveImages(StitchHandle handle, int64_t count, const int64_t* indices);
int64_t StitchReorder(StitchHandle handle, const StitchName* names);

int64_t StitchArrange(StitchHandle handle, StitchName* namesOut, int64_t* cols, int64_t* rows,
                      bool autoGrid, int64_t maxCols, int64_t maxRows);

int64_t StitchRun(StitchHandle handle, uint64_t backgroundColor, int64_t* cols, int64_t* rows,
                  StitchName* names, DIB** resultOut, tagRECT** overlapsOut,
                  int64_t* overlapCountOut, uint16_t*** seamPathsOut, int64_t* seamPathCountOut,
                  tagRECT* cropOut);
int64_t StitchRunAnchored(StitchHandle handle, uint64_t backgroundColor, const tagPOINT* anchor,
                          int64_t* cols, int64_t* rows, StitchName* names, DIB** resultOut,
                          tagRECT** overlapsOut, int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                          int64_t* seamPathCountOut, tagRECT* cropOut);
int64_t StitchRunAutoStyle(StitchHandle handle, uint64_t backgroundColor, const tagPOINT* sizes,
                           int64_t* cols, int64_t* rows, StitchName* names, uint32_t* styleOut,
                           DIB** resultOut, tagRECT* cropOut, tagRECT** overlapsOut,
                           int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                           int64_t* seamPathCountOut);

// Corrections after a successful StitchRun. Points are full-resolution pixels of the photo
// at (col, row) and of its right (horizontal) or lower neighbour.
int64_t StitchGet3PairPoint(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                            tagPOINT out[6]);
// The three pairs of StitchGet3PairPoint and two more between them; *countOut = 5.
int64_t StitchGetPairPoints(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                            tagPOINT out[10], int64_t* countOut);
int64_t StitchAutoMatch(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                        const tagPOINT* src, tagPOINT* dst, double viewScale);
int64_t StitchFineTune(StitchHandle handle, const int64_t points[12], int64_t col, int64_t row,
                       bool horizontal, DIB** resultOut, tagRECT** overlapsOut,
                       int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                       int64_t* seamPathCountOut, tagRECT* cropOut);
// StitchFineTune with 3 to 40 pairs (4 * n values); the first three form the triangle that
// is checked.
int64_t StitchFineTunePairs(StitchHandle handle, const int64_t points[], int64_t n, int64_t col,
                            int64_t row, bool horizontal, DIB** resultOut, tagRECT** overlapsOut,
                            int64_t* overlapCountOut, uint16_t*** seamPathsOut,
                            int64_t* seamPathCountOut, tagRECT* cropOut);
// pointsThrough: the point the seam must pass, then where the re-routed part starts and ends
// ((-1, -1) for none), in pixels of the overlap.
int64_t StitchAdjustPath(StitchHandle handle, int64_t col, int64_t row, bool horizontal,
                         const tagPOINT* pointsThrough, bool onlyJudgeValid, bool* validOut,
                         uint16_t** pathInOut, DIB** resultOut);

// After a call answered kStitchNoOverlap: the names of the photos concerned (second is empty
// when one photo alone could not be placed). -6 when the last call recorded no such failure.
int64_t StitchGetFailedPhotos(StitchHandle handle, StitchName* first, StitchName* second);

// The threads the engine may use for its pixel loops during the handle's calls: 1 to 1024,
// or 0 for every core (the default). Results are the same for every count; callbacks and
// progress reports still come on the calling thread. 0, or -6 for another count or no handle.
int64_t StitchSetThreadCount(StitchHandle handle, int64_t n);

// A diagnostic hook: observer(stage, 1, context) when a stage of the handle's calls begins
// and observer(stage, 0, context) when it ends, on the calling thread. A stage may begin and
// end several times in one call (once a photo or a level). Null removes it. 0, or -6.
int64_t StitchSetStageObserver(StitchHandle handle,
                               void (*observer)(const char* stage, int begin, void* context),
                               void* context);

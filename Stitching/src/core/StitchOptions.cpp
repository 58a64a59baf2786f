#include "StitchOptions.h"

#include <cmath>
#include <utility>

#include "EngineState.h"
#include "FileIO.h"

namespace stitch {

CStitchElement::CStitchElement() {
    // Identity tables: a photo no colour correction reaches keeps its colours.
    for (auto& table : colourTables) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    }
}

CStitchElement::~CStitchElement() {
    delete[] seamRight;
    delete[] seamDown;
}

CStitchOptions::CStitchOptions() = default;

CStitchOptions::~CStitchOptions() {
    delete[] overlapRects;
    overlapRects = nullptr;
    // The seam paths are borrowed from the elements.
    delete[] seamPaths;
    seamPaths = nullptr;
    seamPathCount = 0;
    ReleaseResultBuffers(this);
    delete[] grid.elements;
    grid.elements = nullptr;
    elementCapacity = 0;
    if (tempPath[0]) DeletePath(tempPath);
}

void SwapElements(CStitchElement* a, CStitchElement* b) {
    if (a == b) return;
    CImagePyramid::Swap(a->pyramid, b->pyramid);
    std::swap(a->candidates, b->candidates);
    std::swap(a->candidateCount, b->candidateCount);
    std::swap(a->targetCol, b->targetCol);
    std::swap(a->targetRow, b->targetRow);
}

int IsPrime(int32_t n) {
    const int32_t root = static_cast<int32_t>(std::sqrt(static_cast<double>(n < 0 ? 0 : n)));
    for (int32_t d = 2; d <= root; ++d) {
        if (n % d == 0) return 0;
    }
    return 1;
}

void SwapRecords(CStitchElement* a, CStitchElement* b) {
    if (a == b) return;
    CImagePyramid::Swap(a->pyramid, b->pyramid);
    std::swap(a->present, b->present);
    std::swap(a->usable, b->usable);
    std::swap(a->anchor, b->anchor);
    std::swap(a->matchRight, b->matchRight);
    std::swap(a->matchDown, b->matchDown);
    std::swap(a->rotation, b->rotation);
    std::swap(a->transformRight, b->transformRight);
    std::swap(a->transformDown, b->transformDown);
    std::swap(a->coarseAngle, b->coarseAngle);
    std::swap(a->colourTables, b->colourTables);
    std::swap(a->coarseScore, b->coarseScore);
    std::swap(a->overlapRight, b->overlapRight);
    std::swap(a->overlapRightInNeighbour, b->overlapRightInNeighbour);
    std::swap(a->overlapDown, b->overlapDown);
    std::swap(a->overlapDownInNeighbour, b->overlapDownInNeighbour);
    std::swap(a->brightnessOffset, b->brightnessOffset);
    std::swap(a->brightnessDiff, b->brightnessDiff);
    std::swap(a->pairError, b->pairError);
    std::swap(a->pairFallback, b->pairFallback);
    std::swap(a->pairEvidence, b->pairEvidence);
    std::swap(a->placement, b->placement);
    std::swap(a->warpedImageId, b->warpedImageId);
    std::swap(a->warpedMaskId, b->warpedMaskId);
    std::swap(a->diffMapRightId, b->diffMapRightId);
    std::swap(a->seamRight, b->seamRight);
    std::swap(a->stripRect, b->stripRect);
    std::swap(a->gridPairImageA, b->gridPairImageA);
    std::swap(a->gridPairMaskA, b->gridPairMaskA);
    std::swap(a->gridPairImageB, b->gridPairImageB);
    std::swap(a->gridPairMaskB, b->gridPairMaskB);
    std::swap(a->diffMapDownId, b->diffMapDownId);
    std::swap(a->seamDown, b->seamDown);
    std::swap(a->wrapRect, b->wrapRect);
    std::swap(a->wrapImageId, b->wrapImageId);
    std::swap(a->wrapMaskId, b->wrapMaskId);
    std::swap(a->candidates, b->candidates);
    std::swap(a->candidatesDown, b->candidatesDown);
    std::swap(a->candidateCount, b->candidateCount);
    std::swap(a->candidateDownCount, b->candidateDownCount);
    std::swap(a->targetCol, b->targetCol);
    std::swap(a->targetRow, b->targetRow);
}

}  // namespace stitch

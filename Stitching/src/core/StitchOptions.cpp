/*
 * Sets up and tears down the handle and its photo elements, and exchanges photos between elements.
 * Each element owns its two seam arrays, while the handle owns the element array and a table of
 * borrowed seam pointers.
 */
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
    // Runs the destructor of every allocated element, including those beyond grid.count, which
    // frees their seams.
    delete[] grid.elements;
    grid.elements = nullptr;
    elementCapacity = 0;
    if (tempPath[0]) DeletePath(tempPath);
}

// Seams, matches, colour tables and file ids stay with their element.
void SwapElements(CStitchElement* a, CStitchElement* b) {
    if (a == b) return;
    CImagePyramid::Swap(a->pyramid, b->pyramid);
    std::swap(a->candidates, b->candidates);
    std::swap(a->candidateCount, b->candidateCount);
    std::swap(a->targetCol, b->targetCol);
    std::swap(a->targetRow, b->targetRow);
}

int IsPrime(int32_t n) {
    // Negative n is clamped to 0 to keep sqrt from returning NaN, and so yields 1.
    const int32_t root = static_cast<int32_t>(std::sqrt(static_cast<double>(n < 0 ? 0 : n)));
    for (int32_t d = 2; d <= root; ++d) {
        if (n % d == 0) return 0;
    }
    return 1;
}

void SwapRecords(CStitchElement* a, CStitchElement* b) {
    if (a == b) return;
    CImagePyramid::Swap(a->pyramid, b->pyramid);
    // Seam pointers change places with the record, so each array keeps exactly one owner.
    std::swap(a->Record(), b->Record());
    std::swap(a->Files(), b->Files());
}

}  // namespace stitch

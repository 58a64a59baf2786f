// The handle's internal operations that the API calls share.
#pragma once

#include <cstdint>
#include <new>

#include "StitchEngine.h"

namespace stitch {

class CStitchOptions;
struct CStitchElement;

void ClearElements(CStitchOptions* opts);
void ReleaseElement(CStitchOptions* opts, CStitchElement* element);
void ReleaseSurplusElements(CStitchOptions* opts, int64_t oldCols, int64_t oldRows);
// Takes the caller's layout and photo order; -6 (nothing changed) when the layout does
// not hold the handle's photos.
int64_t ApplyLayoutAndOrder(CStitchOptions* opts, const int64_t* cols, const int64_t* rows,
                            const StitchName* names);
bool CheckImageSizes(const tagPOINT* sizes, int64_t n);
// Puts element i's photo name first among those from i on, for every i.
void ReorderByNames(CStitchOptions* opts, const StitchName* names);
// True when every one of the count names ends within its slot.
bool NamesTerminated(const StitchName* names, int64_t count);

// Runs an API body so that no exception reaches the host.
template <class Body>
int64_t Guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kStitchNoMemory;
    } catch (...) {
        return kStitchInternal;
    }
}

}  // namespace stitch

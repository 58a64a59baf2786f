/*
 * Answers each arrangement request with kStitchInternal and leaves the handle untouched.
 */
#include "StitchOrder.h"

int64_t RunArrangement(CStitchOptions*, int64_t, int64_t, const CProgress&) {
    return kStitchInternal;
}

/*
 * Routes the engine's memory, image loading and progress requests to the host's callbacks, which
 * sit in one process-wide state object. An unset memory slot falls back to the C heap, while an
 * unset load slot is an error. The slots are read on each call, so a block must be freed under the
 * same slots that allocated it.
 */
#include "EngineState.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace stitch {

EngineState& Engine() {
    static EngineState state;
    return state;
}

DIB* VQMemAlloc(uint64_t bytes) {
    // malloc(0) may return null, which callers would take for a failure.
    if (bytes == 0) bytes = 1;
    return static_cast<DIB*>(std::malloc(bytes));
}

void* VQMemLock(DIB* handle) {
    return handle;
}

// Nonzero, so CImage::Unlock keeps its pointers into the block.
int64_t VQMemUnlock(DIB*) {
    return 1;
}

void VQMemFree(DIB* handle) {
    std::free(handle);
}

DIB* MemAlloc(uint64_t bytes) {
    auto* f = Engine().callbacks.memAlloc;
    return f ? f(bytes) : VQMemAlloc(bytes);
}

void* MemLock(DIB* handle) {
    if (!handle) return nullptr;
    auto* f = Engine().callbacks.memLock;
    return f ? f(handle) : VQMemLock(handle);
}

int64_t MemUnlock(DIB* handle) {
    auto* f = Engine().callbacks.memUnlock;
    return f ? f(handle) : VQMemUnlock(handle);
}

void MemFree(DIB* handle) {
    if (!handle) return;
    auto* f = Engine().callbacks.memFree;
    f ? f(handle) : VQMemFree(handle);
}

int64_t HostLoadImage(const char* path, DIB** out) {
    const StitchCallbacks& cb = Engine().callbacks;
    *out = nullptr;
    if (!cb.loadImage) return kStitchInternal;
    return cb.loadImage(path, out, cb.context);
}

void HostFreeImage(DIB** ref) {
    const StitchCallbacks& cb = Engine().callbacks;
    if (ref && *ref && cb.freeImage) cb.freeImage(ref, cb.context);
    if (ref) *ref = nullptr;
}

bool CProgress::ReportAbsolute(int64_t percent) const {
    const StitchCallbacks& cb = Engine().callbacks;
    if (cb.progress) cb.progress(percent, m_pCancel, cb.context);
    // Read after the callback, so a stop requested during it counts at once.
    return *m_pCancel != 0;
}

void EngineAssertFailed(const char* function, const char* file, const char* condition) {
    std::fprintf(stderr, "stitching engine: assertion failed in %s (%s): %s\n", function, file,
                 condition);
    std::abort();
}

}  // namespace stitch

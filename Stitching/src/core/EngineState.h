// Process-wide state of the engine: the host's callbacks of the latest StitchCreate and
// the few values the stages share across handles. One stitch runs at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "StitchEngine.h"

namespace stitch {

struct EngineState {
    StitchCallbacks callbacks{};
    bool hasPreviousContext = false;
    void* previousContext = nullptr;
    // The handles whose hosts the current and the previous context belong to.
    const CStitchOptions* currentOwner = nullptr;
    const CStitchOptions* previousOwner = nullptr;
    int64_t tempFileCounter = 0;
    bool planarMode = false;
    int64_t largestWidth = 0;
    int64_t largestHeight = 0;
};

EngineState& Engine();

// The allocate/lock/unlock/free slots in force.
DIB* MemAlloc(uint64_t bytes);
void* MemLock(DIB* handle);
int64_t MemUnlock(DIB* handle);
void MemFree(DIB* handle);

// The host's load and free slots.
int64_t HostLoadImage(const char* path, DIB** out);
void HostFreeImage(DIB** ref);

// Engine-side default memory functions.
DIB* VQMemAlloc(uint64_t bytes);
void* VQMemLock(DIB* handle);
int64_t VQMemUnlock(DIB* handle);
void VQMemFree(DIB* handle);

// One series of progress reports. Stages report through a CProgress that maps their local
// 0..100 onto a part of the series and that tells whether the host asked to stop.
class CProgress {
  public:
    explicit CProgress(uint8_t* cancel, int64_t from = 0, int64_t to = 100)
        : m_pCancel(cancel), m_lFrom(from), m_lTo(to) {}

    // Reports local percent p (0..100) as from + p * (to - from) / 100; true when cancelled.
    bool Report(int64_t p) const { return ReportAbsolute(Map(p)); }
    // Reports a percentage of the whole series unchanged; true when cancelled.
    bool ReportAbsolute(int64_t percent) const;
    bool Cancelled() const { return *m_pCancel != 0; }

    int64_t Map(int64_t p) const { return m_lFrom + p * (m_lTo - m_lFrom) / 100; }
    // The part [Map(from), Map(to)] of this range, for a sub-stage.
    CProgress Sub(int64_t from, int64_t to) const {
        return CProgress(m_pCancel, Map(from), Map(to));
    }
    // The absolute part [from, to] of the series.
    CProgress Span(int64_t from, int64_t to) const { return CProgress(m_pCancel, from, to); }
    int64_t From() const { return m_lFrom; }
    int64_t To() const { return m_lTo; }

  private:
    uint8_t* m_pCancel;
    int64_t m_lFrom;
    int64_t m_lTo;
};

// A cancel byte zeroed at the start of a call's run, with the reporter over it.
struct ProgressRun {
    uint8_t cancel = 0;
    CProgress Root() { return CProgress(&cancel); }
};

[[noreturn]] void EngineAssertFailed(const char* function, const char* file, const char* condition);

// Programming errors inside the engine: name the function, the file and the condition.
#define ENGINE_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : EngineAssertFailed(__func__, __FILE__, #cond))
#define ENGINE_ASSERT_MSG(cond, text) \
    ((cond) ? static_cast<void>(0) : EngineAssertFailed(__func__, __FILE__, text))

// The nearest integer with ties to even, as lrint gives in the default rounding mode, for
// |x| < 2^51; without a library call, for the per-pixel paths.
inline int64_t RoundHalfEven(double x) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
    return static_cast<int64_t>((x + kShift) - kShift);
}

}  // namespace stitch

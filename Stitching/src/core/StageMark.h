// Marks the start and end of an engine stage for the host's stage observer, on the calling
// thread; nothing when the host has none.
#pragma once

#include "StitchOptions.h"

namespace stitch {

inline void MarkStage(const CStitchOptions* opts, const char* stage, bool begin) {
    if (opts && opts->stageObserver) opts->stageObserver(stage, begin ? 1 : 0, opts->stageContext);
}

// The stage from construction to destruction, whichever way the scope is left.
class CStageScope {
  public:
    CStageScope(const CStitchOptions* opts, const char* stage) : m_pOpts(opts), m_pStage(stage) {
        MarkStage(m_pOpts, m_pStage, true);
    }
    ~CStageScope() { MarkStage(m_pOpts, m_pStage, false); }
    CStageScope(const CStageScope&) = delete;
    CStageScope& operator=(const CStageScope&) = delete;

  private:
    const CStitchOptions* m_pOpts;
    const char* m_pStage;
};

}  // namespace stitch

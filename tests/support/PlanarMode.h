// The engine's planar flag is process-wide and every photo load sets it, so a test that runs
// the matching stages without loading photos sets it for itself, here for one scope.
#pragma once

#include "EngineState.h"

namespace testhost {

class PlanarModeScope {
  public:
    explicit PlanarModeScope(bool planar) : m_previous(stitch::Engine().planarMode) {
        stitch::Engine().planarMode = planar;
    }
    ~PlanarModeScope() { stitch::Engine().planarMode = m_previous; }
    PlanarModeScope(const PlanarModeScope&) = delete;
    PlanarModeScope& operator=(const PlanarModeScope&) = delete;

  private:
    bool m_previous;
};

}  // namespace testhost

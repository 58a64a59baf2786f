// The engine's dispatcher over the program's queues: runs go to the global worker pool, results
// come back through the main queue.
#pragma once

#include "TessaraEngine.h"

namespace peltrane {

class PLDispatcher : public mosaic::TessaraDispatcher {
  public:
    // The one the windows share.
    static PLDispatcher& shared();

    void runInBackground(std::function<void()> task) override;
    void postToMain(std::function<void()> task) override;
};

}  // namespace peltrane

// Receives the progress of an engine run. Called on the thread that runs the engine (the
// stitch worker or the re-stitch worker), never on the main thread: whoever implements it
// hands anything the user sees to the main thread.
#pragma once

class APStitchingEngineResponser {
  public:
    virtual ~APStitchingEngineResponser() = default;
    // progress: the folded figure 0..100. Set *isCancel to true to stop the run; the engine
    // then answers cancelled at its next report.
    virtual void stitchingProgressResponse(float progress, bool* isCancel) = 0;
};

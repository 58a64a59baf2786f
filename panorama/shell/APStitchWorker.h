// What the shell needs of a running stitch worker: to stop it and to wait until it is gone.
#pragma once

class APStitchWorker {
  public:
    virtual ~APStitchWorker() = default;
    virtual bool isRunning() const = 0;
    // Cooperative: the worker stops at its next progress report.
    virtual void cancelStitching() = 0;
    // Blocks until the worker thread has ended.
    virtual void waitForFinished() = 0;
};

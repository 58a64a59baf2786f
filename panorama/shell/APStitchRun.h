// One stitch on a worker thread: it makes the engine bridge, runs the stitch and hands the
// outcome to the main thread. The worker only computes: the bridge, the photos in the engine's
// order and the result travel in the outcome, and the main thread alone stores them.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "APPhotoStitchingEngine.h"
#include "APStitchWorker.h"

// The engine style of the user's style: 360 degrees, tile and vertical have engine styles of
// their own; anything else stitches horizontally.
int APEngineStyleForUserStyle(int32_t userStyle);

struct APStitchOutcome {
    enum class Kind { Succeeded, Failed, Cancelled };
    Kind kind = Kind::Failed;
    // The bridge of the run, also after a failure: its handle goes on the main thread.
    std::shared_ptr<APPhotoStitchingEngine> bridge;
    QImage result;
    tagRECT crop{0, 0, 0, 0};
    QStringList photos;       // in the engine's order
    APStitchMessage message;  // a failure's message; never empty on failure
};

class APStitchRun : public APStitchWorker, public APStitchingEngineResponser {
  public:
    // Called on the main thread: the shown percentage (posted only when it changes) and the
    // outcome, each through a weak reference to `target`; a post that finds it gone does
    // nothing.
    using ProgressShown = std::function<void(int percent)>;
    using Ended = std::function<void(APStitchOutcome outcome)>;
    // Called on the worker with each shown percentage after its post and before the engine
    // hears the cancel flag (tests hold or cancel the run at chosen points with it).
    using WorkerObserver = std::function<void(int percent, APStitchRun& run)>;

    APStitchRun(QStringList photos, int engineStyle, QObject* target, ProgressShown shown,
                Ended ended);
    // Cancels and waits: the worker never outlives its run.
    ~APStitchRun() override;
    APStitchRun(const APStitchRun&) = delete;
    APStitchRun& operator=(const APStitchRun&) = delete;

    void setWorkerObserver(WorkerObserver observer) { observer_ = std::move(observer); }
    // Starts the worker once.
    void start();

    bool isRunning() const override { return running_; }
    void cancelStitching() override { cancel_ = true; }
    void waitForFinished() override;
    bool isCancelStitching() const { return cancel_; }

    void stitchingProgressResponse(float progress, bool* isCancel) override;

  private:
    // The state the posts read; it outlives the run while a post is queued.
    struct Shared {
        std::atomic<int> latest{0};
    };
    void body();

    QStringList photos_;
    int engineStyle_;
    QPointer<QObject> target_;
    ProgressShown shown_;
    Ended ended_;
    WorkerObserver observer_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    int posted_ = 0;  // worker only
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

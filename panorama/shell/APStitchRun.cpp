/*
 * Runs one stitch on its own thread and reports back to the main thread through posted calls. The
 * constructor only stores its arguments; start() launches body(), which creates the engine bridge,
 * registers this object for progress and sorts the end into succeeded, failed or cancelled.
 * Cancelling sets an atomic flag that the engine learns of in the next progress call.
 */
#include "APStitchRun.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Dispatch.h"

int APEngineStyleForUserStyle(int32_t userStyle) {
    // Indexed by user style minus one: user style 2 reads entry 1, the tile style.
    static constexpr int kEngineStyles[] = {APEngine360, APEngineTile, APEngineVertical};
    if (userStyle >= 1 && userStyle <= 3) return kEngineStyles[userStyle - 1];
    return APEngineHorizontal;
}

APStitchRun::APStitchRun(QStringList photos, int engineStyle, QObject* target, ProgressShown shown,
                         Ended ended)
    : photos_(std::move(photos)),
      engineStyle_(engineStyle),
      target_(target),
      shown_(std::move(shown)),
      ended_(std::move(ended)) {}

APStitchRun::~APStitchRun() {
    // The flag goes up before the wait, so the join lasts only until the engine next reports
    // progress and stops.
    cancel_ = true;
    waitForFinished();
}

void APStitchRun::start() {
    if (thread_.joinable() || running_) return;
    running_ = true;
    thread_ = std::thread([this] { body(); });
}

void APStitchRun::waitForFinished() {
    // A thread cannot join itself, so a call made on the worker, for instance from the observer,
    // returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void APStitchRun::stitchingProgressResponse(float progress, bool* isCancel) {
    const int percent = std::clamp(static_cast<int>(std::trunc(progress)), 0, 100);
    shared_->latest = percent;
    // Qt delivers every queued call: only a change of the shown figure is posted, and the
    // post shows the latest figure when it runs.
    if (percent != posted_) {
        // posted_ starts at 0, so a first report of 0.4 truncates to 0 and posts nothing.
        posted_ = percent;
        platform::Dispatch::mainAsync(target_.data(), [shared = shared_, shown = shown_] {
            if (shown) shown(shared->latest);
        });
    }
    if (observer_) observer_(percent, *this);
    *isCancel = cancel_;
}

void APStitchRun::body() {
    APStitchOutcome outcome;
    outcome.photos = photos_;
    APStitchMessage& message = outcome.message;
    try {
        outcome.bridge = std::make_shared<APPhotoStitchingEngine>(engineStyle_, 0);
        outcome.bridge->setResponser(this);
        outcome.bridge->prepareStitch();
        outcome.result = outcome.bridge->DoStitch(&outcome.photos, &outcome.crop, &message);
        outcome.bridge->setResponser(nullptr);
    } catch (const std::bad_alloc&) {
        if (outcome.bridge) outcome.bridge->setResponser(nullptr);
        outcome.result = QImage();
        message.key = QStringLiteral("IDS_NOMEMORY");
        message.arguments.clear();
    }
    if (cancel_) {
        outcome.kind = APStitchOutcome::Kind::Cancelled;
        outcome.result = QImage();
        message.clear();
    } else if (!outcome.result.isNull()) {
        outcome.kind = APStitchOutcome::Kind::Succeeded;
    } else {
        outcome.kind = APStitchOutcome::Kind::Failed;
        // DoStitch works on the outcome's own list and may have reordered it; a failure hands back
        // the photos in the order they were given.
        outcome.photos = photos_;
        if (message.empty()) message.key = QStringLiteral("IDS_STITCH_FAILED");
    }
    // Cleared before the post, so the ended callback already finds isRunning() false.
    running_ = false;
    // The last act of the worker: nothing of the run is touched after this post.
    platform::Dispatch::mainAsync(
        target_.data(),
        [ended = ended_, outcome = std::make_shared<APStitchOutcome>(std::move(outcome))] {
            if (ended) ended(std::move(*outcome));
        });
}

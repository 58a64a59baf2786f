// A nested event loop that a window waits in (alerts run modally, the wait window, sheets the
// code waits for). It keeps serving main-queue posts and timers. A stop that comes before the
// loop has started (a completion that arrives early) still ends it: run() then returns at once.
#pragma once

#include <QObject>

class QEventLoop;

namespace platform {

class ModalLoop : public QObject {
    Q_OBJECT
  public:
    explicit ModalLoop(QObject* parent = nullptr);
    ~ModalLoop() override;

    // Runs until stop(); returns the code given to stop(). When stop() came first, returns its
    // code at once. After run() returns the loop can be run again.
    int run();
    // Ends the running loop, or the next run() before it starts. Safe from any thread.
    void stop(int code = 0);

    bool isRunning() const { return running_; }
    bool isStopPending() const { return stopPending_; }

    // How many modal loops are running now (nested ones count each).
    static int depth();

  signals:
    void finished(int code);

  private:
    void stopOnMain(int code);

    QEventLoop* loop_ = nullptr;
    bool running_ = false;
    bool stopPending_ = false;
    int code_ = 0;
};

}  // namespace platform

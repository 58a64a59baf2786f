// The main queue, delayed calls, timers and the global worker pool.
// Widgets are touched on the main thread only; workers hand their results over with these
// calls. A post that names a target (a QObject or a std::weak_ptr) does nothing when the target
// is gone by the time the call would run, so a closed window is never called.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QThreadPool;
class QTimer;

namespace platform {

class Dispatch {
  public:
    using Task = std::function<void()>;

    // The two global queues: Default for the work a person waits for, Background for the rest
    // (thumbnails, caches). Each is its own pool, so background work never starves the other.
    enum class Priority { Default, Background };

    static bool isMainThread();

    // Runs the task on the main thread on a later turn of the event loop (also inside nested
    // modal loops). Safe from any thread.
    static void mainAsync(Task task);
    // As above; nothing runs when `target` has been destroyed by then.
    static void mainAsync(QObject* target, Task task);
    template <typename T>
    static void mainAsync(const QPointer<T>& target, Task task) {
        mainAsync(static_cast<QObject*>(target.data()), std::move(task));
    }
    template <typename T>
    static void mainAsync(std::weak_ptr<T> target, Task task) {
        mainAsync([target = std::move(target), task = std::move(task)] {
            if (auto alive = target.lock()) task();
        });
    }

    // Runs the task on the main thread and waits until it has run. Called on the main thread it
    // runs the task at once. Returns false when nothing ran because the target was gone (or the
    // application is shutting down).
    static bool mainSync(Task task);
    static bool mainSync(QObject* target, Task task);
    template <typename T>
    static bool mainSync(const QPointer<T>& target, Task task) {
        return mainSync(static_cast<QObject*>(target.data()), std::move(task));
    }

    // Runs the task on the main thread after `ms` milliseconds (0: the next turn). With a
    // target, nothing runs when it is gone. Safe from any thread.
    static void after(int ms, Task task);
    static void after(int ms, QObject* target, Task task);

    // A repeating timer owned by `owner` (stopped and freed with it), already started. Stop it
    // with stop() or by deleting it. Timers keep firing inside modal loops. Call from the
    // thread of `owner` (the main thread for widgets).
    static QTimer* every(int ms, QObject* owner, Task task);

    // Runs the task on a worker of the global pool.
    static void global(Task task, Priority priority = Priority::Default);
    static QThreadPool& pool(Priority priority);

    // Waits until both global pools are idle while still serving the main queue, so a worker
    // blocked in mainSync finishes instead of deadlocking. Call from the main thread (quitting,
    // tests).
    static void waitForGlobal();
};

}  // namespace platform

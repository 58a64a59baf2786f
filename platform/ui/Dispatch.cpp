/*
 * Hands work between threads by posting to the application object, whose thread counts as the main
 * one, and by queueing on two shared worker pools. The plain calls do the posting; the ones with a
 * target wrap the task in a check that runs on the main thread just before it. Without an
 * application object, nothing is posted.
 */
#include "Dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace platform {

namespace {

QThreadPool& makePool(QThread::Priority priority) {
    // Leaked on purpose: workers may still be finishing while static destructors run.
    auto* pool = new QThreadPool;
    // Set before the pool starts its first worker, because the priority applies only to threads
    // created afterwards.
    pool->setThreadPriority(priority);
    return *pool;
}

}  // namespace

bool Dispatch::isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void Dispatch::mainAsync(Task task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr || !task) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void Dispatch::mainAsync(QObject* target, Task task) {
    if (target == nullptr) return;
    mainAsync([target = QPointer<QObject>(target), task = std::move(task)] {
        if (target) task();
    });
}

bool Dispatch::mainSync(Task task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr || !task) return false;
    // A blocking queued call to the caller's own thread would deadlock, so the main thread runs
    // the task directly.
    if (isMainThread()) {
        task();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            task();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    // Still false if the posted call was dropped without running; the blocking call makes reading
    // the local here race-free.
    return ran;
}

bool Dispatch::mainSync(QObject* target, Task task) {
    if (target == nullptr) return false;
    QPointer<QObject> weak(target);
    bool ran = false;
    mainSync([&] {
        if (!weak) return;
        task();
        ran = true;
    });
    return ran;
}

void Dispatch::after(int ms, Task task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr || !task) return;
    if (!isMainThread()) {
        // Timers belong to a thread's loop: start it on the main thread.
        mainAsync([ms, task = std::move(task)]() mutable { after(ms, std::move(task)); });
        return;
    }
    QTimer::singleShot(ms < 0 ? 0 : ms, app, std::move(task));
}

void Dispatch::after(int ms, QObject* target, Task task) {
    if (target == nullptr || !task) return;
    if (!isMainThread()) {
        // The raw pointer inside is used only after mainAsync has found the target alive.
        mainAsync(target, [ms, target, task = std::move(task)]() mutable {
            after(ms, target, std::move(task));
        });
        return;
    }
    // The timer belongs to the target, so it dies with it.
    QTimer::singleShot(ms < 0 ? 0 : ms, target, std::move(task));
}

QTimer* Dispatch::every(int ms, QObject* owner, Task task) {
    auto* timer = new QTimer(owner);
    timer->setInterval(ms < 0 ? 0 : ms);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(task));
    timer->start();
    return timer;
}

QThreadPool& Dispatch::pool(Priority priority) {
    // Both pools are made on the first call, whichever is asked for, and live until the process
    // ends.
    static QThreadPool& normal = makePool(QThread::InheritPriority);
    static QThreadPool& background = makePool(QThread::LowPriority);
    return priority == Priority::Background ? background : normal;
}

void Dispatch::global(Task task, Priority priority) {
    if (!task) return;
    pool(priority).start(std::move(task));
}

void Dispatch::waitForGlobal() {
    for (Priority priority : {Priority::Default, Priority::Background}) {
        QThreadPool& p = pool(priority);
        // Short waits with the main queue served in between: a worker in mainSync needs it.
        while (!p.waitForDone(5)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // The last workers may have posted results just before finishing; this pass delivers them.
    QCoreApplication::processEvents();
}

}  // namespace platform

#include "ModalLoop.h"

#include <QEventLoop>
#include <QPointer>

#include "Dispatch.h"

namespace platform {

namespace {
int g_depth = 0;
}

ModalLoop::ModalLoop(QObject* parent) : QObject(parent) {}

ModalLoop::~ModalLoop() {
    // Destroyed from inside its own run(): end the nested loop so run() can return.
    if (loop_ != nullptr) loop_->exit(code_);
}

int ModalLoop::run() {
    if (running_) return code_;  // no re-entry: the caller already waits in it
    if (stopPending_) {
        stopPending_ = false;
        emit finished(code_);
        return code_;
    }
    QEventLoop loop;
    loop_ = &loop;
    running_ = true;
    ++g_depth;
    QPointer<ModalLoop> self(this);
    const int code = loop.exec(QEventLoop::DialogExec);
    --g_depth;
    if (!self) return code;
    loop_ = nullptr;
    running_ = false;
    stopPending_ = false;
    emit finished(code);
    return code;
}

void ModalLoop::stop(int code) {
    if (!Dispatch::isMainThread()) {
        Dispatch::mainAsync(this, [this, code] { stopOnMain(code); });
        return;
    }
    stopOnMain(code);
}

void ModalLoop::stopOnMain(int code) {
    code_ = code;
    if (running_ && loop_ != nullptr) {
        loop_->exit(code);
    } else {
        stopPending_ = true;
    }
}

int ModalLoop::depth() {
    return g_depth;
}

}  // namespace platform

/*
 * Routes the close button, Quit and an interactive session logout through the window's one
 * terminate() question. When the window answers "later", waiting_ records which request is open,
 * and replyToApplicationShouldTerminate() finishes that one. A pending quit then runs the
 * terminator, while a pending logout stops the nested loop in which commitData() is blocked. Both
 * share waiting_, so a second request cannot start while one is open.
 */
#include "IIAppDelegate.h"

#include <QCoreApplication>

#include "IIMainWindow.h"
#include "ModalLoop.h"

namespace peltrane {

namespace {
IIAppDelegate* g_current = nullptr;
}

IIAppDelegate::IIAppDelegate(QObject* parent) : QObject(parent) {
    g_current = this;
    // Queued, so the code that asked for the quit returns to the event loop first.
    terminator_ = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
}

IIAppDelegate::~IIAppDelegate() {
    // A delegate that has already been replaced must not clear its successor's registration.
    if (g_current == this) g_current = nullptr;
}

IIAppDelegate* IIAppDelegate::current() {
    return g_current;
}

void IIAppDelegate::setWindow(IIMainWindow* window) {
    // Without this, setting the same window twice would run terminate() twice per request.
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window) connect(window, &IIMainWindow::terminateRequested, this, &IIAppDelegate::terminate);
}

void IIAppDelegate::applicationDidFinishLaunching() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool IIAppDelegate::windowShouldClose() {
    terminate();
    return false;
}

IIAppDelegate::TerminateReply IIAppDelegate::applicationShouldTerminate() {
    const uint64_t answer = window_ ? window_->terminate() : IITerminateNow;
    if (answer == IITerminateLater) return TerminateReply::Later;
    if (answer == IITerminateCancel) return TerminateReply::Cancel;
    return TerminateReply::Now;
}

void IIAppDelegate::terminate() {
    // A second Quit while the question is up asks nothing more.
    if (waiting_ != Waiting::None) return;
    switch (applicationShouldTerminate()) {
        case TerminateReply::Now:
            if (terminator_) terminator_();
            break;
        case TerminateReply::Later:
            waiting_ = Waiting::Quit;
            break;
        case TerminateReply::Cancel:
            break;
    }
}

void IIAppDelegate::replyToApplicationShouldTerminate(bool quit) {
    // Cleared before acting, so a stray second reply finds None and does nothing.
    const Waiting waiting = waiting_;
    waiting_ = Waiting::None;
    if (waiting == Waiting::Logout) {
        logoutAnswer_ = quit;
        if (logoutLoop_) logoutLoop_->stop();
        return;
    }
    if (waiting == Waiting::Quit && quit && terminator_) terminator_();
}

bool IIAppDelegate::commitData(bool allowsInteraction) {
    if (waiting_ != Waiting::None) return false;
    if (!window_) return true;
    if (!allowsInteraction) {
        // Nobody can be asked: an unsaved mosaic keeps the session.
        return !window_->needSave();
    }
    const uint64_t answer = window_->terminate();
    if (answer == IITerminateNow) return true;
    if (answer != IITerminateLater) return false;
    waiting_ = Waiting::Logout;
    // Refusal is the default: a loop that ends without a reply keeps the session.
    logoutAnswer_ = false;
    // The session manager wants the answer before this returns.
    platform::ModalLoop loop;
    logoutLoop_ = &loop;
    if (waiting_ == Waiting::Logout) loop.run();
    logoutLoop_ = nullptr;
    return logoutAnswer_;
}

}  // namespace peltrane

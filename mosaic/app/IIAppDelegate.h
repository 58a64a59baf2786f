// Peltrane's application delegate: brings the window up, takes the close button and Quit down
// the one quit road, and answers a logout with the same question as a quit.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace platform {
class ModalLoop;
}

namespace peltrane {

class IIMainWindow;

class IIAppDelegate : public QObject {
    Q_OBJECT
  public:
    enum class TerminateReply { Cancel, Now, Later };

    explicit IIAppDelegate(QObject* parent = nullptr);
    ~IIAppDelegate() override;

    // The delegate step 3 answers a pending quit through; null before one is made.
    static IIAppDelegate* current();

    void setWindow(IIMainWindow* window);
    IIMainWindow* window() const { return window_; }

    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // The close button: takes the quit road and never closes the window by itself.
    bool windowShouldClose();
    // The window's answer mapped: 2 later, 0 cancel, anything else now.
    TerminateReply applicationShouldTerminate();
    // Quit: asks, and quits now or when step 3 replies.
    void terminate();
    // Step 3's final answer to a pending quit or logout.
    void replyToApplicationShouldTerminate(bool quit);
    bool isWaitingForReply() const { return waiting_ != Waiting::None; }

    // The session wants to end: true when it may (nothing unsaved, or saved or discarded).
    // Without interaction an unsaved mosaic keeps the session rather than be lost unasked.
    bool commitData(bool allowsInteraction);

    // What quitting does (tests replace it); the default quits the application.
    void setTerminator(std::function<void()> terminator) { terminator_ = std::move(terminator); }

  private:
    enum class Waiting { None, Quit, Logout };

    QPointer<IIMainWindow> window_;
    std::function<void()> terminator_;
    Waiting waiting_ = Waiting::None;
    bool logoutAnswer_ = false;
    platform::ModalLoop* logoutLoop_ = nullptr;
};

}  // namespace peltrane

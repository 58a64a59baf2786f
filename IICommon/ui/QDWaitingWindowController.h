#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace platform {
class ModalLoop;
}

class IIContentOverlay;
class IISpinner;
class QDBordlessWindow;
class QLabel;
class QTimer;
class QWidget;

// The wait window: a rounded panel with a spinner and a line of text, laid over the content
// area of a parent window, that holds its caller in a modal loop until the work it covers has
// finished. Callers, in order: setWaitingDesc, optionally setCancelAction, startAnimation
// (returns only after endAnimation); from the work's completion on the main thread
// setCancelAction(nullptr, {}), endAnimation, close, deleteLater.
//
// An endAnimation that comes before the modal loop has started still ends it: startAnimation
// then returns at once. A deleteLater that arrives while the modal loop runs waits until
// startAnimation has returned.
class QDWaitingWindowController : public QObject {
    Q_OBJECT
  public:
    // The layout the window is built from.
    static constexpr const char* kLayoutName = "QDWaitingWindowController";
    static constexpr int kWindowWidth = 300;
    static constexpr int kWindowHeight = 120;

    explicit QDWaitingWindowController(QObject* parent = nullptr);
    ~QDWaitingWindowController() override;

    // Shown at once when the window is loaded, and kept for when it loads.
    void setWaitingDesc(const QString& text);
    // What Escape does. The target is watched, not owned: once it is gone the action is not
    // performed. A null target or an empty action disarms cancel.
    void setCancelAction(QObject* target, std::function<void()> action);
    template <class T>
    void setCancelAction(T* target, void (T::*action)()) {
        setCancelAction(target, [target, action] { (target->*action)(); });
    }

    // Covers the parent's content area, starts the spinner and runs the modal loop; returns
    // after endAnimation.
    void startAnimation(QWidget* parent);
    // One spinner step.
    void animate();
    // Stops the spinner and the modal loop and gives the parent's content back. The window
    // stays on screen until close.
    void endAnimation();
    // Hides the window and takes the cover away.
    void close();
    // Performs the cancel action when one is armed. Escape in the window reaches it.
    Q_INVOKABLE void cancel();

    // Loads the window when needed.
    QDBordlessWindow* window();
    bool isWindowLoaded() const;
    // The cover that carries the window over the parent's content.
    IIContentOverlay* overlay() const;
    IISpinner* waitingIndicator() const;
    QLabel* waitingLabel() const;
    // The spinner's timer while the window is shown, else null.
    QTimer* animationTimer() const;
    const QString& waitingDescriptor() const { return m_waitingDescriptor; }
    // True from the start of startAnimation's modal loop until it returns.
    bool isRunningModal() const { return m_state == State::Running; }

  protected:
    bool event(QEvent* event) override;

  private:
    enum class State { Idle, Starting, Running, Ended };

    void windowDidLoad();
    void stopShowing();

    QPointer<QObject> m_cancelTarget;
    std::function<void()> m_cancelAction;
    QPointer<IIContentOverlay> m_overlay;
    QPointer<QDBordlessWindow> m_window;
    QPointer<IISpinner> m_waitingIndicator;
    QPointer<QLabel> m_waitingLabel;
    QString m_waitingDescriptor;
    std::unique_ptr<platform::ModalLoop> m_modal;
    State m_state = State::Idle;
    // startAnimation frames on the stack; the controller must outlive them.
    int m_startDepth = 0;
    bool m_closeRequested = false;
    bool m_deleteRequested = false;
};

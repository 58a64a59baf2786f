// The application's delegate: shows the main window, hands it the open-files request and
// decides whether the program may end (quit, close button, logout) through the save question.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "APSaveManager.h"

class ZQVWindowController;
namespace platform {
class ModalLoop;
}

class AppDelegate : public QObject, public APSaveManagerDelegate {
    Q_OBJECT
  public:
    explicit AppDelegate(QObject* parent = nullptr);

    void setWindowController(ZQVWindowController* controller);
    ZQVWindowController* windowController() const { return windowController_; }

    void applicationDidFinishLaunching();
    // Photos the desktop asks the program to open (command line, a later launch).
    void openFiles(const QStringList& paths);

    // Quit, the close button: at once with nothing unsaved, else after the save question.
    void terminate();
    bool isTerminationPending() const { return pending_ != Pending::None; }
    void didFinishSaved(int64_t result) override;

    // The session is ending (logout): true lets it end. With something unsaved and the user
    // reachable, the save question decides; Cancel or a failed save keeps the session.
    bool commitData(bool allowsInteraction);

    // What ending the program means; the application's quit by default (tests record it).
    void setTerminator(std::function<void()> terminator) { terminator_ = std::move(terminator); }

  private:
    enum class Pending { None, Quit, Logout };
    void terminateNow();

    QPointer<ZQVWindowController> windowController_;
    std::function<void()> terminator_;
    Pending pending_ = Pending::None;
    int64_t logoutAnswer_ = 0;
    platform::ModalLoop* logoutLoop_ = nullptr;
};

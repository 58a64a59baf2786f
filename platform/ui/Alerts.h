// Alerts shown as window-modal sheets: the one-button message ("IDS_OK"), the three-button save
// question ("IDS_YES" default, "IDS_NO", "IDS_CANCEL") and any other button list. Every alert
// returns at once and reports through its completion; the ...AndWait helpers wait in a
// ModalLoop for the answer. Tests install ScriptedAlerts, which answers without a person and
// records what was asked.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

struct AlertRequest {
    enum class Style { Informational, Warning, Critical };

    QPointer<QWidget> window;  // the sheet's window; null: application-modal
    Style style = Style::Warning;
    QString message;      // localised message text
    QString informative;  // localised informative text, empty for none
    QStringList buttons;  // localised button titles, first is the default
    int defaultButton = 0;
    int escapeButton = -1;  // the button Escape presses; -1: none unless a single button
};

// The answers of the save question, in the order of its buttons.
enum class SaveAnswer { Yes = 0, No = 1, Cancel = 2 };

// Shows alerts; the real one uses QMessageBox, the scripted one answers from a list.
class AlertPresenter {
  public:
    using Done = std::function<void(int button)>;
    virtual ~AlertPresenter() = default;
    // Must call `done` exactly once, later (never from inside present()).
    virtual void present(const AlertRequest& request, Done done) = 0;
};

class Alerts {
  public:
    using Done = AlertPresenter::Done;

    static void show(const AlertRequest& request, Done done);
    static int showAndWait(const AlertRequest& request);

    // The one-button alert: the message, an empty informative text and "IDS_OK".
    static AlertRequest messageRequest(QWidget* window, const QString& message);
    static void message(QWidget* window, const QString& message, std::function<void()> done = {});
    static void messageAndWait(QWidget* window, const QString& message);

    // The save question: "IDS_YES" (default), "IDS_NO", "IDS_CANCEL"; Escape is Cancel.
    static AlertRequest saveQuestionRequest(QWidget* window, const QString& message);
    static void saveQuestion(QWidget* window, const QString& message,
                             std::function<void(SaveAnswer)> done);
    static SaveAnswer saveQuestionAndWait(QWidget* window, const QString& message);

    // Replaces the presenter (tests); null restores the real one. Not owned.
    static void setPresenter(AlertPresenter* presenter);
    static AlertPresenter& presenter();
};

// Answers alerts from a script and records every request. Installs itself while it lives.
class ScriptedAlerts : public AlertPresenter {
  public:
    ScriptedAlerts();
    ~ScriptedAlerts() override;
    ScriptedAlerts(const ScriptedAlerts&) = delete;
    ScriptedAlerts& operator=(const ScriptedAlerts&) = delete;

    // Queues the next answers, by button index or by button title.
    void answer(int button);
    void answer(SaveAnswer answer) { this->answer(static_cast<int>(answer)); }
    void answerTitle(const QString& title);
    // Without a queued answer: hold the request until answerPending() (true), or press its
    // default button (false, the start).
    void setHoldUnscripted(bool hold) { hold_ = hold; }

    const std::vector<AlertRequest>& asked() const { return asked_; }
    int count() const { return static_cast<int>(asked_.size()); }
    const AlertRequest& last() const { return asked_.back(); }
    bool hasPending() const { return !pending_.empty(); }
    // Answers the oldest held request; false when none is held.
    bool answerPending(int button);
    void clear();

    void present(const AlertRequest& request, Done done) override;

  private:
    struct Scripted {
        int button;
        QString title;
    };
    std::deque<Scripted> script_;
    std::deque<Done> pending_;
    std::vector<AlertRequest> asked_;
    bool hold_ = false;
};

}  // namespace platform

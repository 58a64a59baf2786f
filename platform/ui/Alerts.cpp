/*
 * Shows alerts through a replaceable presenter and reports the chosen button by its index. The
 * message and save-question helpers build a request, show() passes it to the current presenter,
 * and the answer returns through a callback posted with Dispatch::mainAsync. The waiting forms
 * take the same path inside a ModalLoop. One presenter opens a QMessageBox; the scripted one
 * installs itself when constructed, records the requests and answers from a queue. The current
 * presenter is a plain global pointer that owns nothing, so a presenter must be unset before it
 * goes away.
 */
#include "Alerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "Dispatch.h"
#include "ModalLoop.h"
#include "Strings.h"

namespace platform {

namespace {

// A button without a title cannot be read; a table that lacks the key still gets one.
QString buttonTitle(const char* key, const char* fallback) {
    const QString text = Strings::get(key);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// An index outside the buttons counts as no escape button, giving -1, except that a lone button
// serves as its own escape.
int escapeIndex(const AlertRequest& request) {
    if (request.escapeButton >= 0 && request.escapeButton < request.buttons.size()) {
        return request.escapeButton;
    }
    return request.buttons.size() == 1 ? 0 : -1;
}

// The answer when the alert goes away without a press (its window was destroyed): the escape
// button, else the last one, which is the one that changes least (Cancel).
int answerWithoutPress(const AlertRequest& request) {
    const int escape = escapeIndex(request);
    if (escape >= 0) return escape;
    // An empty list gives 0, the index of the OK button that present() then adds.
    return request.buttons.isEmpty() ? 0 : static_cast<int>(request.buttons.size()) - 1;
}

// Holds no state of its own, so one instance can have several boxes open; each box carries its
// answer in its connections and deletes itself.
class MessageBoxPresenter : public AlertPresenter {
  public:
    void present(const AlertRequest& request, Done done) override {
        // As a child of the window the box is destroyed along with it, which is why the destroyed
        // signal is handled below.
        auto* box = new QMessageBox(request.window.data());
        switch (request.style) {
            case AlertRequest::Style::Informational:
                box->setIcon(QMessageBox::Information);
                break;
            case AlertRequest::Style::Warning:
                box->setIcon(QMessageBox::Warning);
                break;
            case AlertRequest::Style::Critical:
                box->setIcon(QMessageBox::Critical);
                break;
        }
        box->setText(request.message);
        box->setInformativeText(request.informative);
        box->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
        QStringList titles = request.buttons;
        if (titles.isEmpty()) titles << buttonTitle("IDS_OK", "OK");
        const int escape = escapeIndex(request);
        std::vector<QPushButton*> buttons;
        for (int i = 0; i < titles.size(); ++i) {
            QMessageBox::ButtonRole role = QMessageBox::ActionRole;
            // For Yes, No, Cancel with escape 2 the roles are Accept, Action, Reject. A first
            // button that is also the escape keeps Accept.
            if (i == 0) role = QMessageBox::AcceptRole;
            if (i == escape && i != 0) role = QMessageBox::RejectRole;
            buttons.push_back(box->addButton(titles[i], role));
        }
        const int def = request.defaultButton >= 0 && request.defaultButton < titles.size()
                            ? request.defaultButton
                            : 0;
        box->setDefaultButton(buttons[static_cast<size_t>(def)]);
        if (escape >= 0) box->setEscapeButton(buttons[static_cast<size_t>(escape)]);

        // Exactly one answer, after the box's own signal has returned, so the completion may
        // close the window the sheet was on.
        auto answered = std::make_shared<bool>(false);
        // Three handlers hold copies of this, so the flag is shared; a bool captured by value
        // would let each of them answer once.
        auto finish = [answered, done](int index) {
            if (*answered) return;
            *answered = true;
            Dispatch::mainAsync([done, index] { done(index); });
        };
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [box, buttons, finish](QAbstractButton* clicked) {
                             // The answer is the position in the request, not on screen, where Qt
                             // may order buttons by role. This signal comes before finished, so
                             // the pressed index wins over the fallback.
                             for (size_t i = 0; i < buttons.size(); ++i) {
                                 if (buttons[i] == clicked) finish(static_cast<int>(i));
                             }
                             box->deleteLater();
                         });
        // Worked out now because the request is only a reference and may be gone when the box
        // closes.
        const int fallback = answerWithoutPress(request);
        QObject::connect(box, &QMessageBox::finished, box, [box, finish, fallback](int) {
            finish(fallback);
            box->deleteLater();
        });
        // Covers a box destroyed with its window before it finished. The handler captures no
        // pointer to the box, which is already being torn down.
        QObject::connect(box, &QObject::destroyed, [finish, fallback] { finish(fallback); });
        box->open();
    }
};

MessageBoxPresenter& realPresenter() {
    static MessageBoxPresenter instance;
    return instance;
}

AlertPresenter* g_presenter = nullptr;

}  // namespace

// The pointer is borrowed, and null brings the message box presenter back.
void Alerts::setPresenter(AlertPresenter* presenter) {
    g_presenter = presenter;
}

AlertPresenter& Alerts::presenter() {
    return g_presenter != nullptr ? *g_presenter : realPresenter();
}

void Alerts::show(const AlertRequest& request, Done done) {
    // An empty callback is replaced by one that does nothing, so presenters may call it without a
    // test.
    presenter().present(request, done ? std::move(done) : Done([](int) {}));
}

int Alerts::showAndWait(const AlertRequest& request) {
    ModalLoop loop;
    // Lets an answer that arrives after the loop is gone be dropped instead of reaching a dead
    // object.
    QPointer<ModalLoop> guard(&loop);
    show(request, [guard](int button) {
        if (guard) guard->stop(button);
    });
    return loop.run();
}

AlertRequest Alerts::messageRequest(QWidget* window, const QString& message) {
    AlertRequest request;
    request.window = window;
    request.style = AlertRequest::Style::Warning;
    request.message = message;
    request.buttons = {buttonTitle("IDS_OK", "OK")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    return request;
}

void Alerts::message(QWidget* window, const QString& message, std::function<void()> done) {
    show(messageRequest(window, message), [done = std::move(done)](int) {
        if (done) done();
    });
}

void Alerts::messageAndWait(QWidget* window, const QString& message) {
    showAndWait(messageRequest(window, message));
}

AlertRequest Alerts::saveQuestionRequest(QWidget* window, const QString& message) {
    AlertRequest request;
    request.window = window;
    request.style = AlertRequest::Style::Warning;
    request.message = message;
    // The order must match the values of SaveAnswer, because toSaveAnswer compares the button's
    // index with them.
    request.buttons = {buttonTitle("IDS_YES", "Yes"), buttonTitle("IDS_NO", "No"),
                       buttonTitle("IDS_CANCEL", "Cancel")};
    request.defaultButton = static_cast<int>(SaveAnswer::Yes);
    request.escapeButton = static_cast<int>(SaveAnswer::Cancel);
    return request;
}

namespace {
SaveAnswer toSaveAnswer(int button) {
    if (button == static_cast<int>(SaveAnswer::Yes)) return SaveAnswer::Yes;
    if (button == static_cast<int>(SaveAnswer::No)) return SaveAnswer::No;
    return SaveAnswer::Cancel;  // anything else keeps the work
}
}  // namespace

void Alerts::saveQuestion(QWidget* window, const QString& message,
                          std::function<void(SaveAnswer)> done) {
    show(saveQuestionRequest(window, message), [done = std::move(done)](int button) {
        if (done) done(toSaveAnswer(button));
    });
}

SaveAnswer Alerts::saveQuestionAndWait(QWidget* window, const QString& message) {
    return toSaveAnswer(showAndWait(saveQuestionRequest(window, message)));
}

// ---- scripted twin

ScriptedAlerts::ScriptedAlerts() {
    Alerts::setPresenter(this);
}

ScriptedAlerts::~ScriptedAlerts() {
    // Unsets itself only while still current, so a presenter installed later stays in place.
    if (&Alerts::presenter() == this) Alerts::setPresenter(nullptr);
}

void ScriptedAlerts::answer(int button) {
    script_.push_back(Scripted{button, {}});
}

void ScriptedAlerts::answerTitle(const QString& title) {
    // The -1 marks an entry whose button is looked up by title when the alert is presented.
    script_.push_back(Scripted{-1, title});
}

void ScriptedAlerts::clear() {
    script_.clear();
    // Held callbacks are dropped without an answer, so whoever waits on one is not called.
    pending_.clear();
    asked_.clear();
}

// Answers the oldest held alert first; false means that none was waiting.
bool ScriptedAlerts::answerPending(int button) {
    if (pending_.empty()) return false;
    Done done = std::move(pending_.front());
    pending_.pop_front();
    Dispatch::mainAsync([done, button] { done(button); });
    return true;
}

void ScriptedAlerts::present(const AlertRequest& request, Done done) {
    // Recorded before the answer is chosen, so held alerts are listed too. A scripted answer takes
    // precedence over holding, and with neither the default button is pressed.
    asked_.push_back(request);
    int button = request.defaultButton;
    if (!script_.empty()) {
        const Scripted next = script_.front();
        script_.pop_front();
        button = next.button;
        if (button < 0) {
            button = static_cast<int>(request.buttons.indexOf(next.title));
            // A title that is not among the buttons falls back to the default button.
            if (button < 0) button = request.defaultButton;
        }
    } else if (hold_) {
        pending_.push_back(std::move(done));
        return;
    }
    // Later, as a person would answer: present() has returned by then.
    Dispatch::mainAsync([done = std::move(done), button] { done(button); });
}

}  // namespace platform

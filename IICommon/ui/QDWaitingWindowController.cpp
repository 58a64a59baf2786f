/*
 * Lays a spinner and a text over the parent and holds startAnimation in a modal loop until
 * endAnimation stops it. m_state goes from Idle through Starting and Running to Ended and decides
 * what endAnimation and close do at once; when they come too early, startAnimation finishes their
 * work. m_startDepth holds back deletion while a startAnimation call is on the stack. The widgets
 * are built on first use and held through QPointers, which read null once the widgets are
 * destroyed.
 */
#include "QDWaitingWindowController.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "IIContentOverlay.h"
#include "IIProgramSettings.h"
#include "IISpinner.h"
#include "ModalLoop.h"
#include "QDBordlessWindow.h"
#include "QDWindowBackgroundViews.h"

QDWaitingWindowController::QDWaitingWindowController(QObject* parent)
    : QObject(parent), m_modal(std::make_unique<platform::ModalLoop>()) {
    setObjectName(QString::fromLatin1(kLayoutName));
}

QDWaitingWindowController::~QDWaitingWindowController() {
    if (m_waitingIndicator) m_waitingIndicator->stopAnimation();
    // The window, spinner and label were created under the overlay and go with it. The pointer is
    // null when the overlay has already been destroyed.
    if (m_overlay) {
        m_overlay->detach();
        delete m_overlay;
    }
}

QDBordlessWindow* QDWaitingWindowController::window() {
    if (!m_window) windowDidLoad();
    return m_window;
}

bool QDWaitingWindowController::isWindowLoaded() const {
    return !m_window.isNull();
}
IIContentOverlay* QDWaitingWindowController::overlay() const {
    return m_overlay;
}
IISpinner* QDWaitingWindowController::waitingIndicator() const {
    return m_waitingIndicator;
}
QLabel* QDWaitingWindowController::waitingLabel() const {
    return m_waitingLabel;
}

QTimer* QDWaitingWindowController::animationTimer() const {
    return m_waitingIndicator ? m_waitingIndicator->animationTimer() : nullptr;
}

// The "QDWaitingWindowController" layout: the spinner left of the text on the dark panel.
void QDWaitingWindowController::windowDidLoad() {
    m_overlay = new IIContentOverlay;
    m_window = new QDBordlessWindow(m_overlay);
    m_window->setObjectName(QString::fromLatin1(kLayoutName));
    m_window->setController(this);
    m_window->setFixedSize(kWindowWidth, kWindowHeight);
    auto* shadow = new QGraphicsDropShadowEffect(m_window);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 150));
    m_window->setGraphicsEffect(shadow);

    auto* background = new QDModalWindowBackgroundView(m_window);
    auto* outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    m_waitingIndicator = new IISpinner(background);
    m_waitingIndicator->setFixedSize(36, 36);
    m_waitingIndicator->setEnabled(false);
    m_waitingLabel = new QLabel(background);
    m_waitingLabel->setWordWrap(true);
    m_waitingLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = m_waitingLabel->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    m_waitingLabel->setFont(font);

    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(28, 20, 28, 20);
    row->setSpacing(18);
    row->addWidget(m_waitingIndicator, 0, Qt::AlignVCenter);
    row->addWidget(m_waitingLabel, 1);

    m_overlay->setPanel(m_window);
    m_waitingIndicator->show();
    // The test is for null, not empty: an empty text that was set still gives the label its
    // colour.
    if (!m_waitingDescriptor.isNull()) {
        m_waitingLabel->setText(m_waitingDescriptor);
        QPalette palette = m_waitingLabel->palette();
        palette.setColor(QPalette::WindowText, IIProgramSettings::current().waitTextColor);
        m_waitingLabel->setPalette(palette);
    }
}

void QDWaitingWindowController::setWaitingDesc(const QString& text) {
    if (m_waitingLabel) m_waitingLabel->setText(text);
    m_waitingDescriptor = text;
}

void QDWaitingWindowController::setCancelAction(QObject* target, std::function<void()> action) {
    m_cancelTarget = target;
    // Without a target the action is dropped, which also releases what it captured.
    m_cancelAction = target ? std::move(action) : std::function<void()>();
}

void QDWaitingWindowController::cancel() {
    if (m_cancelTarget && m_cancelAction) m_cancelAction();
}

void QDWaitingWindowController::animate() {
    if (m_waitingIndicator) m_waitingIndicator->advance();
}

void QDWaitingWindowController::startAnimation(QWidget* parent) {
    m_state = State::Starting;
    ++m_startDepth;
    window();
    m_overlay->attach(parent);
    // center reads the overlay's size as it is now, so it follows attach.
    m_window->center(m_overlay);
    m_waitingIndicator->startAnimation();
    m_window->setFocus(Qt::OtherFocusReason);

    // A completion that came before the loop ends it before it starts.
    if (m_modal->isStopPending()) {
        m_state = State::Ended;
        stopShowing();
    } else {
        m_state = State::Running;
    }
    // Called even when a stop is pending: it then returns at once, and the postponed close and
    // deletion below still take place.
    m_modal->run();
    if (m_closeRequested) {
        m_closeRequested = false;
        close();
    }
    // Dropped from inside its own loop: the drop waits until the loop has returned.
    --m_startDepth;
    // Counted because startAnimation can be entered again from its own loop. Only the outermost
    // call posts the deletion anew, since event() consumed the first request.
    if (m_deleteRequested && m_startDepth == 0) {
        m_deleteRequested = false;
        deleteLater();
    }
}

void QDWaitingWindowController::stopShowing() {
    if (m_overlay) m_overlay->detach();
    if (m_waitingIndicator) m_waitingIndicator->stopAnimation();
}

void QDWaitingWindowController::endAnimation() {
    // Before Running only the loop is stopped; startAnimation finds that stop pending and takes
    // the cover away itself. In Ended the loop is not touched again.
    switch (m_state) {
        case State::Idle:
        case State::Starting:
            m_modal->stop();
            return;
        case State::Running:
            m_state = State::Ended;
            stopShowing();
            m_modal->stop();
            return;
        case State::Ended:
            stopShowing();
            return;
    }
}

void QDWaitingWindowController::close() {
    // Work that finishes before startAnimation calls close in Idle with no overlay: the request is
    // kept and carried out after the loop returns. In Idle with a loaded window it closes at once.
    if (m_state == State::Starting || (m_state == State::Idle && !m_overlay)) {
        m_closeRequested = true;
        return;
    }
    if (m_state == State::Running) endAnimation();
    if (m_overlay) {
        stopShowing();
        m_overlay->hide();
        // Without a parent the overlay is not destroyed along with the parent's widgets; it stays
        // for another startAnimation or for the destructor.
        m_overlay->setParent(nullptr);
    }
}

bool QDWaitingWindowController::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && m_startDepth > 0) {
        m_deleteRequested = true;
        // QObject::event would delete the object here, under the startAnimation frames that still
        // use its members.
        return true;
    }
    return QObject::event(event);
}

/*
 * Covers a window's content with a translucent sheet that carries a centred panel and keeps input
 * from what lies beneath. attach disables the content, remembers what it disabled and where the
 * focus was, and follows the content's size through an event filter. detach undoes this and also
 * runs at the start of attach and on destruction.
 */
#include "IIContentOverlay.h"

#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "QDBordlessWindow.h"

IIContentOverlay::IIContentOverlay(QWidget* parent)
    : QWidget(parent), m_cover(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.45f)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

IIContentOverlay::~IIContentOverlay() {
    detach();
}

QWidget* IIContentOverlay::contentArea(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

void IIContentOverlay::setPanel(QWidget* panel) {
    m_panel = panel;
    if (!panel) return;
    // The overlay becomes the panel's parent and owner; setParent hides a widget, hence the show()
    // that follows.
    panel->setParent(this);
    panel->show();
    centrePanel();
}

void IIContentOverlay::attach(QWidget* window) {
    // An earlier cover is undone first, so its widgets are enabled again before this one notes
    // which are.
    detach();
    QWidget* content = contentArea(window);
    if (!content) return;
    m_content = content;
    // Before the content is disabled, which takes the focus from it.
    m_previousFocus = window->window()->focusWidget();
    // A main window's central widget has the window as its parent: the overlay lies beside it,
    // over it. A plain widget is covered from inside.
    QWidget* host = content == window ? window : content->parentWidget();
    setParent(host);
    if (host == content) {
        for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Widgets already disabled are left out of the list, so detach does not enable them by
            // mistake. The overlay may itself be among the children and has to stay usable.
            if (child == this || !child->isEnabled()) continue;
            child->setEnabled(false);
            m_disabled.append(child);
        }
    } else if (content->isEnabled()) {
        content->setEnabled(false);
        m_disabled.append(content);
    }
    content->installEventFilter(this);
    followContent();
    // Needed because setParent above hid the overlay; raise() then puts it over its siblings.
    show();
    raise();
    QWidget* focus = m_panel ? m_panel.data() : this;
    focus->setFocus(Qt::OtherFocusReason);
}

void IIContentOverlay::detach() {
    if (m_content) m_content->removeEventFilter(this);
    // Enabling comes before the focus is restored, since a disabled widget cannot take it. Widgets
    // destroyed meanwhile have become null and are skipped.
    for (const QPointer<QWidget>& widget : std::as_const(m_disabled))
        if (widget) widget->setEnabled(true);
    m_disabled.clear();
    m_content = nullptr;
    // The keyboard goes back where it was before the cover came.
    if (QPointer<QWidget> previous = std::exchange(m_previousFocus, nullptr);
        previous && previous->isEnabled())
        previous->setFocus(Qt::OtherFocusReason);
}

void IIContentOverlay::setCoverColor(const QColor& color) {
    m_cover = color;
    update();
}

bool IIContentOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followContent();
    return QWidget::eventFilter(watched, event);
}

void IIContentOverlay::followContent() {
    if (!m_content) return;
    // Inside the content the origin is its own corner, so rect() fits; beside it the overlay
    // shares the content's parent and needs its position there too.
    if (parentWidget() == m_content)
        setGeometry(m_content->rect());
    else
        setGeometry(m_content->geometry());
}

void IIContentOverlay::mousePressEvent(QMouseEvent* event) {
    // Accepting the press stops it from travelling on to the parent widget.
    event->accept();
    if (m_panel) m_panel->setFocus(Qt::MouseFocusReason);
}

void IIContentOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_cover);
}

void IIContentOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    centrePanel();
}

void IIContentOverlay::centrePanel() {
    if (!m_panel) return;
    if (auto* window = qobject_cast<QDBordlessWindow*>(m_panel.data()))
        window->center(this);
    else
        // Centring is the same whichever way y points.
        m_panel->move(
            QDBordlessWindow::centeredOrigin(QRectF(rect()), QSizeF(m_panel->size())).toPoint());
}

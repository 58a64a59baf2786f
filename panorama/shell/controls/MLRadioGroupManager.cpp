/*
 * Keeps one choice among the checkable buttons directly under a view. The buttons are looked up
 * afresh at each use, while click connections are made only in setGroupView. A click updates the
 * checks, then the stored tag, then sends the action.
 */
#include "MLRadioGroupManager.h"

#include <QAbstractButton>

#include "Dispatch.h"

MLRadioGroupManager::MLRadioGroupManager(QObject* parent) : QObject(parent) {}

void MLRadioGroupManager::setTag(QAbstractButton* button, qint64 tag) {
    button->setProperty("tag", tag);
}

// A button without a tag reads as 0, which is also the initial selection.
qint64 MLRadioGroupManager::tag(const QAbstractButton* button) {
    return button->property("tag").toLongLong();
}

QList<QAbstractButton*> MLRadioGroupManager::groupButtons() const {
    if (!m_groupView) return {};
    return m_groupView->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
}

void MLRadioGroupManager::setGroupView(QWidget* view) {
    // This must run before m_groupView changes, because groupButtons looks in the current view. It
    // also keeps a second call with the same view from connecting its buttons twice.
    for (QAbstractButton* button : groupButtons()) disconnect(button, nullptr, this, nullptr);
    m_groupView = view;
    for (QAbstractButton* button : groupButtons()) {
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, button] { buttonClicked(button); });
    }
}

void MLRadioGroupManager::setSelectedItem(qint64 item) {
    m_selectedItem = item;
    for (QAbstractButton* button : groupButtons()) button->setChecked(tag(button) == item);
}

void MLRadioGroupManager::buttonClicked(QAbstractButton* button) {
    // A click on the button that was on has just turned it off: the group keeps its choice.
    if (!button->isChecked()) {
        button->setChecked(true);
        return;
    }
    for (QAbstractButton* other : groupButtons())
        if (other != button) other->setChecked(false);
    m_selectedItem = tag(button);
    // The action runs before the click returns, on the main thread.
    platform::Dispatch::mainSync(this, [this] { emit action(this); });
}

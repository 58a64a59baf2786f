#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

// Makes the checkable buttons among a view's direct children behave as one radio group.
// Buttons carry their tag in the "tag" property (see setTag).
class MLRadioGroupManager : public QObject {
    Q_OBJECT
  public:
    explicit MLRadioGroupManager(QObject* parent = nullptr);

    static void setTag(QAbstractButton* button, qint64 tag);
    static qint64 tag(const QAbstractButton* button);

    qint64 selectedItem() const { return m_selectedItem; }
    // Turns on every button of the group whose tag is the value and off every other one;
    // sends no action.
    void setSelectedItem(qint64 item);

    QWidget* groupView() const { return m_groupView; }
    // Not owned. The group's buttons present now send their clicks to buttonClicked.
    void setGroupView(QWidget* view);

    // A click on one of the group's buttons, after the click has toggled it.
    void buttonClicked(QAbstractButton* button);

  signals:
    // The selection changed by a click; sent on the main thread before buttonClicked returns.
    void action(MLRadioGroupManager* sender);

  private:
    QList<QAbstractButton*> groupButtons() const;

    qint64 m_selectedItem = 0;
    QPointer<QWidget> m_groupView;
};

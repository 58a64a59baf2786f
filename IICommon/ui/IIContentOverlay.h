#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

// A cover laid over a window's content area: it covers that area exactly and follows its
// resizes, disables what lies under it until it is detached, and holds the keyboard focus.
// A panel given to it stays centred in it. Stands in for a child window that follows its
// parent, which the desktop cannot promise.
class IIContentOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit IIContentOverlay(QWidget* parent = nullptr);
    ~IIContentOverlay() override;

    // The area a window's overlays cover: a main window's central widget, else the widget.
    static QWidget* contentArea(QWidget* window);

    // Not owned by the overlay until attached; the panel becomes a child of the overlay.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }

    // Lays the overlay over the window's content area, disables the content and moves the
    // focus to the panel (or the overlay itself). Attaching again moves it to the new window.
    void attach(QWidget* window);
    // Gives the content back (enabled as before, the keyboard where it was) and stops following
    // it; stays visible.
    void detach();
    bool isAttached() const { return !m_content.isNull(); }
    QWidget* content() const { return m_content; }

    void setCoverColor(const QColor& color);
    QColor coverColor() const { return m_cover; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Clicks on the cover stay on it and leave the keyboard with the panel.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void followContent();
    void centrePanel();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_content;
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_previousFocus;
    QColor m_cover;
};

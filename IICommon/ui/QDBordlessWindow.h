#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// A frameless, translucent window that takes the keyboard. Escape performs `cancel()` on its
// controller when the controller has an invokable `cancel()`; every other key is swallowed.
// Without a parent it is a top-level window; with one it is a panel inside that widget.
class QDBordlessWindow : public QWidget {
    Q_OBJECT
  public:
    explicit QDBordlessWindow(QWidget* parent = nullptr);

    // Not owned; a controller that goes away simply stops receiving Escape.
    void setController(QObject* controller) { m_controller = controller; }
    QObject* controller() const { return m_controller; }

    bool canBecomeKeyWindow() const { return true; }
    bool worksWhenModal() const { return false; }
    // White 0.1 at alpha 0.5, rounded like the background panels.
    QColor backgroundColor() const { return m_background; }

    // Centres this window over the reference's frame; with no reference over the primary
    // screen (over the zero rectangle when there is none). A panel centres over a widget in
    // its parent's coordinates. The size is kept.
    void center(const QWidget* reference);

    // The centring arithmetic in y-up coordinates, unrounded: an origin of
    // reference origin + (reference size - own size) / 2.
    static QPointF centeredOrigin(const QRectF& referenceFrame, const QSizeF& ownSize);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QObject> m_controller;
    QColor m_background;
};

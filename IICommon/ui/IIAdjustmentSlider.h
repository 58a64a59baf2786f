#pragma once

#include <QSlider>
#include <QTimer>

// A slider that tells apart the values a user passes through from the one they settle on:
// valueChanged follows every position of a drag, valueCommitted comes once the value is
// chosen: on release, on a key step, and after a short pause in wheel turns.
class IIAdjustmentSlider : public QSlider {
    Q_OBJECT
  public:
    // The pause after the last wheel notch before the value counts as chosen.
    static constexpr int kWheelPauseMs = 350;

    explicit IIAdjustmentSlider(QWidget* parent = nullptr);

    // Sets the value without telling anyone; a wheel pause still running is dropped.
    void setValueQuietly(int value);
    bool isCommitPending() const { return m_wheelPause.isActive(); }
    // Ends a wheel pause at once (tests).
    void commitPending();

  signals:
    void valueCommitted(int value);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void commit();

    QTimer m_wheelPause;
};

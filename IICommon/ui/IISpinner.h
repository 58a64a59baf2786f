#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The busy spinner: twelve spokes fading behind the leading one. Its value runs over 0..1 and
// advances one twelfth per step, a full turn a second while animating. The timer keeps
// firing inside modal loops.
class IISpinner : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSteps = 12;
    static constexpr int kStepMilliseconds = 83;  // 1/12 s

    explicit IISpinner(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Wrapped into 0..1.
    void setValue(double value);
    // From v to fmod(v + 1/12, 1), then a redraw.
    void advance();

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    // Non-null only while animating.
    QTimer* animationTimer() { return isAnimating() ? &m_timer : nullptr; }

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override { return {32, 32}; }

  signals:
    void valueChanged(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_value = 0.0;
    QColor m_color;
    QTimer m_timer;
};

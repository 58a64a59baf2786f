#pragma once

#include <QColor>
#include <QWidget>

// A rounded translucent panel (corner radius 10) laid under the contents of a borderless window.
// Outside the rounding it leaves the window fully transparent.
class QDRoundedBackgroundView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kCornerRadius = 10.0;

    QColor fillColor() const { return m_fill; }

  protected:
    QDRoundedBackgroundView(const QColor& fill, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_fill;
};

// The darker panel of modal windows: white 0.1 at alpha 0.8.
class QDModalWindowBackgroundView : public QDRoundedBackgroundView {
    Q_OBJECT
  public:
    explicit QDModalWindowBackgroundView(QWidget* parent = nullptr);
};

// The light veil of borderless windows: white 0.0 at alpha 0.3.
class QDBordlessWindowBackgroundView : public QDRoundedBackgroundView {
    Q_OBJECT
  public:
    explicit QDBordlessWindowBackgroundView(QWidget* parent = nullptr);
};

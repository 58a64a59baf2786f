#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <utility>

// A page or bar background filled with a vertical two-colour gradient: the first colour along
// the bottom edge, the second along the top edge.
class IIGradientView : public QWidget {
    Q_OBJECT
  public:
    explicit IIGradientView(QWidget* parent = nullptr);

    // The same colour twice gives a flat fill.
    void setGradientColor(const QColor& color1, const QColor& color2);
    // Kept for callers that ask for it; the fill stays vertical whatever it holds.
    void setGradientAngle(qint64 angle);

    // (bottom colour, top colour), none until setGradientColor.
    const std::optional<std::pair<QColor, QColor>>& gradient() const { return m_gradient; }
    void setGradient(std::optional<std::pair<QColor, QColor>> gradient);
    qint64 angle() const { return m_angle; }
    void setAngle(qint64 angle) { m_angle = angle; }

    // Dragging a gradient background never moves the window.
    bool mouseDownCanMoveWindow() const { return false; }
    bool allowsVibrancy() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<std::pair<QColor, QColor>> m_gradient;
    qint64 m_angle = 0;
};

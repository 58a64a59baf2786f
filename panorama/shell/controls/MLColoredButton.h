/*
 * Declares a push button that draws itself from stored colours, an alignment and a border switch.
 * The setters only store their value and paintEvent reads it later, so a caller that wants a
 * change shown at once has to call update().
 */
#pragma once

#include <QColor>
#include <QPushButton>
#include <optional>

// A flat button: a filled rounded rectangle (radius 5) with its title at the top, and a thin
// blue border.
class MLColoredButton : public QPushButton {
    Q_OBJECT
  public:
    explicit MLColoredButton(QWidget* parent = nullptr);
    explicit MLColoredButton(const QString& title, QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    // Empty means that no colour was chosen, and currentTitleColor then falls back to dark grey.
    std::optional<QColor> disableTextColor() const { return m_disableTextColor; }
    void setDisableTextColor(std::optional<QColor> color) { m_disableTextColor = color; }
    bool isDrawBorder() const { return m_drawBorder; }
    void setIsDrawBorder(bool draw) { m_drawBorder = draw; }

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    // What the next paint uses, from the current state.
    QColor currentFillColor() const;
    QColor currentTitleColor() const;
    QColor currentBorderColor() const;

    static QColor pressedFillColor();
    static QColor disabledFillColor();
    static QColor borderColor();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The fill while enabled and not pressed; the constructor starts it transparent.
    QColor m_backgroundColor;
    QColor m_textColor;
    std::optional<QColor> m_disableTextColor;
    bool m_drawBorder = true;
    // Chooses the horizontal placement; paintEvent adds the top alignment and word wrapping
    // itself.
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};

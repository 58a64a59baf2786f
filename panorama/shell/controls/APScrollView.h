#pragma once

#include <QColor>
#include <QScrollArea>

// A scroll area whose uncovered parts show its background colour, with image scrollers.
class APScrollView : public QScrollArea {
    Q_OBJECT
  public:
    explicit APScrollView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_backgroundColor;
};

// The heads-up windows' panel: a rounded, translucent dark rectangle with a light rim.
#pragma once

#include <QWidget>

class PPWindowView : public QWidget {
    Q_OBJECT
  public:
    explicit PPWindowView(QWidget* parent = nullptr);

    static constexpr double kCornerRadius = 8.0;
    static constexpr double kRimWidth = 2.0;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

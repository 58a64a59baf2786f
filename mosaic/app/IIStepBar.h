// The bars of Peltrane's step pages: a caption bar on top (step caption, a note on the right)
// and a button bar at the bottom, both in the pages' grey with a hairline towards the content,
// and the two button looks (blue for the step forward, grey for the rest).
#pragma once

#include <QColor>
#include <QString>

#include "IIGradientView.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace peltrane {

class IIStepBar : public IIGradientView {
    Q_OBJECT
  public:
    enum class Edge { Top, Bottom };
    IIStepBar(Edge edge, QWidget* parent = nullptr);

    // The row the bar's widgets go into.
    QHBoxLayout* row() const { return m_row; }

    // The pages' flat grey (white 0.16).
    static QColor pageGrey() { return QColor::fromRgbF(0.16f, 0.16f, 0.16f); }
    static QPushButton* primaryButton(QWidget* parent);
    static QPushButton* secondaryButton(QWidget* parent);
    static QLabel* captionLabel(QWidget* parent);
    static QLabel* noteLabel(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Edge m_edge;
    QHBoxLayout* m_row;
};

}  // namespace peltrane

// One pane of the control-point page: a canvas whose wheel goes to the two-pane container,
// so that the wheel never zooms one pane alone. Pinching is the canvas's own (it zooms the
// pane and posts "MouseScrollZoom", on which the other pane follows).
#pragma once

#include "PPImageView.h"

class PPFineTunePointChildView : public PPImageView {
    Q_OBJECT
  public:
    explicit PPFineTunePointChildView(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

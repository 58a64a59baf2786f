// The manual fine-tune page's canvas: the base canvas with a wheel of its own that steps the
// zoom by tenths between the fit and 2.0 and falls back to the fit, without telling anyone.
#pragma once

#include "PPCanvasInput.h"
#include "PPImageView.h"

class PPManualImageView : public PPImageView {
    Q_OBJECT
  public:
    explicit PPManualImageView(QWidget* parent = nullptr);

    // What one wheel step does, from the zoom z, the fit m and the step's direction.
    struct WheelStep {
        enum Kind { None, Zoom, Fit } kind = None;
        double zoom = 0.0;
        bool operator==(const WheelStep&) const = default;
    };
    static WheelStep wheelStep(double z, float m, float dy);
    // Applies one step to this canvas.
    void applyWheelStep(float dy);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    PPWheelSteps wheel_;
};

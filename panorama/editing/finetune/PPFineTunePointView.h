// The two panes of the control-point page, side by side or one above the other, kept at one
// zoom: the wheel over either zooms both, and a pinch on one ("MouseScrollZoom") brings the
// other to the same zoom. The View menu's zoom commands reach both through here.
#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include "PPCanvasInput.h"
#include "PPFineTunePointChildView.h"

class PPFineTunePointView : public QWidget {
    Q_OBJECT
  public:
    // Pane 1 ("childleft") left of pane 2 ("childright"), or above it when `vertical`.
    explicit PPFineTunePointView(bool vertical = false, QWidget* parent = nullptr);
    ~PPFineTunePointView() override;

    PPFineTunePointChildView* imageView1() const { return imageView1_; }
    PPFineTunePointChildView* imageView2() const { return imageView2_; }
    // 1 or 2: the pane last pressed; 1 at first.
    int nActiveChildView() const { return nActiveChildView_; }
    void setNActiveChildView(int pane) { nActiveChildView_ = pane; }

    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical);

    // The zoom commands: pane 1 first, then pane 2.
    void zoom(double z);
    void zoomToFit();
    void zoomToActual();
    // Pane 1's zoom and fit zoom.
    double zoomValue() const;
    float slideMin() const;

    // A zoom the user made on `object` (the poster of "MouseScrollZoom"): the other pane
    // takes it; anything but the two panes changes nothing.
    void mouseScrollZoom(QObject* object);

    // The space between the panes, in points.
    static constexpr int kPaneGap = 6;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    PPFineTunePointChildView* pane(int number) const;

    QPointer<PPFineTunePointChildView> imageView1_;
    QPointer<PPFineTunePointChildView> imageView2_;
    QBoxLayout* layout_ = nullptr;
    int nActiveChildView_ = 1;
    bool vertical_ = false;
    PPWheelSteps wheel_;
};

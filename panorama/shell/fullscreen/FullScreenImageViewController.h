// The flat view of the full-screen viewer: the panorama on the canvas, shown from the stored
// result's own pixels, a pan tool, the zoom steps the heads-up window's buttons take, and a
// close button in the corner.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "PPImageView.h"

class PPZoomTool;
class QToolButton;

// The canvas, telling when it zoomed by a key or was sized: those zooms post no notice.
class FullScreenCanvas : public PPImageView {
    Q_OBJECT
  public:
    using PPImageView::PPImageView;

  signals:
    void keyZoomed();
    void resized();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class FullScreenImageViewController : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "FullScreenImageViewController";

    // Any layout: a bitmap that is not 24-bit RGB is converted once, else its pixels are
    // shown where they lie.
    explicit FullScreenImageViewController(const QImage& bitmap, QWidget* parent = nullptr);
    ~FullScreenImageViewController() override;

    // The pixels the canvas shows: the bitmap itself or its 24-bit RGB conversion.
    static QImage displayBitmap(const QImage& bitmap);

    void updateImageView();
    void zoomInAction();
    void zoomOutAction();
    void closeButtonAction();

    const QImage& bitmapRep() const { return bitmapRep_; }
    PPImageView* ppImageView() const { return ppImageView_; }
    PPZoomTool* zoomTool() const { return zoomTool_.get(); }
    QToolButton* closeButton() const { return closeButton_; }
    float zoomMin() const { return zoomMin_; }
    float currentValue() const { return currentValue_; }
    void setCurrentValue(float value) { currentValue_ = value; }
    float zoomValue() const { return zoomValue_; }
    void setZoomValue(float value) { zoomValue_ = value; }

  signals:
    // The canvas's zoom may have changed, whatever changed it.
    void zoomChanged();
    void closeRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // currentValue and zoomValue follow a zoom that did not come from a step.
    void followCanvasZoom();
    void placeCloseButton();

    QImage bitmapRep_;
    FullScreenCanvas* ppImageView_ = nullptr;
    std::shared_ptr<PPZoomTool> zoomTool_;
    QToolButton* closeButton_ = nullptr;
    float zoomMin_ = 0.0f;
    float currentValue_ = 0.0f;
    float zoomValue_ = 0.0f;
};

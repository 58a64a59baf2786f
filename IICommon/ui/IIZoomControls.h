// Binds the zoom rules (IIZoomMachine) to the widgets of a page: the image view and its clip,
// a zoom slider and, optionally, Zoom In / Zoom Out / Fit / Actual Size buttons. It answers the
// clip's pinch itself (it is the clip's delegate unless the page installs its own and forwards
// the pinch to imageClipMagnifyWithEvent), follows the clip's size, keeps the slider and the
// buttons in step with the machine and tells the page when the zoom state changed.
//
// IIZoomBar is a ready-made bar for a page's button row: a small-picture button (Zoom Out),
// the slider, a large-picture button (Zoom In), Fit and 1:1; bind it with setBar().
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "IIImageClipDelegate.h"
#include "IIZoomMachine.h"

class QAbstractButton;
class QImage;
class QSlider;
class QToolButton;
class IIImageClip;
class IIImageView;
class IIZoomBar;

class IIZoomControls : public QObject, public IIImageClipDelegate {
    Q_OBJECT
  public:
    // `view` must be (or become) the document of `clip`. The slider may be null (a page
    // without one) and may be set later.
    IIZoomControls(IIImageView* view, IIImageClip* clip, QSlider* slider = nullptr,
                   QObject* parent = nullptr);
    ~IIZoomControls() override;

    void setSlider(QSlider* slider);
    // Any of them may be null. Their clicks run the matching command; they are enabled by the
    // zoom state.
    void setButtons(QAbstractButton* zoomIn, QAbstractButton* zoomOut, QAbstractButton* fit,
                    QAbstractButton* actual);
    // The bar's slider and buttons.
    void setBar(IIZoomBar* bar);

    IIZoomMachine& machine() { return m_machine; }
    const IIZoomMachine& machine() const { return m_machine; }

    // Puts the picture into the view (angle 0, pixels shared) and shows it fitted.
    void showImage(const QImage& image);
    // Replaces the picture keeping the zoom (fit mode fits again).
    void replaceImage(const QImage& image);

    // The commands, for buttons and menus.
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoomToActual();

    // IIImageClipDelegate: the pinch zooms; double clicks and wheel do nothing.
    void imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) override;
    void imageClipMagnify(IIImageClip* clip, double magnification) override;

  signals:
    // The zoom state or factor changed (menus re-validate).
    void zoomChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Target;
    void sliderMoved(int position);
    void syncWidgets();

    std::unique_ptr<Target> m_target;
    IIZoomMachine m_machine;
    QPointer<IIImageView> m_view;
    QPointer<IIImageClip> m_clip;
    QPointer<QSlider> m_slider;
    QPointer<QAbstractButton> m_zoomIn, m_zoomOut, m_fit, m_actual;
    bool m_syncing = false;
};

// Zoom Out (small picture) | slider | Zoom In (large picture) | Fit | 1:1
class IIZoomBar : public QWidget {
    Q_OBJECT
  public:
    explicit IIZoomBar(QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitButton() const { return m_fit; }
    QToolButton* actualButton() const { return m_actual; }

  private:
    QSlider* m_slider;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    QToolButton* m_fit;
    QToolButton* m_actual;
};

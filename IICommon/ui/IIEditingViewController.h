#pragma once

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "IIColourAdjustment.h"
#include "IIEditingHistory.h"
#include "IIGradientView.h"
#include "IIImageClip.h"
#include "IIImageClipDelegate.h"
#include "IIImageView.h"
#include "IILomoEngineParam.h"
#include "IIZoomControls.h"
#include "QDWaitingWindowController.h"

class IIAdjustmentSlider;
class IIColourRun;
class IIEditingHost;
class QSlider;
class QUndoStack;

// The colour-adjustment step: the stored result in a zoomable view beside five sliders
// (saturation, contrast, brightness, temperature, tint), with undo and redo of every change,
// Restore, Save, Full Screen and New.
//
// Every chosen value (a slider released, a key step, a wheel turn after a pause) runs the
// colour engine over the unadjusted result on a worker, with its own copy of the settings,
// while the wait window holds the page; the adjusted picture then becomes the stored result,
// counts as unsaved, and shows. A picture that cannot be made leaves the previous one in place
// and tells the user.
//
// The program that shows the page hands it an IIEditingHost, makes it, lays view() over its
// content area and calls updateEditingImageUI() once the view is in place. It may forward its
// View-menu zoom commands, Full Screen and New to the page and read zoomStatus().
class IIEditingViewController : public QObject, public IIImageClipDelegate {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "IIEditingViewController";

    // Takes the unadjusted result from the host at once. The host must outlive the page.
    explicit IIEditingViewController(IIEditingHost& host, QObject* parent = nullptr);
    ~IIEditingViewController() override;

    // The page's top view, loaded on first call.
    IIGradientView* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Shows the unadjusted result fitted and sets up the zoom control.
    void updateEditingImageUI();

    // --- adjustments (main thread) ---
    // A slider's chosen value: one undoable step and a run, unless the settings hold it.
    void sliderAction(IIColourAdjustment adjustment, int value);
    // The setters: one undoable step and a run; nothing when the value holds already.
    void setValue(IIColourAdjustment adjustment, std::int32_t value);
    void setLomoSaturation(std::int32_t value) { setValue(IIColourAdjustment::Saturation, value); }
    void setLomoContrast(std::int32_t value) { setValue(IIColourAdjustment::Contrast, value); }
    void setBrightness(std::int32_t value) { setValue(IIColourAdjustment::Brightness, value); }
    void setTemperature(std::int32_t value) { setValue(IIColourAdjustment::Temperature, value); }
    void setTint(std::int32_t value) { setValue(IIColourAdjustment::Tint, value); }
    // Back to the unadjusted colours in one undoable step.
    void restore(QObject* sender = nullptr);
    void undo();
    void redo();
    QUndoStack& undoManager() { return m_history.undoStack(); }
    const IILomoEngineParam& engineParam() const { return m_history.settings(); }
    // The unadjusted result the page started from.
    const QImage& bitmapRep() const { return m_bitmapRep; }

    // --- commands ---
    // Saves the stored result through the host; the page stays.
    void save(QObject* sender = nullptr);
    // Asks first when the stored result is unsaved; then the page closes.
    void newPanorama(QObject* sender = nullptr);
    // The save question's answer: 1 (not saved) and 3 (saved) close the page.
    void didFinishSaved(int64_t result);
    // The stored result full screen.
    void fullScreenAction(QObject* sender = nullptr);

    // --- zoom: the View menu's commands and their state ---
    void zoomToFitAction(QObject* sender = nullptr);
    void zoomToActualAction(QObject* sender = nullptr);
    void zoomInbtnClicked(QObject* sender = nullptr);
    void zoomOutbtnClicked(QObject* sender = nullptr);
    // "ZOOM_FIT_IN_KEY", "ZOOM_1_1_KEY", "ZOOM_IN_KEY", "ZOOM_OUT_KEY": the command is enabled;
    // empty until the picture is first shown.
    std::map<std::string, bool> zoomStatus() const;
    IIZoomControls* zoomControls() const { return m_zoom; }

    // IIImageClipDelegate: the pinch zooms; double clicks do nothing.
    void imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) override;

    // --- the run ---
    bool isRunning() const { return m_running; }
    // Runs that ended with a new picture, and runs that could not make one.
    int completedRuns() const { return m_completedRuns; }
    int failedRuns() const { return m_failedRuns; }
    // The engine over the unadjusted result; null without a result.
    IIColourRun* colourRun() const { return m_run.get(); }
    QDWaitingWindowController* waitingWindowController() const { return m_waiting; }

    // --- the widgets ---
    IIImageView* imageView() const { return m_imageView; }
    IIImageClip* imageClip() const { return m_imageClip; }
    IIAdjustmentSlider* slider(IIColourAdjustment adjustment) const;
    QLabel* titleField(IIColourAdjustment adjustment) const;
    QLabel* valueField(IIColourAdjustment adjustment) const;
    QPushButton* saveButn() const { return m_saveButn; }
    QPushButton* newButn() const { return m_newButn; }
    QPushButton* restoreButn() const { return m_restoreButn; }
    QPushButton* undoButn() const { return m_undoButn; }
    QPushButton* redoButn() const { return m_redoButn; }
    QPushButton* fullscreenButton() const { return m_fullscreenButton; }
    IIZoomBar* zoomBar() const { return m_zoomBar; }
    // The zoom factor in percent.
    QLabel* zoomField() const { return m_zoomField; }
    QSlider* zoomSlide() const;

    // Every key the page looks up.
    static const std::array<const char*, 15>& stringKeys();

  signals:
    // A run has ended: with a new picture, or without one (the user was told).
    void runFinished(bool adjusted);
    // The zoom state changed (menus re-validate).
    void zoomStatusChanged();

  private:
    struct Controls {
        QPointer<QLabel> title;
        QPointer<QLabel> value;
        QPointer<IIAdjustmentSlider> slider;
    };

    void loadView();
    QWidget* buildAdjustmentPanel();
    QWidget* buildButtonBar();
    QPushButton* pageButton(const char* name, std::function<void()> action);
    void localizeEdit();
    void settingsApplied(bool quiet);
    void updateControllerAsDefault();
    void updateRestoreAndApply();
    void showValue(IIColourAdjustment adjustment, int value);
    void showZoom();

    void runLomo();
    void startRun();
    void runEnded(const QImage& adjusted, int index);
    void showWaitingWindow();
    void closeWaitingWindow();
    void updateImage(const QImage& bitmap);

    IIEditingHost& m_host;
    QImage m_bitmapRep;
    std::shared_ptr<IIColourRun> m_run;
    IIEditingHistory m_history;

    QPointer<IIGradientView> m_view;
    QPointer<IIImageClip> m_imageClip;
    QPointer<IIImageView> m_imageView;
    QPointer<IIZoomControls> m_zoom;
    QPointer<IIZoomBar> m_zoomBar;
    QPointer<QLabel> m_zoomField;
    std::array<Controls, IIColourAdjustments::kCount> m_controls;
    QPointer<QPushButton> m_saveButn;
    QPointer<QPushButton> m_newButn;
    QPointer<QPushButton> m_restoreButn;
    QPointer<QPushButton> m_undoButn;
    QPointer<QPushButton> m_redoButn;
    QPointer<QPushButton> m_fullscreenButton;
    QPointer<QDWaitingWindowController> m_waiting;
    bool m_imageShown = false;

    // A run is asked for, posted, under way.
    bool m_runWanted = false;
    bool m_runPosted = false;
    bool m_running = false;
    // The history's index whose settings the picture on screen was made with.
    int m_shownIndex = 0;
    int m_completedRuns = 0;
    int m_failedRuns = 0;
};

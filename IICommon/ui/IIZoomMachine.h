// The zoom rules of the pages that show one still picture (the result page, the colour step):
// a mode (fit, actual size, custom), a zoom factor, a lower bound equal to the fit factor, the
// value of a zoom slider that runs from the fit factor to 2.0, the commands Zoom In, Zoom Out,
// Fit and Actual Size, the pinch, resizing, and the four-entry zoom state the View menu reads.
//
// A plain class: it reaches the picture only through IIZoomTarget, so tests drive it without a
// window. IIZoomControls binds it to an image view, its clip, a QSlider and buttons.
//
// Zoom values are single precision throughout (factor, lower bound, slider value), so "at the
// fit" is one comparison in one precision. The fit factor never drops below the image view's
// smallest zoom (0.01); when a picture would need less, the state says so (kFitLimitedKey).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the machine needs of the view it zooms.
class IIZoomTarget {
  public:
    virtual ~IIZoomTarget() = default;
    // Whether a picture is shown.
    virtual bool hasImage() const = 0;
    // The picture's pixel size as shown (turned for 90 and 270 degrees).
    virtual double imageWidth() const = 0;
    virtual double imageHeight() const = 0;
    // The size of the clip the picture is shown in.
    virtual double clipWidth() const = 0;
    virtual double clipHeight() const = 0;
    // Applies a zoom factor to the picture; the clip keeps its centre.
    virtual void setZoom(double zoom) = 0;
    // Brings the middle of the picture back to the middle of the clip.
    virtual void centerImage() = 0;
};

class IIZoomMachine {
  public:
    enum ZoomMode : std::int64_t { ZoomFit = 0, ZoomActual = 1, ZoomCustom = 2 };

    // The zoom state keys (each: the matching View-menu command is enabled).
    static constexpr const char* kFitKey = "ZOOM_FIT_IN_KEY";
    static constexpr const char* kActualKey = "ZOOM_1_1_KEY";
    static constexpr const char* kZoomInKey = "ZOOM_IN_KEY";
    static constexpr const char* kZoomOutKey = "ZOOM_OUT_KEY";
    // YES when the picture is too large to fit at the smallest zoom: "fit" then shows it at
    // kMinimumFit and it is still larger than the clip. Written with the other four.
    static constexpr const char* kFitLimitedKey = "ZOOM_FIT_LIMITED_KEY";

    // The slider's right end, and the largest zoom unless a page sets its own maximum.
    static constexpr float kMaximumZoom = 2.0f;
    static constexpr float kStep = 0.1f;
    // The smallest float not below the image view's smallest zoom of 0.01 (0.01f is below it).
    static constexpr float kMinimumFit = 0.010000001f;

    explicit IIZoomMachine(IIZoomTarget& target);

    // A page that zooms past the slider: Zoom In and the pinch go up to `maximum` (never below
    // kMaximumZoom); above kMaximumZoom the slider stays at its right end.
    void setMaximumZoom(float maximum);
    float maximumZoom() const { return m_maximum; }
    // Zoom In and Zoom Out step through these factors (ascending) instead of by tenths: In to
    // the smallest above the zoom (at most the maximum), Out to the largest below it, and to
    // the fit when that is at or below the fit. Empty: by tenths.
    void setZoomSteps(std::vector<float> steps);
    // The smallest step above `factor` (in) or the largest below it (out); `factor` when none.
    static float nextZoomStep(const std::vector<float>& steps, float factor, bool in);

    // --- operations (main thread) ---

    // A new picture was put into the view: show it fitted (fit mode, lower bound and slider
    // reset to the fit). Used whenever a page is (re)shown with a picture.
    void updateEditingImageUI();
    // The picture was replaced by one of the same kind (a colour run): in fit mode it is fitted
    // again; otherwise zoom and centre stay, and the lower bound follows the new picture (as a
    // resize does).
    void updateImage();
    // Applies the mode and factor to the view.
    void updateZoom();
    // Slider and zoom state back to the fit; the mode stays as the caller set it.
    void updateZoomSlide();
    // The slider was moved to `value`.
    void zoomSlideAction(float value);
    void zoomInbtnClicked();
    void zoomOutbtnClicked();
    void zoomToFitAction();
    void zoomToActualAction();
    // A pinch step: the scale changes by `magnification` (0.1 = 10 % larger).
    void imageClipMagnify(double magnification);
    // The clip changed size.
    void viewResized();

    // --- state ---
    ZoomMode zoomMode() const { return m_mode; }
    float zoomFactor() const { return m_zoomFactor; }
    // The lower bound: the fit factor of the current picture in the current clip.
    float sliderMinValue() const { return m_sliderMin; }
    float sliderValue() const { return m_sliderValue; }
    float sliderMaxValue() const { return kMaximumZoom; }
    bool sliderEnabled() const { return m_sliderEnabled; }
    // The picture needs less than kMinimumFit to fit.
    bool fitLimited() const { return m_fitLimited; }

    // The zoom state; empty until a picture was first shown.
    const std::map<std::string, bool>& zoomStatus() const { return m_status; }
    // One entry; a missing entry reads as NO.
    bool zoomStatus(const std::string& key) const;

    // Called after every operation that changed anything (slider, zoom state, factor).
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    // --- the rules, for tests and for the slider binding ---

    // Fit factor of a picture in a clip: 1.0 when it fits, else the smaller ratio as the
    // fitted width over the picture width, in single precision; not clamped. 0 for an empty
    // clip or picture.
    static float fitFactor(double imageWidth, double imageHeight, double clipWidth,
                           double clipHeight);
    // Nearest hundredth, halves to even, in single precision.
    static float roundToHundredth(float value);
    // The first Zoom In step from the fit: the next tenth, or the one after it when the
    // hundredths digit is 5 or more (0.34 -> 0.40, 0.35 -> 0.50, 1.00 -> 1.10).
    static float zoomInFromFit(float fit);

    // The slider's integer positions: thousandths of the zoom, from the fit's position to
    // 2000. The left end stands for exactly the fit factor (which a thousandth seldom is).
    static constexpr int kSliderScale = 1000;
    static int sliderMinimumPosition(float fit);
    static int sliderMaximumPosition() { return 2 * kSliderScale; }
    static int sliderPosition(float value, float fit);
    static float sliderValueAtPosition(int position, float fit);

  private:
    // The fit factor as the machine uses it: clamped to kMinimumFit and at most 1.0; sets
    // m_fitLimited.
    float currentFit();
    void setStatus(const char* key, bool value) { m_status[key] = value; }
    void writeFitLimited();
    // The four command entries and the fit limit.
    void writeStatus(bool fit, bool actual, bool zoomIn, bool zoomOut);
    // Sets mode and factor and applies them (fit and actual size compute their own factor).
    void apply(ZoomMode mode, float factor);
    bool sliderAtOne() const { return m_sliderValue == 1.0f; }
    // Custom mode at `factor`, the slider following (pinned at its end above it).
    void zoomCustom(float factor);
    void zoomInByStep();
    void zoomOutByStep();
    void changed();

    IIZoomTarget& m_target;
    ZoomMode m_mode = ZoomFit;
    float m_zoomFactor = 1.0f;
    float m_sliderMin = 1.0f;
    float m_sliderValue = 1.0f;
    bool m_sliderEnabled = false;
    bool m_fitLimited = false;
    float m_maximum = kMaximumZoom;
    std::vector<float> m_steps;
    std::map<std::string, bool> m_status;
    std::function<void()> m_onChanged;
};

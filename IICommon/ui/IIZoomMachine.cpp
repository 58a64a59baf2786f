/*
 * Decides the zoom of one picture and which zoom commands are available. It keeps a mode, the
 * factor in force, the fit factor as the slider's lower end, and the slider's value. A command
 * updates the slider value, runs apply() to store mode and factor and push the zoom to the target,
 * writes the status flags and then calls changed(). In ZoomFit mode the factor comes from
 * currentFit(), not from the caller. The fit is compared exactly in several places, so it must be
 * passed on unrounded.
 */
#include "IIZoomMachine.h"

#include <algorithm>
#include <cmath>

IIZoomMachine::IIZoomMachine(IIZoomTarget& target) : m_target(target) {}

void IIZoomMachine::setMaximumZoom(float maximum) {
    // NaN and anything below kMaximumZoom become kMaximumZoom, so the limit can be raised above it
    // but not set under it.
    m_maximum = maximum == maximum ? std::max(maximum, kMaximumZoom) : kMaximumZoom;
}

void IIZoomMachine::setZoomSteps(std::vector<float> steps) {
    // nextZoomStep() takes the first match from either end, which needs ascending order.
    std::sort(steps.begin(), steps.end());
    m_steps = std::move(steps);
}

float IIZoomMachine::nextZoomStep(const std::vector<float>& steps, float factor, bool in) {
    // With steps 0.5, 1 and 2 and factor 1 this gives 2 going in and 0.5 going out. The
    // comparisons are strict; getting factor itself back means no step is left.
    if (in) {
        for (float step : steps)
            if (step > factor) return step;
    } else {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (*it < factor) return *it;
    }
    return factor;
}

void IIZoomMachine::zoomCustom(float factor) {
    m_sliderValue = factor;
    apply(ZoomCustom, factor);
    writeStatus(true, !sliderAtOne(), factor < m_maximum, true);
    changed();
}

void IIZoomMachine::zoomInByStep() {
    const float next = std::min(nextZoomStep(m_steps, m_zoomFactor, true), m_maximum);
    zoomCustom(std::max(next, m_zoomFactor));
}

void IIZoomMachine::zoomOutByStep() {
    const float next = nextZoomStep(m_steps, m_zoomFactor, false);
    // With steps 0.5 and 1, fit 0.6 and factor 1, next is 0.5, below the fit, so the picture is
    // fitted. The same happens when no lower step exists.
    if (next <= m_sliderMin || next == m_zoomFactor)
        zoomToFitAction();
    else
        zoomCustom(next);
}

bool IIZoomMachine::zoomStatus(const std::string& key) const {
    const auto it = m_status.find(key);
    return it != m_status.end() && it->second;
}

float IIZoomMachine::fitFactor(double imageWidth, double imageHeight, double clipWidth,
                               double clipHeight) {
    // Written as negations so that NaN is caught too; currentFit() raises the 0 to its minimum.
    if (!(imageWidth > 0.0) || !(imageHeight > 0.0) || !(clipWidth > 0.0) || !(clipHeight > 0.0))
        return 0.0f;
    if (clipWidth >= imageWidth && clipHeight >= imageHeight) return 1.0f;
    // The tighter side decides: 4000 x 1000 in a clip of 1000 x 800 gives min(0.25, 0.8) = 0.25.
    const float s = std::min(static_cast<float>(clipWidth / imageWidth),
                             static_cast<float>(clipHeight / imageHeight));
    const float fittedWidth = static_cast<float>(imageWidth * static_cast<double>(s));
    return static_cast<float>(static_cast<double>(fittedWidth) / imageWidth);
}

float IIZoomMachine::roundToHundredth(float value) {
    // std::rint rounds halves to even in the default rounding mode.
    return std::rint(value * 100.0f) / 100.0f;
}

float IIZoomMachine::zoomInFromFit(float fit) {
    const float x = fit * 100.0f;
    // The last digit of the whole percentage picks the target: 32 % goes to 40 %, while 37 % skips
    // 40 % and goes to 50 %, so the step is never a tiny one.
    const int digit = static_cast<int>(std::rint(x)) % 10;
    const float next = digit <= 4 ? std::rint(x + 10.0f - static_cast<float>(digit))
                                  : std::rint(x + 20.0f - static_cast<float>(digit));
    return next / 100.0f;
}

int IIZoomMachine::sliderMinimumPosition(float fit) {
    return std::clamp(static_cast<int>(std::lround(fit * kSliderScale)), 0,
                      sliderMaximumPosition());
}

int IIZoomMachine::sliderPosition(float value, float fit) {
    const int minimum = sliderMinimumPosition(fit);
    if (value == fit || !(value == value)) return minimum;
    return std::clamp(static_cast<int>(std::lround(value * kSliderScale)), minimum,
                      sliderMaximumPosition());
}

float IIZoomMachine::sliderValueAtPosition(int position, float fit) {
    // Both ends return the exact limit instead of a quotient: a fit rebuilt from a whole position
    // could differ slightly, and the equality tests against m_sliderMin would then fail.
    if (position <= sliderMinimumPosition(fit)) return fit;
    if (position >= sliderMaximumPosition()) return kMaximumZoom;
    return static_cast<float>(position) / static_cast<float>(kSliderScale);
}

float IIZoomMachine::currentFit() {
    if (!m_target.hasImage()) {
        m_fitLimited = false;
        return 1.0f;
    }
    // An empty clip yields 0 here, which counts as limited. The flag is kept for the next
    // writeFitLimited(), so the fit must be computed before the statuses are written.
    float fit = fitFactor(m_target.imageWidth(), m_target.imageHeight(), m_target.clipWidth(),
                          m_target.clipHeight());
    // The image view takes no zoom below its minimum: a fit below it would leave the view at
    // its old zoom while the machine believes the picture fitted.
    m_fitLimited = !(fit >= kMinimumFit);
    if (m_fitLimited) fit = kMinimumFit;
    return std::min(fit, 1.0f);
}

void IIZoomMachine::writeFitLimited() {
    setStatus(kFitLimitedKey, m_fitLimited);
}

void IIZoomMachine::changed() {
    if (m_onChanged) m_onChanged();
}

void IIZoomMachine::updateZoom() {
    switch (m_mode) {
        case ZoomCustom:
            m_target.setZoom(m_zoomFactor);
            break;
        case ZoomActual:
            m_zoomFactor = 1.0f;
            m_target.setZoom(m_zoomFactor);
            // Centring comes after setZoom(), since the zoom changes the view's size.
            m_target.centerImage();
            break;
        case ZoomFit:
            m_zoomFactor = currentFit();
            m_target.setZoom(m_zoomFactor);
            m_target.centerImage();
            break;
    }
}

void IIZoomMachine::updateEditingImageUI() {
    m_mode = ZoomFit;
    updateZoom();
    m_sliderMin = m_zoomFactor;
    updateZoomSlide();
}

void IIZoomMachine::writeStatus(bool fit, bool actual, bool zoomIn, bool zoomOut) {
    setStatus(kFitKey, fit);
    setStatus(kActualKey, actual);
    setStatus(kZoomInKey, zoomIn);
    setStatus(kZoomOutKey, zoomOut);
    writeFitLimited();
}

void IIZoomMachine::apply(ZoomMode mode, float factor) {
    m_mode = mode;
    m_zoomFactor = factor;
    updateZoom();
}

void IIZoomMachine::updateZoomSlide() {
    m_zoomFactor = currentFit();
    m_sliderMin = m_zoomFactor;
    m_sliderEnabled = true;
    m_sliderValue = m_zoomFactor;
    writeStatus(false, true, true, false);
    changed();
}

void IIZoomMachine::updateImage() {
    viewResized();
}

void IIZoomMachine::zoomSlideAction(float value) {
    if (!(value == value)) return;
    m_sliderValue = value;
    const bool atMaximum = static_cast<double>(value) >= static_cast<double>(kMaximumZoom);
    // Only the applied factor is rounded; m_sliderValue keeps the value given. 1.004 is applied as
    // 1.0 in ZoomActual mode while the slider value stays 1.004.
    const float rounded = roundToHundredth(value);
    // Rounding must not take the zoom below the fit either.
    if (value <= m_sliderMin || (!atMaximum && rounded <= m_sliderMin)) {
        // With fit 0.333 and value 0.334, rounding gives 0.33, under the fit, so fit mode is
        // entered.
        apply(ZoomFit, m_sliderMin);
        writeStatus(false, !sliderAtOne(), true, false);
    } else if (atMaximum) {
        // The slider ends at kMaximumZoom even when m_maximum is higher; Zoom In then stays
        // enabled to go beyond it.
        apply(ZoomCustom, kMaximumZoom);
        writeStatus(true, false, kMaximumZoom < m_maximum, true);
    } else if (rounded == 1.0f) {
        apply(ZoomActual, 1.0f);
        writeStatus(true, false, true, true);
    } else {
        apply(ZoomCustom, rounded);
        writeStatus(true, true, true, true);
    }
    changed();
}

void IIZoomMachine::zoomInbtnClicked() {
    if (!m_steps.empty()) {
        zoomInByStep();
        return;
    }
    const float v = m_sliderValue;
    float next = v;
    if (v == m_sliderMin) {
        next = zoomInFromFit(v);
    } else if (v > m_sliderMin && m_zoomFactor <= m_maximum) {
        const float t = v + kStep;
        next = t > m_maximum ? m_maximum : roundToHundredth(t);
    }
    next = std::min(next, m_maximum);
    m_sliderValue = next;
    apply(ZoomCustom, next);
    writeStatus(true, !sliderAtOne(), true, true);
    changed();
}

void IIZoomMachine::zoomOutbtnClicked() {
    if (!m_steps.empty()) {
        if (m_zoomFactor > m_sliderMin) {
            zoomOutByStep();
            return;
        }
    }
    // At the fit already there is nothing to zoom out: the mode (and with it the re-fitting on
    // resize) stays.
    if (m_zoomFactor > m_sliderMin) {
        const float t = m_sliderValue - kStep;
        // Rounding could pass under the fit: t = 0.334 over a fit of 0.333 becomes 0.33 and is
        // lifted back to 0.333.
        const float next =
            t > m_sliderMin ? std::max(m_sliderMin, roundToHundredth(t)) : m_sliderMin;
        m_sliderValue = next;
        apply(ZoomCustom, next);
    }
    const bool atFit = m_sliderValue == m_sliderMin;
    writeStatus(atFit ? false : zoomStatus(kFitKey), !sliderAtOne(), true,
                atFit ? false : zoomStatus(kZoomOutKey));
    changed();
}

void IIZoomMachine::zoomToFitAction() {
    apply(ZoomFit, m_sliderMin);
    // apply() has just recomputed the fit, so the lower end takes that result rather than the
    // value passed in.
    m_sliderMin = m_zoomFactor;
    m_sliderValue = m_sliderMin;
    writeStatus(false, !sliderAtOne(), true, false);
    changed();
}

void IIZoomMachine::zoomToActualAction() {
    m_sliderValue = 1.0f;
    apply(ZoomActual, 1.0f);
    // An image that fits the clip is at its fit at 1.0 too.
    const bool fits = m_sliderValue == m_sliderMin;
    writeStatus(!fits, false, true, !fits);
    changed();
}

void IIZoomMachine::imageClipMagnify(double magnification) {
    const float f = static_cast<float>(static_cast<double>(m_zoomFactor) * (1.0 + magnification));
    if (!(f == f)) return;
    if (f >= m_maximum && m_maximum > kMaximumZoom) {
        zoomCustom(m_maximum);
    } else if (f >= kMaximumZoom && m_maximum == kMaximumZoom) {
        m_zoomFactor = kMaximumZoom;
        zoomSlideAction(kMaximumZoom);
    } else if (f <= m_sliderMin) {
        zoomToFitAction();
    } else if (f > kMaximumZoom) {
        // This range exists with a raised maximum; zoomSlideAction() would cut f back to
        // kMaximumZoom.
        zoomCustom(f);
    } else {
        m_zoomFactor = f;
        zoomSlideAction(f);
    }
}

void IIZoomMachine::viewResized() {
    if (!m_target.hasImage()) return;
    if (m_mode == ZoomFit) {
        updateZoom();
        m_sliderMin = m_zoomFactor;
        m_sliderValue = m_zoomFactor;
    } else {
        m_sliderMin = currentFit();
        // At zoom 0.4, a clip whose fit grows from 0.3 to 0.5 would leave the picture smaller than
        // its fit, so it switches to ZoomFit at 0.5. zoomToFitAction() has already notified, hence
        // the return.
        if (m_sliderMin > m_zoomFactor) {
            zoomToFitAction();
            return;
        }
        m_sliderValue = m_zoomFactor;
        // While no status has been written yet, a resize writes none, so it cannot enable commands
        // by itself.
        if (!m_status.empty()) {
            // The picture may have stopped (or started) fitting at this zoom.
            const bool aboveFit = m_zoomFactor > m_sliderMin;
            setStatus(kFitKey, aboveFit);
            setStatus(kZoomOutKey, aboveFit);
        }
    }
    if (!m_status.empty()) writeFitLimited();
    changed();
}

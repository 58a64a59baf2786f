#pragma once

class IIImageClip;

// What an image clip hands to the page that owns it. Every call is optional: the defaults do
// nothing, so a delegate overrides only what it answers.
class IIImageClipDelegate {
  public:
    virtual ~IIImageClipDelegate() = default;

    // A double click in the clip (the second press of it; it starts no drag).
    virtual void imageClipDoubleClick(IIImageClip* clip) { (void)clip; }
    // A pinch on the touchpad, in Tarvisso: `magnification` is the change of scale the gesture
    // step asks for (0.1 = 10 % larger).
    virtual void imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) {
        (void)clip;
        (void)magnification;
    }
    // The same pinch in Peltrane's build, in place of the call above.
    virtual void imageClipMagnify(IIImageClip* clip, double magnification) {
        (void)clip;
        (void)magnification;
    }
    // Peltrane only: the vertical scroll delta of the first wheel event after a pause.
    virtual void imageClipScrollWheel(IIImageClip* clip, double delta) {
        (void)clip;
        (void)delta;
    }
};

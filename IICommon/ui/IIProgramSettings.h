#pragma once

#include <QColor>
#include <QUrl>

// What the shared windows do differently in each program. Each program installs its own at
// start-up; until then Tarvisso's holds.
struct IIProgramSettings {
    // The wait window's description text.
    QColor waitTextColor;
    // The page the guide sheet shows.
    QUrl guidePage;
    // The mosaic program's gradient views take part in the window's vibrancy.
    bool gradientAllowsVibrancy = false;
    // The image clip hands a pinch to its delegate as imageClipMagnify (else
    // imageClipMagnifyWithEvent) and passes wheel deltas on (imageClipScrollWheel).
    bool imageClipMosaicCalls = false;

    static IIProgramSettings tarvisso();
    static IIProgramSettings peltrane();

    static const IIProgramSettings& current();
    static void setCurrent(const IIProgramSettings& settings);
};

// What the manual seam tool asks of the window that holds it: the bridge of the last stitch,
// the photos in the engine's order, and the pages it opens or updates. The tool lives in the
// editing core and knows no window; the main window controller answers these.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "StitchEngine.h"

class APPhotoStitchingEngine;

// One photo pair picked on the manual page, handed to the control-point page.
struct PPFineTunePairRequest {
    bool vertical = false;  // the two photos lie one above the other
    QString firstPath, secondPath;
    tagPOINT imageIDPt{0, 0};  // the engine's (column, row) of the pair
    // Three pairs interleaved (element point, neighbour point, ...), full-resolution pixels,
    // y counted from the bottom row, as the engine answers them.
    std::array<tagPOINT, 6> points{};
    // The engine answered the three-pair query; when false the points are zero and the page
    // seeds its own.
    bool matched = false;
};

class PPManualToolHost {
  public:
    virtual ~PPManualToolHost() = default;
    // Null before the first stitch.
    virtual APPhotoStitchingEngine* stitchEngine() const = 0;
    virtual QStringList stitchPhotos() const = 0;
    // Opens the control-point page over the manual page for the pair.
    virtual void openFineTunePair(const PPFineTunePairRequest& request) = 0;
    // The page's Restore button: enabled exactly when some seam has a control point.
    virtual void setRestoreEnabled(bool enabled) = 0;
    // An accepted edit changed the stored panorama's pixels.
    virtual void panoramaEdited() = 0;
};

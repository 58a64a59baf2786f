// The main window as the manual seam tool sees it: the bridge and photos of the current
// panorama from the window, Restore and the edit notices to the page that holds the tool, and
// a picked photo pair to the window's control-point page.
#pragma once

#include <QPointer>

#include "PPManualToolHost.h"

class APManualFineTuneViewController;
class ZQVWindowController;

class APManualToolHost : public PPManualToolHost {
  public:
    explicit APManualToolHost(APManualFineTuneViewController& page);

    APPhotoStitchingEngine* stitchEngine() const override;
    QStringList stitchPhotos() const override;
    void openFineTunePair(const PPFineTunePairRequest& request) override;
    void setRestoreEnabled(bool enabled) override;
    void panoramaEdited() override;

  private:
    // The window of the moment; none while the page stands alone.
    static ZQVWindowController* window();

    APManualFineTuneViewController& page_;
};

// What the manual tool's window tests share: a host that records what the tool asks of the
// window, a real stitch through the bridge stored as the program stores it, and a canvas
// showing the stored panorama with the tool set on it.
#pragma once

#include <QImage>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "APPhotoStitchingEngine.h"
#include "EditingTestFiles.h"
#include "PPManualTool.h"
#include "PPManualToolHost.h"

class PPImageView;
class PPBitmapImage;

namespace manualtest {

class RecordingHost : public PPManualToolHost {
  public:
    APPhotoStitchingEngine* stitchEngine() const override { return engine; }
    QStringList stitchPhotos() const override { return photos; }
    void openFineTunePair(const PPFineTunePairRequest& request) override {
        requests.push_back(request);
    }
    void setRestoreEnabled(bool enabled) override {
        restoreEnabled = enabled;
        ++restoreCalls;
    }
    void panoramaEdited() override { ++edits; }

    APPhotoStitchingEngine* engine = nullptr;
    QStringList photos;
    std::vector<PPFineTunePairRequest> requests;
    bool restoreEnabled = false;
    int restoreCalls = 0;
    int edits = 0;
};

// A stitch of the views in `photos` in the case's style, stored in APPanoramaData. Empty
// bridge when the stitch failed.
struct Stitched {
    std::unique_ptr<APPhotoStitchingEngine> bridge;
    QStringList photos;  // the engine's order
    tagRECT crop{0, 0, 0, 0};
};
Stitched StitchAndStore(const editingtest::StyleCase& c, QStringList photos);

// Paints a disc of the colour into the picture file at (x, y) of radius r.
void PaintDisc(const QString& path, int x, int y, int r, QRgb colour);

// A canvas showing the store's stitched bitmap (its own pixels), with the tool on it.
struct Canvas {
    std::unique_ptr<PPImageView> view;
    PPBitmapImage* bitmap = nullptr;
    std::shared_ptr<PPManualTool> tool;
};
// Shows the canvas at the size, fitted, and loads the bridge's seams into the tool.
Canvas ShowPanorama(RecordingHost* host, int width, int height);

// The rows of `rect` (canvas pixels) of two pictures of the same size differ somewhere.
bool DiffersInside(const QImage& a, const QImage& b, const tagRECT& rect);
// Whether a and b are equal outside `rect`.
bool EqualOutside(const QImage& a, const QImage& b, const tagRECT& rect);

}  // namespace manualtest

// The manual fine-tune page: page 3 of the main window. It shows the whole stored panorama
// (uncropped) on the OpenGL canvas with the manual seam tool over it; a mode control picks
// between choosing a photo pair for the control-point page and bending seams, Restore drops
// every control point, Done stores the corrected panorama with the engine's crop and returns
// to the result page. The page holds no copy of the panorama: the canvas shows the store's
// own pixels and the tool edits them in place.
#pragma once

#include <QImage>
#include <QPointer>
#include <memory>

#include "IIGradientView.h"
#include "StitchEngine.h"

class APManualToolHost;
class APPhotoStitchingEngine;
class PPManualImageView;
class PPManualTool;
class QButtonGroup;
class QLabel;
class QPushButton;
class ZQVWindowController;

// The page's rules, apart from any widget.
namespace APManualFineTune {

// The mode control's segments.
enum class Mode { PairPicking = 0, Seams = 1 };

// A tile grid can only be corrected by picking photo pairs: no mode control for it.
bool modeControlVisible(bool hasBridge, int engineStyle);

// Restore shows in seam mode only, and is enabled only while some seam has control points.
struct RestoreState {
    bool visible = false;
    bool enabled = false;
    bool operator==(const RestoreState&) const = default;
};
RestoreState restoreState(Mode mode, bool anyControlPoint);

// The crop cut to a picture of width x height; the zero rectangle when nothing is left.
tagRECT clampCrop(const tagRECT& crop, int width, int height);

// Whether leaving the page stores the canvas's panorama. The seam edits are in the stored
// pixels already, so leaving with Escape keeps them too and stores them with the engine's
// crop; only a visit without changes leaves the store alone.
class Session {
  public:
    enum class Leave { Done, Escape };
    // An accepted seam edit or a re-stitched picture changed the stored panorama.
    void edited() { edited_ = true; }
    bool isEdited() const { return edited_; }
    // True when leaving this way must store; the mark is cleared.
    bool leave(Leave how);

  private:
    bool edited_ = false;
};

}  // namespace APManualFineTune

class APManualFineTuneViewController : public IIGradientView {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "APManualFineTuneViewController";
    using Mode = APManualFineTune::Mode;

    explicit APManualFineTuneViewController(QWidget* parent = nullptr);
    ~APManualFineTuneViewController() override;

    // Shows the stored panorama on the canvas, fitted. Each time the page is shown.
    void updateFineTuneImage();
    // Loads the engine's overlaps and seams into the tool (all control points dropped). The
    // canvas must show the panorama already: the seams are placed by its height.
    void initTool();
    // A re-stitched panorama from the control-point page: stored at once with the engine's new
    // crop, shown fitted, the seams loaded again.
    void setPicture(const QImage& picture);

    // The controls' actions.
    void fineTuneModeClicked(int segment);
    void restorebtnClicked();
    void completeManualFineTunebtnClicked();
    // Escape: back to the result page; the edits stay (see Session).
    void cancelManualFineTune();

    // What the tool reports through its host.
    void setRestoreEnabled(bool enabled);
    void panoramaEdited();

    Mode mode() const { return mode_; }
    const APManualFineTune::Session& session() const { return session_; }
    PPManualImageView* imageView() const { return imageView_; }
    IIGradientView* bottomBarView() const { return bottomBarView_; }
    QPushButton* restoreBtn() const { return restoreBtn_; }
    QPushButton* doneBtn() const { return doneBtn_; }
    QWidget* fineTuneModeControl() const { return fineTuneModeControl_; }
    QPushButton* modeSegment(Mode mode) const;
    QLabel* hintLabel() const { return hintLabel_; }
    PPManualTool* manualTool() const { return manualTool_.get(); }
    // The pixels the canvas shows now; null without a picture.
    const uchar* canvasPixels() const;
    APManualToolHost* toolHost() const { return toolHost_.get(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void loadView();
    void showPicture(QImage* picture);
    void leave(APManualFineTune::Session::Leave how);
    void storeWithEngineCrop();
    // The bridge's crop cut to the picture (the stored crop without a bridge).
    tagRECT engineCrop(const QImage& picture) const;
    void updateControls();
    ZQVWindowController* mainWindow() const;
    APPhotoStitchingEngine* bridge() const;

    PPManualImageView* imageView_ = nullptr;
    IIGradientView* bottomBarView_ = nullptr;
    QPushButton* restoreBtn_ = nullptr;
    QPushButton* doneBtn_ = nullptr;
    QWidget* fineTuneModeControl_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    std::unique_ptr<APManualToolHost> toolHost_;
    std::shared_ptr<PPManualTool> manualTool_;
    Mode mode_ = Mode::PairPicking;
    bool anyControlPoint_ = false;
    APManualFineTune::Session session_;
};

// Page 4 of the main window: one pair of neighbouring photos side by side (or one above the
// other), each with three numbered control points the user drags onto the same details. Auto
// Match lets the engine refine one point; Apply checks the two triangles and stitches the
// panorama again from the three pairs on a worker, under the wait window, and hands the new
// panorama to the manual page.
//
// Points: the panes' tools keep image coordinates (upright pixels, y from the top row); the
// engine counts y from the bottom row. The page converts at the engine calls only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "APStitchingEngineResponser.h"
#include "IIGradientView.h"
#include "QDWaitingWindowController.h"
#include "StitchEngine.h"
#include "manual/PPManualToolHost.h"

class APPhotoStitchingEngine;
class MLColoredButton;
class PPFineTunePointTool;
class PPFineTunePointView;
class QLabel;
class QPushButton;

// What the page asks of the window that holds it.
class APFineTunePointHost {
  public:
    virtual ~APFineTunePointHost() = default;
    // The bridge of the current panorama; null when there is none.
    virtual APPhotoStitchingEngine* stitchEngine() const = 0;
    // The window the alerts and the wait window go over.
    virtual QWidget* hostWindow() const = 0;
    // A re-stitched panorama for the manual page.
    virtual void setPicture(const QImage& bitmap) = 0;
    // Takes the page away (later) and shows the manual page again.
    virtual void closeFineTunePointView() = 0;
};

// The page's arithmetic, apart from any widget.
namespace APFineTunePoints {

using Triangle = std::array<tagPOINT, 3>;

// The three points lie on a line: the longest side is the sum of the other two, to a pixel.
bool isCoLine(const Triangle& p);
// Some side of one triangle differs by more than 200 pixels from the same side of the other
// (each side truncated to whole pixels).
bool isPositionOffsetTooFar(const Triangle& p, const Triangle& q);

// (x, height - y): from one y convention to the other, either way.
tagPOINT flipY(tagPOINT p, int64_t height);
// Into [lo, size - 1 - lo] on each axis, the upper bound first (so a photo smaller than the
// margins ends at lo).
tagPOINT clampInto(tagPOINT p, int64_t width, int64_t height, int64_t lo = 0);
// A photo size in whole pixels, truncated.
int64_t whole(double v);

// The pair's six engine points (element, neighbour, three times) shared out to the panes:
// side by side pane 1 holds the element, above each other pane 2 does.
struct PanePoints {
    Triangle pane1, pane2;
};
PanePoints panePoints(const std::array<tagPOINT, 6>& engine, bool horizontal);

// Three points per photo for a pair the engine gave no matches for, in the engine's
// convention: a triangle in each photo's overlap with the other, the same shape in both.
// first, second: the upright sizes of the photos of pane 1 and pane 2.
std::array<tagPOINT, 6> seedPoints(bool horizontal, QSizeF first, QSizeF second);

// The re-stitch's twelve values {x1, y1, x2, y2} x 3, element first, in the engine's
// convention, each inside its photo. p, q: the points of pane 1 and pane 2 (image
// coordinates); first, second: their photos' upright sizes.
std::array<int64_t, 12> restitchValues(const Triangle& p, const Triangle& q, QSizeF first,
                                       QSizeF second, bool horizontal);

// Auto Match of point i: the source lies in the neighbour's photo, the destination in the
// element's. Both in the engine's convention; the source kept 4 pixels inside its photo.
struct AutoMatchQuery {
    tagPOINT source;       // as the user placed it
    tagPOINT sentSource;   // clamped, as the engine gets it
    tagPOINT destination;  // clamped into the photo
};
AutoMatchQuery autoMatchQuery(tagPOINT sourceImage, QSizeF sourceSize, tagPOINT destinationImage,
                              QSizeF destinationSize);
// Where the destination marker goes (image coordinates) after the engine answered ok with
// `refined`; none when it stays.
std::optional<tagPOINT> autoMatchAnswer(const AutoMatchQuery& query, bool ok, tagPOINT refined,
                                        QSizeF destinationSize);

}  // namespace APFineTunePoints

class APFineTunePointViewController : public IIGradientView, public APStitchingEngineResponser {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "APFineTunePointViewController";
    static constexpr const char* kVerticalLayoutName = "APFineTunePointViewController_vertical";

    // vertical: the layout with one photo above the other.
    APFineTunePointViewController(APFineTunePointHost& host, bool vertical,
                                  QWidget* parent = nullptr);
    ~APFineTunePointViewController() override;

    void setHoriz(bool horizontal) { bHorz_ = horizontal; }
    bool isHoriz() const { return bHorz_; }
    bool isVerticalLayout() const { return vertical_; }

    // Shows the pair. False when a photo cannot be read: the page then says so and closes.
    bool updateFineTunePointImage(const PPFineTunePairRequest& request);

    void autoMatchbtnClicked(QObject* sender = nullptr);
    void donebtnClicked(QObject* sender = nullptr);
    void cancelbtnClicked(QObject* sender = nullptr);
    // The wait window's cancel: stops the re-stitch at the engine's next report.
    void cancelStitching() { isCancelStitching_ = true; }
    bool isCancelStitching() const { return isCancelStitching_; }

    // APStitchingEngineResponser, on the re-stitch worker.
    void stitchingProgressResponse(float progress, bool* isCancel) override;

    PPFineTunePointView* finetunePointView() const { return finetunePointView_; }
    PPFineTunePointTool* fineTuneTool1() const { return fineTuneTool1_.get(); }
    PPFineTunePointTool* fineTuneTool2() const { return fineTuneTool2_.get(); }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    MLColoredButton* autoMatchButton() const { return autoMatchButton_; }
    // The note over the panes while the points are not matched yet.
    QLabel* noteLabel() const { return noteLabel_; }
    QDWaitingWindowController* waitingWindowController() const { return waitingWindowController_; }
    bool isStitching() const { return worker_.joinable(); }

    tagPOINT imageIDPt() const { return imageIDPt_; }
    const QString& leftImageName() const { return leftImageName_; }
    const QString& rightImageName() const { return rightImageName_; }
    QSizeF leftImageSize() const { return leftImageSize_; }
    QSizeF rightImageSize() const { return rightImageSize_; }
    // The last re-stitched panorama.
    const QImage& bitmapRepAfterFineTunePt() const { return bitmapRepAfterFineTunePt_; }
    // The three points of a pane (1 or 2), image coordinates.
    APFineTunePoints::Triangle alignPoints(int pane) const;

    // Turns the engine's result block into the panorama; the bridge's conversion unless a
    // test gives another.
    void setResultConverter(std::function<QImage(const DIB*)> converter) {
        resultConverter_ = std::move(converter);
    }
    // Tests: told on the main thread with each progress text the wait window shows.
    void setProgressObserver(std::function<void(const QString&)> observer) {
        progressObserver_ = std::move(observer);
    }

  signals:
    // The re-stitch ended (done, refused, cancelled); the page may be on its way out.
    void restitchFinished(bool succeeded);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void loadView();
    void localizeEdit();
    void freeImages();
    void closeWaitingWindow();
    void stitchDone(DIB* result, bool cancelled, int64_t code);
    void joinWorker();
    void alert(const QString& text);
    void showProgress(const QString& text);

    APFineTunePointHost& host_;
    bool vertical_ = false;
    tagPOINT imageIDPt_{0, 0};
    QString leftImageName_, rightImageName_;
    QSizeF leftImageSize_{0, 0}, rightImageSize_{0, 0};
    PPFineTunePointView* finetunePointView_ = nullptr;
    bool bHorz_ = true;
    std::atomic<bool> isCancelStitching_{false};
    std::shared_ptr<PPFineTunePointTool> fineTuneTool1_, fineTuneTool2_;
    QImage bitmapRepAfterFineTunePt_;
    IIGradientView* bottomBarView_ = nullptr;
    QPointer<QDWaitingWindowController> waitingWindowController_;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    MLColoredButton* autoMatchButton_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    std::array<QLabel*, 2> nameLabels_{};
    std::thread worker_;
    APPhotoStitchingEngine* stitchingBridge_ = nullptr;
    std::function<void(const QString&)> progressObserver_;
    std::function<QImage(const DIB*)> resultConverter_;
};

/*
 * Runs the page where a stitched panorama is adjusted by hand, either by picking photo pairs or by
 * moving seams. The pixels belong to the shared panorama store: the canvas and the tool both work
 * on that one buffer, so whenever the store's image is replaced both must be pointed at it again.
 * The engine bridge supplies the overlaps, the dividing paths and the crop, and the page also
 * works without one. Edits are noted in a session, which decides on leaving whether the crop is
 * stored again. updateControls brings the bottom bar in line with the mode, the engine and the
 * control points, and runs after each change to the mode or the control point flag.
 */
#include "APManualFineTuneViewController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "APManualToolHost.h"
#include "APPageBar.h"
#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "PPManualImageView.h"
#include "PPManualTool.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "Strings.h"
#include "ZQVWindowController.h"

namespace APManualFineTune {

// Hidden only for a bridge in tile style. Without a bridge the control shows and engineStyle isn't
// looked at, so the caller may pass anything for it.
bool modeControlVisible(bool hasBridge, int engineStyle) {
    return !(hasBridge && engineStyle == APEngineTile);
}

RestoreState restoreState(Mode mode, bool anyControlPoint) {
    if (mode != Mode::Seams) return {};
    return {true, anyControlPoint};
}

// Cuts the crop to the picture; a crop with nothing left becomes all zeros rather than an inverted
// rectangle. In an 800 x 600 picture {-5, 10, 900, 700} gives {0, 10, 800, 600}, while {900, 0,
// 1000, 600} would have left 900 and right 800 and so gives {0, 0, 0, 0}.
tagRECT clampCrop(const tagRECT& crop, int width, int height) {
    const tagRECT cut{std::max<int64_t>(crop.left, 0), std::max<int64_t>(crop.top, 0),
                      std::min<int64_t>(crop.right, width), std::min<int64_t>(crop.bottom, height)};
    if (cut.right <= cut.left || cut.bottom <= cut.top) return tagRECT{0, 0, 0, 0};
    return cut;
}

// Tells whether the crop must be stored: Done says yes even with no edit, any other way of leaving
// only after one. The answer is taken before the flag is cleared, and the clearing lets the next
// visit start as unedited.
bool Session::leave(Leave how) {
    const bool store = how == Leave::Done || edited_;
    edited_ = false;
    return store;
}

}  // namespace APManualFineTune

namespace {

using APManualFineTune::Mode;

constexpr int kCanvasBorder = 14;

using APPageBar::pageGrey;

// Two joined halves; the chosen one in the program's blue.
const char* kSegmentStyle =
    "QPushButton { color: #d6d6d6; background: #353535; border: 1px solid #4a4a4a;"
    " padding: 7px 18px; font-size: 13px; min-width: 96px; }"
    "QPushButton#segmentPairs { border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
    " border-right: none; }"
    "QPushButton#segmentSeams { border-top-right-radius: 6px;"
    " border-bottom-right-radius: 6px; }"
    "QPushButton:hover:!checked { background: #3e3e3e; }"
    "QPushButton:checked { color: white; background: #3b82d6; border-color: #3b82d6; }"
    "QPushButton:focus { outline: none; }";

}  // namespace

APManualFineTuneViewController::APManualFineTuneViewController(QWidget* parent)
    : IIGradientView(parent) {
    setObjectName(kLayoutName);
    loadView();
}

APManualFineTuneViewController::~APManualFineTuneViewController() {
    // The tool and the picture go while the host they report to still lives.
    imageView_->setTool(nullptr);
    imageView_->setImage(nullptr);
}

void APManualFineTuneViewController::loadView() {
    setGradientColor(pageGrey(), pageGrey());
    setFocusPolicy(Qt::StrongFocus);

    imageView_ = new PPManualImageView(this);
    imageView_->setObjectName("imageView");
    imageView_->setBackgroundColor(pageGrey());
    // Stays hidden until updateFineTuneImage or setPicture has a picture to show.
    imageView_->hide();
    // The page's keys go to the canvas (arrows, zoom), which passes the rest (Escape) back.
    setFocusProxy(imageView_);

    // Needed before updateControls at the end of this method, because bridge() asks it for the
    // engine. The tool gets only a plain pointer to it, so the host has to outlive the tool's use
    // of it.
    toolHost_ = std::make_unique<APManualToolHost>(*this);
    manualTool_ = std::make_shared<PPManualTool>(imageView_, toolHost_.get());
    imageView_->setTool(manualTool_);

    bottomBarView_ = APPageBar::createBar(this, "bottomBarView");

    fineTuneModeControl_ = new QWidget(bottomBarView_);
    fineTuneModeControl_->setObjectName("fineTuneModeControl");
    fineTuneModeControl_->setStyleSheet(kSegmentStyle);
    auto* segments = new QHBoxLayout(fineTuneModeControl_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->setExclusive(true);
    const std::pair<Mode, const char*> kinds[] = {{Mode::PairPicking, "segmentPairs"},
                                                  {Mode::Seams, "segmentSeams"}};
    for (const auto& [kind, name] : kinds) {
        auto* segment = new QPushButton(fineTuneModeControl_);
        segment->setObjectName(name);
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        // The segments and buttons take no focus, so a click on them leaves the keys with the
        // canvas.
        segment->setFocusPolicy(Qt::NoFocus);
        segments->addWidget(segment);
        // The button's id is the Mode value itself; modeSegment and fineTuneModeClicked rely on
        // that to go from mode to button and back.
        modeGroup_->addButton(segment, static_cast<int>(kind));
    }
    modeSegment(Mode::PairPicking)->setChecked(true);
    connect(modeGroup_, &QButtonGroup::idClicked, this,
            &APManualFineTuneViewController::fineTuneModeClicked);

    hintLabel_ = APPageBar::createHint(bottomBarView_);

    // The house's secondary button, a little quieter under the pointer and when it has nothing to
    // restore.
    restoreBtn_ = APPageBar::createButton(
        bottomBarView_, "restoreBtn",
        APPageBar::secondaryButtonStyle(18) +
            "QPushButton:hover { border-color: #4a4a4a; }"
            "QPushButton:disabled { color: #6e6e6e; background: #2f2f2f; border-color: #383838; }");
    restoreBtn_->setFocusPolicy(Qt::NoFocus);
    connect(restoreBtn_, &QPushButton::clicked, this,
            &APManualFineTuneViewController::restorebtnClicked);

    doneBtn_ =
        APPageBar::createButton(bottomBarView_, "doneBtn", APPageBar::primaryButtonStyle(30));
    doneBtn_->setFocusPolicy(Qt::NoFocus);
    doneBtn_->setMinimumWidth(112);
    connect(doneBtn_, &QPushButton::clicked, this,
            &APManualFineTuneViewController::completeManualFineTunebtnClicked);

    APPageBar::layOut(bottomBarView_, fineTuneModeControl_, hintLabel_, {restoreBtn_, doneBtn_});

    // A frame of the page's grey around the canvas, as the result page keeps around its picture.
    auto* area = new QVBoxLayout;
    area->setContentsMargins(kCanvasBorder, kCanvasBorder, kCanvasBorder, kCanvasBorder);
    area->addWidget(imageView_);
    APPageBar::stack(this, area, bottomBarView_);

    restoreBtn_->setText(platform::IDS("IDS_RESTORE"));
    doneBtn_->setText(platform::IDS("IDS_DONE"));
    modeSegment(Mode::PairPicking)->setText(platform::IDS("IDS_ALIGN_POINT"));
    modeSegment(Mode::Seams)->setText(platform::IDS("IDS_ADJUST_BLEND"));
    // Comes last, as it touches the segments, the hint and the restore button made above.
    updateControls();
}

QPushButton* APManualFineTuneViewController::modeSegment(Mode mode) const {
    return qobject_cast<QPushButton*>(modeGroup_->button(static_cast<int>(mode)));
}

ZQVWindowController* APManualFineTuneViewController::mainWindow() const {
    return ZQVWindowController::getInstance();
}

// Asked for anew at each use and not kept, so a changed engine is seen at the next call. May be
// null, which callers check.
APPhotoStitchingEngine* APManualFineTuneViewController::bridge() const {
    return toolHost_->stitchEngine();
}

// Can be called at any time after loadView and repeated without harm, as it derives everything
// from mode_, anyControlPoint_ and the engine.
void APManualFineTuneViewController::updateControls() {
    const APPhotoStitchingEngine* engine = bridge();
    const bool offered =
        APManualFineTune::modeControlVisible(engine != nullptr, engine ? engine->stitchStyle() : 0);
    fineTuneModeControl_->setVisible(offered);
    // This calls updateControls again from inside itself. It ends there, because mode_ is already
    // PairPicking when the inner call tests it; the outer call then goes on with the new mode and
    // sets the same values once more.
    if (!offered && mode_ != Mode::PairPicking)
        fineTuneModeClicked(static_cast<int>(Mode::PairPicking));
    // Checking a segment from code doesn't emit idClicked, so this can't start another mode
    // change.
    modeSegment(mode_)->setChecked(true);
    const APManualFineTune::RestoreState restore =
        APManualFineTune::restoreState(mode_, anyControlPoint_);
    restoreBtn_->setVisible(restore.visible);
    restoreBtn_->setEnabled(restore.enabled);
    hintLabel_->setText(
        platform::IDS(mode_ == Mode::Seams ? "IDS_MANUAL_HINT_SEAMS" : "IDS_MANUAL_HINT_PAIRS"));
}

// Shows the picture's own pixels, or empties the canvas when there is no picture, the format isn't
// RGB888 or the bitmap refuses the data. The picture has to keep its buffer for as long as the
// canvas shows it.
void APManualFineTuneViewController::showPicture(QImage* picture) {
    if (!picture || picture->format() != QImage::Format_RGB888) {
        imageView_->setImage(nullptr);
        return;
    }
    auto bitmap = std::make_unique<PPBitmapImage>();
    // The store's own pixels, not to be freed: the tool writes into them and the canvas shows
    // each edit without a copy.
    uchar* pixels = picture->bits();
    // The row length is passed apart from the width because rows may be padded: 101 pixels take
    // 303 bytes, which QImage normally rounds up to 304.
    if (!bitmap->setData(pixels, false, picture->width(), picture->height(), 24, 8,
                         static_cast<int32_t>(picture->bytesPerLine()), 1, 0, 0)) {
        imageView_->setImage(nullptr);
        return;
    }
    bitmap->setCompleted();
    auto image = std::make_shared<PPMultiImage>();
    image->addSubImage(std::move(bitmap));
    imageView_->setImage(std::move(image));
}

// The address of the pixels on the canvas, or null when it shows no bitmap of this kind.
// panoramaEdited compares it with the store's.
const uchar* APManualFineTuneViewController::canvasPixels() const {
    auto* multi = dynamic_cast<PPMultiImage*>(imageView_->image());
    auto* bitmap = multi ? dynamic_cast<PPTileImage*>(multi->currentSubImage()) : nullptr;
    return bitmap ? bitmap->data() : nullptr;
}

// Shows what the store holds on entering the page. Unlike setPicture it doesn't mark the session
// as edited, so leaving with Escape straight afterwards stores nothing. With an empty store the
// canvas is emptied.
void APManualFineTuneViewController::updateFineTuneImage() {
    QImage* stored = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    // The tool patches whatever the store holds now.
    manualTool_->setBitmapRep(stored);
    showPicture(stored);
    imageView_->zoomToFit();
    imageView_->show();
    updateControls();
}

// Hands the tool the engine's current overlaps and dividing paths, then lets it bring its buttons
// up to date with them. Without an engine the tool keeps what it had.
void APManualFineTuneViewController::initTool() {
    const APPhotoStitchingEngine* engine = bridge();
    if (!engine) return;
    manualTool_->setOverlapRects(engine->GetOverlapsRect(), engine->GetOverlapsCount());
    manualTool_->setPaths(engine->GetDividingPath(), engine->GetPathCount());
    manualTool_->updateBtnsState();
    imageView_->invalidateImageAndTool();
}

// The picture is a parameter because setPicture needs the crop before the store holds the new
// image. The result is clamped to it: a crop reaching to 4000 on a picture 3600 wide ends at 3600.
tagRECT APManualFineTuneViewController::engineCrop(const QImage& picture) const {
    // Without a bridge there is no crop of the engine's: the stored one stays.
    const APPhotoStitchingEngine* engine = bridge();
    const tagRECT crop =
        engine ? engine->obtainCropRect() : APPanoramaData::sharedAPPanoramaData().bitmapRect();
    return APManualFineTune::clampCrop(crop, picture.width(), picture.height());
}

void APManualFineTuneViewController::setPicture(const QImage& picture) {
    // A failed re-stitch keeps the panorama the page shows.
    if (picture.isNull()) return;
    // showPicture accepts RGB888 only, so any other format is converted before it goes into the
    // store.
    const QImage rgb = picture.format() == QImage::Format_RGB888
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB888);
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    // The canvas lets go of the old pixels before the store frees them.
    if (auto* shown = dynamic_cast<PPMultiImage*>(imageView_->image())) shown->removeAllSubImages();
    // The engine's crop of the new picture: the old one may reach past a smaller picture.
    store.setBitmapImageRep(rgb, engineCrop(rgb));
    // The pointer is read from the store again after the change, so that the tool and the canvas
    // work on the new image and not on the replaced one.
    manualTool_->setBitmapRep(store.bitmapImageRep());
    showPicture(store.bitmapImageRep());
    imageView_->zoomToFit();
    imageView_->show();
    // A new panorama counts as an edit, so its crop is stored again on leaving, even with Escape.
    session_.edited();
    initTool();
}

// Any id other than that of Seams means pair picking. mode_ is set first, since the tool's flag
// and updateControls both depend on it.
void APManualFineTuneViewController::fineTuneModeClicked(int segment) {
    mode_ = segment == static_cast<int>(Mode::Seams) ? Mode::Seams : Mode::PairPicking;
    manualTool_->setIsFineTunePoint(mode_ == Mode::PairPicking);
    if (mode_ == Mode::Seams) manualTool_->updateBtnsState();
    updateControls();
}

void APManualFineTuneViewController::restorebtnClicked() {
    manualTool_->clearPtsAndShow();
    manualTool_->updateBtnsState();
    updateControls();
}

// The flag is kept in pair picking too, where the restore button is hidden, so the button has the
// right state as soon as the user changes to Seams.
void APManualFineTuneViewController::setRestoreEnabled(bool enabled) {
    anyControlPoint_ = enabled;
    updateControls();
}

void APManualFineTuneViewController::panoramaEdited() {
    session_.edited();
    // Someone else came to share the store's pixels and the write went to a copy of its own:
    // the canvas follows the store rather than show what it held before.
    QImage* stored = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
    // Equal addresses mean the canvas already shows this buffer. constBits is used for the test
    // because bits would detach a shared image and could itself move the pixels.
    if (stored && stored->constBits() != canvasPixels()) showPicture(stored);
    // Needed in both cases: an edit written in place changes the pixels but not their address, so
    // nothing else here would have the canvas redrawn.
    imageView_->invalidate();
}

void APManualFineTuneViewController::storeWithEngineCrop() {
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    QImage* bitmap = store.bitmapImageRep();
    if (!bitmap) return;
    // The same pixels again: only the crop and the cached cropped result change.
    store.setBitmapImageRep(*bitmap, engineCrop(*bitmap));
}

// The crop is stored before the window closes the page, so whatever is shown next can read the new
// one. The canvas is used after that call, so closing must not destroy this page on the spot.
void APManualFineTuneViewController::leave(APManualFineTune::Session::Leave how) {
    if (session_.leave(how)) storeWithEngineCrop();
    if (ZQVWindowController* window = mainWindow()) window->closeManualFineTuneView();
    // Fitted for the next visit.
    imageView_->zoomToFit();
}

void APManualFineTuneViewController::completeManualFineTunebtnClicked() {
    leave(APManualFineTune::Session::Leave::Done);
}

// Escape takes no edits back: they are already in the store's pixels. It differs from Done only in
// skipping the crop when nothing was edited.
void APManualFineTuneViewController::cancelManualFineTune() {
    leave(APManualFineTune::Session::Leave::Escape);
}

void APManualFineTuneViewController::keyPressEvent(QKeyEvent* event) {
    // Every key stays here; only Escape does something.
    event->accept();
    // Repeats of a held key are ignored, so an Escape still held down from elsewhere doesn't close
    // this page.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) cancelManualFineTune();
}

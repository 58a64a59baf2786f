/*
 * Shows the stored panorama in a zoomable clip and passes the user's commands on. The constructor
 * builds the widgets once; after that updateEditingImage takes the result from the shared store
 * and updateEditingImageUI puts it on screen, in that order. Zoom commands and pinches go through
 * one zoom controls object, whose machine also answers the menu's questions about the zoom state.
 * Commands that leave the page go to the main window and do nothing when there is none. Starting a
 * new panorama may first pass through the save manager, whose answer decides whether the page
 * closes.
 */
#include "APEditingViewController.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "APPageBar.h"
#include "APPanoramaData.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "Strings.h"
#include "ZQVWindowController.h"

namespace {

constexpr int kPictureBorder = 20;

// Four arrows pointing out to the corners, with a gap after them before the title.
QIcon fullScreenIcon() {
    const int size = 32;  // drawn at twice the size it shows at
    // The ten extra columns stay transparent and form the gap. At a pixel ratio of 2 the 42 by 32
    // pixels show as 21 by 16, the icon size loadView sets, so the two must change together.
    QPixmap pixmap(size + 10, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(228, 228, 228), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const double in = 6, out = 3, arm = 8;
    // The low bit of corner picks the right side, the high bit the bottom; sx and sy point from
    // the tip back inwards. Corner 1 has its tip at (29, 3), the ends of its head at (21, 3) and
    // (29, 11), and its shaft runs to (20, 12).
    for (int corner = 0; corner < 4; ++corner) {
        const double sx = corner % 2 ? -1 : 1, sy = corner / 2 ? -1 : 1;
        const QPointF tip(corner % 2 ? size - out : out, corner / 2 ? size - out : out);
        QPainterPath head;
        head.moveTo(tip + QPointF(sx * arm, 0));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(0, sy * arm));
        p.drawPath(head);
        p.drawLine(tip, tip + QPointF(sx * (in + 3), sy * (in + 3)));
    }
    p.end();
    // Set only after the drawing, because a painter on a pixmap with ratio 2 would double all the
    // coordinates above.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

}  // namespace

APEditingViewController::APEditingViewController(QWidget* parent) : IIGradientView(parent) {
    setObjectName(kLayoutName);
    if (const QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep())
        bitmapRep_ = *result;
    loadView();
}

APEditingViewController::~APEditingViewController() {
    // The zoom binding goes before the clip it watches: the clip's own end still sends events.
    delete zoomControls_;
    zoomControls_ = nullptr;
    // The clip is a child widget and is deleted by the base class, after the delegate part of this
    // object has already ended, so it must not keep pointing here.
    if (imageClip_) imageClip_->setClipDelegate(nullptr);
    if (imageView_ && imageView_->hasImage()) imageView_->setImage(QImage(), 0);
}

APEditingViewController* APEditingViewController::createPage(QWidget* parent) {
    return new APEditingViewController(parent);
}

void APEditingViewController::loadView() {
    setGradientColor(APPageBar::pageGrey(), APPageBar::pageGrey());

    imageClip_ = new IIImageClip(this);
    imageClip_->setObjectName("imageClip");
    imageView_ = new IIImageView(imageClip_->rect());
    imageView_->setObjectName("imageView");
    imageClip_->setDocument(imageView_);

    buttonBar_ = APPageBar::createBar(this, "buttonBar");

    manualButton_ =
        APPageBar::createButton(buttonBar_, "manualButton", APPageBar::secondaryButtonStyle(16));

    // A little more room between the icon and the title.
    fullscreenButton_ =
        APPageBar::createButton(buttonBar_, "fullscreenButton",
                                APPageBar::secondaryButtonStyle(16) +
                                    "QPushButton { padding-left: 12px; padding-right: 18px; }");
    fullscreenButton_->setIcon(fullScreenIcon());
    fullscreenButton_->setIconSize(QSize(21, 16));

    nextButton_ =
        APPageBar::createButton(buttonBar_, "nextButton", APPageBar::primaryButtonStyle(26));
    nextButton_->setMinimumWidth(112);

    zoomBar_ = new IIZoomBar(buttonBar_);
    zoomBar_->setObjectName("zoomBar");

    APPageBar::layOut(buttonBar_, manualButton_, zoomBar_, {fullscreenButton_, nextButton_});

    // The picture keeps a little of the page's grey around it, as a print keeps its border.
    auto* area = new QVBoxLayout;
    area->setContentsMargins(kPictureBorder, kPictureBorder, kPictureBorder, kPictureBorder);
    area->addWidget(imageClip_);
    APPageBar::stack(this, area, buttonBar_);

    // The controls must exist before the page becomes the clip's delegate, since the page's pinch
    // handler uses them without a null check.
    zoomControls_ = new IIZoomControls(imageView_, imageClip_, nullptr, this);
    zoomControls_->setBar(zoomBar_);
    // The page answers the clip itself: a pinch goes on to the zoom, a double click nowhere.
    imageClip_->setClipDelegate(this);
    connect(zoomControls_, &IIZoomControls::zoomChanged, this,
            &APEditingViewController::zoomChanged);

    manualButton_->setText(platform::IDS("IDS_EDIT_MANUALBUTTON_TITLE"));
    nextButton_->setText(platform::IDS("IDS_NEXT"));
    fullscreenButton_->setText(platform::IDS("IDS_TIP_FULLSCREEN"));
    fullscreenButton_->setToolTip(platform::IDS("IDS_TIP_FULLSCREEN"));

    connect(manualButton_, &QPushButton::clicked, this,
            [this] { manualbtnClicked(manualButton_); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { nextButnClicked(nextButton_); });
    connect(fullscreenButton_, &QPushButton::clicked, this,
            [this] { fullScreenAction(fullscreenButton_); });
    // Return presses Next while the page shows (a hidden or covered page takes no keys).
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, nextButton_, [this] {
            // animateClick goes through the button's own clicked signal, so a key press ends in
            // the same handler as a mouse press.
            if (nextButton_->isEnabled() && nextButton_->isVisible()) nextButton_->animateClick();
        });
    }
}

ZQVWindowController* APEditingViewController::mainWindow() {
    return ZQVWindowController::getInstance();
}

// The page holds its own QImage, so a new result in the store does not show up here until this is
// called. With no stored result the picture becomes null, and updateEditingImageUI then hands on
// that null image.
void APEditingViewController::updateEditingImage() {
    const QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep();
    bitmapRep_ = result ? *result : QImage();
}

void APEditingViewController::updateEditingImageUI() {
    zoomControls_->showImage(bitmapRep_);
}

void APEditingViewController::manualbtnClicked(QObject*) {
    // The page goes back to the fitted view first, so the user's zoom is not left standing behind
    // the manual page.
    zoomToFitAction();
    if (ZQVWindowController* window = mainWindow()) window->showManualFineTuneView();
}

void APEditingViewController::nextButnClicked(QObject*) {
    if (ZQVWindowController* window = mainWindow()) window->showEnhancementView();
}

void APEditingViewController::fullScreenAction(QObject*) {
    if (ZQVWindowController* window = mainWindow())
        window->windowController(nullptr, APFinishFullScreen);
}

// An unsaved result goes to the save manager with this page as delegate, and the answer arrives in
// didFinishSaved. With nothing to save, the same method is called directly as if a file had just
// been written, so both ways share one closing path.
void APEditingViewController::newPanorama(QObject*) {
    ZQVWindowController* window = mainWindow();
    if (!window) return;
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    if (manager.isBusy()) return;  // a question or a save panel is up already
    if (manager.isNeedSave()) {
        // The store's picture is saved, not bitmapRep_, so a change the page has not taken yet is
        // still included.
        manager.savePhoto(APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), window, this);
        return;
    }
    didFinishSaved(APSaveWritten);
}

void APEditingViewController::didFinishSaved(int64_t result) {
    if (result != APSaveNotSaved && result != APSaveWritten) return;
    // Closing is the last step, so nothing here touches the page after the window has been told to
    // drop it.
    if (ZQVWindowController* window = mainWindow()) window->closeEditingView();
}

void APEditingViewController::zoomInbtnClicked(QObject*) {
    zoomControls_->zoomIn();
}

void APEditingViewController::zoomOutbtnClicked(QObject*) {
    zoomControls_->zoomOut();
}

void APEditingViewController::zoomToFitAction(QObject*) {
    zoomControls_->zoomToFit();
}

void APEditingViewController::zoomToActualAction(QObject*) {
    zoomControls_->zoomToActual();
}

// The map belongs to the zoom machine, so the reference must not be kept beyond the life of this
// page.
const std::map<std::string, bool>& APEditingViewController::zoomStatus() const {
    return zoomControls_->machine().zoomStatus();
}

bool APEditingViewController::zoomStatus(const char* key) const {
    return zoomControls_->machine().zoomStatus(key);
}

const IIZoomMachine& APEditingViewController::zoom() const {
    return zoomControls_->machine();
}

void APEditingViewController::fillMenuState(APMenuState& state) const {
    APSetZoomState(state, zoomStatus());
}

QSlider* APEditingViewController::zoomSlide() const {
    return zoomBar_->slider();
}

void APEditingViewController::imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) {
    zoomControls_->imageClipMagnifyWithEvent(clip, magnification);
}

void APEditingViewController::imageClipDoubleClick(IIImageClip*) {}

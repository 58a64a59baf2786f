/*
 * Runs the mosaic engine and shows its result, with one image view as the sole holder of the
 * finished picture. A first run started here and later runs started by the settings panel meet in
 * the same delegate calls: adjustStarted opens the wait window, then adjustFinished or
 * adjustFailed closes it. The unsaved flag is raised by a finished run and lowered by a save or by
 * clearing the view, and both quitting and leaving consult it. The mosaicChanged signal keeps the
 * buttons in step with the view, so it is emitted after the state it reports has been set.
 */
#include "IIMosaicViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "Alerts.h"
#include "IIAdjustViewController.h"
#include "IIGradientView.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIMosaicSaver.h"
#include "IISaveViewController.h"
#include "IIStepBar.h"
#include "IIZoomControls.h"
#include "PLDispatcher.h"
#include "QDWaitingWindowController.h"
#include "Strings.h"

namespace peltrane {

namespace {

// Keep the factors ascending: the last entry also serves as the zoom machine's maximum.
const std::vector<float> kZoomTable = {0.03f, 0.05f, 0.07f, 0.1f,  0.15f, 0.2f, 0.3f,
                                       0.5f,  0.7f,  1.0f,  1.5f,  2.0f,  3.0f, 5.0f,
                                       7.0f,  10.0f, 20.0f, 30.0f, 50.0f};

QString ids(const char* key) {
    return platform::Strings::get(key);
}

}  // namespace

IIMosaicViewController::IIMosaicViewController(QWidget* parent)
    : IIMosaicViewController(mosaic::TessaraEngine::engine(), PLDispatcher::shared(), parent) {}

// The page holds the one strong reference to m_alive. Engine completions keep weak copies, which
// expire when the page is destroyed.
IIMosaicViewController::IIMosaicViewController(mosaic::TessaraEngine& engine,
                                               mosaic::TessaraDispatcher& dispatcher,
                                               QWidget* parent)
    : QWidget(parent),
      m_engine(engine),
      m_dispatcher(dispatcher),
      m_alive(std::make_shared<bool>(true)) {
    buildView();
}

// Child widgets are deleted by the base class destructor, when this class's part is already gone.
// Detaching the delegates first keeps the children from calling into it during that time.
IIMosaicViewController::~IIMosaicViewController() {
    if (m_imageClip) m_imageClip->setClipDelegate(nullptr);
    if (m_adjust) m_adjust->setDelegate(nullptr);
}

void IIMosaicViewController::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_gradient = new IIGradientView(this);
    m_gradient->setGradientColor(IIStepBar::pageGrey(), IIStepBar::pageGrey());
    outer->addWidget(m_gradient);

    auto* page = new QVBoxLayout(m_gradient);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* top = new IIStepBar(IIStepBar::Edge::Top, m_gradient);
    m_stepField = IIStepBar::captionLabel(top);
    m_stepField->setText(ids("IDS_FINAL_STEP"));
    m_mosaicSizeField = IIStepBar::noteLabel(top);
    top->row()->addWidget(m_stepField);
    top->row()->addStretch(1);
    top->row()->addWidget(m_mosaicSizeField);
    page->addWidget(top);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(12, 12, 0, 0);
    middle->setSpacing(4);
    m_imageClip = new IIImageClip(m_gradient);
    m_imageView = new IIImageView(m_imageClip->rect());
    m_imageClip->setDocument(m_imageView);
    middle->addWidget(m_imageClip, 1);
    m_adjust = new IIAdjustViewController(m_engine, m_dispatcher, m_gradient);
    m_adjust->setDelegate(this);
    middle->addWidget(m_adjust);
    page->addLayout(middle, 1);

    auto* bottom = new IIStepBar(IIStepBar::Edge::Bottom, m_gradient);
    m_backButn = IIStepBar::secondaryButton(bottom);
    m_backButn->setText(ids("IDS_BACK"));
    m_startOverButn = IIStepBar::secondaryButton(bottom);
    m_startOverButn->setText(ids("IDS_START_OVER"));
    m_zoomBar = new IIZoomBar(bottom);
    m_saveButn = IIStepBar::primaryButton(bottom);
    m_saveButn->setText(ids("IDS_SAVE"));
    m_saveButn->setShortcut(QKeySequence(Qt::Key_Return));
    auto* leaving = new QHBoxLayout;
    leaving->setSpacing(10);
    leaving->addWidget(m_backButn);
    leaving->addWidget(m_startOverButn);
    leaving->addStretch(1);
    // The left group and the Save button get equal stretch and the zoom bar none, which holds the
    // zoom bar near the middle whatever the width of the captions.
    bottom->row()->addLayout(leaving, 1);
    bottom->row()->addWidget(m_zoomBar, 0, Qt::AlignCenter);
    bottom->row()->addWidget(m_saveButn, 1, Qt::AlignRight);
    page->addWidget(bottom);

    m_zoom = new IIZoomControls(m_imageView, m_imageClip, nullptr, this);
    // Zoom In and Out step through the table past the slider's end; slider, bar, keys and
    // menu share the one machine.
    m_zoom->machine().setMaximumZoom(kZoomTable.back());
    m_zoom->machine().setZoomSteps(kZoomTable);
    m_zoom->setBar(m_zoomBar);
    // Zoom changes are passed on as mosaicChanged too, so the handler below also runs after each
    // zoom step, not just when a mosaic appears or goes.
    connect(m_zoom, &IIZoomControls::zoomChanged, this, &IIMosaicViewController::mosaicChanged);

    connect(m_backButn, &QPushButton::clicked, this, [this] { back(); });
    connect(m_startOverButn, &QPushButton::clicked, this, [this] { startOver(); });
    connect(m_saveButn, &QPushButton::clicked, this, &IIMosaicViewController::saveRequested);
    // Save is switched both ways here, but the zoom bar's parts are only ever switched off.
    connect(this, &IIMosaicViewController::mosaicChanged, this, [this] {
        m_saveButn->setEnabled(hasMosaic());
        if (!hasMosaic())
            for (QWidget* w : m_zoomBar->findChildren<QWidget*>()) w->setEnabled(false);
    });
    // Emitted once by hand, after the connection above, so the buttons start out matching the
    // still empty view.
    emit mosaicChanged();
}

// The picture and the unsaved flag stay as they are; a mosaic from an earlier run remains until
// adjustFinished replaces it.
void IIMosaicViewController::reloadData() {
    m_mosaicSizeField->clear();
    m_adjust->reloadData();
}

void IIMosaicViewController::runMosaic() {
    mosaic::TessaraParam param;
    param.frameStyle = mosaic::TessaraFrameBackgroundAlpha;
    std::weak_ptr<bool> alive = m_alive;
    // Started before the wait window: the completion is served only inside its modal loop.
    m_engine.mosaic(
        param,
        [this, alive](std::unique_ptr<mosaic::TessaraPicture> picture,
                      std::unique_ptr<mosaic::TessaraMask> mask, int code) {
            // This test must come before any use of the page: the captured pointer dangles once
            // the page is deleted, while the weak reference can still be asked.
            if (alive.expired()) return;
            const QImage image =
                IIAdjustViewController::runResult(std::move(picture), std::move(mask), code);
            if (code == mosaic::TessaraMosaicOK)
                adjustFinished(image);
            else if (code >= 1 && code <= 3)
                adjustFailed(IIMosaicError{QString::fromLatin1(IIMosaicError::kDomain), code});
        },
        m_dispatcher);
    // Blocks in the wait window's modal loop, where the completion above is delivered. By the time
    // this returns, adjustFinished or adjustFailed may already have run.
    adjustStarted();
}

void IIMosaicViewController::adjustStarted() {
    showWaitingWindow();
}

void IIMosaicViewController::showWaitingWindow() {
    if (m_waiting) return;
    auto* waiting = new QDWaitingWindowController(this);
    // Stored before startAnimation, because the run can finish inside that call and
    // closeWaitingWindow finds the window through this member.
    m_waiting = waiting;
    waiting->setWaitingDesc(ids("IDS_PROCESSING"));
    waiting->startAnimation(window());
}

// The member is emptied before the window is taken down, so a nested call returns at once.
// Deletion is deferred because this usually runs from within the window's own modal loop, with
// startAnimation still on the stack.
void IIMosaicViewController::closeWaitingWindow() {
    if (!m_waiting) return;
    QDWaitingWindowController* waiting = m_waiting;
    m_waiting = nullptr;
    waiting->setCancelAction(nullptr, {});
    waiting->endAnimation();
    waiting->close();
    waiting->deleteLater();
}

void IIMosaicViewController::adjustFinished(const QImage& image) {
    // A new run keeps the rotation the user chose. With the view turned to 90, the 90 is read
    // before the image is swapped and set again afterwards; an angle of 0 needs no restoring.
    const int angle = m_imageView->angle();
    m_zoom->showImage(image);
    if (angle != 0) m_imageView->setAngle(angle);
    // Each finished run counts as unsaved, even when the mosaic before it had been saved.
    m_isDirty = true;
    closeWaitingWindow();
    // An image 1200 wide and 800 high reads "1200 x 800" followed by the localized unit.
    m_mosaicSizeField->setText(
        QStringLiteral("%1 x %2 %3").arg(image.width()).arg(image.height()).arg(ids("IDS_PIX")));
    emit mosaicChanged();
}

void IIMosaicViewController::adjustFailed(const IIMosaicError& error) {
    closeWaitingWindow();
    // The wait window is already closed at this point, so a code outside 1 to 3 ends the run
    // quietly, without an alert.
    if (error.code < 1 || error.code > 3) return;
    platform::AlertRequest request =
        platform::Alerts::messageRequest(window(), ids("IDS_MOSAIC_FAILED"));
    request.informative = ids("IDS_MOSAIC_FAILED_CODE").arg(error.code);
    platform::Alerts::show(request, [](int) {});
}

void IIMosaicViewController::adjustShapeUnavailable(const QString& path) {
    (void)path;
    showWarning(ids("IDS_SHAPE_UNAVAILABLE"));
}

void IIMosaicViewController::showWarning(const QString& text) {
    platform::Alerts::message(window(), text);
}

void IIMosaicViewController::setSaveAccessory(IISaveViewController* accessory) {
    m_saveAccessory = accessory;
}

quint64 IIMosaicViewController::terminate() {
    if (!needSave()) return TerminateNow;
    QPointer<IIMosaicViewController> self(this);
    // Saved and Discarded both let the quit go on; Stay calls it off. The flag is cleared before
    // the signal goes out, so a listener that asks needSave after a save gets false. The guard
    // covers a page deleted while the question is open.
    IIAskUnsaved(window(), m_saveAccessory, mosaic(), [self](IIUnsavedAnswer answer) {
        if (!self) return;
        if (answer == IIUnsavedAnswer::Saved) self->setSaved();
        emit self->replyToApplicationShouldTerminate(answer != IIUnsavedAnswer::Stay);
    });
    return TerminateLater;
}

void IIMosaicViewController::clearImage() {
    m_imageView->setImage(QImage(), 0);
    m_imageView->setAngle(0);
    // The result is dropped with the view; a quit must not ask to save what is no longer shown.
    m_isDirty = false;
    m_mosaicSizeField->clear();
    emit mosaicChanged();
}

// Takes the signal to emit as a member pointer, so Back and Start Over share one road. The view is
// emptied before the signal, which means the window changes step with no picture and no unsaved
// flag left here. When nothing is unsaved, all of this happens before the call returns.
void IIMosaicViewController::leaveAfterAsking(void (IIMosaicViewController::*leave)()) {
    QPointer<IIMosaicViewController> self(this);
    IILeaveMosaic(window(), m_saveAccessory, mosaic(), needSave(), [self, leave](bool go) {
        if (!self || !go) return;
        self->clearImage();
        // Since emit expands to nothing, this is a plain call through the member pointer.
        emit(self->*leave)();
    });
}

void IIMosaicViewController::back() {
    leaveAfterAsking(&IIMosaicViewController::backRequested);
}

void IIMosaicViewController::startOver() {
    leaveAfterAsking(&IIMosaicViewController::startOverRequested);
}

// As a double, 0.7 is slightly larger than the table's 0.7f. After the cast the two are equal, so
// the current step is not mistaken for the next one below it.
double IIMosaicViewController::nextZoom(double factor, bool in) {
    // Compared in single precision, as the zoom factor is held.
    return IIZoomMachine::nextZoomStep(kZoomTable, static_cast<float>(factor), in);
}

double IIMosaicViewController::zoomFactor() const {
    return m_imageView->zoom();
}

// The zoom commands can arrive from outside the page, where the disabled zoom bar does not stop
// them, so each checks for a picture itself.
void IIMosaicViewController::zoomIn() {
    if (hasMosaic()) m_zoom->zoomIn();
}
void IIMosaicViewController::zoomOut() {
    if (hasMosaic()) m_zoom->zoomOut();
}
void IIMosaicViewController::zoomFit() {
    if (hasMosaic()) m_zoom->zoomToFit();
}
void IIMosaicViewController::zoomActual() {
    if (hasMosaic()) m_zoom->zoomToActual();
}

bool IIMosaicViewController::hasMosaic() const {
    return m_imageView->hasImage();
}

// QImage shares its pixels until one side changes them, so handing out the image is cheap and the
// caller's copy survives a later run or clearImage.
QImage IIMosaicViewController::mosaic() const {
    return m_imageView->image();
}

}  // namespace peltrane

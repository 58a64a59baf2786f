/*
 * Shows a picture beside its adjustment controls and recomputes it in the background whenever the
 * settings change. A control only changes the history; the history calls back into
 * settingsApplied, which refreshes the controls and asks for a run. Three flags (wanted, posted,
 * running) keep runs from overlapping and fold several requests into one. The worker's result
 * comes back to the main thread in runEnded, which stores and shows it or takes the history back
 * to the picture still on screen. Widgets are held through QPointer, as they exist only once the
 * view is loaded and may go before the page does.
 */
#include "IIEditingViewController.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Alerts.h"
#include "Dispatch.h"
#include "IIAdjustmentSlider.h"
#include "IIColourRun.h"
#include "IIEditingHost.h"
#include "IIGradientView.h"
#include "IIImageClip.h"
#include "IIImageView.h"
#include "IIZoomControls.h"
#include "QDWaitingWindowController.h"
#include "Strings.h"

namespace {

// The count is part of the type stringKeys returns, so adding a key means changing the 15 here, in
// the definition of stringKeys and in its declaration.
constexpr std::array<const char*, 15> kStringKeys{
    "IDS_SATURATION",   "IDS_CONTRAST",    "IDS_BRIGHTNESS",     "IDS_TEMPERATURE",
    "IDS_TINT",         "IDS_SAVE",        "IDS_MENU_NEW",       "IDS_RESTORE",
    "IDS_UNDO",         "IDS_REDO",        "IDS_TIP_FULLSCREEN", "IDS_PROCESSING",
    "IDS_ADJUST_TITLE", "IDS_ADJUST_HINT", "IDS_ADJUST_FAILED"};

// The page's grey (white 0.16), the panel a step lighter, the text as on the other pages.
const QColor kPageGrey = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);

// The selectors match object names set in buildAdjustmentPanel, and a renamed widget loses its
// style without any error. The slider handle is 14 px high plus a 1 px border on both sides, 16 in
// all; on a groove of 4 px the margin of -6 px above and below makes room for it: 4 + 6 + 6 = 16.
const char* const kPanelStyle =
    "#adjustmentPanel { background: #303030; border: 1px solid #3c3c3c; border-radius: 10px; }"
    "QLabel { color: #d8d8d8; background: transparent; }"
    "QLabel#panelTitle { color: #f0f0f0; font-size: 15px; font-weight: 600; }"
    "QLabel#panelHint { color: #8c8c8c; font-size: 11px; }"
    "QLabel[role=\"value\"] { color: #9fc3ef; font-family: monospace; }"
    "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: #4a4a4a; }"
    "QFrame#panelRule { background: #3e3e3e; border: none; }"
    "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -6px 0;"
    " border-radius: 7px; background: #e6e6e6; border: 1px solid #202020; }"
    "QSlider::handle:horizontal:hover { background: #ffffff; }"
    "QSlider::handle:horizontal:disabled { background: #6a6a6a; }"
    "QSlider:focus { outline: none; }"
    "QSlider#temperatureSlider::groove:horizontal { background: qlineargradient(x1:0, y1:0,"
    " x2:1, y2:0, stop:0 #4f8fe6, stop:0.5 #d8d0c0, stop:1 #f0a040); }"
    "QSlider#tintSlider::groove:horizontal { background: qlineargradient(x1:0, y1:0, x2:1,"
    " y2:0, stop:0 #58b85c, stop:0.5 #cfcfcf, stop:1 #c45cc0); }";

const char* const kButtonStyle =
    "QPushButton { color: #e0e0e0; background: #3a3a3a; border: 1px solid #4a4a4a;"
    " border-radius: 6px; padding: 5px 14px; }"
    "QPushButton:hover { background: #444444; }"
    "QPushButton:pressed { background: #2e2e2e; }"
    "QPushButton:disabled { color: #707070; background: #333333; border-color: #3a3a3a; }"
    "QPushButton#saveButn { color: white; background: #3b82d6; border: none; }"
    "QPushButton#saveButn:hover { background: #4a90e2; }"
    "QPushButton#saveButn:pressed { background: #2f6fba; }"
    "QPushButton#saveButn:disabled { background: #3a3a3a; color: #777777; }";

// The enumerator's number is the index into m_controls, with no check here: the values have to lie
// between 0 and kCount - 1.
std::size_t slot(IIColourAdjustment adjustment) {
    return static_cast<std::size_t>(adjustment);
}

}  // namespace

// The callback captures the page while it is still being built. That works because the history's
// constructor only stores it and calls it at the first change.
IIEditingViewController::IIEditingViewController(IIEditingHost& host, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_bitmapRep(host.resultBitmapRep()),
      m_history([this](bool quiet) { settingsApplied(quiet); }) {
    setObjectName(QString::fromLatin1(kLayoutName));
    // Built once, over the unadjusted picture, and given the full settings for each run, so
    // adjustments do not pile up: 10 followed by 20 gives the picture for 20, not for 30. Without
    // a picture it stays null, and setValue, restore and runLomo then return at once.
    if (!m_bitmapRep.isNull()) m_run = std::make_shared<IIColourRun>(m_bitmapRep);
}

IIEditingViewController::~IIEditingViewController() {
    // A run still under way keeps its engine and picture; its result finds no page.
    if (m_imageClip) m_imageClip->setClipDelegate(nullptr);
    // The zoom controls watch the clip's events: they go before the clip does.
    delete m_zoom.data();
    if (m_imageView && m_imageView->hasImage()) m_imageView->setImage(QImage(), 0);
    // The page can go while startRun is still waiting inside this window. Ending it lets that call
    // return, and startRun then finds its guard null and touches nothing more.
    if (m_waiting) {
        m_waiting->setCancelAction(nullptr, {});
        m_waiting->endAnimation();
        m_waiting->close();
        m_waiting->deleteLater();
    }
    // Null when the view was never loaded or its parent widget has already deleted it; deleting
    // null does nothing.
    delete m_view.data();
}

const std::array<const char*, 15>& IIEditingViewController::stringKeys() {
    return kStringKeys;
}

IIGradientView* IIEditingViewController::view() {
    if (!m_view) loadView();
    return m_view;
}

// The "IIEditingViewController" layout: the picture with the zoom bar under it on the left, the
// adjustments on the right, the page's buttons along the bottom.
void IIEditingViewController::loadView() {
    m_view = new IIGradientView;
    m_view->setObjectName(QString::fromLatin1(kLayoutName));
    m_view->setGradientColor(kPageGrey, kPageGrey);
    m_view->setMinimumSize(760, 480);

    m_imageClip = new IIImageClip;
    m_imageClip->setObjectName(QStringLiteral("imageClip"));
    m_imageClip->setMinimumSize(320, 240);
    m_imageView = new IIImageView(m_imageClip->rect());
    m_imageClip->setDocument(m_imageView);

    auto* picture = new QFrame;
    picture->setObjectName(QStringLiteral("pictureFrame"));
    picture->setStyleSheet(QStringLiteral(
        "#pictureFrame { border: 1px solid #1c1c1c; border-radius: 4px; background: #292929; }"));
    auto* pictureLayout = new QVBoxLayout(picture);
    pictureLayout->setContentsMargins(1, 1, 1, 1);
    pictureLayout->addWidget(m_imageClip);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    // The picture takes all the extra width, since the panel beside it has a fixed one.
    top->addWidget(picture, 1);
    top->addWidget(buildAdjustmentPanel());

    auto* page = new QVBoxLayout(m_view);
    page->setContentsMargins(18, 18, 18, 14);
    page->setSpacing(12);
    page->addLayout(top, 1);
    page->addWidget(buildButtonBar());

    // Needs the image view and clip made above and the zoom bar made by buildButtonBar, so it
    // comes after both builders.
    m_zoom = new IIZoomControls(m_imageView, m_imageClip, nullptr, this);
    m_zoom->setBar(m_zoomBar);
    // The page answers the clip itself and hands the pinch on.
    m_imageClip->setClipDelegate(this);
    connect(m_zoom, &IIZoomControls::zoomChanged, this, [this] {
        showZoom();
        emit zoomStatusChanged();
    });

    // Undo and redo reach the page's own history while it has the keyboard.
    QUndoStack& stack = m_history.undoStack();
    auto* undoAction = new QAction(m_view);
    undoAction->setShortcut(QKeySequence::Undo);
    undoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(undoAction, &QAction::triggered, this, [this] { undo(); });
    auto* redoAction = new QAction(m_view);
    // QKeySequence::Redo follows the platform, so Ctrl+Y is listed as well for platforms whose own
    // key is another one.
    redoAction->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(redoAction, &QAction::triggered, this, [this] { redo(); });
    m_view->addAction(undoAction);
    m_view->addAction(redoAction);
    connect(&stack, &QUndoStack::canUndoChanged, m_undoButn, &QPushButton::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, m_redoButn, &QPushButton::setEnabled);
    // The stack signals only changes, so the starting state has to be read once by hand.
    m_undoButn->setEnabled(stack.canUndo());
    m_redoButn->setEnabled(stack.canRedo());
    // Return saves, as the default button of the page.
    auto* saveKey = new QShortcut(QKeySequence(Qt::Key_Return), m_view);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // A shortcut fires whatever the state of the button, so it has to be checked here;
        // otherwise Return would save before a picture is shown.
        if (m_saveButn && m_saveButn->isEnabled()) save(m_saveButn);
    });

    localizeEdit();
    // The history has reported nothing yet, so the sliders, the value fields and the Restore
    // button get their first state here. The controls have to exist by now.
    updateControllerAsDefault();
    updateRestoreAndApply();
}

// The page's buttons leave the keyboard with the sliders.
QPushButton* IIEditingViewController::pageButton(const char* name, std::function<void()> action) {
    // Made without a parent and without a text: the layout it is added to gives it the one,
    // localizeEdit the other.
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

QWidget* IIEditingViewController::buildAdjustmentPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("adjustmentPanel"));
    panel->setStyleSheet(QString::fromLatin1(kPanelStyle) + QString::fromLatin1(kButtonStyle));
    panel->setFixedWidth(292);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);

    auto* heading = new QLabel(platform::IDS("IDS_ADJUST_TITLE"));
    heading->setObjectName(QStringLiteral("panelTitle"));
    column->addWidget(heading);
    auto* hint = new QLabel(platform::IDS("IDS_ADJUST_HINT"));
    hint->setObjectName(QStringLiteral("panelHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(10);

    // Names, titles, ranges and steps all come from the table, in its order. A further entry gets
    // its row here without new code, as long as its enumerator still fits m_controls.
    for (const IIColourAdjustmentInfo& info : IIColourAdjustments::all()) {
        Controls& controls = m_controls[slot(info.adjustment)];
        const QString name = QString::fromLatin1(info.name);
        controls.title = new QLabel(platform::IDS(info.titleKey));
        controls.title->setObjectName(name + QStringLiteral("Field"));
        controls.value = new QLabel;
        controls.value->setObjectName(name + QStringLiteral("ValueField"));
        // A dynamic property, matched by the selector QLabel[role="value"] in kPanelStyle. It is
        // set before the label is first styled; a later change would not show until the style is
        // applied again.
        controls.value->setProperty("role", QStringLiteral("value"));
        controls.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls.slider = new IIAdjustmentSlider;
        // These names tie the sliders to the style sheet: an entry named "temperature" gives
        // "temperatureSlider", which has a coloured groove of its own.
        controls.slider->setObjectName(name + QStringLiteral("Slider"));
        controls.slider->setRange(info.minimum, info.maximum);
        controls.slider->setSingleStep(info.singleStep);
        controls.slider->setPageStep(info.pageStep);
        controls.slider->setFocusPolicy(Qt::StrongFocus);

        // Copied so that the lambdas hold the value itself and not a reference into the loop.
        const IIColourAdjustment adjustment = info.adjustment;
        // The value field follows a drag; only the chosen value runs the engine.
        connect(controls.slider, &QSlider::valueChanged, this,
                [this, adjustment](int value) { showValue(adjustment, value); });
        connect(controls.slider, &IIAdjustmentSlider::valueCommitted, this,
                [this, adjustment](int value) { sliderAction(adjustment, value); });

        auto* row = new QHBoxLayout;
        row->addWidget(controls.title, 1);
        row->addWidget(controls.value);
        column->addLayout(row);
        column->addWidget(controls.slider);
        column->addSpacing(10);
    }
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("panelRule"));
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addSpacing(8);

    m_undoButn = pageButton("undoButn", [this] { undo(); });
    m_redoButn = pageButton("redoButn", [this] { redo(); });
    m_restoreButn = pageButton("restoreButn", [this] { restore(m_restoreButn); });
    auto* history = new QHBoxLayout;
    history->setSpacing(8);
    history->addWidget(m_undoButn);
    history->addWidget(m_redoButn);
    history->addStretch(1);
    history->addWidget(m_restoreButn);
    column->addLayout(history);
    column->addStretch(1);
    return panel;
}

QWidget* IIEditingViewController::buildButtonBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("buttonBar"));
    bar->setStyleSheet(QString::fromLatin1(kButtonStyle));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_zoomBar = new IIZoomBar;
    row->addWidget(m_zoomBar);
    m_zoomField = new QLabel;
    m_zoomField->setObjectName(QStringLiteral("zoomField"));
    m_zoomField->setStyleSheet(QStringLiteral("color: #a8a8a8;"));
    m_zoomField->setMinimumWidth(48);
    row->addWidget(m_zoomField);
    row->addStretch(1);

    m_fullscreenButton =
        pageButton("fullscreenButton", [this] { fullScreenAction(m_fullscreenButton); });
    m_newButn = pageButton("newButn", [this] { newPanorama(m_newButn); });
    m_saveButn = pageButton("saveButn", [this] { save(m_saveButn); });
    m_saveButn->setMinimumWidth(96);
    // Saving is offered once the picture shows.
    m_saveButn->setEnabled(false);
    for (QPushButton* button : {m_fullscreenButton.data(), m_newButn.data(), m_saveButn.data()})
        row->addWidget(button);
    return bar;
}

// Sets the texts of buttons from both builders, so it can run only after the panel and the button
// bar have been built.
void IIEditingViewController::localizeEdit() {
    m_saveButn->setText(platform::IDS("IDS_SAVE"));
    m_saveButn->setToolTip(QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText));
    m_newButn->setText(platform::IDS("IDS_MENU_NEW"));
    m_restoreButn->setText(platform::IDS("IDS_RESTORE"));
    m_undoButn->setText(platform::IDS("IDS_UNDO"));
    m_redoButn->setText(platform::IDS("IDS_REDO"));
    m_fullscreenButton->setText(platform::IDS("IDS_TIP_FULLSCREEN"));
}

// Loads the view if need be, then shows the unadjusted picture whatever the history holds, so it
// belongs before the first adjustment. With no picture it returns early and Save stays disabled.
void IIEditingViewController::updateEditingImageUI() {
    view();
    if (m_bitmapRep.isNull()) return;
    m_imageView->show();
    m_zoom->showImage(m_bitmapRep);
    m_imageShown = true;
    m_saveButn->setEnabled(true);
    showZoom();
    emit zoomStatusChanged();
}

void IIEditingViewController::updateImage(const QImage& bitmap) {
    if (!m_zoom) return;
    // A run can end before updateEditingImageUI has been called, so the first picture may also
    // arrive here. It then goes through showImage, and the later ones through replaceImage.
    if (m_imageShown)
        m_zoom->replaceImage(bitmap);
    else
        m_zoom->showImage(bitmap);
    m_imageShown = true;
}

// The zoom factor as a percentage beside the zoom bar.
void IIEditingViewController::showZoom() {
    if (!m_zoomField || !m_zoom) return;
    if (!m_imageShown) {
        m_zoomField->clear();
        return;
    }
    // A factor of 1.0 is 100%; 0.666 gives 66.6, shown as 67%.
    const double percent = 100.0 * static_cast<double>(m_zoom->machine().zoomFactor());
    m_zoomField->setText(QString::number(qRound(percent)) + QLatin1Char('%'));
}

// --- adjustments ---

void IIEditingViewController::sliderAction(IIColourAdjustment adjustment, int value) {
    setValue(adjustment, value);
}

void IIEditingViewController::setValue(IIColourAdjustment adjustment, std::int32_t value) {
    if (!m_run) return;
    // Nothing more is needed here: the pushed step is redone at once, which reaches
    // settingsApplied, and that refreshes the controls and asks for the run.
    m_history.setValue(adjustment, value);
}

void IIEditingViewController::restore(QObject*) {
    if (!m_run) return;
    m_history.restore();
}

// The earlier picture is not kept anywhere: undoing puts the older settings back and, through
// settingsApplied, runs the engine again with them. Redo works the same way.
void IIEditingViewController::undo() {
    if (m_history.undoStack().canUndo()) m_history.undoStack().undo();
}

void IIEditingViewController::redo() {
    if (m_history.undoStack().canRedo()) m_history.undoStack().redo();
}

// Every change of the settings ends up here, whether from a slider, Restore, undo or redo. A quiet
// change returns to the settings of the picture already on screen, so the controls follow but no
// run is needed.
void IIEditingViewController::settingsApplied(bool quiet) {
    updateControllerAsDefault();
    updateRestoreAndApply();
    if (!quiet) runLomo();
}

void IIEditingViewController::updateControllerAsDefault() {
    for (const IIColourAdjustmentInfo& info : IIColourAdjustments::all()) {
        const int value = m_history.value(info.adjustment);
        // The history may change before the view is loaded, when there are no sliders yet. The
        // value field is set directly below, so it does not depend on the slider sending
        // valueChanged.
        if (IIAdjustmentSlider* slider = m_controls[slot(info.adjustment)].slider)
            slider->setValueQuietly(value);
        showValue(info.adjustment, value);
    }
}

void IIEditingViewController::showValue(IIColourAdjustment adjustment, int value) {
    QLabel* field = m_controls[slot(adjustment)].value;
    if (!field) return;
    field->setText(QString::asprintf("%d", value));
}

void IIEditingViewController::updateRestoreAndApply() {
    if (!m_restoreButn) return;
    // Without a run object there is nothing to adjust, so Restore and the sliders are all
    // disabled.
    m_restoreButn->setEnabled(m_run && m_history.canRestore());
    for (const Controls& controls : m_controls) {
        if (controls.slider) controls.slider->setEnabled(m_run != nullptr);
    }
}

// --- the run ---

// Posted, so that the control that asked has returned (and let go of the mouse) before the
// wait window holds the page.
void IIEditingViewController::runLomo() {
    if (!m_run) return;
    // Set before the check below, so that a request made during a run is remembered. Three changes
    // during one run leave a single flag set, and one further run with the latest settings covers
    // them all.
    m_runWanted = true;
    if (m_running || m_runPosted) return;
    // Keeps several changes made before the event loop turns to a single posted start.
    m_runPosted = true;
    platform::Dispatch::mainAsync(this, [this] {
        m_runPosted = false;
        startRun();
    });
}

void IIEditingViewController::startRun() {
    if (m_running || !m_runWanted || !m_run) return;
    // Cleared before the run begins: if it is set again by the time the wait ends, a newer change
    // has come in.
    m_runWanted = false;
    m_running = true;
    // The worker gets its own copy of the settings: the page's record may change meanwhile.
    const IILomoEngineParam settings = m_history.settings();
    // Taken together with the settings, so that runEnded knows which step the picture belongs to
    // even if the history has moved on.
    const int index = m_history.undoStack().index();
    QPointer<IIEditingViewController> self(this);
    // The worker shares ownership of the run object, which therefore outlives the page if need be.
    // It only carries the page's pointer along and does not look at it.
    platform::Dispatch::global([run = m_run, settings, index, self]() mutable {
        const QImage adjusted = run->run(settings);
        // Read on the main thread only.
        platform::Dispatch::mainAsync([self = std::move(self), adjusted, index] {
            if (self) self->runEnded(adjusted, index);
        });
    });
    // Comes after the dispatch because it does not return until the window is closed, and
    // runEnded, which closes it, is called from within that wait. A result that is ready early
    // simply waits in the main thread's queue.
    showWaitingWindow();
    // The wait window's loop has ended.
    if (!self) return;
    // A change made during the wait has set the flag again. runEnded clears m_running before it
    // closes the window, so runLomo can post the next run.
    if (m_runWanted) runLomo();
}

void IIEditingViewController::runEnded(const QImage& adjusted, int index) {
    m_running = false;
    if (adjusted.isNull()) {
        // The picture on screen and in the store stays; so do the settings it was made with.
        ++m_failedRuns;
        // Requests that came in during the failed run are dropped with it, since the history is
        // about to go back.
        m_runWanted = false;
        closeWaitingWindow();
        // With a picture made at index 2 and a failed run for step 3, the history returns to 2,
        // and step 3 stays available to redo. The quiet move keeps settingsApplied from starting
        // yet another run. The smaller of the two numbers is used because the stack may have
        // become shorter than the remembered index.
        m_history.setIndexQuietly(std::min(m_shownIndex, m_history.undoStack().count()));
        platform::Alerts::message(m_view ? m_view->window() : nullptr,
                                  platform::IDS("IDS_ADJUST_FAILED"));
        emit runFinished(false);
        return;
    }
    // Only the host's copy is replaced; m_bitmapRep keeps the unadjusted picture as the source of
    // later runs.
    m_host.setResultBitmapRep(adjusted);
    // The adjusted result is no longer what was saved, if anything was.
    m_host.setIsNeedSave(true);
    m_shownIndex = index;
    updateImage(adjusted);
    ++m_completedRuns;
    closeWaitingWindow();
    // Sent last, when the flags, the counters, the stored result and the screen agree, so a
    // listener can ask for another change at once.
    emit runFinished(true);
}

void IIEditingViewController::showWaitingWindow() {
    if (!m_view) return;
    m_waiting = new QDWaitingWindowController;
    m_waiting->setWaitingDesc(platform::IDS("IDS_PROCESSING"));
    QPointer<QDWaitingWindowController> waiting = m_waiting;
    // Nothing of the page may be used once this returns, as the page can be destroyed during the
    // wait; startRun checks for that.
    waiting->startAnimation(m_view->window());
}

void IIEditingViewController::closeWaitingWindow() {
    if (!m_waiting) return;
    m_waiting->setCancelAction(nullptr, {});
    m_waiting->endAnimation();
    m_waiting->close();
    // Deleted later and not at once, because this usually runs inside the window's own
    // startAnimation, which still has to return.
    m_waiting->deleteLater();
    m_waiting = nullptr;
}

// --- commands ---

void IIEditingViewController::save(QObject*) {
    // Takes the picture from the host and not from m_bitmapRep, so that the adjusted result is
    // what gets saved.
    m_host.savePotoFile(m_host.resultBitmapRep());
}

void IIEditingViewController::newPanorama(QObject*) {
    if (!m_host.isNeedSave()) {
        // With nothing unsaved the page acts as if the picture had just been written, and closes
        // without a question.
        didFinishSaved(3);
        return;
    }
    // The answer comes later, when the page may already be gone, so the callback holds a guarded
    // pointer instead of this.
    QPointer<IIEditingViewController> self(this);
    m_host.savePhoto(m_host.resultBitmapRep(), [self](int64_t result) {
        if (self) self->didFinishSaved(result);
    });
}

void IIEditingViewController::didFinishSaved(int64_t result) {
    // After 2 (cancelled) or 4 (not written) the page stays open with its history untouched.
    if (result == 1 || result == 3) m_host.closeEnhancementView();
}

void IIEditingViewController::fullScreenAction(QObject*) {
    m_host.windowControllerFinished(2);
}

// --- zoom ---

void IIEditingViewController::zoomToFitAction(QObject*) {
    // The zoom controls are made with the view, so this and the three commands below do nothing
    // before it is loaded.
    if (m_zoom) m_zoom->zoomToFit();
}

void IIEditingViewController::zoomToActualAction(QObject*) {
    if (m_zoom) m_zoom->zoomToActual();
}

void IIEditingViewController::zoomInbtnClicked(QObject*) {
    if (m_zoom) m_zoom->zoomIn();
}

void IIEditingViewController::zoomOutbtnClicked(QObject*) {
    if (m_zoom) m_zoom->zoomOut();
}

std::map<std::string, bool> IIEditingViewController::zoomStatus() const {
    // An empty map, not a map of disabled commands, stands for a view that is not loaded yet.
    if (!m_zoom) return {};
    return m_zoom->machine().zoomStatus();
}

void IIEditingViewController::imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) {
    if (m_zoom) m_zoom->imageClipMagnifyWithEvent(clip, magnification);
}

// --- widgets ---

IIAdjustmentSlider* IIEditingViewController::slider(IIColourAdjustment adjustment) const {
    // Null until the adjustment panel has been built, as are the two label fields below.
    return m_controls[slot(adjustment)].slider;
}

QLabel* IIEditingViewController::titleField(IIColourAdjustment adjustment) const {
    return m_controls[slot(adjustment)].title;
}

QLabel* IIEditingViewController::valueField(IIColourAdjustment adjustment) const {
    return m_controls[slot(adjustment)].value;
}

QSlider* IIEditingViewController::zoomSlide() const {
    return m_zoomBar ? m_zoomBar->slider() : nullptr;
}

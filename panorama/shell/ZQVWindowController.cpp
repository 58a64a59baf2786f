/*
 * Holds the main window together: it builds the menus and the content area, keeps one slot per
 * page, and connects the page switcher, the stitch run, the save manager and the full-screen
 * viewer. The switcher decides which page is current, while the methods here create, show, refresh
 * and drop the page widgets. A stitch request goes from beginStitch through the checks to
 * startStitch, and its outcome comes back through stitchSucceeded or stitchFailed. Menu commands
 * test a fresh state snapshot before they act, and changes of page, zoom or cover end in
 * validateMenuItems.
 */
#include "ZQVWindowController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "APArtwork.h"
#include "APEditingViewController.h"
#include "APEnhancementHost.h"
#include "APFineTunePointViewController.h"
#include "APImageItem.h"
#include "APManualFineTuneViewController.h"
#include "APMediaSelectionViewController.h"
#include "APPageFactory.h"
#include "APPanoramaData.h"
#include "APPanoramaWindowController.h"
#include "APSaveManager.h"
#include "APStitchRequest.h"
#include "APStitchRun.h"
#include "APStitchWorker.h"
#include "Alerts.h"
#include "FileTypes.h"
#include "FreeSpace.h"
#include "FullScreenWindowController.h"
#include "GuideWindowController.h"
#include "HudWindowController.h"
#include "IIContentOverlay.h"
#include "IIEditingViewController.h"
#include "IIProgramSettings.h"
#include "ISWizardViewController.h"
#include "MakerPages.h"
#include "Notifications.h"
#include "PPFineTunePointView.h"
#include "PPManualImageView.h"
#include "Panels.h"
#include "Strings.h"

namespace {

// Set by the constructor and emptied by QPointer when that window is destroyed, so getInstance()
// returns null afterwards instead of a dangling pointer.
QPointer<ZQVWindowController> gInstance;

const char* kProgramName = "Tarvisso";
// The maker's web site unless the settings name another; the FAQ and support pages lie under it.
const char* kMakerSite = "https://www.tarvisso.org";
constexpr int kGuideDelayMs = 500;

// A title that names the program; a missing key stays empty.
QString formatWithName(const char* key) {
    // The name is filled in only where the text has a place for it, since QString::arg prints a
    // warning when it finds no marker to replace.
    const QString format = platform::IDS(key);
    return format.contains(QLatin1String("%1")) ? format.arg(QString::fromLatin1(kProgramName))
                                                : format;
}

// The control-point page's way to this window: the bridge, the window its alerts and wait
// window go over, the manual page that takes a re-stitched panorama, and the way back.
class FineTunePointHost : public APFineTunePointHost {
  public:
    explicit FineTunePointHost(ZQVWindowController& window) : window_(window) {}
    APPhotoStitchingEngine* stitchEngine() const override { return window_.stitchEngine(); }
    QWidget* hostWindow() const override { return &window_; }
    void setPicture(const QImage& bitmap) override {
        // The manual page can be gone by the time a new panorama arrives. The picture is then
        // dropped, and the switcher is not told of an edit that no page shows.
        APManualFineTuneViewController* manual = window_.manualFineTuneViewController();
        if (!manual) return;
        manual->setPicture(bitmap);
        window_.pageSwitcher().panoramaEdited();
    }
    void closeFineTunePointView() override { window_.closeFineTunePointView(); }

  private:
    // A plain reference, so the page using this host must go before the window does; the window's
    // destructor deletes that page by hand for this reason.
    ZQVWindowController& window_;
};

}  // namespace

ZQVWindowController::ZQVWindowController(QWidget* parent)
    : QMainWindow(parent),
      switcher_(*this, APSaveManager::sharedAPSaveManager()),
      printController_(this) {
    // Set before the window is built, so getInstance() already answers for code that runs while
    // the first page and the menus are being made.
    gInstance = this;
    awakeFromNib();
}

ZQVWindowController::~ZQVWindowController() {
    // Cancels a running stitch and joins its thread before the pages and windows below are
    // deleted.
    stopStitching();
    // Before its host goes with the members.
    delete enhancementViewController_.data();
    // A re-stitch still running stops before the bridge it works on goes.
    delete fineTunePointViewController();
    // The deletes in this destructor are explicit because the QObject base removes remaining
    // children only after this class's members are gone. A child that still used the bridge, a
    // host or the switcher during its own destruction would then reach a dead object.
    if (panoramaWindowController_) delete panoramaWindowController_.data();
}

ZQVWindowController* ZQVWindowController::getInstance() {
    return gInstance;
}

void ZQVWindowController::awakeFromNib() {
    setObjectName("ZQVWindowController");
    setWindowIcon(APArtwork::programIconSet());
    resize(1100, 720);
    setMinimumSize(900, 600);

    // The program's name inside the window, on a slim bar above the pages.
    auto* titleBar = new QToolBar(this);
    titleBar->setObjectName("titleBar");
    titleBar->setMovable(false);
    titleBar->setFloatable(false);
    // QMainWindow lists the toggle actions of its toolbars in a context menu. Hiding this one
    // keeps the user from switching the title bar off.
    titleBar->toggleViewAction()->setVisible(false);
    titleBar->setStyleSheet(
        "QToolBar#titleBar { background: #242424; border: none;"
        " border-bottom: 1px solid #121212; padding: 0; }");
    titleField_ = new QLabel(titleBar);
    titleField_->setObjectName("titleField");
    titleField_->setAlignment(Qt::AlignCenter);
    titleField_->setMinimumHeight(34);
    titleField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleField_->setStyleSheet(
        "color: #bdbdbd; font-size: 13px; font-weight: 600; letter-spacing: 1px;");
    titleBar->addWidget(titleField_);
    addToolBar(Qt::TopToolBarArea, titleBar);

    moduleView_ = new QWidget(this);
    moduleView_->setObjectName("moduleView");
    // The pages lie in moduleView_ without a layout. eventFilter watches it to resize them and to
    // notice when a cover disables or enables the area.
    moduleView_->installEventFilter(this);
    setCentralWidget(moduleView_);

    // Drops of photos from outside the program.
    setAcceptDrops(true);

    wizardViewController_ = new ISWizardViewController(moduleView_);
    wizardViewController_->setWindowController(this);
    layPage(wizardViewController_);
    pages_[static_cast<int>(APPage::Wizard)] = wizardViewController_.data();

    switcher_.reset();
    stitchPhotosArray_.clear();
    eStitchStyleType_ = APStitchHorizontal;

    setWindowTitle(QString::fromLatin1(kProgramName));
    titleField_->setText(QString::fromLatin1(kProgramName));

    // The order of these three matters: setMenuTitles writes to the actions that buildMenus
    // creates without a null check, and validateMenuItems then enables or disables them for the
    // start page.
    buildMenus();
    setMenuTitles();
    validateMenuItems();

    // The notification's content is not read: beginStitch takes the photos from the selection page
    // and the style from this window.
    platform::Notifications::center().addObserver(
        this, QString::fromLatin1(platform::kStitchingNotification),
        [this](const platform::Notification&) { beginStitch(); });
    // A wheel or pinch zoom on a correction page's canvas moves its View commands.
    platform::Notifications::center().addObserver(
        this, QString::fromLatin1(platform::kMouseScrollZoomNotification),
        [this](const platform::Notification&) { validateMenuItems(); });

    // A single shot, started only if the guide is still to be shown. The delay of 500 ms lets the
    // constructor return and the event loop run before the sheet goes up over the window.
    guideTimer_.setSingleShot(true);
    guideTimer_.setInterval(kGuideDelayMs);
    connect(&guideTimer_, &QTimer::timeout, this, &ZQVWindowController::offerGuide);
    if (GuideWindowController::showGuide()) guideTimer_.start();
}

void ZQVWindowController::offerGuide() {
    // The guide is made at its first use and kept for later, as both the start timer and the Help
    // command can ask for it.
    if (!guideWindowController_) guideWindowController_ = new GuideWindowController(this);
    QPointer<GuideWindowController> guide = guideWindowController_;
    // The callback holds a weak pointer, because the sheet may finish after the guide has been
    // destroyed with this window.
    guide->beginSheet(this, [guide] {
        if (guide && guide->isWindowLoaded()) guide->window()->hide();
    });
}

// Creates the actions without texts; setMenuTitles fills those in afterwards. Each action that
// depends on the program's state is made through the item helper below, which files it in items_
// under its APMenuAction value. Page setup, Quit and the Window menu's actions stay out of that
// table, so validateMenuItems does not touch them.
void ZQVWindowController::buildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(QString());
    editMenu_ = bar->addMenu(QString());
    viewMenu_ = bar->addMenu(QString());
    windowMenu_ = bar->addMenu(QString());
    helpMenu_ = bar->addMenu(QString());
    // Opening a menu refreshes its commands. A shortcut opens no menu, which is why the command
    // handlers also check the state themselves.
    for (QMenu* menu : {fileMenu_, editMenu_, viewMenu_, windowMenu_, helpMenu_})
        connect(menu, &QMenu::aboutToShow, this, &ZQVWindowController::validateMenuItems);

    auto item = [this](APMenuAction action, QMenu* menu, QKeySequence keys = {}) {
        QAction* a = menu->addAction(QString());
        a->setShortcut(keys);
        items_[static_cast<int>(action)] = a;
        return a;
    };
    connect(item(APMenuAction::New, fileMenu_, QKeySequence::New), &QAction::triggered, this,
            [this] { menuNew(); });
    connect(item(APMenuAction::Import, fileMenu_, QKeySequence::Open), &QAction::triggered, this,
            [this] { menuImport(); });
    fileMenu_->addSeparator();
    connect(item(APMenuAction::Save, fileMenu_, QKeySequence::Save), &QAction::triggered, this,
            [this] { menuSave(); });
    fileMenu_->addSeparator();
    pageSetupMeunItem_ = fileMenu_->addAction(QString());
    connect(pageSetupMeunItem_, &QAction::triggered, this,
            [this] { printController_.pageSetup(this); });
    connect(item(APMenuAction::Print, fileMenu_, QKeySequence::Print), &QAction::triggered, this,
            [this] { menuPrint(); });
    connect(&printController_, &APPrintController::printingChanged, this,
            &ZQVWindowController::validateMenuItems);
    fileMenu_->addSeparator();
    quitMeunItem_ = fileMenu_->addAction(QString());
    quitMeunItem_->setShortcut(QKeySequence::Quit);
    quitMeunItem_->setMenuRole(QAction::QuitRole);
    // The signal is passed on rather than quitting here: the application delegate listens to it
    // and decides whether the save question comes first.
    connect(quitMeunItem_, &QAction::triggered, this, &ZQVWindowController::terminateRequested);

    connect(item(APMenuAction::FitActual, viewMenu_, QKeySequence(Qt::CTRL | Qt::Key_0)),
            &QAction::triggered, this, [this] { menuFitActual(); });
    connect(item(APMenuAction::FitIn, viewMenu_, QKeySequence(Qt::CTRL | Qt::Key_9)),
            &QAction::triggered, this, [this] { menuFitIn(); });
    connect(item(APMenuAction::ZoomIn, viewMenu_, QKeySequence::ZoomIn), &QAction::triggered, this,
            [this] { menuZoomIn(); });
    connect(item(APMenuAction::ZoomOut, viewMenu_, QKeySequence::ZoomOut), &QAction::triggered,
            this, [this] { menuZoomOut(); });
    viewMenu_->addSeparator();
    connect(item(APMenuAction::FullScreen, viewMenu_, QKeySequence(Qt::Key_F11)),
            &QAction::triggered, this, [this] { menuFullScreen(); });

    minimizeMenuItem_ = windowMenu_->addAction(QString(), this, &QWidget::showMinimized);
    minimizeMenuItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    zoomMenuItem_ = windowMenu_->addAction(
        QString(), this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    windowMenu_->addSeparator();
    // showNormal brings a minimized window back, but it also takes a maximized one to its normal
    // size. Raising and activating must follow it, since a minimized window has nothing to raise.
    bringAlltoFrontMenuItem_ = windowMenu_->addAction(QString(), this, [this] {
        showNormal();
        raise();
        activateWindow();
    });

    connect(item(APMenuAction::Help, helpMenu_, QKeySequence::HelpContents), &QAction::triggered,
            this, [this] { menuHelp(); });
    connect(item(APMenuAction::FAQ, helpMenu_), &QAction::triggered, this, [this] { menuFAQ(); });
    connect(item(APMenuAction::Support, helpMenu_), &QAction::triggered, this,
            [this] { menuCCS(); });
    helpMenu_->addSeparator();
    connect(item(APMenuAction::About, helpMenu_), &QAction::triggered, this,
            [this] { menuAbout(); });
}

void ZQVWindowController::menuAbout(QObject*) {
    if (!APMenuEnabled(APMenuAction::About, menuState())) return;
    platform::AlertRequest about =
        platform::Alerts::messageRequest(this, formatWithName("IDS_ABOUT_TITLE"));
    about.style = platform::AlertRequest::Style::Informational;
    about.informative = platform::IDS("IDS_ABOUT_TEXT");
    platform::Alerts::show(about, [](int) {});
}

void ZQVWindowController::menuHelp(QObject*) {
    const QUrl guide = helpUrl();
    // Where the copy cannot be written, the guide sheet shows the same page.
    if (guide.isEmpty()) {
        offerGuide();
        return;
    }
    platform::MakerPages::open(guide);
}

// Writes the built-in guide page to a real file and returns its address, or an empty URL as soon
// as one step fails, which menuHelp takes as the sign to show the sheet. The copy is written anew
// at each call, so it follows the page the settings name. QFile needs the resource form of the
// path: qrc:/page.html becomes :/page.html.
QUrl ZQVWindowController::helpUrl() {
    const QString folder = platform::FreeSpace::applicationSupportFolder();
    if (folder.isEmpty()) return QUrl();
    // The browser cannot read the program's built-in pages: it gets a copy.
    QFile page(IIProgramSettings::current().guidePage.toString().replace(QLatin1String("qrc:"),
                                                                         QLatin1String(":")));
    if (!page.open(QIODevice::ReadOnly)) return QUrl();
    const QString path = folder + QStringLiteral("/guide/index.html");
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QUrl();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an earlier copy of the guide whole.
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(page.readAll()) < 0 || !copy.commit())
        return QUrl();
    return QUrl::fromLocalFile(path);
}

void ZQVWindowController::menuFAQ(QObject*) {
    platform::MakerPages::open(faqUrl());
}

void ZQVWindowController::menuCCS(QObject*) {
    platform::MakerPages::open(supportUrl());
}

QUrl ZQVWindowController::faqUrl() {
    return platform::MakerPages(QString::fromLatin1(kMakerSite)).faq();
}

QUrl ZQVWindowController::supportUrl() {
    return platform::MakerPages(QString::fromLatin1(kMakerSite)).support();
}

void ZQVWindowController::setUrlOpener(UrlOpener opener) {
    platform::MakerPages::setOpener(std::move(opener));
}

void ZQVWindowController::setMenuTitles() {
    fileMenu_->setTitle(platform::IDS("IDS_MENU_FILE"));
    editMenu_->setTitle(platform::IDS("IDS_MENU_EDIT"));
    viewMenu_->setTitle(platform::IDS("IDS_MENU_VIEW"));
    windowMenu_->setTitle(platform::IDS("IDS_MENU_WINDOW"));
    helpMenu_->setTitle(platform::IDS("IDS_MENU_HELP"));
    minimizeMenuItem_->setText(platform::IDS("IDS_MENU_Minimize"));
    zoomMenuItem_->setText(platform::IDS("IDS_MENU_Zoom"));
    bringAlltoFrontMenuItem_->setText(platform::IDS("IDS_MENU_BringAlltoFront"));
    menuItem(APMenuAction::About)->setText(formatWithName("IDS_MENU_ABOUT"));
    quitMeunItem_->setText(formatWithName("IDS_MENU_QUIT"));
    menuItem(APMenuAction::New)->setText(platform::IDS("IDS_MENU_NEW"));
    menuItem(APMenuAction::Import)->setText(platform::IDS("IDS_MENU_IMPORT"));
    menuItem(APMenuAction::Save)->setText(platform::IDS("IDS_MENU_SAVE"));
    pageSetupMeunItem_->setText(platform::IDS("IDS_MENU_PAGESETUP"));
    menuItem(APMenuAction::Print)->setText(platform::IDS("IDS_MENU_PRINT"));
    menuItem(APMenuAction::FitActual)->setText(platform::IDS("IDS_MENU_ACTUALSIZE"));
    menuItem(APMenuAction::FitIn)->setText(platform::IDS("IDS_MENU_FITIN"));
    menuItem(APMenuAction::ZoomIn)->setText(platform::IDS("IDS_MENU_ZOOMIN"));
    menuItem(APMenuAction::ZoomOut)->setText(platform::IDS("IDS_MENU_ZOOMOUT"));
    menuItem(APMenuAction::FullScreen)->setText(platform::IDS("IDS_TIP_FULLSCREEN"));
    menuItem(APMenuAction::Help)->setText(platform::IDS("IDS_MENU_HELP"));
    menuItem(APMenuAction::FAQ)->setText(platform::IDS("IDS_MENU_FAQ"));
    menuItem(APMenuAction::Support)->setText(platform::IDS("IDS_MENU_CCS"));
}

QAction* ZQVWindowController::menuItem(APMenuAction action) const {
    return items_[static_cast<int>(action)];
}

// Collects what the enabling rules need into one snapshot, taken anew for each check. The zoom
// part comes from a different source on each page: the result page fills it in itself, the colour
// page gives a zoom status, and the two correction pages are read through pageCanvas(). On the
// other pages the zoom fields keep their defaults.
APMenuState ZQVWindowController::menuState() const {
    APMenuState state;
    state.page = switcher_.currentPage();
    state.fullScreen = switcher_.bFullScreen();
    state.fullScreenMenu = switcher_.isEnableFullScreenMenu();
    state.saveMenu = switcher_.saveFlags().isEnableSaveMenu();
    state.coverShown = isCoverShown();
    if (state.page == APPage::Editing)
        if (const APEditingViewController* page = editingViewController())
            page->fillMenuState(state);
    if (state.page == APPage::Enhancement && enhancementViewController_)
        APSetZoomState(state, enhancementViewController_->zoomStatus());
    if (state.page == APPage::ManualFineTune || state.page == APPage::FineTunePoint) {
        // hasCanvas is set only when a canvas really exists, so a correction page whose canvas is
        // not there yet leaves the canvas fields at their defaults.
        if (const std::optional<APPageCanvas> canvas = pageCanvas()) {
            state.hasCanvas = true;
            state.canvasZoom = canvas->zoomValue;
            state.canvasSlideMin = canvas->slideMin;
        }
    }
    return state;
}

// Gives the two kinds of correction canvas one common form, so the menu state and the View
// commands need not know which page is up. The answer is empty on the other pages and also when
// the page or its view is missing.
std::optional<APPageCanvas> ZQVWindowController::pageCanvas() const {
    const APPage page = switcher_.currentPage();
    if (page == APPage::ManualFineTune)
        if (const APManualFineTuneViewController* manual = manualFineTuneViewController())
            if (PPManualImageView* canvas = manual->imageView()) return APCanvasOf(*canvas);
    if (page == APPage::FineTunePoint)
        if (PPFineTunePointView* panes = finetunePointView()) return APCanvasOf(*panes);
    return std::nullopt;
}

void ZQVWindowController::validateMenuItems() {
    // One snapshot serves the whole loop, so the commands are judged by the same state. The index
    // is the APMenuAction value, as buildMenus filed it; slots without an action are skipped.
    const APMenuState state = menuState();
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]) items_[i]->setEnabled(APMenuEnabled(static_cast<APMenuAction>(i), state));
}

void ZQVWindowController::menuImport(QObject*) {
    // A shortcut may fire with a stale menu; the command checks for itself.
    if (!APMenuEnabled(APMenuAction::Import, menuState())) return;
    importFiles();
}

void ZQVWindowController::importFiles() {
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Open;
    request.window = this;
    request.multipleSelection = true;
    request.allowOtherTypes = false;
    QStringList extensions;
    for (platform::FileType type :
         {platform::FileType::Jpeg, platform::FileType::Tiff, platform::FileType::CameraRaw})
        extensions << platform::FileTypes::extensions(type);
    request.filters = {{platform::IDS("IDS_PHOTOS"), extensions}};
    // The panel answers through a callback, and the window may have been destroyed by then; the
    // weak pointer turns a late answer into nothing.
    QPointer<ZQVWindowController> self(this);
    platform::Panels::open(request, [self](const platform::PanelResult& result) {
        if (self && result.accepted) self->importFilesArray(result.paths);
    });
}

// The common end of the open panel, a drop and the delegate's open request. The switcher goes
// first: it may refuse the import, and the selection page is looked up only after it has had its
// say. The paths are added to importedFiles_ as they come, duplicates included.
void ZQVWindowController::importFilesArray(const QStringList& paths) {
    if (!switcher_.importPhotos()) return;
    if (APMediaSelectionViewController* page = mediaSelectionViewController()) {
        importedFiles_ << paths;
        page->importFilesArray(paths);
    }
    validateMenuItems();
}

APEditingViewController* ZQVWindowController::editingViewController() const {
    // The cast gives null both for an empty slot and for a widget of another class, so callers
    // need just one test before they use the page.
    return qobject_cast<APEditingViewController*>(pageView(APPage::Editing));
}

APManualFineTuneViewController* ZQVWindowController::manualFineTuneViewController() const {
    return qobject_cast<APManualFineTuneViewController*>(pageView(APPage::ManualFineTune));
}

void ZQVWindowController::openFineTunePair(const PPFineTunePairRequest& request) {
    // The page must exist before the request can be handed to it. It is looked up afresh
    // afterwards, because showing it goes through the switcher and may leave no such page.
    showFineTunePointView(request.vertical);
    // A pair whose photos cannot be read closes the page again at once.
    if (APFineTunePointViewController* page = fineTunePointViewController())
        page->updateFineTunePointImage(request);
}

APFineTunePointViewController* ZQVWindowController::fineTunePointViewController() const {
    return qobject_cast<APFineTunePointViewController*>(pageView(APPage::FineTunePoint));
}

PPFineTunePointView* ZQVWindowController::finetunePointView() const {
    const APFineTunePointViewController* page = fineTunePointViewController();
    return page ? page->finetunePointView() : nullptr;
}

void ZQVWindowController::initManualTool() {
    if (APManualFineTuneViewController* manual = manualFineTuneViewController()) manual->initTool();
}

APMediaSelectionViewController* ZQVWindowController::mediaSelectionViewController() const {
    return qobject_cast<APMediaSelectionViewController*>(pageView(APPage::MediaSelection));
}

bool ZQVWindowController::hasSupportedFileInPaths(const QStringList& paths) {
    // One supported photo is enough for a yes, and an empty list gives a no.
    return std::any_of(paths.begin(), paths.end(), APIsSupportedPhoto);
}

// Answers drag enter, drag move and drop by the same rules, so the pointer shows during the drag
// what a drop would do at that moment. The result is empty exactly when the event was refused.
QStringList ZQVWindowController::answerDrag(QDropEvent* event) const {
    QStringList paths;
    // Drags that start inside the program, drops on the later pages and under a cover are
    // refused.
    const bool open = switcher_.currentPage() == APPage::Wizard ||
                      switcher_.currentPage() == APPage::MediaSelection;
    // Qt reports a source object only for drags that began in this program, so a null source means
    // the photos come from outside.
    if (open && event->source() == nullptr && event->mimeData()->hasUrls() && !isCoverShown()) {
        // Web addresses are left out. If at least one remaining file is supported, the whole local
        // list goes on: one photo among three files hands all three to the import.
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        if (!hasSupportedFileInPaths(paths)) paths.clear();
    }
    if (paths.isEmpty()) {
        event->ignore();
        return paths;
    }
    // The action is forced to copy, because a drag source that is told its data was moved may
    // delete the original photos.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return paths;
}

void ZQVWindowController::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(event);
}

void ZQVWindowController::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(event);
}

void ZQVWindowController::dropEvent(QDropEvent* event) {
    // Judged again at the drop itself: the page or a cover may have changed since the pointer
    // entered the window.
    const QStringList paths = answerDrag(event);
    if (!paths.isEmpty()) importFilesArray(paths);
}

void ZQVWindowController::menuNew(QObject* sender) {
    if (!APMenuEnabled(APMenuAction::New, menuState())) return;
    if (APSaveManager::sharedAPSaveManager().isBusy()) return;  // a question is up already
    // Each page asks to save an unsaved result first, then has this window close it.
    if (switcher_.currentPage() == APPage::Editing) {
        if (APEditingViewController* page = editingViewController()) page->newPanorama(sender);
    } else if (switcher_.currentPage() == APPage::Enhancement) {
        if (enhancementViewController_) enhancementViewController_->newPanorama(sender);
    }
}

void ZQVWindowController::menuSave(QObject*) {
    if (!APMenuEnabled(APMenuAction::Save, menuState())) return;
    // Save takes the same way through the switcher as a finish code sent by a page, so there is
    // one place that decides what a save means.
    windowController(this, APFinishSave);
}

void ZQVWindowController::menuFullScreen(QObject* sender) {
    if (!APMenuEnabled(APMenuAction::FullScreen, menuState())) return;
    if (switcher_.currentPage() == APPage::Editing) {
        if (APEditingViewController* page = editingViewController()) page->fullScreenAction(sender);
    } else if (switcher_.currentPage() == APPage::Enhancement) {
        if (enhancementViewController_) enhancementViewController_->fullScreenAction(sender);
    } else {
        // The two pages with a result run their own full-screen action; elsewhere the request goes
        // straight to the switcher, with no sender.
        windowController(nullptr, APFinishFullScreen);
    }
}

// The shared path of the View commands. The page command is a generic lambda that is compiled for
// both the result page and the colour page, two different classes, so a method called in it must
// exist under the same name in both. The correction pages have no such methods and get the canvas
// command instead.
template <class Command, class CanvasCommand>
void ZQVWindowController::viewCommand(APMenuAction action, Command&& command,
                                      CanvasCommand&& canvasCommand) {
    // In full screen only Zoom In and Out act, on the viewer's own zoom window.
    if (switcher_.bFullScreen()) return;
    if (!APMenuEnabled(action, menuState())) return;
    const APPage page = switcher_.currentPage();
    if (page == APPage::Editing) {
        if (APEditingViewController* result = editingViewController()) command(*result);
    } else if (page == APPage::Enhancement) {
        if (enhancementViewController_) command(*enhancementViewController_);
    } else if (page == APPage::ManualFineTune || page == APPage::FineTunePoint) {
        if (const std::optional<APPageCanvas> canvas = pageCanvas()) canvasCommand(*canvas);
        // A canvas tells nobody of its zoom: the View menu follows here.
        validateMenuItems();
    }
}

void ZQVWindowController::menuFitActual(QObject* sender) {
    viewCommand(
        APMenuAction::FitActual, [sender](auto& page) { page.zoomToActualAction(sender); },
        [](const APPageCanvas& canvas) {
            // A canvas may come without this operation; the command then leaves the zoom as it is.
            if (canvas.zoomToActual) canvas.zoomToActual();
        });
}

void ZQVWindowController::menuFitIn(QObject* sender) {
    viewCommand(
        APMenuAction::FitIn, [sender](auto& page) { page.zoomToFitAction(sender); },
        [](const APPageCanvas& canvas) {
            if (canvas.zoomToFit) canvas.zoomToFit();
        });
}

FullScreenWindowController* ZQVWindowController::fullScreenWindowController() const {
    return fullScreenWindowController_;
}

// The viewer has either a horizontal or a vertical zoom window to offer; the horizontal one is
// asked first. Null means no viewer or no zoom window, and the zoom commands then do nothing.
ZoomHudWindowController* ZQVWindowController::fullScreenZoomHud() const {
    if (!fullScreenWindowController_) return nullptr;
    if (HorHudWindowController* hud = fullScreenWindowController_->horHudWindowController())
        return hud;
    return fullScreenWindowController_->verHudWindowController();
}

void ZQVWindowController::menuZoomIn(QObject* sender) {
    // Handled before viewCommand, which returns at once in full screen. This branch does not ask
    // APMenuEnabled: the zoom window alone decides what the click does.
    if (switcher_.bFullScreen()) {
        if (ZoomHudWindowController* hud = fullScreenZoomHud()) hud->zoomInClick();
        return;
    }
    viewCommand(
        APMenuAction::ZoomIn, [sender](auto& page) { page.zoomInbtnClicked(sender); },
        [](const APPageCanvas& canvas) {
            APApplyCanvasStep(APCanvasStepIn(canvas.zoomValue), canvas);
        });
}

void ZQVWindowController::menuZoomOut(QObject* sender) {
    if (switcher_.bFullScreen()) {
        if (ZoomHudWindowController* hud = fullScreenZoomHud()) hud->zoomOutClick();
        return;
    }
    viewCommand(
        APMenuAction::ZoomOut, [sender](auto& page) { page.zoomOutbtnClicked(sender); },
        [](const APPageCanvas& canvas) {
            // A step out needs the fit value as well as the present zoom, because the fit is where
            // zooming out ends; a step in is worked out from the zoom alone.
            APApplyCanvasStep(APCanvasStepOut(canvas.zoomValue, canvas.slideMin), canvas);
        });
}

// Asks three sources, the most exact first: the live bridge, then the style noted when the last
// stitch succeeded, where a negative value means none was noted, and last the user's chosen style.
// The last one is only a stand-by, since the user may have picked another style after the stitch.
int ZQVWindowController::fullScreenEngineStyle() const {
    if (stitchEngine_) return stitchEngine_->stitchStyle();
    // The colour step has ended the bridge: the panorama keeps the style it was stitched in.
    if (resultEngineStyle_ >= 0) return resultEngineStyle_;
    return APEngineStyleForUserStyle(eStitchStyleType_);
}

// A window shortcut works only while its own window is active. The full-screen viewer is a
// separate window, so the zoom keys reach it only with application-wide scope; closeFullScreen
// sets them back.
void ZQVWindowController::setZoomShortcutsApplicationWide(bool wide) {
    for (APMenuAction action : {APMenuAction::ZoomIn, APMenuAction::ZoomOut})
        menuItem(action)->setShortcutContext(wide ? Qt::ApplicationShortcut : Qt::WindowShortcut);
}

void ZQVWindowController::openFullScreen() {
    // A viewer still open is closed first, so that there is one at a time and the shortcut scope
    // is put back before it is widened again below.
    if (fullScreenWindowController_) closeFullScreen();
    const QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep();
    QPointer<ZQVWindowController> self(this);
    // The viewer gets its own QImage value, which shares the pixels until one side changes them.
    // The panorama store may therefore drop or replace its result while the viewer is open.
    fullScreenWindowController_ = new FullScreenWindowController(
        // Without a picture the window stays empty, and Escape still closes it.
        result ? *result : QImage(), result ? fullScreenEngineStyle() : -1, this, [self] {
            if (self) self->closeFullScreenWindow();
        });
    fullScreenWindowController_->makeKeyWindowController();
    setZoomShortcutsApplicationWide(true);
}

void ZQVWindowController::closeFullScreen() {
    setZoomShortcutsApplicationWide(false);
    // The viewer may be closing from inside one of its own handlers: it goes later.
    if (FullScreenWindowController* viewer = fullScreenWindowController_) {
        // The member is cleared before the viewer lets go of its views, so a second close that
        // arrives during releaseViews() finds no viewer and does no harm. deleteLater leaves the
        // object alive until control is back in the event loop.
        fullScreenWindowController_ = nullptr;
        viewer->releaseViews();
        viewer->deleteLater();
    }
    raise();
    activateWindow();
}

void ZQVWindowController::menuPrint(QObject*) {
    if (!APMenuEnabled(APMenuAction::Print, menuState())) return;
    printController_.printPhotoFile(this);
}

// Receives the finish codes of pages and sub-windows. The switcher also learns whether a result
// exists, because the same code can mean something else without one; the menus are checked
// afterwards, as the page may have changed.
void ZQVWindowController::windowController(QObject* sender, int64_t code) {
    switcher_.finished(sender, code, APPanoramaData::sharedAPPanoramaData().hasResult());
    validateMenuItems();
}

// setParent hides a widget even if it was visible before, so show() has to come after it. Raising
// it last puts the newest page on top of the others in the area.
void ZQVWindowController::layPage(QWidget* view) {
    view->setParent(moduleView_);
    view->setGeometry(moduleView_->rect());
    view->show();
    view->raise();
}

void ZQVWindowController::addEnhancementPage() {
    // The controller keeps a reference to the host, so the host is made once and stays for later
    // colour pages; the destructor deletes the controller before the host goes.
    if (!enhancementHost_) enhancementHost_ = std::make_unique<APEnhancementHost>(*this);
    enhancementViewController_ = new IIEditingViewController(*enhancementHost_, this);
    connect(enhancementViewController_, &IIEditingViewController::zoomStatusChanged, this,
            &ZQVWindowController::validateMenuItems);
    QWidget* view = enhancementViewController_->view();
    layPage(view);
    // The slot holds the controller's view and not the controller, which is why the colour page is
    // reached through its own member and not by a cast of the slot.
    pages_[static_cast<int>(APPage::Enhancement)] = view;
}

void ZQVWindowController::addPage(APPage page, bool vertical) {
    if (page == APPage::Enhancement) {
        addEnhancementPage();
    } else {
        addPageView(page, vertical);
    }
    // Covers stay above every page.
    if (panoramaWindowController_ && panoramaWindowController_->overlay())
        panoramaWindowController_->overlay()->raise();
}

void ZQVWindowController::addPageView(APPage page, bool vertical) {
    // Only the control-point page uses this host. It is made on first need and kept, so a page
    // that is reopened gets the same one.
    if (page == APPage::FineTunePoint && !fineTunePointHost_)
        fineTunePointHost_ = std::make_unique<FineTunePointHost>(*this);
    QWidget* view =
        APPageFactory::createPage(page, vertical, moduleView_, fineTunePointHost_.get());
    layPage(view);
    pages_[static_cast<int>(page)] = view;
    if (auto* result = qobject_cast<APEditingViewController*>(view))
        connect(result, &APEditingViewController::zoomChanged, this,
                &ZQVWindowController::validateMenuItems);
    // The correction pages' canvases tell nobody of a wheel or key zoom; the View menu's
    // shortcuts would stay as they were.
    if (page == APPage::ManualFineTune || page == APPage::FineTunePoint)
        for (PPImageView* canvas : view->findChildren<PPImageView*>())
            connect(canvas, &PPImageView::zoomChanged, this,
                    &ZQVWindowController::validateMenuItems);
    if (auto* selection = qobject_cast<APMediaSelectionViewController*>(view)) {
        // The remembered style is set before the signal is connected, so restoring it does not
        // come back as a change by the user. Later changes are stored in the window, where they
        // outlive the page.
        selection->setStitchStyle(eStitchStyleType_);
        connect(selection, &APMediaSelectionViewController::stitchStyleChanged, this,
                [this](int32_t style) { eStitchStyleType_ = style; });
    }
}

void ZQVWindowController::dropPage(APPage page) {
    // A reference to the slot itself: clearing it below empties the entry in pages_ at once, so
    // pageView() no longer finds the page although the widget still waits for its deletion.
    QPointer<QWidget>& view = pages_[static_cast<int>(page)];
    if (page == APPage::Enhancement && enhancementViewController_) {
        // The controller owns its view and goes later: it may be the caller.
        if (view) view->hide();
        enhancementViewController_->deleteLater();
        enhancementViewController_ = nullptr;
        view = nullptr;
        return;
    }
    if (!view) return;
    // The page may be asking for its own drop from inside one of its callbacks.
    view->hide();
    // Detached right away, so searches through the window's children, such as the one in
    // isCoverShown, no longer meet a page that is on its way out.
    view->setParent(nullptr);
    view->deleteLater();
    view = nullptr;
    // Cleared by hand, because a weak pointer would still give out the old panel until the delayed
    // deletion has run.
    if (page == APPage::Wizard) wizardViewController_ = nullptr;
}

void ZQVWindowController::setPageHidden(APPage page, bool hidden) {
    if (QWidget* view = pageView(page)) view->setVisible(!hidden);
}

void ZQVWindowController::focusPage(APPage page) {
    if (QWidget* view = pageView(page)) view->setFocus();
}

// Refreshes a page after the panorama has changed. The colour, result and manual pages must fetch
// the picture or rebuild their display, which a repaint alone would not do; the remaining pages
// are just repainted. A page that does not exist is passed over.
void ZQVWindowController::updatePage(APPage page) {
    if (page == APPage::Enhancement) {
        if (enhancementViewController_) enhancementViewController_->updateEditingImageUI();
        return;
    }
    if (page == APPage::Editing) {
        if (APEditingViewController* result = editingViewController()) {
            result->updateEditingImage();
            result->updateEditingImageUI();
        }
        return;
    }
    if (page == APPage::ManualFineTune) {
        if (APManualFineTuneViewController* manual = manualFineTuneViewController())
            manual->updateFineTuneImage();
        return;
    }
    if (QWidget* view = pageView(page)) view->update();
}

APPanoramaWindowController* ZQVWindowController::openStitchingWindow() {
    // One stitching window per request: the previous one goes (later, it may be reporting).
    if (panoramaWindowController_) {
        panoramaWindowController_->close();
        panoramaWindowController_->deleteLater();
    }
    panoramaWindowController_ = new APPanoramaWindowController(this);
    // The delegate is set before the window appears, so whatever the window reports from then on
    // has a receiver.
    panoramaWindowController_->setDelegate(this);
    panoramaWindowController_->showOver(this);
    validateMenuItems();
    return panoramaWindowController_;
}

void ZQVWindowController::alert(const QString& text) {
    platform::Alerts::messageAndWait(this, text);
}

// Answers the request to stitch the current selection. It first wipes the old result and photo
// list, then insists on the selection page being current and uncovered, and then reads the photos
// and runs the count, size and space checks. Each refusal returns early, with an alert only where
// there is a text for it.
void ZQVWindowController::beginStitch() {
    // Even a refused request leaves no result of an earlier panorama behind.
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(QImage(), {0, 0, 0, 0});
    stitchPhotosArray_.clear();

    APMediaSelectionViewController* page = mediaSelectionViewController();
    if (!page || switcher_.currentPage() != APPage::MediaSelection || isCoverShown()) return;
    QStringList paths;
    std::vector<QSize> sizes;
    QString whyNot;
    if (!page->getSelectedPhotos(paths, sizes, &whyNot)) {
        if (!whyNot.isEmpty()) alert(whyNot);
        return;
    }
    const APStitchRequestAnswer answer = APCheckStitchRequest(
        eStitchStyleType_, sizes, platform::FreeSpace::bytesAvailableForTemporaryFiles());
    if (!answer.pass) {
        if (answer.messageKey) alert(platform::IDS(answer.messageKey));
        return;
    }
    // The selection is cleared only after the checks have passed, so a refused request leaves the
    // user's choice in place to be corrected.
    page->setSelectionIndexes({}, false);
    startStitch(paths, eStitchStyleType_);
}

APPanoramaWindowController* ZQVWindowController::startStitch(const QStringList& paths,
                                                             int32_t style) {
    // A stitch may begin only from the first two pages and with no cover up; otherwise the caller
    // gets null and nothing has been changed.
    const APPage page = switcher_.currentPage();
    if ((page != APPage::Wizard && page != APPage::MediaSelection) || isCoverShown())
        return nullptr;
    // From the start panel the switcher first makes its normal import move, so the run starts from
    // the same page state as one begun by hand.
    if (page == APPage::Wizard) switcher_.importPhotos();
    // The engine keeps one stitch's state process-wide: the old handle ends before the new.
    stopStitching();
    // Drops this window's share of the previous bridge. It follows the wait for the worker, since
    // two runs must not overlap in the engine.
    uninitStitch();
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(QImage(), {0, 0, 0, 0});
    // The user's style is stored as given and translated only for the engine call below. The next
    // selection page and the full-screen fallback read the stored value.
    eStitchStyleType_ = style;
    stitchPhotosArray_ = paths;
    switcher_.stitchRunStarted();
    APPanoramaWindowController* window = openStitchingWindow();
    window->stitch(paths, APEngineStyleForUserStyle(style), stitchObserver_);
    return window;
}

// Runs on the main thread and takes over what the worker produced. The bridge, the photo list and
// the result are stored before the switcher is told, because the page it opens reads them.
void ZQVWindowController::stitchSucceeded(APStitchOutcome outcome) {
    stitchEngine_ = std::move(outcome.bridge);
    // Noted separately from the bridge, which uninitStitch can end while the panorama is still on
    // show.
    if (stitchEngine_) resultEngineStyle_ = stitchEngine_->stitchStyle();
    // The list is now in the engine's order, so an index that comes from the engine picks the
    // right file in getImagePathbyID.
    stitchPhotosArray_ = std::move(outcome.photos);
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(std::move(outcome.result),
                                                             outcome.crop);
    switcher_.stitchRunSucceeded();
    validateMenuItems();
}

// Clears both save flags, as the earlier result was wiped when the run began: Save is switched
// off, and quitting asks no question about a panorama that no longer exists.
void ZQVWindowController::stitchFailed() {
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    manager.setIsEnableSaveMenu(false);
    manager.setIsNeedSave(false);
    validateMenuItems();
}

void ZQVWindowController::uninitStitch() {
    stitchEngine_.reset();
}

void ZQVWindowController::closeStitchingWindow() {
    if (panoramaWindowController_) panoramaWindowController_->close();
    validateMenuItems();
}

void ZQVWindowController::closeSubWindow(QObject* sender) {
    // The sender can be any object. Only a stitching window is closed here; for others, null
    // included, just the menus are checked again.
    if (auto* window = qobject_cast<APPanoramaWindowController*>(sender)) window->close();
    validateMenuItems();
}

// Searches the whole tree of child widgets, so covers placed by pages count too. An overlay must
// be both attached and visible to count. Drops, new stitches and the menu state rely on this
// answer to keep the covered window quiet.
bool ZQVWindowController::isCoverShown() const {
    for (const IIContentOverlay* overlay : findChildren<IIContentOverlay*>())
        if (overlay->isAttached() && overlay->isVisible()) return true;
    return false;
}

void ZQVWindowController::clearResult() {
    APPanoramaData::sharedAPPanoramaData().finish();
}

void ZQVWindowController::saveResult(QObject*) {
    APSaveManager::sharedAPSaveManager().savePotoFile(
        APPanoramaData::sharedAPPanoramaData().resultBitmapRep(), this, false);
}

QString ZQVWindowController::getImagePathbyID(quint64 index) const {
    // A panorama needs at least two photos, so a shorter list means there is no stitch to ask
    // about. With three photos, index 2 gives the last path and index 3 an empty string; the
    // unsigned index cannot be negative.
    if (stitchPhotosArray_.size() < 2) return QString();
    if (index < static_cast<quint64>(stitchPhotosArray_.size()))
        return stitchPhotosArray_.at(static_cast<qsizetype>(index));
    return QString();
}

void ZQVWindowController::setIsEnableFullScreenMenu(bool value) {
    switcher_.setIsEnableFullScreenMenu(value);
    validateMenuItems();
}

bool ZQVWindowController::isNeedToSave() const {
    return APSaveManager::sharedAPSaveManager().isNeedSave();
}

// Returns only when no stitch thread is left. It blocks the caller until the engine's next
// progress report lets the worker stop, so the wait can be noticeable.
void ZQVWindowController::stopStitching() {
    if (!panoramaWindowController_) return;
    // The local shared pointer keeps the worker alive during the wait, even if the window gives up
    // its own share when the stitch is cancelled. A worker that has already finished is not
    // cancelled but is still waited for, which joins its thread.
    const std::shared_ptr<APStitchWorker> worker = panoramaWindowController_->stitchWorker();
    if (!worker) return;
    if (worker->isRunning()) panoramaWindowController_->cancelStitching();
    worker->waitForFinished();
}

void ZQVWindowController::closeEvent(QCloseEvent* event) {
    // The close button quits through the save question instead of closing the window.
    event->ignore();
    // Ignoring the event leaves the window open while the save question is up. If the user cancels
    // there, nothing has to be restored.
    emit terminateRequested();
}

bool ZQVWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == moduleView_ && event->type() == QEvent::Resize) {
        // Each existing page follows the new size, hidden ones too, so a page shown again later
        // already fits. The event still goes on to the base class, because this filter only
        // watches.
        for (const QPointer<QWidget>& view : pages_)
            if (view) view->setGeometry(moduleView_->rect());
    }
    // A cover (stitching or wait window) turns the content area off and on again: the
    // commands, shortcuts included, follow at once.
    // The cover is still on its way in or out when the change arrives.
    if (watched == moduleView_ && event->type() == QEvent::EnabledChange)
        QMetaObject::invokeMethod(this, &ZQVWindowController::validateMenuItems,
                                  Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

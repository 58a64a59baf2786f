/*
 * Runs the main window: three step pages stacked in one container, of which at most one is shown,
 * and the menus acting on them. The constructor builds the menus without text,
 * setStepControllers() hands over the pages and the mosaic step's callbacks, and awakeFromNib()
 * then shows the first page and fills in the titles. Which page is current is not stored but read
 * from the pages' hidden state, and saving, printing and quitting depend on it. Closing the window
 * and the quit command only emit terminateRequested.
 */
#include "IIMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Alerts.h"
#include "GuideWindowController.h"
#include "IIGradientView.h"
#include "MakerPages.h"
#include "Strings.h"

namespace peltrane {

namespace {

constexpr const char* kMakerSite = "https://www.peltrane.org";

QString programName() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Peltrane") : name;
}

// A key without text shows the key itself.
QString title(const char* key) {
    const QString text = platform::IDS(key);
    return text.isEmpty() ? QString::fromLatin1(key) : text;
}

// The text may mark the name's place as %@ or in Qt's own way as %1. With the fallback name, "Quit
// %@" and "Quit %1" both become "Quit Peltrane".
QString titleWithName(const char* key) {
    QString text = title(key);
    return text.contains(QLatin1String("%@")) ? text.replace(QLatin1String("%@"), programName())
                                              : text.arg(programName());
}

}  // namespace

// The menu actions must exist before awakeFromNib(), because switching pages enables or disables
// some of them and setMenuTitles() writes to them without a null check.
IIMainWindow::IIMainWindow(QWidget* parent) : QMainWindow(parent) {
    auto* content = new IIGradientView(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    controllerView_ = new QWidget(content);
    controllerView_->setObjectName(QStringLiteral("controllerView"));
    layout->addWidget(controllerView_);
    auto* stack = new QVBoxLayout(controllerView_);
    stack->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(content);
    resize(1100, 760);
    setMinimumSize(900, 620);
    buildMenus();
}

IIMainWindow::~IIMainWindow() = default;

void IIMainWindow::setStepControllers(QWidget* editView, QWidget* tileView, IIMosaicStep mosaic) {
    steps_[0] = editView;
    steps_[1] = tileView;
    // The view is read before `mosaic` is moved from. It is kept in steps_ like the other pages,
    // while mosaic_ supplies the callbacks, each of which is tested before it is called.
    steps_[2] = mosaic.view;
    mosaic_ = std::move(mosaic);
    // The container owns the pages from now on; they wait hidden until their step shows.
    for (QWidget* view : steps_) {
        if (!view) continue;
        // hide() also matters to currentStep(), which takes the first page not hidden for the
        // current one.
        view->hide();
        view->setParent(controllerView_);
        controllerView_->layout()->addWidget(view);
    }
}

QIcon IIMainWindow::programIcon() {
    return QIcon(QStringLiteral(":/peltrane/icons/peltrane.png"));
}

// Call this after setStepControllers(), so that there is a page to show.
void IIMainWindow::awakeFromNib() {
    switchViewContrller(IIStepBackground);
    setWindowTitle(programName());
    setWindowIcon(programIcon());
    setMenuTitles();
    if (GuideWindowController::showGuide()) {
        // With this window as the timer's context, the call is dropped if the window is destroyed
        // before the delay is over.
        QTimer::singleShot(kGuideDelayMs, this, &IIMainWindow::showGuideSheet);
    }
}

void IIMainWindow::showGuideSheet() {
    guideWindowController_ = std::make_unique<GuideWindowController>();
    // The callback captures the controller rather than the window. The pointer holds as long as
    // guideWindowController_ keeps this controller; another call replaces it.
    GuideWindowController* guide = guideWindowController_.get();
    guide->beginSheet(this, [guide] {
        if (guide->isWindowLoaded()) guide->window()->hide();
    });
}

// Hides all pages before showing the one asked for, so two are never shown together. An index
// beyond the mosaic step shows none, and currentStep() then gives -1.
void IIMainWindow::switchViewContrller(uint64_t index) {
    for (QWidget* view : steps_) {
        if (view) view->hide();
    }
    if (index <= IIStepMosaic) {
        QWidget* view = steps_[index];
        if (view) view->show();
        if (index == IIStepMosaic) {
            // Each switch to the mosaic step, even from itself, reloads its data and then starts
            // the mosaic, in that order.
            if (mosaic_.reloadData) mosaic_.reloadData();
            if (mosaic_.runMosaic) mosaic_.runMosaic();
        }
    }
    // Comes last because it reads the current step from the page just shown.
    updateFileCommands();
}

int IIMainWindow::currentStep() const {
    for (int i = 0; i < 3; ++i) {
        // isHidden() tells whether the page itself was hidden, whereas isVisible() would also be
        // false while the window is not yet shown, as can be the case during awakeFromNib().
        if (steps_[i] && !steps_[i]->isHidden()) return i;
    }
    return -1;
}

// Answers whether the program may quit. Only a mosaic page that is on show gets a say, through its
// callback; in other cases the answer is to quit now.
uint64_t IIMainWindow::terminate() {
    if (!steps_[IIStepMosaic] || steps_[IIStepMosaic]->isHidden() || !mosaic_.terminate) {
        return IITerminateNow;
    }
    return mosaic_.terminate();
}

bool IIMainWindow::needSave() const {
    // The step is tested first, so the callback is not asked while another page is shown. Without
    // a callback nothing counts as unsaved.
    return currentStep() == IIStepMosaic && mosaic_.needSave && mosaic_.needSave();
}

QUrl IIMainWindow::helpUrl() {
    return platform::MakerPages(QString::fromLatin1(kMakerSite)).guide();
}

QUrl IIMainWindow::faqUrl() {
    return platform::MakerPages(QString::fromLatin1(kMakerSite)).faq();
}

QUrl IIMainWindow::supportUrl() {
    return platform::MakerPages(QString::fromLatin1(kMakerSite)).support();
}

void IIMainWindow::setUrlOpener(UrlOpener opener) {
    // The opener is set by a static call on MakerPages, so it is not tied to one window.
    platform::MakerPages::setOpener(std::move(opener));
}

void IIMainWindow::menuHelp(QObject*) {
    platform::MakerPages::open(helpUrl());
}

void IIMainWindow::menuFAQ(QObject*) {
    platform::MakerPages::open(faqUrl());
}

void IIMainWindow::menuCCS(QObject*) {
    platform::MakerPages::open(supportUrl());
}

void IIMainWindow::closeEvent(QCloseEvent* event) {
    // The close button takes the quit road; the window never closes by itself.
    event->ignore();
    emit terminateRequested();
}

void IIMainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(QString());
    // The callbacks are looked up when the command is chosen, not now: mosaic_ is filled only
    // later by setStepControllers().
    save_ = fileMenu_->addAction(QString(), QKeySequence::Save, this, [this] {
        if (mosaic_.saveAs) mosaic_.saveAs();
    });
    fileMenu_->addSeparator();
    pageSetup_ = fileMenu_->addAction(QString(), this, [this] {
        if (mosaic_.printSetup) mosaic_.printSetup();
    });
    print_ = fileMenu_->addAction(QString(), QKeySequence::Print, this, [this] {
        if (mosaic_.print) mosaic_.print();
    });
    fileMenu_->addSeparator();
    hide_ = fileMenu_->addAction(QString(), this, [this] { showMinimized(); });
    hideOthers_ = new QAction(this);
    showAll_ = new QAction(this);
    quit_ = fileMenu_->addAction(QString(), QKeySequence::Quit, this,
                                 [this] { emit terminateRequested(); });
    // The role lets Qt move the command to the application menu on macOS, whatever its translated
    // text; the about command gets its own role for the same reason.
    quit_->setMenuRole(QAction::QuitRole);
    // Whether there is a mosaic can change without a change of page, so the commands are checked
    // again each time the menu opens.
    connect(fileMenu_, &QMenu::aboutToShow, this, &IIMainWindow::updateFileCommands);

    editMenu_ = bar->addMenu(QString());
    viewMenu_ = bar->addMenu(QString());
    windowMenu_ = bar->addMenu(QString());
    minimize_ = windowMenu_->addAction(QString(), this, [this] { showMinimized(); });
    zoom_ = windowMenu_->addAction(QString(), this, [this] {
        if (isMaximized()) {
            showNormal();
        } else {
            showMaximized();
        }
    });
    windowMenu_->addSeparator();
    bringAllToFront_ = windowMenu_->addAction(QString(), this, [this] {
        raise();
        activateWindow();
    });

    helpMenu_ = bar->addMenu(QString());
    onlineHelp_ =
        helpMenu_->addAction(QString(), QKeySequence::HelpContents, this, [this] { menuHelp(); });
    faq_ = helpMenu_->addAction(QString(), this, [this] { menuFAQ(); });
    ccs_ = helpMenu_->addAction(QString(), this, [this] { menuCCS(); });
    helpMenu_->addSeparator();
    about_ = helpMenu_->addAction(QString(), this, [this] {
        // The command's own text serves as heading, read at the time of the click since it is
        // empty here. Removing & takes out the shortcut mark: "&About Peltrane" becomes "About
        // Peltrane".
        platform::Alerts::message(this, about_->text().remove(QLatin1Char('&')) +
                                            QStringLiteral("\n\n") +
                                            platform::IDS("IDS_ABOUT_TEXT"));
    });
    about_->setMenuRole(QAction::AboutRole);
}

// Can be called again to renew the texts, as it only sets them and creates nothing.
void IIMainWindow::setMenuTitles() {
    fileMenu_->setTitle(title("IDS_MENU_FILE"));
    editMenu_->setTitle(title("IDS_MENU_EDIT"));
    viewMenu_->setTitle(title("IDS_MENU_VIEW"));
    windowMenu_->setTitle(title("IDS_MENU_WINDOW"));
    helpMenu_->setTitle(title("IDS_MENU_HELP"));
    minimize_->setText(title("IDS_MENU_Minimize"));
    zoom_->setText(title("IDS_MENU_Zoom"));
    bringAllToFront_->setText(title("IDS_MENU_BringAlltoFront"));
    about_->setText(titleWithName("IDS_MENU_ABOUT"));
    hide_->setText(titleWithName("IDS_MENU_HIDE"));
    quit_->setText(titleWithName("IDS_MENU_QUIT"));
    hideOthers_->setText(title("IDS_MENU_HIDEOTHERS"));
    showAll_->setText(title("IDS_MENU_SHOWALL"));
    save_->setText(title("IDS_MENU_SAVE"));
    pageSetup_->setText(title("IDS_MENU_PAGESETUP"));
    print_->setText(title("IDS_MENU_PRINT"));
    onlineHelp_->setText(title("IDS_MENU_ONLINE_HELP"));
    faq_->setText(title("IDS_MENU_FAQ"));
    ccs_->setText(title("IDS_MENU_CCS"));
}

void IIMainWindow::updateFileCommands() {
    const bool mosaicShown = currentStep() == IIStepMosaic;
    // A mosaic step without a hasMosaic callback counts as having one, so both commands are then
    // enabled whenever its page is shown. Page setup is not touched here and stays available on
    // other pages.
    const bool has = mosaicShown && (!mosaic_.hasMosaic || mosaic_.hasMosaic());
    save_->setEnabled(has);
    print_->setEnabled(has);
}

}  // namespace peltrane

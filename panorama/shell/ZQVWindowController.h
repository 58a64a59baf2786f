// Tarvisso's main window and its controller: it lays the pages into the content area, holds
// what the program shares about the current panorama, takes the result codes of the pages and
// sub-windows and routes the close button through the quit question.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "APMenuValidation.h"
#include "APPageSwitcher.h"
#include "APPanoramaWindowController.h"
#include "APPrintController.h"
#include "APSaveManager.h"
#include "APTypes.h"
// The guide header compares its window pointer inline.
#include <QDialog>

#include "GuideWindowController.h"
#include "IIEditingViewController.h"
#include "ISWizardViewController.h"
#include "MakerPages.h"
#include "PPManualToolHost.h"

class APEditingViewController;
class APEnhancementHost;
class APFineTunePointHost;
class APFineTunePointViewController;
class PPFineTunePointView;
class APManualFineTuneViewController;
class APMediaSelectionViewController;
class APPhotoStitchingEngine;
class APStitchRun;
class FullScreenWindowController;
class ZoomHudWindowController;
class QAction;
class QLabel;
class QMenu;
struct APStitchOutcome;

class ZQVWindowController : public QMainWindow, public APPageHost {
    Q_OBJECT
  public:
    explicit ZQVWindowController(QWidget* parent = nullptr);
    ~ZQVWindowController() override;

    // The process-wide instance: the controller made last, until it is destroyed.
    static ZQVWindowController* getInstance();

    QWidget* moduleView() const { return moduleView_; }
    QLabel* titleField() const { return titleField_; }
    ISWizardViewController* wizardViewController() const { return wizardViewController_; }
    QWidget* pageView(APPage page) const { return pages_[static_cast<int>(page)]; }
    APPageSwitcher& pageSwitcher() { return switcher_; }
    APPage currentPage() const { return switcher_.currentPage(); }
    GuideWindowController* guideWindowController() const { return guideWindowController_; }
    // The start-up call that offers the guide sheet (half a second after start-up).
    QTimer* guideTimer() { return &guideTimer_; }

    // Menus, titled at start-up.
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QAction* menuItem(APMenuAction action) const;
    QAction* quitMeunItem() const { return quitMeunItem_; }
    // Recomputes every command's enabled state.
    void validateMenuItems();
    APMenuState menuState() const;

    // Import entry points: the add-photos button and the File menu's import command open the
    // open panel; its files, drops and the open-files request go to importFilesArray, which
    // hands them to the selection page (made on the first import, in place of the start panel).
    void menuImport(QObject* sender = nullptr);
    void importFiles();
    void importFilesArray(const QStringList& paths);
    static bool hasSupportedFileInPaths(const QStringList& paths);
    // Every path importFilesArray handed to the selection page so far.
    const QStringList& importedFiles() const { return importedFiles_; }
    APMediaSelectionViewController* mediaSelectionViewController() const;
    // The result page and the colour-adjustment page, while they exist.
    APEditingViewController* editingViewController() const;
    IIEditingViewController* enhancementViewController() const {
        return enhancementViewController_;
    }
    // The manual fine-tune page while it exists, and the control-point page it opens for a
    // photo pair picked on it.
    APManualFineTuneViewController* manualFineTuneViewController() const;
    void openFineTunePair(const PPFineTunePairRequest& request);
    // The control-point page while it shows, and its two panes (the View menu's zoom goes
    // there on page 4).
    APFineTunePointViewController* fineTunePointViewController() const;
    PPFineTunePointView* finetunePointView() const;

    // New: to the result or colour page, which asks to save an unsaved panorama first.
    void menuNew(QObject* sender = nullptr);
    void menuSave(QObject* sender = nullptr);
    void menuFullScreen(QObject* sender = nullptr);
    // The View menu: to the page on top that shows an image.
    void menuFitActual(QObject* sender = nullptr);
    void menuFitIn(QObject* sender = nullptr);
    void menuZoomIn(QObject* sender = nullptr);
    void menuZoomOut(QObject* sender = nullptr);
    // Prints the stored result on one page (the print sheet on this window).
    void menuPrint(QObject* sender = nullptr);
    // The Help menu: the program's about box; the program's own guide page, the maker's FAQ
    // and support pages in the desktop's browser.
    void menuAbout(QObject* sender = nullptr);
    void menuHelp(QObject* sender = nullptr);
    void menuFAQ(QObject* sender = nullptr);
    void menuCCS(QObject* sender = nullptr);
    // The program's guide page as the browser can read it: a copy in the data folder; empty
    // when it cannot be written.
    static QUrl helpUrl();
    static QUrl faqUrl();
    static QUrl supportUrl();
    // Opens a web page; the desktop's browser by default (tests record instead).
    using UrlOpener = platform::MakerPages::Opener;
    static void setUrlOpener(UrlOpener opener);

    // The full-screen viewer while it is open.
    FullScreenWindowController* fullScreenWindowController() const;
    // The canvas of the manual page (3) or the control-point page (4) on top, as the View
    // menu reads and drives it; none until those pages are connected.
    std::optional<APPageCanvas> pageCanvas() const;
    APPrintController& printController() { return printController_; }

    // windowController:finished: of the stitching window, the pages and the menus.
    void windowController(QObject* sender, int64_t code);

    // The page switches; each leaves the commands' enabled states up to date.
    void showEditingView() {
        switchPages([this] { switcher_.showEditingView(); });
    }
    void closeEditingView() {
        switchPages([this] { switcher_.closeEditingView(); });
    }
    void showManualFineTuneView() {
        switchPages([this] { switcher_.showManualFineTuneView(); });
    }
    void closeManualFineTuneView() {
        switchPages([this] { switcher_.closeManualFineTuneView(); });
    }
    void showFineTunePointView(bool vertical) {
        switchPages([this, vertical] { switcher_.showFineTunePointView(vertical); });
    }
    void closeFineTunePointView() {
        switchPages([this] { switcher_.closeFineTunePointView(); });
    }
    void showEnhancementView() {
        switchPages([this] { switcher_.showEnhancementView(); });
    }
    void closeEnhancementView() {
        switchPages([this] { switcher_.closeEnhancementView(); });
    }
    void showFullScreenWindow() {
        switchPages([this] { switcher_.showFullScreenWindow(); });
    }
    void closeFullScreenWindow() {
        switchPages([this] { switcher_.closeFullScreenWindow(); });
    }
    void newPanorama(QObject* = nullptr) {
        switchPages([this] { switcher_.newPanorama(); });
    }

    // The stitching window of the last stitch request, laid over the content area.
    APPanoramaWindowController* openStitchingWindow();
    APPanoramaWindowController* panoramaWindowController() const {
        return panoramaWindowController_;
    }
    // The answer to "APSTITCHINGNOTIFICATION" (the selection page's Next): clears the stored
    // result, checks the selected photos against the style, their sizes and the free space, and
    // either shows why it refuses (an alert it waits for) or starts the stitch.
    void beginStitch();
    // Stitches the photos in the user's style behind the stitching window, from the start
    // panel or the selection page. The previous engine handle ends first, here on the main
    // thread. Null when no stitch may start now (another runs, or another page is up).
    APPanoramaWindowController* startStitch(const QStringList& paths, int32_t style);
    // Tests: watches every later stitch's progress on its worker (see APStitchRun).
    void setStitchObserver(std::function<void(int percent, APStitchRun& run)> observer) {
        stitchObserver_ = std::move(observer);
    }
    // The stitching window's endings, on the main thread: only here are the bridge, the photo
    // order and the result stored.
    void stitchSucceeded(APStitchOutcome outcome);
    void stitchFailed();
    // The bridge of the last successful stitch (the correction pages use it); null when none.
    APPhotoStitchingEngine* stitchEngine() const { return stitchEngine_.get(); }

    // True while a cover (stitching or wait window) lies over the pages.
    bool isCoverShown() const;

    // Shared state of the current panorama.
    QStringList& stitchPhotosArray() { return stitchPhotosArray_; }
    QString getImagePathbyID(quint64 index) const;
    int32_t eStitchStyleType() const { return eStitchStyleType_; }
    void setEStitchStyleType(int32_t style) { eStitchStyleType_ = style; }
    void setIsEnableFullScreenMenu(bool value);
    bool isNeedToSave() const;

    // Before the program ends: cancels a running stitch and waits for its worker, so nothing
    // calls into this window once it is gone.
    void stopStitching();

  signals:
    // The close button: the program quits through the save question instead.
    void terminateRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // APPageHost
    void addPage(APPage page, bool vertical) override;
    void dropPage(APPage page) override;
    void setPageHidden(APPage page, bool hidden) override;
    void focusPage(APPage page) override;
    void updatePage(APPage page) override;
    void initManualTool() override;
    void closeStitchingWindow() override;
    void closeSubWindow(QObject* sender) override;
    void uninitStitch() override;
    void clearResult() override;
    void openFullScreen() override;
    void closeFullScreen() override;
    void saveResult(QObject* sender) override;

  private:
    template <class Switch>
    void switchPages(Switch&& step) {
        step();
        validateMenuItems();
    }
    // A View-menu command, when enabled, to the result or colour page on top, or to the
    // canvas of a correction page.
    template <class Command, class CanvasCommand>
    void viewCommand(APMenuAction action, Command&& command, CanvasCommand&& canvasCommand);
    // The viewer's zoom window: the horizontal one, else the vertical one; null when none.
    ZoomHudWindowController* fullScreenZoomHud() const;
    // The engine style the viewer opens with: the bridge's, else that of the last stitch.
    int fullScreenEngineStyle() const;
    // The main window's menu is out of reach under the viewer: its zoom keys then work from
    // every window of the program.
    void setZoomShortcutsApplicationWide(bool wide);
    void addEnhancementPage();
    void addPageView(APPage page, bool vertical);
    void awakeFromNib();
    void buildMenus();
    void setMenuTitles();
    void offerGuide();
    void layPage(QWidget* view);
    // Accepts or refuses a drag over the window; the files it may drop, empty when refused.
    QStringList answerDrag(QDropEvent* event) const;
    // A one-button alert as a sheet, waited for.
    void alert(const QString& text);

    APPageSwitcher switcher_;
    QWidget* moduleView_ = nullptr;
    QLabel* titleField_ = nullptr;
    QPointer<ISWizardViewController> wizardViewController_;
    std::array<QPointer<QWidget>, kAPPageCount> pages_{};
    QPointer<APPanoramaWindowController> panoramaWindowController_;
    QPointer<GuideWindowController> guideWindowController_;
    QTimer guideTimer_;
    QStringList stitchPhotosArray_;
    std::shared_ptr<APPhotoStitchingEngine> stitchEngine_;
    std::function<void(int, APStitchRun&)> stitchObserver_;
    QStringList importedFiles_;
    APPrintController printController_;
    std::unique_ptr<APEnhancementHost> enhancementHost_;
    std::unique_ptr<APFineTunePointHost> fineTunePointHost_;
    QPointer<IIEditingViewController> enhancementViewController_;
    int32_t eStitchStyleType_ = APStitchHorizontal;
    QPointer<FullScreenWindowController> fullScreenWindowController_;
    int resultEngineStyle_ = -1;  // of the last successful stitch

    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    std::array<QAction*, kAPMenuActionCount> items_{};
    QAction* pageSetupMeunItem_ = nullptr;
    QAction* quitMeunItem_ = nullptr;
    QAction* minimizeMenuItem_ = nullptr;
    QAction* zoomMenuItem_ = nullptr;
    QAction* bringAlltoFrontMenuItem_ = nullptr;
};

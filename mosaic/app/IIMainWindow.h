// Peltrane's one window: the three steps in one container, exactly one shown at a time, the
// menus, the guide sheet at start and the quit decision (only step 3 is ever asked).
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "MakerPages.h"

class GuideWindowController;
class QAction;
class QMenu;

namespace peltrane {

enum IIStepIndex : uint64_t { IIStepBackground = 0, IIStepTiles = 1, IIStepMosaic = 2 };

// The platform's termination replies.
enum IITerminateReply : uint64_t {
    IITerminateCancel = 0,
    IITerminateNow = 1,
    IITerminateLater = 2
};

// What the shell needs of step 3: its view and the calls made when the step is entered and
// when the program wants to quit.
struct IIMosaicStep {
    QWidget* view = nullptr;
    std::function<void()> reloadData;
    std::function<void()> runMosaic;
    // IITerminateNow when nothing is unsaved; IITerminateLater after showing the question, the
    // answer then arriving through IIAppDelegate::replyToApplicationShouldTerminate.
    std::function<uint64_t()> terminate;
    // Whether the shown mosaic is unsaved (asked without showing anything).
    std::function<bool()> needSave;
    // The File menu's commands, answered by the page.
    std::function<void()> saveAs;
    std::function<void()> printSetup;
    std::function<void()> print;
    // Whether Save As and Print have a mosaic to work on.
    std::function<bool()> hasMosaic;
};

class IIMainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Opens a Help-menu page; the desktop's browser by default.
    using UrlOpener = platform::MakerPages::Opener;

    explicit IIMainWindow(QWidget* parent = nullptr);
    ~IIMainWindow() override;

    // The pages of the three steps; not owned (they become children of the container).
    void setStepControllers(QWidget* editView, QWidget* tileView, IIMosaicStep mosaic);
    // Loads the pages, shows step 1, sets the title, the icon, the look and the menus, and
    // schedules the guide sheet when the guide flag asks for it.
    void awakeFromNib();
    // The program's icon (the one installed for the desktop).
    static QIcon programIcon();

    // Shows the view of step `index`; any other index hides all three.
    void switchViewContrller(uint64_t index);
    // The quit decision: IITerminateNow unless step 3 shows; else step 3's answer.
    uint64_t terminate();
    // Step 3 shows a mosaic that is not saved.
    bool needSave() const;

    void menuHelp(QObject* sender = nullptr);
    void menuFAQ(QObject* sender = nullptr);
    void menuCCS(QObject* sender = nullptr);
    static QUrl helpUrl();
    static QUrl faqUrl();
    static QUrl supportUrl();
    static void setUrlOpener(UrlOpener opener);

    QWidget* controllerView() const { return controllerView_; }
    GuideWindowController* guideWindowController() const { return guideWindowController_.get(); }
    // The step shown now; -1 for none.
    int currentStep() const;
    // The guide sheet's delay after set-up.
    static constexpr int kGuideDelayMs = 500;

    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QAction* aboutMenuItem() const { return about_; }
    QAction* quitMenuItem() const { return quit_; }
    QAction* saveMenuItem() const { return save_; }
    QAction* pageSetupMenuItem() const { return pageSetup_; }
    QAction* printMenuItem() const { return print_; }

  signals:
    // The close button and Quit: the application's quit road (IIAppDelegate).
    void terminateRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void setMenuTitles();
    void showGuideSheet();
    void updateFileCommands();

    QWidget* steps_[3] = {nullptr, nullptr, nullptr};
    IIMosaicStep mosaic_;
    QWidget* controllerView_ = nullptr;
    std::unique_ptr<GuideWindowController> guideWindowController_;

    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* about_ = nullptr;
    QAction* hide_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* hideOthers_ = nullptr;
    QAction* showAll_ = nullptr;
    QAction* save_ = nullptr;
    QAction* pageSetup_ = nullptr;
    QAction* print_ = nullptr;
    QAction* onlineHelp_ = nullptr;
    QAction* faq_ = nullptr;
    QAction* ccs_ = nullptr;
    QAction* minimize_ = nullptr;
    QAction* zoom_ = nullptr;
    QAction* bringAllToFront_ = nullptr;
};

}  // namespace peltrane

/*
 * Creates the three step pages and wires them to the main window, so that the pages never refer to
 * the window or to each other. A page asks for a change of step by signal, and the window reaches
 * the mosaic page through a set of callbacks. Save, Print and the zoom menu items are routed from
 * here to the page concerned. A separate function gives the application its dark look.
 */
#include "IIPeltraneSteps.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyleFactory>
#include <functional>

#include "IIAppDelegate.h"
#include "IIEditingViewController.h"
#include "IIMainWindow.h"
#include "IIMosaicSaver.h"
#include "IIMosaicViewController.h"
#include "IIPrintView.h"
#include "IISaveViewController.h"
#include "IISettings.h"
#include "IITileViewController.h"
#include "Strings.h"

namespace peltrane {

// The save options and the printer are children of this object, itself a child of the window, so
// all of them go when the window does.
IIPeltraneSteps::IIPeltraneSteps(IIMainWindow* window)
    : QObject(window),
      window_(window),
      save_(new IISaveViewController(this)),
      printer_(new IIMosaicPrinter(this)) {
    // Built without a parent: setStepControllers, called further down, puts them into the window's
    // container.
    edit_ = new IIEditingViewController;
    tiles_ = new IITileViewController;
    mosaic_ = new IIMosaicViewController;
    // The pages get functions instead of stored paths, so the settings are read when a folder is
    // wanted and written when one is chosen.
    edit_->setBackgroundDirAccess([] { return IISettings::backgroundDir(); },
                                  [](const QString& dir) { IISettings::setBackgroundDir(dir); });
    tiles_->setTilesDirAccess([] { return IISettings::tilesDir(); },
                              [](const QString& dir) { IISettings::setTilesDir(dir); });

    connect(edit_, &IIEditingViewController::nextRequested, window,
            [window] { window->switchViewContrller(IIStepTiles); });
    connect(tiles_, &IITileViewController::backRequested, window,
            [window] { window->switchViewContrller(IIStepBackground); });
    connect(tiles_, &IITileViewController::nextRequested, window,
            [window] { window->switchViewContrller(IIStepMosaic); });
    connect(mosaic_, &IIMosaicViewController::backRequested, window,
            [window] { window->switchViewContrller(IIStepTiles); });
    connect(mosaic_, &IIMosaicViewController::startOverRequested, window,
            [window] { window->switchViewContrller(IIStepBackground); });
    connect(mosaic_, &IIMosaicViewController::saveRequested, this, &IIPeltraneSteps::saveAs);
    connect(mosaic_, &IIMosaicViewController::replyToApplicationShouldTerminate, this,
            [](bool quit) {
                if (IIAppDelegate* delegate = IIAppDelegate::current())
                    delegate->replyToApplicationShouldTerminate(quit);
            });
    // The unsaved question and the plain Save As use the same accessory.
    mosaic_->setSaveAccessory(save_);

    IIMosaicStep step;
    step.view = mosaic_;
    step.reloadData = [this] { mosaic_->reloadData(); };
    step.runMosaic = [this] { mosaic_->runMosaic(); };
    // The page's replies carry the same numbers as the shell's, 1 for now and 2 for later, so a
    // cast is enough. It is spelled out because quint64 and uint64_t can be different types of
    // equal size.
    step.terminate = [this] { return static_cast<uint64_t>(mosaic_->terminate()); };
    // The flag alone does not count; there must also be a picture to save.
    step.needSave = [this] { return mosaic_->needSave() && mosaic_->hasMosaic(); };
    step.saveAs = [this] { saveAs(); };
    step.printSetup = [this] { printer_->printSetup(window_); };
    // The mosaic is fetched when the command runs, so Print gets the latest result and not the one
    // present at wiring time.
    step.print = [this] { printer_->print(window_, mosaic_->mosaic()); };
    step.hasMosaic = [this] { return mosaic_->hasMosaic(); };
    window->setStepControllers(edit_, tiles_, step);
    // Needs the window's View menu to exist already, since the items are added to it directly.
    addViewMenu();
}

void IIPeltraneSteps::addViewMenu() {
    struct Command {
        const char* key;
        QKeySequence shortcut;
        std::function<void()> background;
        std::function<void()> mosaic;
    };
    // Each row pairs a menu item with its action on the background page and on the mosaic page.
    // The tiles step has no column, so the items do nothing there.
    const Command commands[] = {
        {"IDS_MENU_ZOOMIN", QKeySequence::ZoomIn, [this] { edit_->zoomInbtnClicked(); },
         [this] { mosaic_->zoomIn(); }},
        {"IDS_MENU_ZOOMOUT", QKeySequence::ZoomOut, [this] { edit_->zoomOutbtnClicked(); },
         [this] { mosaic_->zoomOut(); }},
        {"IDS_MENU_FITIN", QKeySequence(Qt::CTRL | Qt::Key_9), [this] { edit_->zoomToFitAction(); },
         [this] { mosaic_->zoomFit(); }},
        {"IDS_MENU_ACTUALSIZE", QKeySequence(Qt::CTRL | Qt::Key_0),
         [this] { edit_->zoomToActualAction(); }, [this] { mosaic_->zoomActual(); }},
    };
    for (const Command& c : commands) {
        QAction* action = window_->viewMenu()->addAction(platform::IDS(c.key), c.shortcut);
        // The zoom of whichever picture step shows.
        connect(action, &QAction::triggered, this, [this, c] {
            if (window_->currentStep() == IIStepBackground && edit_->hasBackground()) {
                c.background();
            } else if (window_->currentStep() == IIStepMosaic && mosaic_->hasMosaic()) {
                c.mosaic();
            }
        });
    }
}

IIPeltraneSteps::~IIPeltraneSteps() = default;

void IIPeltraneSteps::saveAs() {
    // Save As can be called by the page's button or through the shell's callback, so the check
    // sits here, where both pass.
    if (!mosaic_->hasMosaic()) return;
    QPointer<IIMosaicViewController> page(mosaic_);
    IISaveMosaicAs(window_, save_, mosaic_->mosaic(), [page](IISaveResult result) {
        // Only a written file clears the unsaved flag; after a cancelled or failed save, quitting
        // and leaving still ask.
        if (page && result == IISaveResult::Written) page->setSaved();
    });
}

void IIApplyTheme(QApplication& app) {
    // Fusion draws from the palette on every platform, whereas native styles may ignore some of
    // these colours. The application takes ownership of the style.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    // About 41 on the 0 to 255 scale, which places the window between the darker input fields at
    // 30 and the lighter buttons at 56.
    const QColor window = QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    const QColor text(224, 224, 224);
    const QColor muted(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 56, 56));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, QColor(59, 130, 214));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Setting a colour without naming a group fills the active, inactive and disabled groups
    // alike. The greyed text must therefore be set after the colours above, or they would
    // overwrite it.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    app.setPalette(p);
}

}  // namespace peltrane

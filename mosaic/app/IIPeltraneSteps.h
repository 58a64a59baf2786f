// The three step pages of Peltrane's window, made and wired into it: the pages' moves between
// the steps, the mosaic page's answers to the shell, saving and printing.
#pragma once

#include <QObject>

class QApplication;

namespace peltrane {

class IIEditingViewController;
class IIMainWindow;
class IIMosaicPrinter;
class IIMosaicViewController;
class IISaveViewController;
class IITileViewController;

class IIPeltraneSteps : public QObject {
    Q_OBJECT
  public:
    // Makes the pages and hands them to the window (before its awakeFromNib).
    explicit IIPeltraneSteps(IIMainWindow* window);
    ~IIPeltraneSteps() override;

    IIEditingViewController* editViewController() const { return edit_; }
    IITileViewController* tileViewController() const { return tiles_; }
    IIMosaicViewController* mosaicViewController() const { return mosaic_; }
    IISaveViewController* saveViewController() const { return save_; }
    IIMosaicPrinter* printer() const { return printer_; }

    // The Save button and the File menu's Save As.
    void saveAs();

  private:
    void addViewMenu();

    IIMainWindow* window_;
    IISaveViewController* save_;
    IIMosaicPrinter* printer_;
    IIEditingViewController* edit_ = nullptr;
    IITileViewController* tiles_ = nullptr;
    IIMosaicViewController* mosaic_ = nullptr;
};

// Peltrane's look: Fusion with a dark palette (white 0.16 backgrounds, a blue accent).
void IIApplyTheme(QApplication& app);

}  // namespace peltrane

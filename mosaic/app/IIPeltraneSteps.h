// The three step pages of Peltrane's window, made and wired into it: the pages' own moves
// between the steps and the mosaic page's answers to the shell.
#pragma once

#include <QObject>

class QApplication;
class QWidget;

namespace peltrane {

class IIMainWindow;

class IIPeltraneSteps : public QObject {
    Q_OBJECT
  public:
    // Makes the pages and hands them to the window (before its awakeFromNib).
    explicit IIPeltraneSteps(IIMainWindow* window);
    ~IIPeltraneSteps() override;

    QWidget* page(int step) const { return pages_[step]; }

  private:
    IIMainWindow* window_;
    QWidget* pages_[3] = {nullptr, nullptr, nullptr};
};

// Peltrane's look: Fusion with a dark palette (white 0.16 backgrounds, a blue accent).
void IIApplyTheme(QApplication& app);

}  // namespace peltrane

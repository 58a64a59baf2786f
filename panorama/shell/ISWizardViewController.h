// The start panel: page 0 of the main window. One button opens the import panel; a tip says
// photos may also be dragged onto the window (the main window takes the drops).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "IIGradientView.h"

class ZQVWindowController;

class ISWizardViewController : public IIGradientView {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "ISWizardViewController";

    explicit ISWizardViewController(QWidget* parent = nullptr);

    // Watched, not owned: the panel may outlive a window that is going away, never the reverse.
    void setWindowController(ZQVWindowController* controller);
    ZQVWindowController* windowController() const;

    QPushButton* importButn() const { return importButn_; }
    QLabel* orField() const { return orField_; }
    QLabel* dragTipField() const { return dragTipField_; }

    // The add-photos button's action: the File menu's import command.
    void import(QObject* sender = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void loadView();

    QPointer<ZQVWindowController> windowController_;
    QPushButton* importButn_ = nullptr;
    QLabel* orField_ = nullptr;
    QLabel* dragTipField_ = nullptr;
    QWidget* composition_ = nullptr;
};

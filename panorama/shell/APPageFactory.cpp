/*
 * Turns a page value into its widget and its layout name. Pages with a controller here are built
 * by it, and whatever falls past those checks becomes a plain grey view known only by its object
 * name.
 */
#include "APPageFactory.h"

#include "APEditingViewController.h"
#include "APFineTunePointViewController.h"
#include "APManualFineTuneViewController.h"
#include "APMediaSelectionViewController.h"
#include "IIGradientView.h"

namespace APPageFactory {

// The vertical flag matters to the control-point page alone; the other pages ignore it.
const char* layoutName(APPage page, bool vertical) {
    switch (page) {
        case APPage::Wizard:
            return "ISWizardViewController";
        case APPage::MediaSelection:
            return "APMediaSelectionViewController";
        case APPage::Editing:
            return "APEditingViewController";
        case APPage::ManualFineTune:
            return "APManualFineTuneViewController";
        case APPage::FineTunePoint:
            return vertical ? "APFineTunePointViewController_vertical"
                            : "APFineTunePointViewController";
        case APPage::Enhancement:
            return "IIEditingViewController";
    }
    // Reached only by a value that no case names. With no default in the switch, compilers can
    // warn when a new page lacks a name.
    return "";
}

QWidget* createPage(APPage page, bool vertical, QWidget* parent,
                    APFineTunePointHost* fineTunePointHost) {
    // The controller takes the host by reference, so a null host must not get this far; it falls
    // through to the placeholder.
    if (page == APPage::FineTunePoint && fineTunePointHost)
        return new APFineTunePointViewController(*fineTunePointHost, vertical, parent);
    if (page == APPage::Editing) return APEditingViewController::createPage(parent);
    if (page == APPage::ManualFineTune) return new APManualFineTuneViewController(parent);
    if (page == APPage::MediaSelection) {
        auto* selection = new APMediaSelectionViewController(parent);
        selection->setObjectName(layoutName(page, vertical));
        return selection;
    }
    // The same flat dark grey as the start panel, so a page switch never flashes.
    auto* view = new IIGradientView(parent);
    const QColor grey = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
    view->setGradientColor(grey, grey);
    view->setObjectName(layoutName(page, vertical));
    return view;
}

}  // namespace APPageFactory

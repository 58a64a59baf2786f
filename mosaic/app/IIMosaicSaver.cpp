/*
 * Three functions build on each other through completions: leaving the step may ask the unsaved
 * question, and that question's Save button opens the save panel. Nothing here waits for the user;
 * each function returns once its sheet is requested and the outcome travels back through the
 * callbacks. The image is captured by value, so what gets written is the mosaic as it was when the
 * question or panel opened, whatever the page shows later.
 */
#include "IIMosaicSaver.h"

#include <QFileInfo>
#include <QPointer>

#include "Alerts.h"
#include "IISaveViewController.h"
#include "IISettings.h"
#include "Panels.h"
#include "Strings.h"

namespace peltrane {

void IISaveMosaicAs(QWidget* window, IISaveViewController* accessory, const QImage& image,
                    std::function<void(IISaveResult)> done) {
    accessory->reset();
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Save;
    request.window = window;
    request.filters = IISaveViewController::fileFilters();
    request.directory = IISettings::pictureDirectory();
    request.accessory = accessory->view();
    // The sheet can outlast the page, so the closures hold guarded pointers. If the accessory has
    // been deleted by the time of the answer, the save counts as cancelled, because the write
    // options can no longer be read.
    QPointer<IISaveViewController> keep(accessory);
    QPointer<QWidget> win(window);
    platform::Panels::save(
        request,
        [keep, win, image, done](const platform::PanelResult& result) {
            if (keep) keep->setPanelControl(nullptr);
            if (!result.accepted || result.paths.isEmpty() || !keep) {
                done(IISaveResult::Cancelled);
                return;
            }
            IIWriteOptions options = keep->writeOptions();
            // The panel puts the chosen type's extension on the name before it asks about
            // replacing the file (the rule is applied again here for a panel that did not):
            // the extension names what the file holds.
            const QString path = platform::Panels::withFilterExtension(
                result.paths.front(), IISaveViewController::fileFilters(), result.filter);
            // The file name has the last word on the type: a type found from the path replaces the
            // accessory's choice, and an empty answer leaves that choice in force.
            const QString byName = IISaveTypeOfPath(path);
            if (!byName.isEmpty()) options.type = byName;
            if (IIWriteMosaic(image, path, options)) {
                done(IISaveResult::Written);
                return;
            }
            // Failed is reported from the alert's completion, not directly after the failed write.
            platform::Alerts::message(win, platform::IDS("IDS_SAVE_FAILED"),
                                      [done] { done(IISaveResult::Failed); });
        },
        [keep](platform::PanelControl* control) {
            if (keep) keep->setPanelControl(control);
        });
}

void IIAskUnsaved(QWidget* window, IISaveViewController* accessory, const QImage& image,
                  std::function<void(IIUnsavedAnswer)> done) {
    platform::AlertRequest request;
    request.window = window;
    request.style = platform::AlertRequest::Style::Warning;
    request.message = platform::IDS("IDS_SAVE_WARNING");
    request.informative = platform::IDS("IDS_SAVE_PROMPT");
    request.buttons = {platform::IDS("IDS_SAVE"), platform::IDS("IDS_CANCEL"),
                       platform::IDS("IDS_DONT_SAVE")};
    // Buttons are known by their place in the list: 0 is Save, 1 Cancel, 2 Don't Save. Escape
    // therefore acts as Cancel, and reordering the list means changing the tests below.
    request.escapeButton = 1;
    QPointer<IISaveViewController> keep(accessory);
    QPointer<QWidget> win(window);
    platform::Alerts::show(request, [keep, win, image, done](int button) {
        if (button == 2) {
            done(IIUnsavedAnswer::Discarded);
        } else if (button == 0 && keep) {
            IISaveMosaicAs(win, keep, image, [done](IISaveResult result) {
                done(result == IISaveResult::Written ? IIUnsavedAnswer::Saved
                                                     : IIUnsavedAnswer::Stay);
            });
        } else {
            done(IIUnsavedAnswer::Stay);
        }
    });
}

void IILeaveMosaic(QWidget* window, IISaveViewController* accessory, const QImage& image,
                   bool unsaved, std::function<void(bool leave)> leave) {
    // With nothing to lose, leave(true) runs before this function returns, so callers must be
    // ready for a synchronous answer.
    if (!unsaved || image.isNull()) {
        leave(true);
        return;
    }
    IIAskUnsaved(window, accessory, image,
                 [leave](IIUnsavedAnswer answer) { leave(answer != IIUnsavedAnswer::Stay); });
}

}  // namespace peltrane

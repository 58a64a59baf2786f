#include "IIMosaicSaver.h"

#include <QPointer>

#include "Alerts.h"
#include "IISaveViewController.h"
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
    request.accessory = accessory->view();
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
            // The file's extension names what it holds.
            const QString byName = IISaveTypeOfPath(result.paths.front());
            if (!byName.isEmpty()) options.type = byName;
            if (IIWriteMosaic(image, result.paths.front(), options)) {
                done(IISaveResult::Written);
                return;
            }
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

}  // namespace peltrane
